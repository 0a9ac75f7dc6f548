#include "tests/support/zipfixture.h"

#include <QDirIterator>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace rq::test {

void writeZip(const QString &file, const QList<ZipEntry> &entries)
{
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
        if (e.kind == ZipEntry::File && !e.content.isEmpty() &&
            archive_write_data(zip.get(), e.content.constData(), size_t(e.content.size())) !=
                e.content.size())
            throw std::runtime_error(archive_error_string(zip.get()));
    }
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(zip.get()));
}

QStringList folderTree(const QString &folder)
{
    QStringList out;
    const QString root = QDir::cleanPath(folder);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = it.filePath().mid(root.size() + 1);
        out.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + u'/' : relative);
    }
    out.sort();
    return out;
}

} // namespace rq::test
