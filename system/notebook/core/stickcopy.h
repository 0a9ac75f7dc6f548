#pragma once

#include <QString>
#include <QtGlobal>

// The copy onto the prepared notebook stick: which boot archive a model has, and how long
// the eject of the boot partition tries for its lock.
namespace rq::core {

// Only the catalogue row 156 has a boot archive; it lies in the firmware folder.
inline const QString kNotebookBootArchive = QStringLiteral("TQL22Winpe.rar");
inline constexpr int NotebookBootArchiveItemId = 156;

// The boot archive's file name for the chosen row's id (as text); empty for every other
// row, and for an id that is no number.
QString NotebookBootArchive(const QString &itemId);

// The lock of the volume is asked for up to this many times, with a pause after every
// refusal: at most ten seconds while a program still has a file open on it.
inline constexpr int EjectLockTries = 20;
inline constexpr quint32 EjectLockPauseMs = 500;

inline const QString kCopyFailedQuestion =
    QStringLiteral("Houve um erro na transferencia dos arquivos, gostaria de tentar novamente ?");

} // namespace rq::core
