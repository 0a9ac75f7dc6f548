#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <mutex>

// The local file of a download as every downloader writes it: never through a link that
// stands at its place, never on the last of its disk's room, and a disk that fills
// half-way through a write told from any other failure.
namespace rq::files {

// What a download leaves free on its disk: it stops, as on a full disk, before the disk
// has less. The rest of the machine (the registry, the report, the other programs) goes
// on working, and a reply that never tells its length cannot fill the disk.
inline constexpr qint64 DownloadReserve = 64ll * 1024 * 1024;

enum class WriteEnd { Written, DiskFull, Failed };

// Writes all of `data` at `file`'s position, the file unbuffered. A write that takes
// fewer bytes than it was given met the end of the disk's room: Qt sets no error for it,
// and only the next write would fail with ENOSPC.
WriteEnd writeAll(QFile &file, QByteArrayView data);

// A failed write, resize or open of `file` for want of room (Qt tells ENOSPC apart).
bool diskFull(const QFile &file);

// Keeps a download off the last `reserve` bytes of its file's disk. The disk is asked
// again whenever what it gave last is used up, and at least every few mebibytes, since
// other programs write to it meanwhile. Every byte written counts, bytes written over
// an older file's included: a firmware seldom replaces one of its own size. The pieces
// of one download, on threads of their own, share one.
class DiskRoom
{
  public:
    // `file`: where the download goes; its folder is on the disk asked.
    DiskRoom(const QString &file, qint64 reserve);

    // Whether `bytes` more may be written and the reserve stay free.
    bool allows(qint64 bytes);

  private:
    QByteArray m_folder;
    qint64 m_reserve;
    std::mutex m_mutex;
    qint64 m_granted = 0;
};

// How openOwnFile() went: `error` is 0 or the errno of the failure.
struct OwnFileOpen
{
    int error = 0;
    bool replacedLink = false; // a link stood at the path and was removed

    bool ok() const { return error == 0; }
    bool diskFull() const;
    QString errorString() const;
};

// Opens `path` for reading and writing, made when missing, as the download's own file.
// A link that stands at `path` is removed first (the link, never what it points to), so
// a new file takes its place; one that comes back before the open makes it fail instead
// of being followed.
OwnFileOpen openOwnFile(QFile &file, const QString &path, QIODevice::OpenMode mode);

} // namespace rq::files
