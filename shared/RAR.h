#pragma once

// TRAR lists, tests and extracts RAR archives through the UnRAR library, loaded at
// run time by file name (see DllName). The library calls back synchronously, so every
// event is raised on the thread that runs OpenFile, Extract or Test.
//
// Texts that the component calls single-byte strings are QString here; they cross
// into the library in the system code page (QString::toLocal8Bit).

#include "shared/RAR_DLL.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class TRAR;

// The component's own result code: the library is not loaded, or it could not open
// the archive.
inline constexpr int RAR_NOT_LOADED_OR_OPENED = 99;

enum TRAROperation { roInitArchive, roListFiles, roExtract, roTest };
enum TRARReplace { rrCancel, rrOverwrite, rrSkip };

struct TRARProgressInfo
{
    qint32 FileBytesDone = 0;
    qint32 FileBytesTotal = 0;
    QString FileName;
    qint32 TotalSize = 0; // bytes unpacked so far in the running operation
};

struct TRARFileItem
{
    QString FileName;
    QString FileNameW;
    quint32 CompressedSize = 0;
    quint32 UnCompressedSize = 0;
    QString HostOS;
    QString CRC32; // lower-case hexadecimal without leading zeros
    quint32 Attributes = 0;
    QString Comment; // the library gets no buffer for entry comments: always empty
    QDateTime Time;
    quint32 CompressionStrength = 0;
    quint32 ArchiverVersion = 0;
    bool Encrypted = false;
};

struct TRARReplaceData
{
    QString FileName;
    qint64 Size = 0;
    QDateTime Time;
};

using TOnRARErrorNotifyEvent = std::function<void(TRAR *Sender, qint32 ErrorCode, TRAROperation Operation)>;
using TOnRARListFile = std::function<void(TRAR *Sender, const TRARFileItem &FileInformation)>;
using TOnRARPasswordRequired = std::function<void(TRAR *Sender, bool HeaderPassword, const QString &FileName,
                                                  QString &NewPassword, bool &Cancel)>;
using TOnRARNextVolumeRequired =
    std::function<void(TRAR *Sender, const QString &requiredFileName, QString &newFileName, bool &Cancel)>;
using TOnRARProcess =
    std::function<void(TRAR *Sender, const QString &FileName, quint32 ArchiveBytesTotal,
                       quint32 ArchiveBytesDone, quint32 FileBytesTotal, quint32 FileBytesDone)>;
using TOnRARReplace = std::function<void(TRAR *Sender, const TRARReplaceData &ExistingData,
                                         const TRARReplaceData &NewData, TRARReplace &Action)>;

// What OpenFile found out about the archive; cleared by the next OpenFile.
class TRARArchiveInformation
{
  public:
    QString FileName() const { return fFileName; }
    quint32 ArchiverMajorVersion() const { return fArchiverMajorVersion; }
    quint32 ArchiverMinorVersion() const { return fArchiverMinorVersion; }
    qint64 DictionarySize() const { return fDictionarySize; }
    bool Encryption() const { return fEncryption; }
    bool Solid() const { return fSolid; }
    QString HostOS() const { return fHostOS; }
    qint32 TotalFiles() const { return fTotalFiles; }
    qint64 CompressedSize() const { return fCompressedSize; }
    qint64 UnCompressedSize() const { return fUnCompressedSize; }
    bool HeaderEncrypted() const { return fHeaderEncrypted; }
    bool MultiVolume() const { return fMultiVolume; }
    bool ArchiveComment() const { return fArchiveComment; }
    bool FileComment() const { return fFileComment; }
    QString Comment() const { return fComment; }
    bool Signed() const { return fSigned; }
    bool Locked() const { return fLocked; }
    bool Recovery() const { return fRecovery; }
    bool SFX() const { return fSFX; }

  private:
    friend class TRAR;
    void Clear() { *this = TRARArchiveInformation(); }

    bool fOpened = false; // OpenFile has listed the archive
    QString fFileName;
    quint32 fArchiverMajorVersion = 0;
    quint32 fArchiverMinorVersion = 0;
    qint64 fDictionarySize = 0;
    bool fEncryption = false;
    bool fSolid = false;
    QString fHostOS;
    qint32 fTotalFiles = 0;
    qint64 fCompressedSize = 0;
    qint64 fUnCompressedSize = 0;
    bool fHeaderEncrypted = false;
    bool fMultiVolume = false;
    bool fArchiveComment = false;
    bool fFileComment = false;
    QString fComment;
    bool fSigned = false;
    bool fLocked = false;
    bool fRecovery = false;
    bool fSFX = false;
};

