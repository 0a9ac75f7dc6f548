#include "rarfixture.h"

#include <QDirIterator>
#include <QFile>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList RarTest::tree(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = it.filePath().mid(folder.size() + 1);
        out.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + u'/' : relative);
    }
    out.sort();
    return out;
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
