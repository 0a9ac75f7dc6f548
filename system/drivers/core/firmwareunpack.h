#pragma once

#include <QString>
#include <QtGlobal>

// The unpacking screen's rules: which downloaded firmware files it unpacks, where to,
// and the texts of its two bars.
namespace rq::core {

enum class FirmwareArchive { None, Zip, Rar };

// The extension of `fileName` with its dot, in lower case: the text from the last dot
// of the last path component, empty when that has no dot.
QString FileExtension(const QString &fileName);

// Only ".zip" and ".rar" are unpacked; anything else is a firmware image used as it
// lies.
FirmwareArchive ArchiveKind(const QString &extension);

// The model's own folder below the firmware folder, with its separator.
QString ModelFolder(const QString &isoDir, const QString &id);

// Deletes `folder` with everything in it and creates it again (with any missing
// parents). Read-only files and folders go too; what cannot be deleted (a file held
// open by a running tool) stays and the rest is still deleted. Links are deleted, never
// followed. False when something stayed or the folder could not be created.
bool RecreateFolder(const QString &folder);

// The integer share of `done` in `total` as a percentage, 0 when `total` is 0. The
// archive's counts wrap at 32 bits, so the share is held to 100.
int RarPercent(quint32 done, quint32 total);

// The labels while a ZIP archive unpacks: the entry at hand, and the archive.
QString ZipEntryText(int percent);
QString ZipArchiveText(int percent);
// The labels while a RAR archive unpacks: the archive, and the entry at hand.
QString RarArchiveText(int percent);
QString RarEntryText(int percent);

} // namespace rq::core
