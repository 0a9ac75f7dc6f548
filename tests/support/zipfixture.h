#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace rq::test {

// One entry of a ZIP fixture: a file with its content, a folder, or a symbolic link
// to `content`. The name is written exactly as given, however hostile.
struct ZipEntry
{
    enum Kind { File, Folder, Link };

    QString name;
    QByteArray content;
    Kind kind = File;
};

// Writes a deflated ZIP archive of `entries`, names in UTF-8 and flagged as such.
void writeZip(const QString &file, const QList<ZipEntry> &entries);

// Everything below `folder`, relative and sorted, folders with a trailing '/'; empty
// when the folder does not exist.
QStringList folderTree(const QString &folder);

} // namespace rq::test
