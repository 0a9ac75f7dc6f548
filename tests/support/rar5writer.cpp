/*
 * Builds single-volume RAR 5 archives in memory, with every entry stored as it is. archive()
 * writes the signature, a main header, an optional comment header, one file header with its data
 * per entry, and an end header. header() frames each of them with variable-length type, flags and
 * size and a CRC-32, and fileHeader() fills the fields from the entry's claims.
 */
#include "tests/support/rar5writer.h"

#include "tests/support/rar4writer.h"

#include <QtEndian>

#include <zlib.h>

namespace rq::test {
namespace {

quint32 crc32Of(const QByteArray &bytes)
{
    return quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 gives
// 0xAC 0x02.
QByteArray vint(quint64 v)
{
    QByteArray out;
    do {
        char b = char(v & 0x7F);
        v >>= 7;
        if (v)
            b = char(b | 0x80);
        out.append(b);
    } while (v);
    return out;
}

QByteArray u32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// A header: its CRC covers the size field and everything after it.
QByteArray header(quint64 type, const QByteArray &fields, std::optional<quint64> dataSize = {})
{
    QByteArray body = vint(type);
    if (dataSize)
        body += vint(0x02) + vint(*dataSize); // the header has a data area
    else
        body += vint(0);
    body += fields;
    // The size field counts type, flags and fields, but neither itself nor the CRC before it.
    const QByteArray sized = vint(quint64(body.size())) + body;
    return u32(crc32Of(sized)) + sized;
}

QByteArray fileHeader(quint64 type, const Rar5Entry &e)
{
    quint32 attributes = e.attributes;
    // Host 1 gets Unix mode bits and any other host the other value, chosen for a folder or a
    // file.
    if (attributes == 0)
        attributes = e.hostOS == 1 ? (e.folder ? 040755 : 0100644) : (e.folder ? 0x10 : 0x20);
    const quint32 crc = crc32Of(e.data) ^ (e.badCrc ? 0x5a5a5a5au : 0);
    QByteArray fields = vint(e.folder ? 0x01 | 0x02 : 0x02 | 0x04); // folder or CRC, and a time
    fields += vint(quint64(e.data.size()));
    fields += vint(attributes);
    fields += u32(e.mtime);
    if (!e.folder)
        fields += u32(crc);
    fields += vint(0); // stored, dictionary 128 KiB
    fields += vint(e.hostOS);
    fields += vint(quint64(e.name.size())) + e.name;
    // A folder's header gets no data area and no data bytes.
    if (e.folder)
        return header(type, fields);
    if (!e.wrapTo)
        return header(type, fields, quint64(e.data.size())) + e.data;
    // A data size past the wrap takes ten bytes, whatever its value, so the header's size
    // is known before the size is.
    const qsizetype size = header(type, fields, ~quint64(0)).size();
    // With wrapTo 0 and a 40-byte header, the data size becomes 2^64 - 40. Header plus data then
    // brings a reader back to the header's own start.
    return header(type, fields, quint64(*e.wrapTo) - quint64(size)) + e.data;
}

} // namespace

Rar5Writer &Rar5Writer::add(Rar5Entry entry)
{
    m_entries.append(std::move(entry));
    return *this;
}

Rar5Writer &Rar5Writer::file(const QByteArray &name, const QByteArray &data)
{
    Rar5Entry entry;
    entry.name = name;
    entry.data = data;
    return add(std::move(entry));
}

Rar5Writer &Rar5Writer::folder(const QByteArray &name)
{
    Rar5Entry entry;
    entry.name = name;
    entry.folder = true;
    return add(std::move(entry));
}

Rar5Writer &Rar5Writer::comment(const QByteArray &text)
{
    m_comment = text;
    m_hasComment = true;
    return *this;
}

QByteArray Rar5Writer::archive() const
{
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    out += header(1, vint(0));
    if (m_hasComment) {
        Rar5Entry cmt;
        cmt.name = "CMT";
        cmt.data = m_comment;
        // The comment goes through fileHeader like an entry, as header type 3 named CMT, so it
        // gets a data CRC and default attributes too.
        out += fileHeader(3, cmt);
    }
    for (const Rar5Entry &e : m_entries)
        out += fileHeader(2, e);
    out += header(5, vint(0));
    return out;
}

void Rar5Writer::write(const QString &path) const
{
    writeFixture(path, archive());
}

} // namespace rq::test
