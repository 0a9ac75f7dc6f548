// TRAR's three walks over the entries of an archive: List, Extract and Test.
#include "shared/RAR.h"

#include "platform/environment.h"

#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only codes 0 to 3 get a name; any other code, such as 4 or 5, reads "unknown".
QString hostOSText(unsigned int hostOS)
{
    switch (hostOS) {
    case 0:
        return u"DOS"_s;
    case 1:
        return u"IBM OS/2"_s;
    case 2:
        return u"Windows"_s;
    case 3:
        return u"Unix"_s;
    default:
        return u"unknown"_s;
    }
}

// Packed DOS time: bits 25-31 hold the year minus 1980, 21-24 the month, 16-20 the day, 11-15 the
// hours, 5-10 the minutes, and 0-4 the seconds halved, so a field of 29 gives 58 seconds. A month
// or day of 0 makes the date invalid, so a value of 0 yields an invalid QDateTime.
QDateTime fromDosTime(quint32 value)
{
    const QDate date(int(value >> 25) + 1980, int((value >> 21) & 0x0F), int((value >> 16) & 0x1F));
    const QTime time(int((value >> 11) & 0x1F), int((value >> 5) & 0x3F), int(value & 0x1F) * 2);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// Joins the two 32-bit halves of a size; for example, low 5 and high 1 give 4294967301.
quint64 wide(unsigned int low, unsigned int high)
{
    return quint64(low) | quint64(high) << 32;
}

// An entry is a folder when all dictionary bits are set or its attributes are exactly 16.
bool isFolder(const TRARHeaderDataEx &header)
{
    return (header.Flags & RHDF_DICTMASK) == RHDF_DICTMASK || header.FileAttr == 16;
}

} // namespace

int TRAR::ReadHeader()
{
    // A null buffer of size 0 gives the library no place to copy an entry's comment into.
    hdrData.CmtBuf = nullptr;
    hdrData.CmtBufSize = 0;
    return RARFunctions.RARReadHeaderEx(ArchiveHandle, &hdrData);
}

void TRAR::StartEntryProgress()
{
    // Resets the per-entry counters before the entry is handed to the library, so progress
    // callbacks start from zero for each file.
    fProgressInfo.FileBytesDone = 0;
    fProgressInfo.FileBytesTotal = qint32(hdrData.UnpSize);
    fProgressInfo.FileName = QString::fromWCharArray(hdrData.FileNameW);
}

// Runs `walk` between opening and closing the archive; the archive is closed however
// the walk ends.
bool TRAR::RunWalk(unsigned int mode, const std::function<bool()> &walk)
{
    if (!BeginWalk(mode))
        return false;
    // The guard only runs if `walk` throws; in that case the handle is closed and nulled here. On
    // a normal return it is dismissed and EndWalk finishes the walk.
    auto closeOnThrow = qScopeGuard([this] {
        RARFunctions.RARCloseArchive(ArchiveHandle);
        ArchiveHandle = nullptr;
    });
    const bool result = walk();
    closeOnThrow.dismiss();
    EndWalk();
    return result && !fAbort;
}

// Extract and Test: every header in turn, each entry's progress started before
// `entry` handles it; the first error code ends the walk.
bool TRAR::EachEntry(TRAROperation Operation, const std::function<int()> &entry)
{
    // The running total starts at zero for each walk.
    fProgressInfo.TotalSize = 0;
    for (;;) {
        int rc = ReadHeader();
        if (rc == ERAR_END_ARCHIVE)
            return true;
        if (rc == 0) {
            StartEntryProgress();
            rc = entry();
        }
        // A failed header read (anything but the end of the archive) and a failed entry both reach
        // this branch, so each is reported under the walk's own operation.
        if (rc != 0) {
            Error(rc, Operation);
            return false;
        }
        if (fAbort)
            return false;
    }
}

bool TRAR::List()
{
    // With fReadMVToEnd, the library also reports the parts of split entries in the following
    // volumes, and those parts are summed below.
    return RunWalk(fReadMVToEnd ? RAR_OM_LIST_INCSPLIT : RAR_OM_LIST, [this] {
        fPackedSizeMVVolume = 0;
        while (!fAbort) {
            int rc = ReadHeader();
            if (rc == ERAR_END_ARCHIVE)
                return true;
            if (rc != 0) {
                Error(rc, roListFiles);
                return false;
            }
            quint64 packed = wide(hdrData.PackSize, hdrData.PackSizeHigh);
            bool whole = true;
            // A split entry shows one header per volume. The first part stores its packed size,
            // middle parts add theirs, and the last part adds the sum to its own size. Parts of
            // 100, 100 and 50 are therefore listed once, as 250.
            if (fReadMVToEnd) {
                const bool before = hdrData.Flags & RHDF_SPLITBEFORE;
                const bool after = hdrData.Flags & RHDF_SPLITAFTER;
                if (after) {
                    fPackedSizeMVVolume = before ? fPackedSizeMVVolume + packed : packed;
                    whole = false;
                } else if (before) {
                    packed += fPackedSizeMVVolume;
                }
            }
            if (whole)
                AddListedEntry(packed);
            // Each header must be skipped past before the next one can be read.
            rc = RARFunctions.RARProcessFile(ArchiveHandle, RAR_SKIP, nullptr, nullptr);
            if (rc != 0) {
                Error(rc, roListFiles);
                return false;
            }
        }
        // Reached only after an abort; RunWalk would answer false in that case anyway.
        return false;
    });
}

