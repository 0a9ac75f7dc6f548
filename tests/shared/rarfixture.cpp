/*
 * Implements the RarTest helpers: paths inside the test's temporary folder, writing RAR 4 or RAR 5
 * archives there and returning their path, and routing a TRAR's OnError into errors. It also reads
 * files back and builds the shared firmware archive.
 */
#include "tests/shared/rarfixture.h"

#include "tests/support/zipfixture.h"

#include <QFile>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

// Lets gtest print QString values, quoted, in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

QString RarTest::path(const QString &relative) const
{
    return m_dir.path() + u'/' + relative;
}

QString RarTest::write(const rq::test::Rar4Writer &writer, const QString &name) const
{
    writer.write(path(name));
    return path(name);
}

QString RarTest::write(const rq::test::Rar5Writer &writer, const QString &name) const
{
    writer.write(path(name));
    return path(name);
}

void RarTest::recordErrors(TRAR &rar)
{
    rar.OnError = [this](TRAR *, qint32 code, TRAROperation operation) { errors.append({code, operation}); };
}

QByteArray RarTest::contents(const QString &file)
{
    QFile f(file);
    // The marker makes a missing file fail comparisons with any expected content, empty content
    // included.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList RarTest::tree(const QString &folder)
{
    return rq::test::folderTree(folder);
}

rq::test::Rar4Writer firmwareArchive()
{
    rq::test::Rar4Writer w;
    w.file("readme.txt", "leia-me");
    w.last().unpVer = 20;
    w.folder("Firmware");
    w.file("Firmware\\boot.img", QByteArray(3000, 'b'));
    w.last().dictCode = 2;
    w.file("Firmware\\Sub\\system.img", QByteArray(5000, 's'));
    w.last().dictCode = 3;
    return w;
}
