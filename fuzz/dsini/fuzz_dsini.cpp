// "DS.ini", the resume state of an interrupted firmware download, as any earlier
// program or a damaged disk may have left it. Besides not crashing, the state must read
// back exactly as the downloader writes it into that same file: a piece's position that
// changed on the way would resume the download at the wrong byte.

#include "fuzz/support/fuzzing.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "system/downloads/core/dsini.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

bool sameState(const rq::core::DownloadState &a, const rq::core::DownloadState &b)
{
    if (a.URL != b.URL || a.LocalFile != b.LocalFile || a.ResourceSize != b.ResourceSize ||
        a.Items.size() != b.Items.size())
        return false;
    for (qsizetype i = 0; i < a.Items.size(); ++i) {
        if (a.Items[i].ResourcePos != b.Items[i].ResourcePos ||
            a.Items[i].BytesToProceed != b.Items[i].BytesToProceed ||
            a.Items[i].BytesProceed != b.Items[i].BytesProceed)
            return false;
    }
    return true;
}

QString describe(const rq::core::DownloadState &state)
{
    QString text = u"URL=%1 LocalFile=%2 ResourceSize=%3 Count=%4"_s.arg(state.URL, state.LocalFile)
                       .arg(state.ResourceSize)
                       .arg(state.Items.size());
    for (const auto &item : state.Items)
        text += u" (%1,%2,%3)"_s.arg(item.ResourcePos).arg(item.BytesToProceed).arg(item.BytesProceed);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString file = rq::fuzz::writeInput(u"DS.ini"_s, data, size);
    const QString url = u"https://127.0.0.1/firmware.zip"_s;
    const QString localFile = u"/tmp/firmware.zip"_s;
    try {
        const rq::ini::IniFile ini(file);
        for (const QString &section : ini.sections())
            ini.sectionExists(section);
        rq::core::DownloadState state = rq::core::readDownloadState(file, url, localFile);

        // The downloader goes on and writes its progress over the same file.
        for (auto &item : state.Items)
            item.BytesProceed = item.BytesToProceed;
        rq::core::writeDownloadState(file, state);
        const rq::core::DownloadState again = rq::core::readDownloadState(file, url, localFile);
        if (!sameState(state, again))
            rq::fuzz::broken("the resume state does not read back as written",
                             describe(state) + u"\nread back: "_s + describe(again));
    } catch (const rq::Error &) {
    }
    return 0;
}
