#include "platform/zip.h"

#include "platform/errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace rq::zip {
namespace {

// libarchive converts entry names through the calling thread's locale, and in the
// "C" locale a non-ASCII name comes back empty. The program's own locale is the
// user's, so the thread gets a UTF-8 one for the time of the extraction only.
class Utf8Locale
{
  public:
    Utf8Locale()
        : m_locale(newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr)))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale()
    {
        if (!m_locale)
            return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

  private:
    locale_t m_locale;
    locale_t m_previous = locale_t(nullptr);
};

struct ReaderDeleter
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriterDeleter
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

QString errorOf(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : u"erro desconhecido"_s;
}

Reader openArchive(const QString &archiveFile)
{
    Reader reader(archive_read_new());
    if (!reader)
        throw Error(u"Não foi possível ler o arquivo %1: memória insuficiente"_s.arg(archiveFile));
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archiveFile).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        throw Error(u"Não foi possível abrir o arquivo %1: %2"_s.arg(archiveFile, errorOf(reader.get())));
    return reader;
}

// The next entry's header; false at the end of the archive.
bool nextEntry(archive *reader, archive_entry *&entry, const QString &archiveFile)
{
    const int result = archive_read_next_header(reader, &entry);
    if (result == ARCHIVE_EOF)
        return false;
    if (result < ARCHIVE_WARN)
        throw Error(u"O arquivo %1 está danificado: %2"_s.arg(archiveFile, errorOf(reader)));
    return true;
}

// Where one entry goes, below the target folder; empty for an entry that is passed
// over. Raises for a name that would leave the target folder.
QByteArray placeOf(archive_entry *entry, bool restorePaths, const QString &archiveFile)
{
    const char *raw = archive_entry_pathname(entry);
    if (!raw)
        raw = archive_entry_pathname_utf8(entry);
    if (!raw)
        throw Error(u"O arquivo %1 tem uma entrada com nome ilegível"_s.arg(archiveFile));
    // Archives made on Windows separate folders with backslashes.
    const QByteArray name = QByteArray(raw).replace('\\', '/');
    const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR || name.endsWith('/');

    const auto refuse = [&] {
        return Error(u"O arquivo %1 foi recusado: a entrada \"%2\" ficaria fora da pasta de destino"_s.arg(
            archiveFile, QString::fromUtf8(name)));
    };
    const bool driveLetter = name.size() >= 2 && name[1] == ':' && QChar::isLetter(uchar(name[0]));
    if (name.startsWith('/') || driveLetter)
        throw refuse();
    QList<QByteArray> parts;
    for (const QByteArray &part : name.split('/')) {
        if (part == "..")
            throw refuse();
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    if (parts.isEmpty())
        return {};
    if (restorePaths)
        return parts.join('/');
    return isFolder ? QByteArray() : parts.last();
}

void writeData(archive *reader, archive *disk, const QString &archiveFile, const QString &destination,
               const std::function<void(qint64 size)> &onBlock)
{
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(reader, &block, &size, &offset);
        if (result == ARCHIVE_EOF)
            return;
        if (result < ARCHIVE_WARN)
            throw Error(u"Não foi possível descomprimir %1: %2"_s.arg(archiveFile, errorOf(reader)));
        if (archive_write_data_block(disk, block, size, offset) < ARCHIVE_WARN)
            throw Error(u"Não foi possível gravar %1: %2"_s.arg(destination, errorOf(disk)));
        onBlock(qint64(size));
    }
}

} // namespace

void extractAll(const QString &archiveFile, const QString &targetFolder, bool restorePaths,
                const ProgressCallback &progress, const ItemProgressCallback &itemProgress)
{
    const Utf8Locale utf8;

    // First every name is checked and the sizes summed, so that a refused archive
    // writes nothing and the percentage has a total to count against.
    QList<QByteArray> places;
    qint64 total = 0;
    {
        Reader reader = openArchive(archiveFile);
        archive_entry *entry = nullptr;
        while (nextEntry(reader.get(), entry, archiveFile)) {
            places.append(placeOf(entry, restorePaths, archiveFile));
            if (!places.last().isEmpty() && archive_entry_size_is_set(entry))
                total += archive_entry_size(entry);
        }
    }

    if (!QDir().mkpath(targetFolder))
        throw Error(u"Não foi possível criar a pasta %1"_s.arg(targetFolder));
    // Without links in the target's own path, every link the secure flags find on the
    // way to a file is one the archive made.
    const QByteArray target = QFile::encodeName(QFileInfo(targetFolder).canonicalFilePath());
    if (target.isEmpty())
        throw Error(u"Não foi possível criar a pasta %1"_s.arg(targetFolder));

    Writer disk(archive_write_disk_new());
    // The destinations are absolute (the target folder is prefixed to each name, the
    // process-wide working folder is not changed), so absolute names are refused
    // above instead of by ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS.
    archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    int reported = -1;
    qint64 written = 0;
    int entriesDone = 0;
    const auto report = [&] {
        if (!progress)
            return;
        // An entry whose size the archive does not state is missing from the total,
        // so the share could pass 100.
        const qint64 share = total > 0 ? written * 100 / total : qint64(entriesDone) * 100 / places.size();
        const int percent = int(qMin<qint64>(100, share));
        if (percent > reported) {
            reported = percent;
            progress(percent);
        }
    };

    Reader reader = openArchive(archiveFile);
    archive_entry *entry = nullptr;
    for (const QByteArray &place : places) {
        if (!nextEntry(reader.get(), entry, archiveFile))
            throw Error(u"O arquivo %1 mudou durante a descompressão"_s.arg(archiveFile));
        if (!place.isEmpty()) {
            const QByteArray destination = target + '/' + place;
            const QString shown = QFile::decodeName(destination);
            const bool isFile = archive_entry_filetype(entry) == AE_IFREG;
            const qint64 entrySize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
            qint64 entryWritten = 0;
            int entryReported = -1;
            const auto reportEntry = [&](int percent) {
                if (itemProgress && isFile && percent > entryReported) {
                    entryReported = percent;
                    itemProgress(percent);
                }
            };
            archive_entry_set_pathname(entry, destination.constData());
            if (archive_write_header(disk.get(), entry) < ARCHIVE_WARN)
                throw Error(u"Não foi possível gravar %1: %2"_s.arg(shown, errorOf(disk.get())));
            reportEntry(0);
            writeData(reader.get(), disk.get(), archiveFile, shown, [&](qint64 size) {
                written += size;
                entryWritten += size;
                // An entry whose size the archive does not state shows only its end.
                if (entrySize > 0)
                    reportEntry(int(qMin<qint64>(100, entryWritten * 100 / entrySize)));
                report();
            });
            if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN)
                throw Error(u"Não foi possível gravar %1: %2"_s.arg(shown, errorOf(disk.get())));
            reportEntry(100);
        }
        ++entriesDone;
        report();
    }
    if (progress && reported < 100)
        progress(100);
}

} // namespace rq::zip
