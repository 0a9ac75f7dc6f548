#pragma once

#include <QString>

#include <functional>

// ZIP archives unpacked onto the disk. Every screen that unpacks a ZIP (tool
// archives, firmware, the TV and notebook sticks) goes through here.
namespace rq::zip {

// Called with the share of the archive done so far, 0 to 100, each time it grows;
// a successful extraction always ends with 100. Runs on the extracting thread.
using ProgressCallback = std::function<void(int percent)>;

// Called with the share of the entry at hand written so far: 0 as each file entry
// begins, then each time it grows, and 100 once the entry is written. Folder entries
// and entries that are passed over are not reported. Runs on the extracting thread.
using ItemProgressCallback = std::function<void(int percent)>;

// Extracts every entry of the ZIP file `archiveFile` into `targetFolder`, which is
// created (with its parents) when missing; existing files of the same names are
// replaced. With `restorePaths` the entries keep the folders they have in the
// archive, otherwise each lands directly in `targetFolder` under its own file name
// and folder entries are passed over. Both "/" and "\" separate folders in entry names.
//
// No entry may land outside `targetFolder`: an archive is refused when an entry's name
// is absolute or climbs out with "..", when an entry would be written through a symbolic
// link, when a link entry leads out of the target folder (followed through the links
// that the entries before it make and those the folder holds already), and when an entry
// is anything but a file, a folder or a symbolic link (a device, a socket, a hard link).
// Every entry is judged before anything is written, so a refused archive leaves nothing
// behind.
//
// A file is written beside its place and moved there once complete, as long as its data
// really is: an entry whose data is damaged, falls short of or runs past the size it
// declares, or does not fit on the disk leaves nothing of itself, and an older file of
// its name stays as it was. The entries before it stay extracted. A process killed while
// it extracts leaves no partial file where the file system has files without a name;
// elsewhere the next extraction into that folder removes the one it left.
//
// Raises rq::Error when the archive cannot be read, is not a ZIP, has a refused or
// damaged entry, or a file cannot be written.
void extractAll(const QString &archiveFile, const QString &targetFolder, bool restorePaths,
                const ProgressCallback &progress = {}, const ItemProgressCallback &itemProgress = {});

} // namespace rq::zip
