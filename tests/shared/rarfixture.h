#pragma once

#include "shared/RAR.h"
#include "tests/support/rar4writer.h"
#include "tests/support/rar5writer.h"

#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <gtest/gtest.h>

void PrintTo(const QString &text, std::ostream *os);

using ErrorList = QList<QPair<int, TRAROperation>>;

// A folder of its own for each test, the archives written into it, and what a TRAR
// reported while it worked on them.
class RarTest : public ::testing::Test
{
  protected:
    QString path(const QString &relative) const;
    QString write(const rq::test::Rar4Writer &writer, const QString &name = QStringLiteral("a.rar")) const;
    QString write(const rq::test::Rar5Writer &writer, const QString &name = QStringLiteral("a.rar")) const;
    // Records every error `rar` reports into errors.
    void recordErrors(TRAR &rar);

    static QByteArray contents(const QString &file);
    // Everything below `folder`, relative and sorted, folders with a trailing '/'.
    static QStringList tree(const QString &folder);

    QTemporaryDir m_dir;
    ErrorList errors;
};

// The archive most tests extract: a file at the top, a folder with two files below
// it (one a folder further down) and nothing unusual.
rq::test::Rar4Writer firmwareArchive();