class TRAR
{
  public:
    TRAR();
    ~TRAR();
    TRAR(const TRAR &) = delete;
    TRAR &operator=(const TRAR &) = delete;

    QString Version() const { return QStringLiteral("1.2"); }
    bool ReadMultiVolumeToEnd() const { return fReadMVToEnd; }
    void setReadMultiVolumeToEnd(bool value) { fReadMVToEnd = value; }
    // "libunrar.so" after construction. A bare file name is found beside the running
    // program first, then along the system loader's search (see rq::loadLibrary).
    QString DllName() const { return fDLLName; }
    void setDllName(const QString &value) { fDLLName = value; }
    const TRARArchiveInformation &ArchiveInformation() const { return fArchiveInformation; }

    TOnRARErrorNotifyEvent OnError;
    TOnRARListFile OnListFile;
    TOnRARPasswordRequired OnPasswordRequired;
    TOnRARNextVolumeRequired OnNextVolumeRequired;
    TOnRARProcess OnProgress;
    TOnRARReplace OnReplace;

    // Loads the library when needed and lists the archive into ArchiveInformation.
    // False with error 99 when no library can be loaded (FileName then stays empty).
    // Throws rq::Error when the archive file does not exist; FileName then holds it.
    bool OpenFile(const QString &FileName);
    // Lists the archive that OpenFile named.
    bool List();
    // Extracts the archive that OpenFile named into the folder `Path` (with its
    // folders when RestoreFolder is true, each file straight into `Path` otherwise);
    // `Files`, when given, selects entries by their stored name, exactly. True when
    // every entry went without an error code and nothing stopped the walk. Throws
    // rq::Error when OpenFile stored no existing archive.
    bool Extract(const QString &Path, bool RestoreFolder, const QStringList *Files = nullptr);
    // Tests every entry; the same result and exception as Extract.
    bool Test();
    // The running operation stops at the library's next call back and returns false.
    void Abort() { fAbort = true; }

    // Binds the library unless this object holds one already. A library that answers
    // an interface version below 4 is reported in an "error" box and used all the same.
    void LoadDLL();
    void UnloadDLL();
    bool isDLLLoaded() const { return RARDLLInstance != nullptr; }
    qint32 GetDllVersion();

  private:
    static int UnRarCallback(unsigned int msg, intptr_t UserData, intptr_t P1, intptr_t P2);
    int HandleMessage(unsigned int msg, intptr_t P1, intptr_t P2);
    int VolumeRequest(char *name, intptr_t mode);
    int PasswordRequest(char *buffer, intptr_t size);

    bool BeginWalk(unsigned int mode);
    void EndWalk();
    bool RunWalk(unsigned int mode, const std::function<bool()> &walk);
    bool EachEntry(TRAROperation Operation, const std::function<int()> &entry);
    bool OpenArchive(unsigned int mode);
    int ReadHeader();
    void StartEntryProgress();
    void AddListedEntry(quint64 packSize);
    int ExtractEntry(const QString &base, const QByteArray &path8, bool RestoreFolder,
                     const QStringList *Files);
    void Error(int ErrorCode, TRAROperation Operation);

    rq::LibraryHandle RARDLLInstance = nullptr;
    bool fAbort = false;
    TRARProgressInfo fProgressInfo;
    bool fReadMVToEnd = false;
    quint64 fPackedSizeMVVolume = 0;
    QString Password; // nothing in the system sets it
    std::unique_ptr<char[]> Comment;
    unsigned int CommentResult = 0;
    TRARArchiveInformation fArchiveInformation;
    TRARArchiveDataEx ArchiveData{};
    void *ArchiveHandle = nullptr;
    TRARHeaderDataEx hdrData{};
    QString fDLLName;
    TRAR *MySelf = nullptr;
    // An exception thrown by an event handler inside a library call back waits here
    // until the library has returned and the archive is closed.
    std::exception_ptr fHandlerException;
};
