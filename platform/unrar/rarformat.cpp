/*
 * Reads one RAR volume's headers in a single pass into a Volume. scanVolume finds the RAR 4 or RAR
 * 5 signature, at the start or within the first MiB for a self-extractor, then hands the open File
 * to scanRar4 or scanRar5. These walk header after header, checking each CRC and taking the next
 * position from the header's sizes. A fault after the main header is stored in endCode rather than
 * returned, so the entries read up to it stay usable. scanVolumeFor puts a process-wide
 * ListedVolumes in front, so an extraction can take a listing's result for the same unchanged file
 * instead of reading it again.
 */
#include "platform/unrar/rarformat.h"

#include "platform/unrar/names.h"
#include "platform/unrar/unrar.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rq::unrar {
namespace {

constexpr char Rar4Signature[] = "Rar!\x1a\x07\x00";
constexpr char Rar5Signature[] = "Rar!\x1a\x07\x01\x00";
// How far into a file a self-extractor's program may push the archive.
constexpr size_t MaxSfxSize = 1 << 20;
// Larger headers exist in no archive that the format allows.
constexpr uint64_t MaxHeaderSize = 2 << 20;

// Copies device, inode, size and both times to the nanosecond; ListedVolumes::take compares the
// whole record, so a change in any of them makes a kept volume stale.
FileIdentity identityOf(const struct stat &st)
{
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// How much is read at once around a header: the headers of an archive of small files lie
// a few KiB apart, and most of a header's reads fall within the one before.
constexpr size_t Window = 4096;

// A volume's file, read at given offsets through one window. Through stdio every header
// cost a seek, which drops its buffer, and a fresh read of it.
class File
{
  public:
    explicit File(const std::string &path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Up to `size` bytes at `offset` into `out`; fewer at the end of the file or on an error.
    size_t readAt(int64_t offset, size_t size, std::string &out)
    {
        // The window is reused only when it covers the whole request. Example: a window at 1000
        // holding 4096 bytes serves 7 bytes at 1200, but 5000 bytes at 1200 refill it from 1200.
        if (offset < m_windowAt || uint64_t(offset - m_windowAt) + size > m_window.size()) {
            // A miss refills from the requested offset itself, at least Window bytes, so later
            // nearby headers fall inside. A fill that gets nothing (end of file or error) answers
            // 0, which the scanners take as the end of the file.
            if (!fill(offset, std::max(size, Window))) {
                out.clear();
                return 0;
            }
        }
        const size_t from = size_t(offset - m_windowAt);
        // The window can be shorter than asked when it stopped at the end of the file, so fewer
        // than `size` bytes are answered.
        const size_t n = std::min(size, m_window.size() - from);
        out.assign(m_window, from, n);
        return n;
    }

  private:
    // Loops pread until `size` bytes arrive, retrying on EINTR and stopping at end of file or on
    // an error. The window shrinks to what was read, and false means nothing at all was read.
    bool fill(int64_t offset, size_t size)
    {
        m_window.resize(size);
        m_windowAt = offset;
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(m_fd, m_window.data() + got, size - got, offset + int64_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        m_window.resize(got);
        return got > 0 || size == 0;
    }

    int m_fd;
    std::string m_window;
    int64_t m_windowAt = 0;
};

size_t readAt(File &f, int64_t offset, size_t size, std::string &out)
{
    return f.readAt(offset, size, out);
}

// The full 32-bit CRC of zlib. RAR 4 headers compare only its low 16 bits, RAR 5 headers all of
// it.
uint32_t crcOf(std::string_view bytes)
{
    return uint32_t(::crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
}

// Little-endian. The caller must have checked that both bytes lie inside `s`.
uint16_t le16(std::string_view s, size_t at)
{
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

uint32_t le32(std::string_view s, size_t at)
{
    return uint32_t(le16(s, at)) | uint32_t(le16(s, at + 2)) << 16;
}

// The position after a header of `headerSize` bytes at `pos` and its `dataSize` bytes
// of data; false when the sizes carry it past what a file position can hold, where it
// would wrap round to a place before the header and read the same headers for ever.
// A position past the end of the file is fine: the reading ends there.
bool nextPosition(int64_t pos, uint64_t headerSize, uint64_t dataSize, int64_t &next)
{
    // `pos` is never negative here, so the subtraction cannot overflow. Example: pos = INT64_MAX -
    // 10, header 8, data 5 gives room 10, and 5 > 10 - 8 refuses.
    const uint64_t room = uint64_t(INT64_MAX - pos);
    if (headerSize > room || dataSize > room - headerSize)
        return false;
    next = pos + int64_t(headerSize + dataSize);
    return true;
}

bool isDirectoryAttribute(unsigned hostOS, uint32_t attributes)
{
    // A Unix host stores mode bits, so S_ISDIR applies. Every other host stores DOS-style
    // attributes with the folder bit 0x10.
    return hostOS == 3 ? S_ISDIR(attributes) : (attributes & 0x10) != 0;
}

// --- RAR 4 ---------------------------------------------------------------------------

constexpr uint8_t MainHead = 0x73, FileHead = 0x74, NewSubHead = 0x7a, EndArcHead = 0x7b;
constexpr uint16_t LongBlock = 0x8000, LargeSizes = 0x0100, WideName = 0x0200;
constexpr uint16_t HeadersEncrypted = 0x0080;

// A RAR 4 file or sub-block header. Answers 0 or ERAR_BAD_DATA.
int parseRar4File(std::string_view h, EntryHeader &e, CommentBlock *asComment, int64_t at)
{
    // 32 bytes cover the fixed fields read below: the 7-byte block head, then sizes, host, CRC,
    // time, versions, name length and attributes.
    if (h.size() < 32)
        return ERAR_BAD_DATA;
    const uint16_t flags = le16(h, 3);
    e.packSize = le32(h, 7);
    e.unpSize = le32(h, 11);
    e.hostOS = uint8_t(h[15]);
    e.crc = le32(h, 16);
    e.hasCrc = true;
    e.dosTime = le32(h, 20);
    e.mtime = unixFromDosTime(e.dosTime);
    e.unpVer = uint8_t(h[24]);
    e.method = uint8_t(h[25]);
    const uint16_t nameSize = le16(h, 26);
    e.attributes = le32(h, 28);
    size_t p = 32;
    // With large sizes, the high 32 bits of both sizes follow at 32 and 36, and the name moves to
    // 40.
    if (flags & LargeSizes) {
        if (h.size() < 40)
            return ERAR_BAD_DATA;
        e.packSize |= uint64_t(le32(h, 32)) << 32;
        e.unpSize |= uint64_t(le32(h, 36)) << 32;
        p = 40;
    }
    if (p + nameSize > h.size())
        return ERAR_BAD_DATA;
    const std::string_view raw = h.substr(p, nameSize);
    if (flags & WideName)
        e.name = decodeRar4WideName(raw);
    else if (e.hostOS == 0 || e.hostOS == 2) // DOS and Windows write the OEM code page
        e.name = narrow(fromOemCodePage(raw));
    else
        e.name = narrow(widen(raw));
    // Only DOS, OS/2 and Windows names use backslashes between folders.
    if (e.hostOS <= 2)
        std::replace(e.name.begin(), e.name.end(), '\\', '/');
    e.flags = flags & 0xFF;
    // A folder is recognised either by all dictionary bits set in the header flags or by its
    // host's attributes.
    e.directory = (flags & RHDF_DICTMASK) == RHDF_DICTMASK || isDirectoryAttribute(e.hostOS, e.attributes);
    // The comment keeps the whole header, and its data starts right after the header.
    if (asComment)
        *asComment = {std::string(h), at + int64_t(h.size()), e.packSize, e.unpSize, e.crc, true};
    return 0;
}

// Answers 0, or the fault of the main header; a fault further on ends the entries.
int scanRar4(File &f, Volume &v)
{
    std::string h;
    // The main header follows the 7-byte RAR 4 signature.
    int64_t pos = v.start + 7;
    if (readAt(f, pos, 7, h) < 7 || uint8_t(h[2]) != MainHead)
        return ERAR_BAD_ARCHIVE;
    const uint16_t mainSize = le16(h, 5);
    // 13 bytes is the smallest main header accepted. The stored 16-bit CRC covers everything after
    // itself.
    if (mainSize < 13 || readAt(f, pos, mainSize, h) < mainSize ||
        (crcOf(std::string_view(h).substr(2)) & 0xffff) != le16(h, 0))
        return ERAR_BAD_DATA;
    const uint16_t mainFlags = le16(h, 3);
    v.flags = mainFlags & 0x1FF; // the interface's archive flags are RAR 4's own bits
    // With encrypted headers nothing further can be read. The flag reaches the caller in v.flags,
    // and endCode keeps the ERAR_END_ARCHIVE that scanVolume set.
    if (mainFlags & HeadersEncrypted)
        return 0;
    pos += mainSize;

    bool endSeen = false;
    for (;;) {
        const size_t got = readAt(f, pos, 7, h);
        // Nothing left to read is a clean end of the file, and endCode stays ERAR_END_ARCHIVE.
        if (got == 0)
            break;
        if (got < 7) {
            v.endCode = ERAR_BAD_DATA;
            return 0;
        }
        const uint8_t type = uint8_t(h[2]);
        const uint16_t flags = le16(h, 3);
        const uint16_t headSize = le16(h, 5);
        if (headSize < 7) {
            v.endCode = ERAR_BAD_DATA;
            return 0;
        }
        uint64_t dataSize = 0;
        // Only these block types are read in full and CRC-checked; others are skipped by their
        // sizes alone.
        if (type == FileHead || type == NewSubHead || type == EndArcHead) {
            if (readAt(f, pos, headSize, h) < headSize ||
                (crcOf(std::string_view(h).substr(2)) & 0xffff) != le16(h, 0)) {
                v.endCode = ERAR_BAD_DATA;
                return 0;
            }
        }
        if (type == EndArcHead) {
            v.continues = flags & 0x0001;
            endSeen = true;
            break;
        }
        EntryHeader e;
        CommentBlock cmt;
        if (type == FileHead || type == NewSubHead) {
            if (parseRar4File(h, e, &cmt, pos) != 0) {
                v.endCode = ERAR_BAD_DATA;
                return 0;
            }
            dataSize = e.packSize;
        } else if (flags & LongBlock) {
            std::string add;
            if (readAt(f, pos + 7, 4, add) < 4) {
                v.endCode = ERAR_BAD_DATA;
                return 0;
            }
            dataSize = le32(add, 0);
        }
        const int64_t at = pos;
        if (!nextPosition(at, headSize, dataSize, pos)) {
            v.endCode = ERAR_BAD_ARCHIVE;
            return 0;
        }
        // Only the first CMT sub-block before any file entry becomes the comment. ROADF_COMMENT is
        // not added because v.flags already holds the main header's own bits.
        if (type == FileHead)
            v.entries.push_back(std::move(e));
        else if (type == NewSubHead && e.name == "CMT" && v.entries.empty() && !v.comment)
            v.comment = std::move(cmt);
    }
    // Without an end block, the set continues when this is a volume whose last entry is split
    // onward.
    if (!endSeen)
        v.continues = (v.flags & ROADF_VOLUME) && !v.entries.empty() && v.entries.back().splitAfter();
    return 0;
}

// --- RAR 5 ---------------------------------------------------------------------------

struct Reader
{
    // A cursor over header bytes. Any overrun latches `ok` false and yields zero, so a run of
    // reads needs checking only once.
    std::string_view s;
    size_t pos = 0;
    bool ok = true;

    // Seven bits per byte, lowest first, with the high bit meaning another byte follows. Bytes
    // 0x81 0x01 give 1 + (1 << 7) = 129. Running out of bytes, or needing more than ten, fails.
    uint64_t vint()
    {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos >= s.size())
                break;
            const uint8_t b = uint8_t(s[pos++]);
            value |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return value;
        }
        ok = false;
        return 0;
    }
    uint32_t u32()
    {
        if (pos + 4 > s.size()) {
            ok = false;
            return 0;
        }
        pos += 4;
        return le32(s, pos - 4);
    }
    uint64_t u64()
    {
        const uint64_t low = u32();
        return low | uint64_t(u32()) << 32;
    }
    std::string_view bytes(uint64_t n)
    {
        // Compared against the room left so that `pos + n` cannot overflow.
        if (n > s.size() - pos) {
            ok = false;
            return {};
        }
        pos += n;
        return s.substr(pos - n, n);
    }
};

struct Rar5Header
{
    // Starts at the 4-byte CRC, then the size vint, then the header's body.
    std::string raw; // from the CRC field to the end of the header
    uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
    size_t fieldsAt = 0; // where the type-specific fields begin in `raw`
    int64_t offset = 0;
};

constexpr uint64_t Rar5Main = 1, Rar5File = 2, Rar5Service = 3, Rar5Crypt = 4, Rar5End = 5;
constexpr uint64_t Rar5HasExtra = 0x01, Rar5HasData = 0x02, Rar5SplitBefore = 0x08, Rar5SplitAfter = 0x10;

// Answers 0, ERAR_END_ARCHIVE at the end of the file, or ERAR_BAD_DATA.
int readRar5Header(File &f, int64_t pos, Rar5Header &out)
{
    std::string head;
    // The CRC plus up to ten bytes, the longest size vint.
    const size_t got = readAt(f, pos, 4 + 10, head);
    if (got == 0)
        return ERAR_END_ARCHIVE;
    Reader r{head, 4};
    const uint64_t size = r.vint();
    if (!r.ok || size == 0 || size > MaxHeaderSize)
        return ERAR_BAD_DATA;
    // total counts the CRC, the size vint's own bytes and the size. The CRC covers everything from
    // offset 4.
    const size_t total = r.pos + size;
    if (readAt(f, pos, total, out.raw) < total ||
        crcOf(std::string_view(out.raw).substr(4)) != le32(out.raw, 0))
        return ERAR_BAD_DATA;
    Reader body{out.raw, r.pos};
    out.type = body.vint();
    out.flags = body.vint();
    out.extraSize = (out.flags & Rar5HasExtra) ? body.vint() : 0;
    out.dataSize = (out.flags & Rar5HasData) ? body.vint() : 0;
    out.fieldsAt = body.pos;
    out.offset = pos;
    // The extra area sits at the end of the header and must fit after the common fields.
    return body.ok && out.extraSize <= out.raw.size() - body.pos ? 0 : ERAR_BAD_DATA;
}

int parseRar5File(const Rar5Header &h, EntryHeader &e)
{
    // The field reader stops before the extra area, so an overlong name fails instead of reading
    // extra records.
    Reader r{std::string_view(h.raw).substr(0, h.raw.size() - h.extraSize), h.fieldsAt};
    const uint64_t fileFlags = r.vint();
    e.unpSize = r.vint();
    e.attributes = uint32_t(r.vint());
    if (fileFlags & 0x02)
        e.mtime = std::time_t(r.u32());
    if (fileFlags & 0x04) {
        e.crc = r.u32();
        e.hasCrc = true;
    }
    const uint64_t compression = r.vint();
    const uint64_t host = r.vint();
    e.name = narrow(widen(r.bytes(r.vint())));
    if (!r.ok)
        return ERAR_BAD_DATA;

    e.packSize = h.dataSize;
    // Maps RAR 5 hosts onto EntryHeader's codes: 0 to Windows (2), 1 to Unix (3), anything else to
    // 255.
    e.hostOS = host == 0 ? 2 : host == 1 ? 3 : 255;
    e.unpVer = (compression & 0x3F) == 0 ? 50 : 70;
    // Bits 7 to 9 of the compression info give the method; a value of 3 gives 0x33.
    e.method = 0x30 + unsigned((compression >> 7) & 7);
    e.directory = fileFlags & 0x01;
    e.flags = (h.flags & Rar5SplitBefore ? RHDF_SPLITBEFORE : 0) |
              (h.flags & Rar5SplitAfter ? RHDF_SPLITAFTER : 0) | (compression & 0x40 ? RHDF_SOLID : 0);
    // A folder gets all three dictionary bits. A file's code is bits 10 to 14 plus one, capped at
    // 6, in bits 5 to 7: a code of 2 gives 3 << 5 = 0x60.
    if (e.directory)
        e.flags |= RHDF_DICTMASK;
    else
        e.flags |= std::min<unsigned>(6, unsigned((compression >> 10) & 0x1F) + 1) << 5;

    // The extra area holds records of a size vint, then a type. Type 1 marks encryption, and type
    // 3 gives the time only when the header had none.
    Reader x{std::string_view(h.raw).substr(h.raw.size() - h.extraSize)};
    bool haveTime = fileFlags & 0x02;
    while (x.ok && x.pos < x.s.size()) {
        const uint64_t size = x.vint();
        Reader rec{x.bytes(size)};
        const uint64_t type = rec.vint();
        if (type == 1) {
            e.flags |= RHDF_ENCRYPTED;
        } else if (type == 3 && !haveTime) {
            const uint64_t timeFlags = rec.vint();
            if (timeFlags & 0x02) {
                // Bit 0x02 says a modification time is present; bit 0x01 picks the 32-bit form
                // over the 64-bit one converted here.
                e.mtime = (timeFlags & 0x01) ? std::time_t(rec.u32())
                                             : std::time_t(rec.u64() / 10000000 - 11644473600ULL);
                haveTime = rec.ok;
            }
        }
    }
    // The DOS time is derived from mtime, which may still be 0 when no time was found.
    e.dosTime = dosTimeFromUnix(e.mtime);
    return 0;
}

int scanRar5(File &f, Volume &v)
{
    // RAR 5 volumes always use the new volume numbering.
    v.rar5 = true;
    v.flags = ROADF_NEWNUMBERING;
    int64_t pos = v.start + 8;
    Rar5Header h;
    if (int rc = readRar5Header(f, pos, h))
        return rc == ERAR_END_ARCHIVE ? ERAR_BAD_ARCHIVE : rc;
    // An encryption header comes first when headers are encrypted, and nothing past it can be
    // parsed.
    if (h.type == Rar5Crypt) {
        v.flags |= ROADF_ENCHEADERS;
        return 0;
    }
    if (h.type != Rar5Main)
        return ERAR_BAD_ARCHIVE;
    Reader main{h.raw, h.fieldsAt};
    const uint64_t archiveFlags = main.vint();
    v.flags |= (archiveFlags & 0x01 ? ROADF_VOLUME : 0) | (archiveFlags & 0x04 ? ROADF_SOLID : 0) |
               (archiveFlags & 0x08 ? ROADF_RECOVERY : 0) | (archiveFlags & 0x10 ? ROADF_LOCK : 0);
    // A volume without bit 0x02 in the archive flags is marked as the first volume.
    if ((archiveFlags & 0x01) && !(archiveFlags & 0x02))
        v.flags |= ROADF_FIRSTVOLUME;

    // Each header's sizes are checked before anything of it is kept.
    if (!nextPosition(h.offset, h.raw.size(), h.dataSize, pos)) {
        v.endCode = ERAR_BAD_ARCHIVE;
        return 0;
    }
    bool endSeen = false;
    for (;;) {
        const int rc = readRar5Header(f, pos, h);
        if (rc == ERAR_END_ARCHIVE)
            break;
        if (rc != 0) {
            v.endCode = rc;
            return 0;
        }
        if (h.type == Rar5End) {
            Reader end{h.raw, h.fieldsAt};
            v.continues = end.vint() & 0x01;
            endSeen = true;
            break;
        }
        // The position advances before the type is looked at, so skipped header types still move
        // the reading on.
        if (!nextPosition(h.offset, h.raw.size(), h.dataSize, pos)) {
            v.endCode = ERAR_BAD_ARCHIVE;
            return 0;
        }
        if (h.type != Rar5File && h.type != Rar5Service)
            continue;
        EntryHeader e;
        if (parseRar5File(h, e) != 0) {
            v.endCode = ERAR_BAD_DATA;
            return 0;
        }
        if (h.type == Rar5File) {
            v.entries.push_back(std::move(e));
        } else if (e.name == "CMT" && v.entries.empty() && !v.comment) {
            v.comment =
                CommentBlock{h.raw, h.offset + int64_t(h.raw.size()), e.packSize, e.unpSize, e.crc, e.hasCrc};
            v.flags |= ROADF_COMMENT;
        }
    }
    if (!endSeen)
        v.continues = (v.flags & ROADF_VOLUME) && !v.entries.empty() && v.entries.back().splitAfter();
    return 0;
}

} // namespace

// Answers only faults of the signature or main header; later faults go into out.endCode.
int scanVolume(const std::string &path, Volume &out)
{
    out = Volume{};
    out.endCode = ERAR_END_ARCHIVE;
    File f(path);
    if (!f)
        return ERAR_EOPEN;
    struct stat st
    {
    };
    // If fstat fails, identity stays zero, and ListedVolumes::keep then refuses the volume because
    // its inode is 0.
    if (::fstat(f.fd(), &st) == 0)
        out.identity = identityOf(st);
    // A plain archive starts with its signature; only a self-extractor needs a search.
    std::string head;
    // Eight bytes settle the plain case; otherwise up to 1 MiB plus a signature's length is
    // searched.
    readAt(f, 0, 8, head);
    if (head.compare(0, 7, Rar4Signature, 7) != 0 && head.compare(0, 8, Rar5Signature, 8) != 0)
        readAt(f, 0, MaxSfxSize + 8, head);
    const size_t at4 = head.find(std::string_view(Rar4Signature, 7));
    const size_t at5 = head.find(std::string_view(Rar5Signature, 8));
    if (at4 == std::string::npos && at5 == std::string::npos)
        return ERAR_BAD_ARCHIVE;
    // npos is the largest value, so the signature that is found wins, and the earlier one wins
    // when both are found.
    const bool rar5 = at5 < at4;
    out.start = int64_t(rar5 ? at5 : at4);
    return rar5 ? scanRar5(f, out) : scanRar4(f, out);
}

namespace {

constexpr size_t ListedKept = 8;
constexpr int64_t TimeStepMs = 2500;

int64_t msOf(std::time_t seconds, long ns)
{
    return int64_t(seconds) * 1000 + ns / 1000000;
}

} // namespace

void ListedVolumes::keep(const std::string &path, const Volume &volume, const struct timespec &now)
{
    const FileIdentity &id = volume.identity;
    const int64_t latest = std::max(msOf(id.modified, id.modifiedNs), msOf(id.changed, id.changedNs));
    // Example: now at 10.000 s and a latest change at 8.000 s gives 2000 ms, not over 2500, so the
    // volume is not kept.
    const bool settled = id.inode != 0 && msOf(now.tv_sec, now.tv_nsec) - latest > TimeStepMs;
    const std::lock_guard guard(m_lock);
    // The path's older copy goes even when the new one is not kept, so a changing file never
    // leaves a stale entry.
    std::erase_if(m_volumes, [&](const auto &kept) { return kept.first == path; });
    if (!settled)
        return;
    m_volumes.emplace_back(path, volume);
    // The oldest entries are dropped once more than eight are held.
    while (m_volumes.size() > ListedKept)
        m_volumes.pop_front();
}

bool ListedVolumes::take(const std::string &path, Volume &out)
{
    struct stat st
    {
    };
    // stat runs outside the lock so that the file system call never blocks other threads.
    const bool present = ::stat(path.c_str(), &st) == 0;
    const std::lock_guard guard(m_lock);
    for (auto it = m_volumes.begin(); it != m_volumes.end(); ++it) {
        if (it->first != path)
            continue;
        const bool same = present && it->second.identity == identityOf(st);
        if (same)
            out = std::move(it->second);
        // A matching path is removed whether or not it is still the same file, so each kept volume
        // serves at most one take.
        m_volumes.erase(it);
        return same;
    }
    return false;
}

int scanVolumeFor(const std::string &path, unsigned mode, Volume &out)
{
    // One instance for the whole process, shared by all threads through its mutex.
    static ListedVolumes listed;
    // Only extraction takes, and only other modes keep; a failed take falls through to a fresh
    // scan.
    if (mode == RAR_OM_EXTRACT && listed.take(path, out))
        return 0;
    // The clock is read before the scan, so a change made during it lands inside the settling step
    // and is not kept.
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int rc = scanVolume(path, out);
    if (rc == 0 && mode != RAR_OM_EXTRACT)
        listed.keep(path, out, now);
    return rc;
}

bool readFileBytes(const std::string &path, int64_t offset, uint64_t size, std::string &out)
{
    File f(path);
    // The window grows to `size`, so the whole range is read in one fill.
    return f && readAt(f, offset, size_t(size), out) == size;
}

} // namespace rq::unrar
