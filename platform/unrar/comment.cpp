/*
 * Unpacks an archive comment by building, in memory, an archive whose only entry is the comment's
 * block retyped as a file block, and letting libarchive read that entry. wrap copies the stored
 * header, sets the type and recomputes the header CRC, then puts the format's signature and a
 * header before it and an end header after it; rar4Block and rar5Header each write their own CRC
 * last, once every other byte is in place.
 */
#include "platform/unrar/comment.h"

#include "platform/unrar/unrar.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <memory>

namespace rq::unrar {
namespace {

// Comments run to some kilobytes; a header that claims more is not believed.
constexpr uint64_t MaxComment = 1 << 20;

uint32_t crcOf(const std::string &bytes, size_t from)
{
    // The CRC-32 of the bytes from `from` to the end, so a header's CRC excludes its own CRC
    // field.
    return uint32_t(
        ::crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + from), uInt(bytes.size() - from)));
}

void putLe(std::string &bytes, size_t at, uint32_t value, int width)
{
    // Writes `width` bytes, lowest first: 0x1234 with width 2 gives 0x34 then 0x12.
    for (int i = 0; i < width; ++i)
        bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

std::string rar4Block(uint8_t type, const std::string &body)
{
    // Seven header bytes: a 2-byte CRC, the type at 2, zero flags, and at 5 the block size
    // including the header, so an empty body gives 7.
    std::string block(7, '\0');
    block[2] = char(type);
    putLe(block, 5, uint32_t(7 + body.size()), 2);
    block += body;
    // The low 16 bits of the CRC-32 from the type byte on.
    putLe(block, 0, crcOf(block, 2) & 0xffff, 2);
    return block;
}

// A RAR 5 header whose fields fit in one-byte numbers.
std::string rar5Header(const std::string &fields)
{
    std::string header(4, '\0');
    header += char(fields.size());
    header += fields;
    putLe(header, 0, crcOf(header, 4), 4);
    return header;
}

// The comment's block turned into a file block: the two share one layout in both
// formats, only the type differs.
std::string wrap(const Volume &volume, const std::string &data)
{
    std::string block = volume.comment->header;
    if (volume.rar5) {
        size_t typeAt = 4;
        // Passes the header-size number, whose bytes with the high bit set continue it: for 0x85
        // 0x01 typeAt ends at 5 and the type is at 6.
        while (typeAt < block.size() && (uint8_t(block[typeAt]) & 0x80))
            ++typeAt;
        block[typeAt + 1] = char(2);
        putLe(block, 0, crcOf(block, 4), 4);
        return std::string("Rar!\x1a\x07\x01\x00", 8) + rar5Header(std::string("\x01\x00\x00", 3)) + block +
               data + rar5Header(std::string("\x05\x00\x00", 3));
    }
    block[2] = char(0x74);
    putLe(block, 0, crcOf(block, 2) & 0xffff, 2);
    return std::string("Rar!\x1a\x07\x00", 7) + rar4Block(0x73, std::string(6, '\0')) + block + data +
           rar4Block(0x7b, {});
}

} // namespace

int unpackComment(const Volume &volume, const std::string &path, std::string &text)
{
    const CommentBlock &cmt = *volume.comment;
    // Checked before reading, so a header's claim never sets how much is read or held.
    if (cmt.packSize > MaxComment || cmt.unpSize > MaxComment)
        return ERAR_NO_MEMORY;
    std::string data;
    if (!readFileBytes(path, cmt.dataOffset, cmt.packSize, data))
        return ERAR_BAD_DATA;
    const std::string wrapped = wrap(volume, data);

    std::unique_ptr<struct archive, int (*)(struct archive *)> reader(archive_read_new(), &archive_read_free);
    if (!reader)
        return ERAR_NO_MEMORY;
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    struct archive_entry *entry = nullptr;
    if (archive_read_open_memory(reader.get(), wrapped.data(), wrapped.size()) != ARCHIVE_OK ||
        archive_read_next_header(reader.get(), &entry) < ARCHIVE_WARN)
        return ERAR_BAD_DATA;
    text.clear();
    char buffer[8192];
    la_ssize_t n;
    while ((n = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(n));
        // Checked while growing as well, since the unpacked text need not keep to the header's
        // unpacked size.
        if (text.size() > MaxComment)
            return ERAR_NO_MEMORY;
    }
    // A read error from libarchive, or a CRC mismatch when the block carries one, rejects the
    // text.
    if (n < 0 || (cmt.hasCrc && crcOf(text, 0) != cmt.crc))
        return ERAR_BAD_DATA;
    return 0;
}

} // namespace rq::unrar
