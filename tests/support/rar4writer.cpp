/*
 * Builds RAR 4 archives byte by byte for fixtures, with every entry's data stored as it is.
 * Rar4Writer gathers entries and main-header settings through chained calls. volumes() cuts each
 * entry's data into Parts, one list per volume. Each volume then becomes an optional prefix, the
 * signature, a main block, an optional comment sub-block, one file block per Part and an end
 * block. fileBlock fills each header from what its entry claims, so a fixture can make a header
 * disagree with the bytes after it.
 */
#include "tests/support/rar4writer.h"

#include "tests/support/testworld.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <stdexcept>

namespace rq::test {
namespace {

constexpr char Signature[] = "Rar!\x1a\x07\x00";
constexpr quint8 MainHead = 0x73, FileHead = 0x74, NewSubHead = 0x7a, EndArcHead = 0x7b;
constexpr quint16 LongBlock = 0x8000, Large = 0x0100, Unicode = 0x0200;
constexpr quint16 MainVolume = 0x0001, MainComment = 0x0002, MainNewNumbering = 0x0010,
                  MainFirstVolume = 0x0100;

quint32 crc32Of(const QByteArray &bytes)
{
    return quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A block: its CRC covers everything after the CRC field itself.
QByteArray block(quint8 type, quint16 flags, const QByteArray &body)
{
    QByteArray rest;
    rest.append(char(type));
    put16(rest, flags);
    // The size counts the whole header: 2 bytes of CRC, 1 of type, 2 of flags and 2 of size, then
    // the body; data that fileBlock appends after the block is not counted.
    put16(rest, quint16(7 + body.size()));
    rest.append(body);
    QByteArray out;
    put16(out, quint16(crc32Of(rest) & 0xffff));
    return out + rest;
}

QByteArray mainBlock(quint16 flags)
{
    return block(MainHead, flags, QByteArray(6, '\0'));
}

// The RAR 3 wide name: a byte form for old readers, a zero, then the UTF-16 units,
// here all in the encoding's plain two-byte form.
QByteArray encodedName(const QByteArray &utf8)
{
    const QString name = QString::fromUtf8(utf8);
    QByteArray out;
    for (QChar c : name)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : '_');
    out.append('\0');
    out.append('\0'); // high byte, unused by the two-byte form
    // Each group of up to four units gets one 0xAA flag byte and then two bytes per unit, low byte
    // first. A five-unit name thus takes 5 + 1 + 1 + (1 + 8) + (1 + 2) = 19 bytes.
    for (qsizetype i = 0; i < name.size(); i += 4) {
        out.append(char(0xAA));
        for (qsizetype j = i; j < qMin(i + 4, name.size()); ++j) {
            const ushort u = name.at(j).unicode();
            out.append(char(u & 0xff));
            out.append(char(u >> 8));
        }
    }
    return out;
}

struct Part
{
    const Rar4Entry *entry;
    QByteArray data;
    bool before, after;
};

QByteArray fileBlock(quint8 type, const Part &part)
{
    const Rar4Entry &e = *part.entry;
    const bool unixHost = e.hostOS == 3;
    quint32 attributes = e.attributes;
    // A zero `attributes` picks a default: link mode bits for a link on any host, Unix mode bits
    // for a Unix host, and the other value for every other host.
    if (attributes == 0) {
        if (e.link)
            attributes = 0120777;
        else if (e.folder)
            attributes = unixHost ? 040755 : 0x10;
        else
            attributes = unixHost ? 0100644 : 0x20;
    }
    const quint64 unpacked = e.unpackedSize ? e.unpackedSize : quint64(e.data.size());
    const QByteArray name = e.unicodeName ? encodedName(e.name) : e.name;
    quint64 packed = quint64(part.data.size());
    if (e.wrapTo) // the header's own size: 7 + 25 fixed bytes + 8 for the high halves + the name
        packed = quint64(*e.wrapTo) - quint64(7 + 25 + 8 + name.size());
    const bool large = (unpacked >> 32) != 0 || (packed >> 32) != 0;

    // A piece that goes on into the next volume carries the CRC of that piece alone. The last or
    // only piece carries the CRC of the whole entry's data.
    quint32 crc = part.after ? crc32Of(part.data) : crc32Of(e.data);
    if (e.badCrc)
        crc ^= 0x5a5a5a5a;

    quint16 flags = LongBlock;
    flags |= part.before ? 0x01 : 0;
    flags |= part.after ? 0x02 : 0;
    flags |= e.encrypted ? 0x04 : 0;
    // A file's dictCode fills the three bits from bit 5 up; a folder sets all three instead.
    flags |= e.folder ? 0xE0 : quint16((e.dictCode & 7) << 5);
    flags |= large ? Large : 0;
    flags |= e.unicodeName ? Unicode : 0;

    QByteArray body;
    put32(body, quint32(packed));
    put32(body, quint32(unpacked));
    body.append(char(e.hostOS));
    put32(body, crc);
    put32(body, e.dosTime);
    body.append(char(e.unpVer));
    body.append(char(e.method));
    put16(body, quint16(name.size()));
    put32(body, attributes);
    if (large) {
        put32(body, quint32(packed >> 32));
        put32(body, quint32(unpacked >> 32));
    }
    body.append(name);
    return block(type, flags, body) + part.data;
}

} // namespace

void writeFixture(const QString &path, const QByteArray &bytes)
{
    TestWorld::writeFile(path, bytes);
}

Rar4Writer &Rar4Writer::add(Rar4Entry entry)
{
    m_entries.append(std::move(entry));
    return *this;
}

Rar4Writer &Rar4Writer::file(const QByteArray &name, const QByteArray &data)
{
    return add({.name = name, .data = data});
}

Rar4Writer &Rar4Writer::folder(const QByteArray &name)
{
    Rar4Entry entry;
    entry.name = name;
    entry.folder = true;
    return add(std::move(entry));
}

Rar4Writer &Rar4Writer::mainFlags(quint16 flags)
{
    // Flags add up over calls, and none can be cleared once set.
    m_mainFlags |= flags;
    return *this;
}

Rar4Writer &Rar4Writer::comment(const QByteArray &text, bool badCrc)
{
    m_comment = text;
    m_hasComment = true;
    m_commentBadCrc = badCrc;
    return *this;
}

Rar4Writer &Rar4Writer::prefix(const QByteArray &stub)
{
    m_prefix = stub;
    return *this;
}

QByteArray Rar4Writer::archive() const
{
    return volumes(0, false).constFirst();
}

void Rar4Writer::write(const QString &path) const
{
    writeFixture(path, archive());
}

QStringList Rar4Writer::writeVolumes(const QString &base, qint64 dataPerVolume, bool oldNaming) const
{
    const QList<QByteArray> set = volumes(dataPerVolume, !oldNaming);
    QStringList paths;
    for (qsizetype i = 0; i < set.size(); ++i) {
        QString path;
        // Old naming gives the first volume .rar and volume i .r(i-1) padded to two digits, so the
        // third volume is base.r01; new naming numbers from base.part1.rar.
        if (oldNaming)
            path = i == 0 ? base + QStringLiteral(".rar")
                          : base + QStringLiteral(".r%1").arg(i - 1, 2, 10, QChar(u'0'));
        else
            path = base + QStringLiteral(".part%1.rar").arg(i + 1);
        writeFixture(path, set.at(i));
        paths.append(path);
    }
    return paths;
}

// Lays the entries out over volumes; `dataPerVolume` 0 makes one plain archive.
QList<QByteArray> Rar4Writer::volumes(qint64 dataPerVolume, bool newNaming) const
{
    const bool split = dataPerVolume > 0;
    QList<QList<Part>> layout(1);
    qint64 room = dataPerVolume;
    for (const Rar4Entry &e : m_entries) {
        // Folders, empty entries, and every entry when not splitting, go whole into the current
        // volume and use none of its room. So they may follow data that already filled it.
        if (!split || e.folder || e.data.isEmpty()) {
            layout.last().append({&e, e.data, false, false});
            continue;
        }
        qint64 done = 0;
        while (done < e.data.size()) {
            // A new volume opens only when more data needs room, so an entry that fills a volume
            // exactly leaves the next entry to open one. With 10 bytes a volume, a 15-byte entry
            // gives a 10-byte part marked `after`, then a 5-byte part marked `before` in a second
            // volume.
            if (room == 0) {
                layout.append(QList<Part>());
                room = dataPerVolume;
            }
            const qint64 take = qMin(room, e.data.size() - done);
            const bool last = done + take == e.data.size();
            layout.last().append({&e, e.data.mid(done, take), done > 0, !last});
            done += take;
            room -= take;
        }
    }

    QList<QByteArray> out;
    for (qsizetype v = 0; v < layout.size(); ++v) {
        quint16 flags = m_mainFlags;
        if (split)
            flags |= MainVolume | (newNaming ? MainNewNumbering : 0) | (v == 0 ? MainFirstVolume : 0);
        if (m_hasComment && v == 0)
            flags |= MainComment;
        // The prefix and the comment go only into the first volume.
        QByteArray bytes = (v == 0 ? m_prefix : QByteArray()) + QByteArray(Signature, 7) + mainBlock(flags);
        if (m_hasComment && v == 0) {
            Rar4Entry cmt;
            cmt.name = "CMT";
            cmt.data = m_comment;
            cmt.badCrc = m_commentBadCrc;
            bytes += fileBlock(NewSubHead, {&cmt, m_comment, false, false});
        }
        for (const Part &part : layout.at(v))
            bytes += fileBlock(FileHead, part);
        const bool more = v + 1 < layout.size();
        bytes += block(EndArcHead, more ? 0x0001 : 0, {});
        out.append(bytes);
    }
    return out;
}

} // namespace rq::test
