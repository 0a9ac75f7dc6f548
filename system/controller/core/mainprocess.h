#pragma once

#include <QString>
#include <QtGlobal>

// The main process's rules that need no screen: which steps a device family goes
// through, which tool it is flashed with (both read from the families' table,
// devicefamilies.h), and the files and titles of the firmware download queue.
namespace rq::core {

// TVs and notebooks are prepared on a USB stick: they need neither the USB drivers nor
// a flashing tool.
bool NeedsDriversAndTool(int burnMode);

// The maker's archive of flashing tools for device family `family`; a family without
// one keeps `current`.
QString ToolArchiveName(int family, const QString &current);

// The extra firmware files of one model, its catalogue id the only parameter. No order
// is asked for: the queue takes them as the database returns them.
QString PartsQuery();

// Where entry `url` of the queue is saved: the firmware folder and the URL's file name.
// Two entries whose URLs end in the same name therefore share one file.
QString QueueFile(const QString &isoDir, const QString &url);

// Where a model's firmware lies: the file its URL is downloaded to, and the folder an
// archive of it is unpacked into, the model's own below the download folder (ending in
// a separator), which the flashing screens search for their images.
struct FirmwarePaths
{
    QString file;
    QString unpackFolder;
};
FirmwarePaths firmwarePaths(const QString &downloadFolder, const QString &url, const QString &model);

// The download screen's title for the entry at `index` (from 0) of a queue of `count`.
QString DownloadTitle(qsizetype index, qsizetype count);

// The folder, with its separator, of the flashing tool found at `toolPath`; empty when
// none was found. The search matches names without regard to case, so the file found
// may be spelt otherwise than the name that was looked for: the folder is taken from
// the path, not by cutting that name out of it.
QString ToolFolder(const QString &toolPath);

} // namespace rq::core
