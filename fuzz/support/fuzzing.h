#pragma once

// What the fuzz targets share: a scratch folder of their own for the readers that take
// a file, and one way to report a broken promise so that libFuzzer keeps the input.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace rq::fuzz {

// Sets the UTF-8 locale that libarchive and the list readers decode names with, as the
// programs' QCoreApplication does. Called once, from LLVMFuzzerInitialize.
void initialise();

// A folder of this process's own below $TMPDIR, made at the first call and removed when
// the process ends.
const QString &scratchFolder();

// Writes `data` to `name` in the scratch folder and returns its path.
QString writeInput(const QString &name, const std::uint8_t *data, std::size_t size);

// The scratch folder's `name`, emptied: whatever an earlier input left there is gone.
QString freshFolder(const QString &name);

// A property that must hold for every input does not: prints `what` and aborts, which
// libFuzzer reports as a crash and keeps the input for.
[[noreturn]] void broken(const char *what, const QString &detail = {});

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace rq::fuzz
