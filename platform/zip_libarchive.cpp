#include "platform/zip.h"

#include "platform/errors.h"
#include "platform/linkpath.h"
#include "platform/partfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
using Reader = std::unique_ptr<archive, ReaderDeleter>;

QString errorOf(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : u"erro desconhecido"_s;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

// One entry as the extraction will make it.
struct Planned
{
    enum Kind { File, Folder, Link };
    Kind kind = File;
    QByteArray name;  // as stored, with '/' between folders
    QByteArray place; // below the target folder; empty for an entry that is passed over
    QByteArray linkText;
};

Error refusal(const QString &archiveFile, const QByteArray &name, const QString &why)
{
    return Error(
        u"O arquivo %1 foi recusado: a entrada \"%2\" %3"_s.arg(archiveFile, QString::fromUtf8(name), why));
}

// What one entry is and where it goes, below the target folder. Raises for a name that
// would leave the target folder and for anything but a file, a folder or a link.
Planned planOf(archive_entry *entry, bool restorePaths, const QString &archiveFile)
{
    const char *raw = archive_entry_pathname(entry);
    if (!raw)
        raw = archive_entry_pathname_utf8(entry);
    if (!raw)
        throw Error(u"O arquivo %1 tem uma entrada com nome ilegível"_s.arg(archiveFile));
    Planned out;
    // Archives made on Windows separate folders with backslashes.
    out.name = QByteArray(raw).replace('\\', '/');

    // Devices and sockets have no business in a tool or firmware archive, and a device
    // node made while running as root opens whatever disk it names. (libarchive itself
    // reads a named pipe as a plain file.)
    if (archive_entry_hardlink(entry))
        throw refusal(archiveFile, out.name, u"é um link físico"_s);
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        out.kind = out.name.endsWith('/') ? Planned::Folder : Planned::File;
        break;
    case AE_IFDIR:
        out.kind = Planned::Folder;
        break;
    case AE_IFLNK:
        out.kind = Planned::Link;
        out.linkText = archive_entry_symlink(entry);
        break;
    default:
        throw refusal(archiveFile, out.name, u"não é um arquivo, uma pasta nem um link simbólico"_s);
    }

    const QString outside = u"ficaria fora da pasta de destino"_s;
    const bool driveLetter =
        out.name.size() >= 2 && out.name[1] == ':' && QChar::isLetter(uchar(out.name[0]));
    if (out.name.startsWith('/') || driveLetter)
        throw refusal(archiveFile, out.name, outside);
    QList<QByteArray> parts;
    for (const QByteArray &part : out.name.split('/')) {
        if (part == "..")
            throw refusal(archiveFile, out.name, outside);
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    if (parts.isEmpty() || (!restorePaths && out.kind == Planned::Folder))
        return out;
    out.place = restorePaths ? parts.join('/') : parts.last();
    return out;
}

// What stands below the target folder by the time the extraction reaches an entry: what
// the entries before it make, over what the folder held already. Links are judged
// against it before anything is written.
class Layout
{
  public:
    explicit Layout(QByteArray target)
        : m_target(std::move(target))
    {
    }

    linkpath::Node at(const linkpath::Place &place) const
    {
        QByteArray key;
        for (const std::string &name : place)
            key += (key.isEmpty() ? "" : "/") + QByteArray::fromStdString(name);
        if (m_folders.contains(key))
            return {linkpath::Node::Folder, {}};
        if (const auto made = m_made.constFind(key); made != m_made.cend())
            return made.value();
        if (m_target.isEmpty())
            return {};
        return linkpath::nodeOnDisk((m_target + '/' + key).toStdString());
    }

    void add(const Planned &entry)
    {
        // Every folder on the way to the entry is made as a real folder.
        for (qsizetype slash = entry.place.indexOf('/'); slash > 0;
             slash = entry.place.indexOf('/', slash + 1))
            m_folders.insert(entry.place.left(slash));
        if (entry.kind == Planned::Folder)
            m_folders.insert(entry.place);
        else if (entry.kind == Planned::Link)
            m_made.insert(entry.place, {linkpath::Node::Link, entry.linkText.toStdString()});
        else
            m_made.insert(entry.place, {linkpath::Node::Other, {}});
    }

  private:
    QByteArray m_target; // canonical; empty while the folder does not exist
    QSet<QByteArray> m_folders;
    QHash<QByteArray, linkpath::Node> m_made;
};

// Raises when `entry` would be written through a link, or is a link that leads out of
// the target folder.
void checkAgainst(const Layout &layout, const Planned &entry, const QString &archiveFile)
{
    linkpath::Place folder = linkpath::components(entry.place.toStdString());
    folder.pop_back();
    for (size_t depth = 1; depth <= folder.size(); ++depth) {
        const linkpath::Place above(folder.begin(), folder.begin() + qsizetype(depth));
        if (layout.at(above).kind == linkpath::Node::Link)
            throw refusal(archiveFile, entry.name, u"seria gravada através de um link simbólico"_s);
    }
    if (entry.kind == Planned::Link &&
        !linkpath::staysInside(folder, entry.linkText.toStdString(),
                               [&](const linkpath::Place &place) { return layout.at(place); }))
        throw refusal(archiveFile, entry.name, u"é um link simbólico para fora da pasta de destino"_s);
}

// The size an entry declares, as far as it can count towards a total.
qint64 declaredSize(archive_entry *entry)
{
    return archive_entry_size_is_set(entry) ? qMax<qint64>(0, archive_entry_size(entry)) : 0;
}

bool isFolderOnDisk(const QByteArray &path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folders above `place` (and `place` itself for a folder entry) below the
// target. A file in the way is replaced, as any file of the archive's names is; a link
// in the way is refused, whatever it leads to. The folders it makes join `tidy`: no
// earlier writer left anything in them.
void makeFolders(const QByteArray &target, const Planned &entry, const QString &archiveFile,
                 QSet<QByteArray> &tidy)
{
    const QList<QByteArray> parts = entry.place.split('/');
    const qsizetype count = entry.kind == Planned::Folder ? parts.size() : parts.size() - 1;
    QByteArray path = target;
    for (qsizetype i = 0; i < count; ++i) {
        path += '/' + parts[i];
        struct stat st
        {
        };
        if (::lstat(path.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            if (S_ISLNK(st.st_mode) && i + 1 < parts.size())
                throw refusal(archiveFile, entry.name, u"seria gravada através de um link simbólico"_s);
            ::unlink(path.constData());
        }
        if (::mkdir(path.constData(), 0777) == 0)
            tidy.insert(path);
        else if (!(errno == EEXIST && isFolderOnDisk(path)))
            throw Error(
                u"Não foi possível criar a pasta %1: %2"_s.arg(QFile::decodeName(path), systemError(errno)));
    }
}

// A file written beside its place and moved there only when it is complete, so an entry
// that fails (damaged data, a lie about its size, a full disk) leaves nothing behind and
// an older file of its name stays as it was. It has no name while it is written where
// the file system allows, so that a kill leaves nothing either; elsewhere it is a part
// file, which the next extraction into the folder removes.
class PartFile
{
  public:
    PartFile(const QByteArray &path, mode_t mode)
        : m_path(path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        m_folder = path.left(slash + 1).toStdString();
        m_leaf = path.mid(slash + 1).toStdString();
        // Its leftover must be readable by the next extraction, which looks at its lock.
        m_mode = mode;
        const mode_t created = mode | S_IRUSR;
        m_fd = partfile::openUnnamed(AT_FDCWD, m_folder.c_str(), created);
        if (m_fd < 0)
            m_fd = partfile::create(AT_FDCWD, m_folder, m_leaf, created, m_temp);
        if (m_fd < 0)
            fail(errno);
    }
    ~PartFile()
    {
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
        for (int fd : {m_fd, m_lockHolder}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    void write(const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(n < 0 ? errno : ENOSPC);
            data += n;
            size -= size_t(n);
        }
    }

    void commit(archive_entry *entry)
    {
        if (archive_entry_mtime_is_set(entry)) {
            const struct timespec times[2] = {{0, UTIME_NOW},
                                              {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
            ::futimens(m_fd, times);
        }
        struct stat st
        {
        };
        if (!(m_mode & S_IRUSR) && ::fstat(m_fd, &st) == 0)
            ::fchmod(m_fd, st.st_mode & 07777 & ~S_IRUSR);
        if (m_temp.empty()) {
            // Named in its place when nothing stands there, as most are.
            if (partfile::nameUnnamed(m_fd, AT_FDCWD, m_path.constData())) {
                const int fd = std::exchange(m_fd, -1);
                if (::close(fd) == 0)
                    return;
                const int error = errno;
                ::unlink(m_path.constData());
                fail(error);
            }
            if (errno != EEXIST || !partfile::nameAsPart(m_fd, AT_FDCWD, m_folder, m_leaf, m_temp))
                failToPlace(errno);
        }
        // Its lock must outlive the close, up to the rename.
        m_lockHolder = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (m_lockHolder < 0)
            fail(errno);
        // A full disk may show only when the last blocks are written out.
        if (::close(std::exchange(m_fd, -1)) != 0)
            fail(errno);
        if (::rename(m_temp.c_str(), m_path.constData()) != 0)
            failToPlace(errno);
        m_temp.clear();
    }

  private:
    [[noreturn]] void fail(int error) const
    {
        throw Error(u"Não foi possível gravar %1: %2"_s.arg(QFile::decodeName(m_path), systemError(error)));
    }
    // A folder of the entry's name is found here rather than looked for before each file:
    // the look cost every file of an archive of small files a call.
    [[noreturn]] void failToPlace(int error) const
    {
        if (isFolderOnDisk(m_path))
            throw Error(u"Não foi possível gravar %1: já existe uma pasta com esse nome"_s.arg(
                QFile::decodeName(m_path)));
        fail(error);
    }

    QByteArray m_path;
    std::string m_folder; // with its closing slash
    std::string m_leaf;
    mode_t m_mode = 0;
    std::string m_temp; // the part file; empty while the file has no name
    int m_fd = -1;
    int m_lockHolder = -1;
};

// Reads the current entry into `file`: as many bytes as its data really holds, and no
// more or fewer than it declares. The blocks are libarchive's own, written from where it
// holds them without a copy of ours.
void writeData(archive *reader, archive_entry *entry, PartFile &file, const QString &archiveFile,
               const QByteArray &name, qint64 &written, const std::function<void(qint64 done)> &onBlock)
{
    static const char zeros[1 << 14] = {};
    const bool declared = archive_entry_size_is_set(entry);
    const qint64 size = archive_entry_size(entry);
    const auto wrongSize = [&](qint64 real) {
        return Error(u"O arquivo %1 está danificado: a entrada \"%2\" declara %3 bytes e tem %4"_s.arg(
            archiveFile, QString::fromUtf8(name), QString::number(size), QString::number(real)));
    };
    qint64 done = 0;
    const auto take = [&](const char *data, qint64 n) {
        if (declared && n > size - done)
            throw wrongSize(done + n);
        file.write(data, size_t(n));
        done += n;
        written += n;
        onBlock(done);
    };
    for (;;) {
        const void *block = nullptr;
        size_t n = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(reader, &block, &n, &offset);
        if (result == ARCHIVE_EOF)
            break;
        // libarchive tells a wrong size or CRC only as a warning at the entry's end.
        if (result != ARCHIVE_OK || offset < done)
            throw Error(u"Não foi possível descomprimir %1: %2"_s.arg(archiveFile, errorOf(reader)));
        // A gap that libarchive leaves is zeros, as its reading into a buffer would give.
        while (done < offset)
            take(zeros, qMin<qint64>(offset - done, qint64(sizeof zeros)));
        if (n > 0)
            take(static_cast<const char *>(block), qint64(n));
    }
    if (declared && done != size)
        throw wrongSize(done);
}

void makeLink(const QByteArray &path, const QByteArray &text)
{
    const auto failed = [&](int error) {
        return Error(
            u"Não foi possível criar o link %1: %2"_s.arg(QFile::decodeName(path), systemError(error)));
    };
    if (isFolderOnDisk(path))
        throw failed(EISDIR);
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw failed(errno);
    if (::symlink(text.constData(), path.constData()) != 0)
        throw failed(errno);
}

} // namespace

void extractAll(const QString &archiveFile, const QString &targetFolder, bool restorePaths,
                const ProgressCallback &progress, const ItemProgressCallback &itemProgress)
{
    const Utf8Locale utf8;

    // First every entry is judged and the sizes summed, so that a refused archive
    // writes nothing and the percentage has a total to count against.
    QList<Planned> plan;
    qint64 total = 0;
    {
        Layout layout(QFile::encodeName(QFileInfo(targetFolder).canonicalFilePath()));
        Reader reader = openArchive(archiveFile);
        archive_entry *entry = nullptr;
        while (nextEntry(reader.get(), entry, archiveFile)) {
            Planned planned = planOf(entry, restorePaths, archiveFile);
            if (!planned.place.isEmpty()) {
                checkAgainst(layout, planned, archiveFile);
                layout.add(planned);
                const qint64 size = planned.kind == Planned::File ? declaredSize(entry) : 0;
                total = size > LLONG_MAX - total ? LLONG_MAX : total + size;
            }
            plan.append(std::move(planned));
        }
    }

    if (!QDir().mkpath(targetFolder))
        throw Error(u"Não foi possível criar a pasta %1"_s.arg(targetFolder));
    const QByteArray target = QFile::encodeName(QFileInfo(targetFolder).canonicalFilePath());
    if (target.isEmpty())
        throw Error(u"Não foi possível criar a pasta %1"_s.arg(targetFolder));

    int reported = -1;
    qint64 written = 0;
    int entriesDone = 0;
    const auto report = [&] {
        if (!progress)
            return;
        // An entry whose size the archive does not state is missing from the total,
        // so the share could pass 100.
        const qint64 share = total > 0 ? written * 100 / total : qint64(entriesDone) * 100 / plan.size();
        const int percent = int(qMin<qint64>(100, share));
        if (percent > reported) {
            reported = percent;
            progress(percent);
        }
    };

    // The folders whose leftovers of a killed extraction are gone, or that never held any.
    QSet<QByteArray> tidy;
    Reader reader = openArchive(archiveFile);
    archive_entry *entry = nullptr;
    for (const Planned &planned : plan) {
        if (!nextEntry(reader.get(), entry, archiveFile))
            throw Error(u"O arquivo %1 mudou durante a descompressão"_s.arg(archiveFile));
        if (!planned.place.isEmpty()) {
            const QByteArray path = target + '/' + planned.place;
            makeFolders(target, planned, archiveFile, tidy);
            if (planned.kind == Planned::Link) {
                makeLink(path, planned.linkText);
            } else if (planned.kind == Planned::File) {
                const QByteArray folder = path.left(path.lastIndexOf('/'));
                if (!tidy.contains(folder)) {
                    partfile::removeLeftovers(AT_FDCWD, folder.constData());
                    tidy.insert(folder);
                }
                PartFile file(path, mode_t(archive_entry_perm(entry) & 0777));
                const qint64 entrySize = declaredSize(entry);
                int entryReported = -1;
                const auto reportEntry = [&](int percent) {
                    if (itemProgress && percent > entryReported) {
                        entryReported = percent;
                        itemProgress(percent);
                    }
                };
                reportEntry(0);
                writeData(reader.get(), entry, file, archiveFile, planned.name, written, [&](qint64 done) {
                    // An entry whose size the archive does not state shows only its end.
                    if (entrySize > 0)
                        reportEntry(int(qMin<qint64>(100, done * 100 / entrySize)));
                    report();
                });
                file.commit(entry);
                reportEntry(100);
            }
        }
        ++entriesDone;
        report();
    }
    if (progress && reported < 100)
        progress(100);
}

} // namespace rq::zip
