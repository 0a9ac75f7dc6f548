// libunrar.so on a damaged or hostile RAR 4 or RAR 5 archive, through its published
// entry points as the assistant and the self-updater call them: opened to extract, each
// entry extracted, tested or skipped in turn, then opened again only to list it. A
// second volume that the archive asks for is never there.

#include "fuzz/support/fuzzing.h"
#include "platform/unrar/unrar.h"

#include <QFile>

#include <cstring>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Seen
{
    unsigned long long bytes = 0;
};

int onMessage(unsigned int msg, intptr_t userData, intptr_t p1, intptr_t p2)
{
    switch (msg) {
    case UCM_CHANGEVOLUME:
        return p2 == RAR_VOL_ASK ? -1 : 1;
    case UCM_PROCESSDATA:
        reinterpret_cast<Seen *>(userData)->bytes += static_cast<unsigned long long>(p2);
        return 1;
    case UCM_NEEDPASSWORD:
        if (p2 > 0)
            std::strncpy(reinterpret_cast<char *>(p1), "secret", static_cast<size_t>(p2) - 1);
        return 1;
    }
    return 1;
}

// Opens `archive` and walks its headers; answers false when it did not open.
bool walk(const std::string &archive, unsigned mode, unsigned commentSize, const std::string &dest)
{
    std::string comment(commentSize, '\0');
    RAROpenArchiveDataEx open{};
    open.ArcName = const_cast<char *>(archive.c_str());
    open.OpenMode = mode;
    open.CmtBuf = commentSize ? comment.data() : nullptr;
    open.CmtBufSize = commentSize;
    void *handle = RAROpenArchiveEx(&open);
    if (!handle)
        return false;
    if (commentSize && (open.CmtSize >= commentSize || comment[open.CmtSize] != '\0'))
        rq::fuzz::broken("a comment that does not fit its buffer with its terminating zero");

    Seen seen;
    RARSetCallback(handle, onMessage, reinterpret_cast<intptr_t>(&seen));
    auto header = std::make_unique<RARHeaderDataEx>();
    RARHeaderData narrow{};
    std::string destPath = dest;
    for (int index = 0;; ++index) {
        // Listing goes through the older record, whose names are cut to 259 bytes.
        if (mode == RAR_OM_EXTRACT) {
            if (RARReadHeaderEx(handle, header.get()) != ERAR_SUCCESS)
                break;
            if (!std::memchr(header->FileName, 0, sizeof header->FileName))
                rq::fuzz::broken("an entry name without its terminating zero");
        } else if (RARReadHeader(handle, &narrow) != ERAR_SUCCESS) {
            break;
        }
        const int operation = mode == RAR_OM_EXTRACT ? (index % 3 == 0   ? RAR_EXTRACT
                                                        : index % 3 == 1 ? RAR_TEST
                                                                         : RAR_SKIP)
                                                     : RAR_SKIP;
        // A damaged entry fails on its own; the walk goes on with the next header.
        RARProcessFile(handle, operation, destPath.data(), nullptr);
    }
    if (RARCloseArchive(handle) != ERAR_SUCCESS)
        rq::fuzz::broken("an open archive that does not close");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    rq::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string archive =
        QFile::encodeName(rq::fuzz::writeInput(u"input.rar"_s, data, size)).toStdString();
    const std::string dest = QFile::encodeName(rq::fuzz::freshFolder(u"out"_s)).toStdString();
    if (walk(archive, RAR_OM_EXTRACT, 64, dest))
        walk(archive, RAR_OM_LIST_INCSPLIT, 4, dest);
    return 0;
}
