#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QString>

// Files that replace others: the registry's hive, a download's resume state, the
// drive-letter table, the scripts and settings written for outside programs.
namespace rq::files {

// A file that was to replace another could not be written whole; the other is as it was.
class WriteError : public Error
{
  public:
    using Error::Error;
};

// How far a file written whole is taken before it replaces the old one. Every file is
// flushed and every step of its writing checked; state that must outlive a power cut
// (the registry, a download's resume state) is also forced to the disk, its folder's
// entry included.
enum class Durability { Checked, Synced };

// Who may read a file written whole: whoever could read the file it replaces (a new
// file as the umask allows), or only the user, whatever the old file allowed.
enum class Readers { AsBefore, OwnerOnly };

// Replaces the file `path` (or, when it is a link, the file the link leads to) with
// `content`, whole or not at all. The bytes go to a new file beside it, which takes the
// old one's place only once every byte was written and the file closed without an
// error, so a full disk or a process killed halfway never leaves a short or empty file
// where the old one stood. On any failure the new file is removed, the old one is left
// as it was and WriteError says why. Nor does a kill leave the new file beside for good:
// it has no name while it is written where the file system allows, and elsewhere the
// next write of the file removes it.
void writeWhole(const QString &path, const QByteArray &content, Durability durability = Durability::Checked,
                Readers readers = Readers::AsBefore);

// writeWhole for a caller that only needs to know whether it worked.
bool tryWriteWhole(const QString &path, const QByteArray &content,
                   Durability durability = Durability::Checked);

} // namespace rq::files
