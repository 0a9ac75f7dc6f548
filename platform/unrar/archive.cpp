/*
 * Implements Archive with two readers kept in step: the scanned volume headers give the entries,
 * and in RAR_OM_EXTRACT a libarchive reader, fed by engineRead with the volumes back to back,
 * gives their data. readHeader moves a cursor over the scanned entries, loading later volumes
 * through volumeAt when one runs out, and in extract mode moves libarchive to the same entry and
 * checks that the names agree. m_haveCurrent links the calls: readHeader sets it, processFile
 * clears it, and a readHeader that finds it still set first skips the data of the entry left
 * unprocessed. processFile skips, tests or extracts through unpack, which passes libarchive's
 * blocks to the CRC, the output file and the data callback.
 */
#include "platform/unrar/archive.h"

#include "platform/unrar/comment.h"
#include "platform/unrar/crc32.h"
#include "platform/unrar/diskwriter.h"
#include "platform/unrar/names.h"

#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rq::unrar {
namespace {

// What libarchive is given at a time, and so the largest block of stored data that
// UCM_PROCESSDATA reports.
constexpr size_t InputBlock = 1 << 18;
// The buffer offered to UCM_NEEDPASSWORD; reading the reply with strnlen keeps a reply that fills
// all 128 bytes without a terminator inside it.
constexpr size_t PasswordSize = 128;

// Backslashes become slashes and trailing slashes go, so "dir\sub\" and "dir/sub" compare equal;
// used to match libarchive's pathname with our header name, and to place a hard link's other name.
std::string comparable(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

// Truncates to N - 1 characters and always terminates: a 10-character text in a char[4] keeps 3
// characters and the terminator.
template<size_t N> void copyText(char (&out)[N], const std::string &text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

template<size_t N> void copyText(wchar_t (&out)[N], const std::wstring &text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
}

} // namespace

Archive::~Archive()
{
    engineStop();
}

// The mode is stored before the scan, and the names and volumes are replaced only when the scan
// succeeds. The rest of the class reads m_volumes.front(), so it relies on a successful open.
int Archive::open(const std::string &path, unsigned mode)
{
    m_mode = mode;
    Volume first;
    if (int rc = scanVolumeFor(path, mode, first))
        return rc;
    m_names = {path};
    m_volumes.clear();
    m_volumes.push_back(std::move(first));
    return 0;
}

unsigned Archive::readComment(char *buffer, unsigned size, unsigned &length)
{
    // Reset first, so that every early return reports a length of 0.
    length = 0;
    const Volume &first = m_volumes.front();
    if (!first.comment || !buffer || size == 0)
        return 0;
    std::string text;
    if (int rc = unpackComment(first, m_names.front(), text))
        return unsigned(rc);
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    length = unsigned(n);
    // A 10-byte comment in a 5-byte buffer copies 4 bytes, sets length to 4 and answers
    // ERAR_SMALL_BUF.
    return n < text.size() ? ERAR_SMALL_BUF : 1;
}

void Archive::setCallback(UNRARCALLBACK callback, intptr_t userData)
{
    m_callback = callback;
    m_userData = userData;
}

// --- Volumes -------------------------------------------------------------------------

// Makes sure volume `index` has been found and read; the set is followed in order.
int Archive::volumeAt(size_t index)
{
    while (m_volumes.size() <= index) {
        if (!m_volumes.back().continues)
            return ERAR_END_ARCHIVE;
        // The next name is derived from the last volume found, which the callback may have
        // renamed, while the numbering style comes from the first volume's flags.
        std::string name = nextVolumeName(m_names.back(), m_volumes.front().flags & ROADF_NEWNUMBERING);
        if (int rc = findVolume(name))
            return rc;
        Volume next;
        if (int rc = scanVolumeFor(name, m_mode, next))
            return rc;
        m_names.push_back(name);
        m_volumes.push_back(std::move(next));
    }
    return 0;
}

// A volume that is there is announced; a missing one is asked for until the callback
// names one that exists or says stop.
int Archive::findVolume(std::string &name)
{
    for (;;) {
        // A volume that exists is only announced; after an ask, the loop checks again whether the
        // name the callback gave exists.
        if (::access(name.c_str(), F_OK) == 0)
            return volumeMessage(name, RAR_VOL_NOTIFY) ? 0 : ERAR_EOPEN;
        if (!volumeMessage(name, RAR_VOL_ASK))
            return ERAR_EOPEN;
    }
}

bool Archive::volumeMessage(std::string &name, int mode)
{
    // Zeroed, and the name is copied to at most size - 1 bytes, so the callback always gets a
    // terminated name.
    char buffer[RAR_VOLNAME_SIZE] = {};
    name.copy(buffer, sizeof buffer - 1);
    // The UNRARCALLBACK is preferred over the CHANGEVOLPROC; -1 from the first or 0 from the
    // second means stop. With neither set, a volume that exists is accepted as it is and a missing
    // one cannot be asked for.
    if (m_callback) {
        if (m_callback(UCM_CHANGEVOLUME, m_userData, intptr_t(buffer), mode) == -1)
            return false;
    } else if (m_changeVolProc) {
        if (m_changeVolProc(buffer, mode) == 0)
            return false;
    } else {
        return mode == RAR_VOL_NOTIFY;
    }
    // The callback may have written a new name; strnlen keeps an unterminated reply inside the
    // buffer.
    name.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

// The next header of the set. Outside RAR_OM_LIST_INCSPLIT the later parts of a split
// file are passed over: the file shows once, under its first header.
int Archive::step(EntryHeader &out, bool skipContinuations)
{
    for (;;) {
        if (int rc = volumeAt(m_cursorVolume))
            return rc;
        const Volume &v = m_volumes[m_cursorVolume];
        if (m_cursorEntry < v.entries.size()) {
            // The cursor moves past a skipped continuation as well, so it is consumed and never
            // shown later.
            const EntryHeader &e = v.entries[m_cursorEntry++];
            if (skipContinuations && e.splitBefore())
                continue;
            out = e;
            // Records the volume the header came from; readHeader uses it for the volume name and
            // engineNext for where libarchive starts.
            out.volume = m_cursorVolume;
            return 0;
        }
        // A volume that ended in an error, or is the last one, answers its endCode;
        // ERAR_END_ARCHIVE is the normal end of the set.
        if (v.endCode != ERAR_END_ARCHIVE || !v.continues)
            return v.endCode;
        ++m_cursorVolume;
        m_cursorEntry = 0;
    }
}

// Only the last part of a split file carries the CRC of the whole file.
int Archive::lastPart(EntryHeader &last)
{
    last = m_current;
    while (last.splitAfter()) {
        EntryHeader next;
        // Moves the shared cursor, so after unpack the next readHeader goes on after the last
        // part. Running out of the set in the middle of a file counts as bad data.
        const int rc = step(next, false);
        if (rc != 0)
            return rc == ERAR_END_ARCHIVE ? ERAR_BAD_DATA : rc;
        // A header that is no continuation, or that continues another name, breaks the chain.
        if (!next.splitBefore() || next.name != m_current.name)
            return ERAR_BAD_DATA;
        last = next;
    }
    return 0;
}

// --- Headers and data ----------------------------------------------------------------

int Archive::readHeader(RARHeaderDataEx &out)
{
    if (m_haveCurrent) {
        // The entry returned last time got no processFile; libarchive must pass over its data to
        // stay on the same entry as our cursor.
        m_haveCurrent = false;
        if (int rc = skipCurrent())
            return rc;
    }
    // Checked before stepping, so no header of a set with encrypted headers is ever returned.
    if (flags() & ROADF_ENCHEADERS) {
        askPassword();
        return ERAR_UNKNOWN_FORMAT;
    }
    if (int rc = step(m_current, m_mode != RAR_OM_LIST_INCSPLIT))
        return rc;
    // Only extract mode uses libarchive; listing works from the scanned headers alone.
    if (m_mode == RAR_OM_EXTRACT) {
        if (int rc = engineNext())
            return rc;
    }

    // CmtBuf and CmtBufSize are the caller's inputs and are kept through the memset; every other
    // field left unset here reads 0.
    char *const cmtBuf = out.CmtBuf;
    const unsigned cmtBufSize = out.CmtBufSize;
    std::memset(&out, 0, sizeof out);
    out.CmtBuf = cmtBuf;
    out.CmtBufSize = cmtBufSize;
    const std::string &volumeName = m_names[m_current.volume];
    copyText(out.ArcName, volumeName);
    copyText(out.ArcNameW, widen(volumeName));
    copyText(out.FileName, m_current.name);
    copyText(out.FileNameW, widen(m_current.name));
    out.Flags = m_current.flags;
    // The 64-bit sizes are split into 32-bit halves: 0x140000000 bytes gives PackSize 0x40000000
    // and PackSizeHigh 1.
    out.PackSize = unsigned(m_current.packSize);
    out.PackSizeHigh = unsigned(m_current.packSize >> 32);
    out.UnpSize = unsigned(m_current.unpSize);
    out.UnpSizeHigh = unsigned(m_current.unpSize >> 32);
    out.HostOS = m_current.hostOS;
    out.FileCRC = m_current.crc;
    out.FileTime = m_current.dosTime;
    out.UnpVer = m_current.unpVer;
    out.Method = m_current.method;
    out.FileAttr = m_current.attributes;
    m_haveCurrent = true;
    return 0;
}

int Archive::processFile(int operation, const char *destPath, const char *destName)
{
    if (!m_haveCurrent)
        return ERAR_UNKNOWN;
    // Cleared before any outcome, so whatever this call returns, the next readHeader does not skip
    // this entry again.
    m_haveCurrent = false;
    // Outside extract mode skipCurrent does nothing, so a skip there only clears the current
    // entry.
    if (m_mode != RAR_OM_EXTRACT || operation == RAR_SKIP)
        return skipCurrent();
    if (operation != RAR_TEST && operation != RAR_EXTRACT)
        return ERAR_UNKNOWN;
    if (m_current.encrypted()) {
        askPassword();
        return ERAR_UNKNOWN_FORMAT;
    }
    const bool extract = operation == RAR_EXTRACT;
    // Links come before testing: testing a link answers 0 without reading, while extracting one
    // creates it instead of a file.
    if (archive_entry_symlink(m_engineEntry) || archive_entry_hardlink(m_engineEntry))
        return extract ? extractLink(destPath, destName) : 0;
    if (!extract && m_current.directory)
        return 0;
    if (!extract)
        return unpack(nullptr);

    Target target;
    // A non-empty destName is the full target; otherwise the entry's own name goes below destPath,
    // with an empty root when destPath is null.
    const int placed = destName && *destName
                           ? Target::at(destName, target)
                           : Target::below(destPath ? destPath : "", m_current.name, target, &m_checked);
    if (placed != 0)
        return placed;
    if (m_current.directory)
        return target.makeFolder();
    OutputFile out;
    if (int rc = out.open(target))
        return rc;
    if (int rc = unpack(&out))
        return rc;
    // Reached only when every block was written and the CRC matched; the entry's mtime and
    // attributes are applied last.
    return out.commit(m_current.mtime, m_current.hostOS, m_current.attributes);
}

int Archive::extractLink(const char *destPath, const char *destName)
{
    const bool explicitName = destName && *destName;
    const std::string root = destPath ? destPath : "";
    Target target;
    if (int rc = explicitName ? Target::at(destName, target)
                              : Target::below(root, m_current.name, target, &m_checked))
        return rc;
    if (const char *hard = archive_entry_hardlink(m_engineEntry)) {
        // The other name is an entry of the archive, so it only has a place below a root.
        Target existing;
        // With an explicit destName there is no root to place the other entry's name below, so the
        // link cannot be made.
        if (explicitName || Target::below(root, comparable(hard), existing, &m_checked) != 0)
            return ERAR_ECREATE;
        return target.makeHardLink(existing);
    }
    return target.makeSymlink(archive_entry_symlink(m_engineEntry));
}

int Archive::unpack(OutputFile *out)
{
    // The blocks are libarchive's own, read where it holds them: stored data passes to
    // the file without a copy of ours.
    static const unsigned char zeros[1 << 14] = {};
    // 0 is the starting value for no bytes, per crc32's contract.
    uint32_t crc = 0;
    la_int64_t done = 0;
    // Each piece goes to the CRC, then the file, then the callback; a write failure stops before
    // the callback sees the block. done counts every byte handed on, including gap zeros.
    const auto take = [&](const unsigned char *data, size_t size) {
        crc = crc32(crc, data, size);
        if (out) {
            if (int rc = out->write(data, size))
                return rc;
        }
        done += la_int64_t(size);
        // The callback's block is the interface's to read, never to write.
        return dataBlock(const_cast<unsigned char *>(data), size) ? 0 : int(ERAR_UNKNOWN);
    };
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(m_engine, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // A block that begins before the bytes already handed on is taken as an engine error.
        if (r != ARCHIVE_OK || offset < done)
            return engineError();
        // A gap that the engine leaves is zeros, as its reading into a buffer would give.
        while (done < offset) {
            // The gap is filled in pieces of at most 16384 bytes: done 0 and offset 40000 give
            // pieces of 16384, 16384 and 7232.
            if (int rc = take(zeros, size_t(std::min<la_int64_t>(offset - done, la_int64_t(sizeof zeros)))))
                return rc;
        }
        if (size > 0) {
            if (int rc = take(static_cast<const unsigned char *>(block), size))
                return rc;
        }
    }
    EntryHeader last;
    // The CRC is checked only after libarchive's end of data, against the last part's header when
    // that header carries one.
    if (int rc = lastPart(last))
        return rc;
    return last.hasCrc && crc != last.crc ? ERAR_BAD_DATA : 0;
}

int Archive::skipCurrent()
{
    if (m_mode != RAR_OM_EXTRACT || !m_engine)
        return 0;
    // Only extract mode with a running engine has data to pass over; warnings are accepted.
    return archive_read_data_skip(m_engine) < ARCHIVE_WARN ? engineError() : 0;
}

bool Archive::dataBlock(unsigned char *data, size_t size)
{
    if (m_callback)
        return m_callback(UCM_PROCESSDATA, m_userData, intptr_t(data), intptr_t(size)) != -1;
    if (m_processDataProc)
        return m_processDataProc(data, int(size)) != 0;
    return true;
}

void Archive::askPassword()
{
    // A set or earlier given password stops the asking, and only the UNRARCALLBACK is asked; a
    // refused or empty reply leaves the password empty, so the next encrypted entry asks again.
    if (!m_password.empty() || !m_callback)
        return;
    char buffer[PasswordSize] = {};
    if (m_callback(UCM_NEEDPASSWORD, m_userData, intptr_t(buffer), intptr_t(sizeof buffer)) != -1)
        m_password.assign(buffer, strnlen(buffer, sizeof buffer));
}

// --- libarchive ----------------------------------------------------------------------

int Archive::engineStart(size_t volume)
{
    // Starts a fresh stream at `volume`: engineRead will open that volume at its start offset, and
    // m_engineStart lets engineNext tell a later volume's first entry from the stream's own.
    engineStop();
    m_engineStart = volume;
    m_inVolume = volume;
    m_inError = 0;
    m_engine = archive_read_new();
    if (!m_engine)
        return ERAR_NO_MEMORY;
    archive_read_support_format_rar(m_engine);
    archive_read_support_format_rar5(m_engine);
    if (archive_read_open2(m_engine, this, nullptr, &Archive::engineRead, &Archive::engineSkip, nullptr) !=
        ARCHIVE_OK) {
        // Taken before engineStop, while the engine and m_inError still hold the cause.
        const int rc = engineError();
        engineStop();
        return rc;
    }
    return 0;
}

void Archive::engineStop()
{
    if (m_engine)
        archive_read_free(m_engine);
    m_engine = nullptr;
    // The entry belongs to the freed reader, so it is dropped too; called again, this does nothing
    // more.
    m_engineEntry = nullptr;
    if (m_inFd >= 0)
        ::close(m_inFd);
    m_inFd = -1;
}

// Moves libarchive to the entry that our own reading has just met.
int Archive::engineNext()
{
    if (!m_engine) {
        if (int rc = engineStart(m_current.volume))
            return rc;
    }
    int r = archive_read_next_header(m_engine, &m_engineEntry);
    // Stream started at volume 0 and the header is the first entry of volume 2: libarchive's EOF
    // is the end block of the volume before, so the reader restarts at volume 2.
    if (r == ARCHIVE_EOF && m_current.volume > m_engineStart && m_cursorEntry == 1) {
        // libarchive takes the end block of a volume for the end of the set when no
        // file runs on into the next one; such a volume starts afresh.
        if (int rc = engineStart(m_current.volume))
            return rc;
        r = archive_read_next_header(m_engine, &m_engineEntry);
    }
    if (r == ARCHIVE_EOF)
        return ERAR_BAD_ARCHIVE;
    if (r < ARCHIVE_WARN)
        return engineError();
    const char *name = archive_entry_pathname_utf8(m_engineEntry);
    // The two readings disagree on the entry; an entry with no UTF-8 pathname is not compared.
    if (name && comparable(name) != comparable(m_current.name))
        return ERAR_BAD_ARCHIVE;
    return 0;
}

int Archive::engineError() const
{
    // A failure of our own input callback is reported rather than libarchive's view of it.
    if (m_inError)
        return m_inError;
    return m_engine && archive_errno(m_engine) == ENOMEM ? ERAR_NO_MEMORY : ERAR_BAD_DATA;
}

// libarchive reads the volumes as one stream, each from its signature on.
la_ssize_t Archive::engineRead(struct archive *, void *self, const void **buffer)
{
    Archive &a = *static_cast<Archive *>(self);
    // Allocated once and reused; the pointer handed to libarchive stays valid until the next call.
    if (a.m_inBuffer.empty())
        a.m_inBuffer.resize(InputBlock);
    for (;;) {
        if (a.m_inFd < 0) {
            if (int rc = a.volumeAt(a.m_inVolume)) {
                // The stream wanted a volume beyond the end of the set, so the volume cannot be
                // opened.
                a.m_inError = rc == ERAR_END_ARCHIVE ? ERAR_EOPEN : rc;
                return ARCHIVE_FATAL;
            }
            a.m_inFd = ::open(a.m_names[a.m_inVolume].c_str(), O_RDONLY | O_CLOEXEC);
            // Each volume is read from its start offset on, so bytes before it never reach
            // libarchive.
            if (a.m_inFd < 0 || ::lseek(a.m_inFd, a.m_volumes[a.m_inVolume].start, SEEK_SET) < 0) {
                a.m_inError = ERAR_EOPEN;
                return ARCHIVE_FATAL;
            }
        }
        const ssize_t n = ::read(a.m_inFd, a.m_inBuffer.data(), a.m_inBuffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            a.m_inError = ERAR_EREAD;
            return ARCHIVE_FATAL;
        }
        if (n > 0) {
            *buffer = a.m_inBuffer.data();
            return n;
        }
        ::close(a.m_inFd);
        a.m_inFd = -1;
        // A read of 0 at the end of the last volume tells libarchive the stream has ended;
        // otherwise the loop opens the next volume.
        if (!a.m_volumes[a.m_inVolume].continues)
            return 0;
        ++a.m_inVolume;
    }
}

// Skips within the current volume; libarchive reads on for the rest.
la_int64_t Archive::engineSkip(struct archive *, void *self, la_int64_t request)
{
    Archive &a = *static_cast<Archive *>(self);
    struct stat st
    {
    };
    if (a.m_inFd < 0 || ::fstat(a.m_inFd, &st) != 0)
        return 0;
    const off_t here = ::lseek(a.m_inFd, 0, SEEK_CUR);
    // Skips no further than this volume's end: size 1000, position 900 and a request of 500 skip
    // 100, and libarchive reads through the other 400. A return of 0 means nothing was skipped.
    const la_int64_t n = std::clamp<la_int64_t>(st.st_size - here, 0, request);
    return here >= 0 && ::lseek(a.m_inFd, here + n, SEEK_SET) >= 0 ? n : 0;
}

} // namespace rq::unrar
