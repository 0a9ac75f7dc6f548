#pragma once

#include "platform/unrar/diskwriter.h"
#include "platform/unrar/rarformat.h"
#include "platform/unrar/unrar.h"

#include <archive.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rq::unrar {

// One open archive (a volume set) behind an interface handle. Headers, flags and
// sizes come from our own reading of the volumes; the data comes from libarchive,
// fed with the volumes one after the other. libarchive leaves two things to us: the
// data CRC of stored entries, which it does not check, and the data of encrypted
// entries, which it would hand out as if plain.
//
// This engine cannot decrypt. An encrypted entry, or an archive whose headers are
// encrypted, asks the callback for a password as the interface does and then answers
// ERAR_UNKNOWN_FORMAT.
class Archive
{
  public:
    Archive() = default;
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
    ~Archive();

    // Answers 0 or the open result.
    int open(const std::string &path, unsigned mode);
    unsigned flags() const { return m_volumes.front().flags; }
    // Copies the archive comment into `buffer` (zero-terminated) and answers the
    // comment state: 0 none, 1 read, or the error code that kept it out.
    unsigned readComment(char *buffer, unsigned size, unsigned &length);

    int readHeader(RARHeaderDataEx &out);
    int processFile(int operation, const char *destPath, const char *destName);

    void setCallback(UNRARCALLBACK callback, intptr_t userData);
    void setChangeVolProc(CHANGEVOLPROC proc) { m_changeVolProc = proc; }
    void setProcessDataProc(PROCESSDATAPROC proc) { m_processDataProc = proc; }
    void setPassword(const char *password) { m_password = password ? password : ""; }

  private:
    int volumeAt(size_t index);
    int findVolume(std::string &name);
    bool volumeMessage(std::string &name, int mode);
    int step(EntryHeader &out, bool skipContinuations);
    int lastPart(EntryHeader &last);

    int engineStart(size_t volume);
    void engineStop();
    int engineNext();
    int engineError() const;
    int skipCurrent();
    int unpack(OutputFile *out);
    int extractLink(const char *destPath, const char *destName);
    static la_ssize_t engineRead(struct archive *, void *self, const void **buffer);
    static la_int64_t engineSkip(struct archive *, void *self, la_int64_t request);

    bool dataBlock(unsigned char *data, size_t size);
    void askPassword();

    unsigned m_mode = RAR_OM_LIST;
    std::vector<std::string> m_names; // the volumes found so far
    std::vector<Volume> m_volumes;
    size_t m_cursorVolume = 0;
    size_t m_cursorEntry = 0;
    EntryHeader m_current;
    bool m_haveCurrent = false;

    struct archive *m_engine = nullptr;
    struct archive_entry *m_engineEntry = nullptr;
    size_t m_engineStart = 0; // the volume libarchive's stream began with
    size_t m_inVolume = 0;
    int m_inFd = -1;
    int m_inError = 0;
    std::vector<unsigned char> m_inBuffer;
    CheckedFolders m_checked; // lives as long as the handle: one extraction

    UNRARCALLBACK m_callback = nullptr;
    intptr_t m_userData = 0;
    CHANGEVOLPROC m_changeVolProc = nullptr;
    PROCESSDATAPROC m_processDataProc = nullptr;
    std::string m_password;
};

} // namespace rq::unrar
