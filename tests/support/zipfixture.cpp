/*
 * Builds zip archives and helpers for extraction tests. writeZip makes a regular archive through
 * libarchive from each entry's name, kind and content. rawZip lays out the local headers, central
 * directory and end record by hand, so a test sets declared sizes, a broken CRC, zip64 fields and
 * Unix modes itself. The other helpers list an extracted tree, make filler bytes and stop an
 * extraction midway.
 */
#include "tests/support/zipfixture.h"

#include "platform/zip.h"
#include "tests/support/killedchild.h"

#include <QDirIterator>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace rq::test {

void writeZip(const QString &file, const QList<ZipEntry> &entries)
{
    // unique_ptr frees both handles even when a throw leaves mid-archive; the one entry object is
    // cleared and reused at each turn.
    const std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                      archive_write_free);
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                              archive_entry_free);
    archive_write_set_format_zip(zip.get());
    archive_write_set_format_option(zip.get(), "zip", "hdrcharset", "UTF-8");
    if (archive_write_open_filename(zip.get(), QFile::encodeName(file).constData()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip.get()));
    for (const ZipEntry &e : entries) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname_utf8(entry.get(), e.name.toUtf8().constData());
        // A fixed mtime, so an entry's time does not depend on when the test runs.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (e.kind) {
        case ZipEntry::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), e.content.size());
            break;
        case ZipEntry::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ZipEntry::Link:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink(entry.get(), e.content.constData());
            break;
        }
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(zip.get()));
        // Only files carry data, and an empty one writes none; a short write counts as a failure.
        if (e.kind == ZipEntry::File && !e.content.isEmpty() &&
            archive_write_data(zip.get(), e.content.constData(), size_t(e.content.size())) !=
                e.content.size())
            throw std::runtime_error(archive_error_string(zip.get()));
    }
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip.get()));
}

namespace {

// Little-endian, low byte first: putLe(out, 0x0800, 2) appends 0x00 then 0x08, and bits above the
// count are dropped.
void putLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

QByteArray rawDeflate(const QByteArray &data)
{
    z_stream z{};
    // Window bits of -15 give a raw deflate stream without zlib header or checksum, the form a zip
    // entry of method 8 holds.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

} // namespace

QByteArray rawZip(const QList<RawZipEntry> &entries)
{
    constexpr quint32 DosTime = 0x5A4F6B20; // 2025-02-15 13:25:00
    QByteArray out;
    QByteArray central;
    for (const RawZipEntry &e : entries) {
        const QByteArray stored = e.deflate ? rawDeflate(e.data) : e.data;
        // declaredSize changes only the recorded size, never the bytes written: 10 bytes declared
        // as 20 and stored without deflate record 20 as both sizes yet hold 10 bytes.
        const quint64 size = e.declaredSize.value_or(quint64(e.data.size()));
        const quint64 packed = e.deflate ? quint64(stored.size()) : size;
        // Either size at 0xFFFFFFFF or above moves both into a zip64 extra field of 16 data bytes
        // and puts 0xFFFFFFFF in the 32-bit fields.
        const bool zip64 = size >= 0xFFFFFFFFu || packed >= 0xFFFFFFFFu;
        QByteArray extra;
        if (zip64) {
            putLe(extra, 0x0001, 2);
            putLe(extra, 16, 2);
            putLe(extra, size, 8);
            putLe(extra, packed, 8);
        }
        // The CRC is taken over the real data; badCrc XORs it with a fixed pattern so that it no
        // longer matches.
        const quint32 crc =
            quint32(::crc32(0, reinterpret_cast<const Bytef *>(e.data.constData()), uInt(e.data.size()))) ^
            (e.badCrc ? 0x5a5a5a5au : 0);
        // What the local header and the central record share, from the version needed on.
        QByteArray common;
        putLe(common, zip64 ? 45 : 20, 2);
        putLe(common, 0x0800, 2); // UTF-8 names
        putLe(common, e.deflate ? 8 : 0, 2);
        putLe(common, DosTime, 4);
        putLe(common, crc, 4);
        putLe(common, zip64 ? 0xFFFFFFFFu : packed, 4);
        putLe(common, zip64 ? 0xFFFFFFFFu : size, 4);
        putLe(common, quint64(e.name.size()), 2);
        putLe(common, quint64(extra.size()), 2);

        const quint64 offset = quint64(out.size());
        putLe(out, 0x04034b50, 4);
        out += common + e.name + extra + stored;

        putLe(central, 0x02014b50, 4);
        putLe(central, 3 << 8 | 63, 2); // made on Unix, so the mode is read
        central += common;
        putLe(central, 0, 2); // comment
        putLe(central, 0, 2); // disk
        putLe(central, 0, 2); // internal attributes
        // The Unix mode sits in the high 16 bits of the external attributes.
        putLe(central, quint64(e.unixMode) << 16, 4);
        putLe(central, offset, 4);
        central += e.name + extra;
    }
    // The end record follows the central directory: the entry count twice, the directory's size
    // and start offset, and an empty comment.
    const quint64 centralAt = quint64(out.size());
    out += central;
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 4); // this disk, the central directory's disk
    putLe(out, quint64(entries.size()), 2);
    putLe(out, quint64(entries.size()), 2);
    putLe(out, quint64(central.size()), 4);
    putLe(out, centralAt, 4);
    putLe(out, 0, 2);
    return out;
}

QStringList folderTree(const QString &folder)
{
    QStringList out;
    const QString root = QDir::cleanPath(folder);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Paths are made relative by cutting the cleaned root and its slash: root /w and file
        // /w/a/b.txt give a/b.txt.
        const QString relative = it.filePath().mid(root.size() + 1);
        // Folders end in a slash, but a link to a folder does not, which tells links apart.
        out.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + u'/' : relative);
    }
    out.sort();
    return out;
}

QByteArray scrambledBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    // The low byte of i * 7 + i / 1024: at i = 1024 the sum is 7169, which is 0x1C01, and 0x01 is
    // kept.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 1024);
    return bytes;
}

bool killExtractionHalfway(const QString &archive, const QString &target)
{
    // Once extractAll reports 50 percent, the body calls ready and then blocks in pause() for
    // good, so the extraction goes no further; the result is whatever killOnceReady returns.
    return killOnceReady([&](const std::function<void()> &ready) {
        rq::zip::extractAll(archive, target, true, {}, [&](int percent) {
            if (percent >= 50) {
                ready();
                for (;;)
                    ::pause();
            }
        });
    });
}

} // namespace rq::test
