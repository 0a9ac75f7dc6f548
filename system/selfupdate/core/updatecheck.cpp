/*
 * Pure helpers for the update check: reading a version text, comparing a listed version with the
 * record and the base, and naming the reply's file.
 */
#include "system/selfupdate/core/updatecheck.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

std::optional<int> WholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool IsNewerArchive(int version, std::optional<int> recorded, int baseVersion)
{
    if (version < baseVersion)
        return false;
    // With base 5, version 5 counts over a record of 4 but not without a record.
    return recorded ? *recorded < version : version > baseVersion;
}

QString ReplyFileName(const QString &programFile)
{
    return QFileInfo(programFile).fileName().remove(u".exe"_s, Qt::CaseSensitive);
}

} // namespace rq::core
