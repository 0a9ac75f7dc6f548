/*
 * Loads the UnRAR entry points into the shared table and answers three questions about files on
 * disk: whether one is there, its size and time, and whether it is a program that can carry a
 * self-extracting archive. BindRARFunctions fills a local table first and copies it over
 * RARFunctions only when that table is complete. RARIsSFXExecutable reads the DOS header, follows
 * its offset to the newer header and decides by the signature it finds there.
 */
#include "shared/RAR_DLL.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

bool BindRARFunctions(rq::LibraryHandle library)
{
    rq::shared::RarEntryPoints found;
    bool complete = true;
    // Each slot is cast to its own pointer type through decltype. Every name is still looked up
    // after a miss, but one null result leaves complete false for good.
    auto resolve = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(rq::librarySymbol(library, name));
        complete = complete && slot != nullptr;
    };
    resolve(found.RAROpenArchive, "RAROpenArchive");
    resolve(found.RAROpenArchiveEx, "RAROpenArchiveEx");
    resolve(found.RARCloseArchive, "RARCloseArchive");
    resolve(found.RARReadHeader, "RARReadHeader");
    resolve(found.RARReadHeaderEx, "RARReadHeaderEx");
    resolve(found.RARProcessFile, "RARProcessFile");
    resolve(found.RARSetCallback, "RARSetCallback");
    resolve(found.RARSetChangeVolProc, "RARSetChangeVolProc");
    resolve(found.RARSetProcessDataProc, "RARSetProcessDataProc");
    resolve(found.RARSetPassword, "RARSetPassword");
    resolve(found.RARGetDllVersion, "RARGetDllVersion");
    if (complete)
        RARFunctions = found;
    return complete;
}

bool RARFileExists(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}

bool RARFileInfo(const QString &path, qint64 &size, QDateTime &modified)
{
    size = 0;
    modified = QDateTime();
    if (!RARFileExists(path))
        return false;
    const QFileInfo info(path);
    size = info.size();
    modified = info.lastModified();
    return true;
}

bool RARIsSFXExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray dos = file.read(64);
    if (!dos.startsWith("MZ")) {
        // Without a program header only the name tells: PIF and COM files.
        const QString suffix = QFileInfo(path).suffix().toLower();
        return suffix == u"pif"_s || suffix == u"com"_s;
    }
    // A file that starts with MZ but is shorter than a full 64-byte DOS header has no offset to
    // follow, so it counts as a DOS program.
    if (dos.size() < 64)
        return true;
    const quint32 newHeader = qFromLittleEndian<quint32>(dos.constData() + 0x3C);
    // A zero offset, or one the file cannot seek to, means there is no newer header.
    if (newHeader == 0 || !file.seek(newHeader))
        return true; // a plain DOS program
    // The read takes 26 bytes: the 4-byte signature, the 20-byte file header, then the 2-byte
    // magic at offset 24. A short read fails the size check and answers false.
    const QByteArray header = file.read(24 + 2);
    if (header.startsWith(QByteArray("PE\0\0", 4))) {
        // The optional header's magic: 0x10B for 32-bit programs, 0x20B for 64-bit ones.
        return header.size() == 26 && qFromLittleEndian<quint16>(header.constData() + 24) == 0x10B;
    }
    return true; // NE (16-bit Windows or OS/2), LE/LX and anything else are DOS kinds
}
