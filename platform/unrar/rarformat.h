#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace rq::unrar {

// One file header (or one part of a split file) in the interface's terms.
struct EntryHeader
{
    std::string name;   // UTF-8, '/' between folders
    unsigned flags = 0; // RHDF_* with the dictionary code
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    unsigned hostOS = 0; // 0 DOS, 1 OS/2, 2 Windows, 3 Unix
    uint32_t crc = 0;
    bool hasCrc = false;
    uint32_t dosTime = 0;
    std::time_t mtime = 0;
    unsigned unpVer = 0;
    unsigned method = 0;
    uint32_t attributes = 0;
    bool directory = false;
    size_t volume = 0; // index of the volume that holds this header

    bool splitBefore() const { return flags & 0x01; }
    bool splitAfter() const { return flags & 0x02; }
    bool encrypted() const { return flags & 0x04; }
};

// The archive comment as stored: its header bytes and where its data lies.
struct CommentBlock
{
    std::string header;
    int64_t dataOffset = 0;
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint32_t crc = 0;
    bool hasCrc = false;
};

// Which file, in which state, a volume was read from: any change of its content, its
// name or its attributes moves its change time.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t modified = 0;
    long modifiedNs = 0;
    std::time_t changed = 0;
    long changedNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

// Everything one volume says about itself, read in one pass.
struct Volume
{
    FileIdentity identity;
    bool rar5 = false;
    unsigned flags = 0; // ROADF_*
    int64_t start = 0;  // offset of the RAR signature, past a self-extractor's program
    std::vector<EntryHeader> entries;
    // What the reader meets after the last entry: ERAR_END_ARCHIVE, or the fault
    // (ERAR_BAD_DATA for a broken header) that stopped the reading there.
    int endCode = 0;
    bool continues = false; // the set goes on in another volume
    std::optional<CommentBlock> comment;
};

// Reads the volume at `path`. Answers 0, or ERAR_EOPEN (no such file),
// ERAR_BAD_ARCHIVE (not a RAR archive) or ERAR_BAD_DATA (broken main header).
int scanVolume(const std::string &path, Volume &out);

// The volumes that listings read, each kept for the extraction of the same file that
// follows: a program that lists an archive before it extracts it (TRAR does, for its
// totals) would otherwise have every header read twice. A volume is kept only when its
// file's times were a step of the file system's clock behind `now` (2.5 s: a tick, FAT's
// two seconds, a margin), so that a change made since shows in them; and taken only by
// the same path while the file is still what was read, once.
class ListedVolumes
{
  public:
    void keep(const std::string &path, const Volume &volume, const struct timespec &now);
    bool take(const std::string &path, Volume &out);

  private:
    std::mutex m_lock;
    std::deque<std::pair<std::string, Volume>> m_volumes; // a few: a listing replaces its path's
};

// scanVolume for an open in `mode` (RAR_OM_*), through the process's listed volumes.
int scanVolumeFor(const std::string &path, unsigned mode, Volume &out);

// `size` bytes of the file at `offset`; false when they cannot all be read.
bool readFileBytes(const std::string &path, int64_t offset, uint64_t size, std::string &out);

} // namespace rq::unrar
