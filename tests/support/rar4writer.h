#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rq::test {

// Writes `bytes` to `path`; throws std::runtime_error when it cannot.
void writeFixture(const QString &path, const QByteArray &bytes);

// One entry of a RAR 4 archive. The data is always stored as it is; `method` and
// `unpackedSize` only change what the header claims, for listings of archives
// that no fixture could hold.
struct Rar4Entry
{
    QByteArray name; // as stored: '\\' between folders, as Windows writes it
    QByteArray data; // for a Unix link: its target
    bool folder = false;
    bool link = false; // a Unix symbolic link (host Unix, data is the target)
    quint8 hostOS = 2; // 0 DOS, 1 OS/2, 2 Windows, 3 Unix
    quint8 unpVer = 29;
    quint8 method = 0x30;
    quint8 dictCode = 0;          // dictionary size code of a file: 64 KiB << code
    quint32 attributes = 0;       // 0: the host's usual attributes for a file or a folder
    quint32 dosTime = 0x5A4F6B20; // 2025-02-15 13:25:00
    quint64 unpackedSize = 0;     // 0: the data's size
    bool unicodeName = false;     // `name` is UTF-8, written in the RAR 3 wide-name encoding
    bool badCrc = false;          // the header's data CRC does not match the data
    bool encrypted = false;       // only the flag: the data stays plain
    // A crafted pack size that sends a reader this many bytes from the start of the
    // header, past the 64-bit wrap: 0 is the same header again, a negative value a place
    // before it. The data stays as it is.
    std::optional<qint64> wrapTo = std::nullopt;
};

// Main-header flags of RAR 4 that fixtures set.
enum Rar4MainFlags : quint16 {
    Rar4Locked = 0x0004,
    Rar4Solid = 0x0008,
    Rar4Signed = 0x0020,
    Rar4Recovery = 0x0040,
    Rar4HeadersEncrypted = 0x0080,
};

// Writes RAR 4 archives with the stored method, one volume or a set of them.
class Rar4Writer
{
  public:
    Rar4Writer &add(Rar4Entry entry);
    Rar4Writer &file(const QByteArray &name, const QByteArray &data);
    Rar4Writer &folder(const QByteArray &name);
    // The entry added last, for a fixture to change what sets it apart.
    Rar4Entry &last() { return m_entries.last(); }
    Rar4Writer &mainFlags(quint16 flags);
    // The archive comment, in a "CMT" sub-block after the main header.
    Rar4Writer &comment(const QByteArray &text, bool badCrc = false);
    // Bytes put before the archive, as a self-extracting archive's program.
    Rar4Writer &prefix(const QByteArray &stub);

    QByteArray archive() const;
    void write(const QString &path) const;

    // A volume set with at most `dataPerVolume` bytes of entry data in each volume:
    // an entry that does not fit is split, one that fills a volume exactly ends it.
    // `base` is the path without extension; the volumes are named base.part1.rar,
    // base.part2.rar, ... or, with `oldNaming`, base.rar, base.r00, base.r01, ...
    QStringList writeVolumes(const QString &base, qint64 dataPerVolume, bool oldNaming = false) const;

  private:
    QList<QByteArray> volumes(qint64 dataPerVolume, bool newNaming) const;

    QList<Rar4Entry> m_entries;
    quint16 m_mainFlags = 0;
    QByteArray m_comment;
    bool m_hasComment = false;
    bool m_commentBadCrc = false;
    QByteArray m_prefix;
};

} // namespace rq::test