// The sums are taken over whole 64-bit sizes: an entry of 4 GiB or more counts in full.
void TRAR::AddListedEntry(quint64 packSize)
{
    TRARArchiveInformation &info = fArchiveInformation;
    // UnpVer packs major and minor as major*10+minor; for example, 29 is 2.9. Only a higher
    // version than the one recorded so far replaces it.
    const unsigned int unpVer = hdrData.UnpVer;
    if (unpVer > info.fArchiverMajorVersion * 10 + info.fArchiverMinorVersion) {
        info.fArchiverMajorVersion = unpVer / 10;
        info.fArchiverMinorVersion = unpVer % 10;
    }
    info.fEncryption |= (hdrData.Flags & RHDF_ENCRYPTED) != 0;
    info.fSolid |= (hdrData.Flags & RHDF_SOLID) != 0;
    // Each entry overwrites the host, so the last entry listed decides it.
    info.fHostOS = hostOSText(hdrData.HostOS);
    if (!isFolder(hdrData)) {
        ++info.fTotalFiles;
        // Dictionary codes 0 to 6 map to 64 KiB shifted left by the code, so 0 gives 64 KiB and 6
        // gives 4 MiB. The all-bits code marks a folder, and folders never reach this line.
        const unsigned int code = (hdrData.Flags & RHDF_DICTMASK) >> 5;
        if (code <= 6)
            info.fDictionarySize = qint64(65536) << code;
    }
    const quint64 unpSize = wide(hdrData.UnpSize, hdrData.UnpSizeHigh);
    // Folders are counted in the sizes even though they are left out of fTotalFiles.
    info.fCompressedSize += qint64(packSize);
    info.fUnCompressedSize += qint64(unpSize);
    info.fMultiVolume |= (hdrData.Flags & (RHDF_SPLITBEFORE | RHDF_SPLITAFTER)) != 0;
    info.fFileComment |= hdrData.CmtSize != 0;

    if (!OnListFile)
        return;
    TRARFileItem item;
    item.FileName = QString::fromLocal8Bit(hdrData.FileName);
    item.FileNameW = QString::fromWCharArray(hdrData.FileNameW);
    item.CompressedSize = quint32(packSize);
    item.UnCompressedSize = hdrData.UnpSize;
    item.HostOS = hostOSText(hdrData.HostOS);
    item.CRC32 = QString::number(hdrData.FileCRC, 16);
    item.Attributes = hdrData.FileAttr;
    item.Time = fromDosTime(hdrData.FileTime);
    item.CompressionStrength = hdrData.Method;
    item.ArchiverVersion = hdrData.UnpVer;
    item.Encrypted = (hdrData.Flags & RHDF_ENCRYPTED) != 0;
    OnListFile(this, item);
}

bool TRAR::Extract(const QString &Path, bool RestoreFolder, const QStringList *Files)
{
    return RunWalk(RAR_OM_EXTRACT, [&] {
        const QString base = rq::env::withTrailingDelim(Path);
        const QByteArray path8 = Path.toLocal8Bit();
        return EachEntry(roExtract, [&] { return ExtractEntry(base, path8, RestoreFolder, Files); });
    });
}

// One entry of Extract; answers the library's code (0 when the entry went well).
int TRAR::ExtractEntry(const QString &base, const QByteArray &path8, bool RestoreFolder,
                       const QStringList *Files)
{
    const QString stored = QString::fromWCharArray(hdrData.FileNameW);
    // The filter compares the stored wide name exactly, with case and with the stored separators.
    if (Files && !Files->contains(stored))
        return RARFunctions.RARProcessFile(ArchiveHandle, RAR_SKIP, nullptr, nullptr);

    const bool folder = isFolder(hdrData);
    // Without folders only the last component remains: "a/b/c.txt" becomes "c.txt", and a name
    // ending in '/' becomes empty.
    const QString name = RestoreFolder ? stored : stored.section(u'/', -1);
    // Without its folders an entry keeps only its last component, which must name a
    // file inside the destination, not the destination itself or the one above it.
    if (!RestoreFolder && !folder && (name.isEmpty() || name == u"."_s || name == u".."_s))
        return ERAR_ECREATE;
    const QString target = base + name;

    // With no handler, or no file at the target, an existing file is simply overwritten.
    TRARReplace action = rrOverwrite;
    // Only the handler sees the two descriptions: without one, an archive of many small
    // files would pay a look at the disk and two time conversions for each of them.
    TRARReplaceData existing{target, 0, {}};
    if (OnReplace && RARFileInfo(target, existing.Size, existing.Time)) {
        const TRARReplaceData incoming{name, qint64(wide(hdrData.UnpSize, hdrData.UnpSizeHigh)),
                                       fromDosTime(hdrData.FileTime)};
        OnReplace(this, existing, incoming, action);
    }

    QByteArray destPath = path8;
    switch (action) {
    // Cancel answers 0 so the entry counts as no error; EachEntry then sees fAbort and stops the
    // walk.
    case rrCancel:
        fAbort = true;
        return 0;
    case rrSkip:
        return RARFunctions.RARProcessFile(ArchiveHandle, RAR_SKIP, destPath.data(), nullptr);
    case rrOverwrite:
        break;
    }
    // With folders kept, the library receives only the destination root and rebuilds the stored
    // path itself. Without them, it receives the full target name.
    if (RestoreFolder)
        return RARFunctions.RARProcessFile(ArchiveHandle, RAR_EXTRACT, destPath.data(), nullptr);
    if (folder)
        return 0;
    QByteArray destName = target.toLocal8Bit();
    return RARFunctions.RARProcessFile(ArchiveHandle, RAR_EXTRACT, nullptr, destName.data());
}

bool TRAR::Test()
{
    return RunWalk(RAR_OM_EXTRACT, [this] {
        return EachEntry(roTest, [this] {
            // Testing unpacks each entry with no destination, so only the library's result code
            // matters.
            return RARFunctions.RARProcessFile(ArchiveHandle, RAR_TEST, nullptr, nullptr);
        });
    });
}
