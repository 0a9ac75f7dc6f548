#pragma once

#include <QString>
#include <QtGlobal>

// The preparation of the notebook stick: the two scripts of the disk tool that give the
// chosen stick its 2000 MB FAT32 boot partition "WinPE" at P: and its NTFS data partition
// "USB-B" at O:, the proof that lets the second script run, and the check of the result.
namespace rq::core {

// Both written into the program folder at every preparation, and left there.
inline const QString kDiskPartScript = QStringLiteral("DiskPart.txt");
inline const QString kDiskPartBatch = QStringLiteral("runDiskpart.bat");
inline const QString kDiskPartBatchLine = QStringLiteral("Diskpart.exe /s: DiskPart.txt");

// The disk tool leaves the stick to the system for a moment after the first script.
inline constexpr quint32 PreparationPauseMs = 5000;

// The first script: the chosen volume ("E", without its colon) is wiped and becomes one
// unformatted partition of 2000 MB at P:. One command a line, LF between them.
QString FirstPassScript(const QString &driveNoPoint);

// The second script selects P:, lays out both partitions and formats them.
QString SecondPassScript();

// The second script selects its volume by the letter P alone, so it may run only when P:
// is the partition that the first script made on the chosen stick: the first script
// ended without an error, and the disk that holds P: now is the one that held the chosen
// volume before it. Anything else (P: was another volume's already, the stick is gone)
// would wipe the wrong disk. Empty disk names prove nothing.
bool FirstPassProven(quint32 exitCode, const QString &chosenDisk, const QString &diskOfP);

// The removable volumes after the second script: both partitions must be there with a
// file system.
struct PartitionCheck
{
    bool PIntegrit = false;
    bool OIntegrit = false;

    void add(const QString &name, const QString &fileSystem);
    bool ok() const { return PIntegrit && OIntegrit; }
};

inline const QString kPreparationFailedText =
    QStringLiteral("Houve um erro ao preparar o pen-drive, tente novamente");

} // namespace rq::core
