/*
 * Gives the fuzz targets one scratch folder per process, made at the first call that needs it.
 * Every input reuses the same names in it, so writeInput truncates and freshFolder deletes what an
 * earlier input left.
 */
#include "fuzz/support/fuzzing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace rq::fuzz {

void initialise()
{
    std::setlocale(LC_ALL, "C.UTF-8");
}

const QString &scratchFolder()
{
    // broken aborts on an invalid folder, so the lambda never returns one, and later calls reuse
    // this one.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/rq-fuzz-XXXXXX"_s);
        if (!made->isValid())
            broken("no scratch folder", made->errorString());
        return made;
    }();
    static const QString path = folder->path();
    return path;
}

QString writeInput(const QString &name, const std::uint8_t *data, std::size_t size)
{
    const QString path = scratchFolder() + u'/' + name;
    // Truncate keeps a shorter input from carrying the tail of a longer earlier one.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        broken("cannot write the input", path + u": "_s + file.errorString());
    return path;
}

namespace {

// An archive may leave folders that not even their owner can enter; they must not keep
// the next input from starting clean. Links are not followed.
void makeRemovable(const std::filesystem::path &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status keeps a link to a folder from being entered; a missing path is not a folder
    // and just returns.
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return;
    // Owner rights are added before listing, because a folder without read or execute rights
    // cannot be listed or emptied.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (const fs::directory_entry &entry : fs::directory_iterator(path, error))
        makeRemovable(entry.path());
}

} // namespace

QString freshFolder(const QString &name)
{
    const QString path = scratchFolder() + u'/' + name;
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
    makeRemovable(native);
    std::error_code error;
    // A path that does not exist gives no error, so the first call passes and returns a path with
    // nothing there.
    std::filesystem::remove_all(native, error);
    if (error)
        broken("cannot empty the scratch folder", path + u": "_s + QString::fromStdString(error.message()));
    return path;
}

void broken(const char *what, const QString &detail)
{
    std::fprintf(stderr, "broken: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
    std::abort();
}

} // namespace rq::fuzz
