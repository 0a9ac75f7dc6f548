#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// One entry of a crafted ZIP archive, written byte by byte so that what its headers
// claim can differ from what it holds, and its type can be anything a Unix archiver
// records.
struct RawZipEntry
{
    QByteArray name;
    QByteArray data;            // what is stored (deflated with `deflate`); a link's target
    quint32 unixMode = 0100644; // file type and permissions
    bool deflate = false;
    // The unpacked size both headers claim (for a stored entry, the packed size too);
    // unset: the data's own. Sizes of 4 GiB and more go into ZIP64 fields.
    std::optional<quint64> declaredSize = std::nullopt;
    bool badCrc = false; // the headers' CRC does not match the data
};

// The bytes of a ZIP archive of `entries`: local headers, central directory, end record.
QByteArray rawZip(const QList<RawZipEntry> &entries);

// Everything below `folder`, relative and sorted, folders with a trailing '/'; empty
// when the folder does not exist.
QStringList folderTree(const QString &folder);

// `size` bytes that deflate compresses little, so that unpacking them takes a while.
QByteArray scrambledBytes(qsizetype size);

// Extracts `archive` into `target` in a forked child and kills it with SIGKILL once the
// entry it writes is half written; false when the child never got there.
bool killExtractionHalfway(const QString &archive, const QString &target);

} // namespace rq::test
