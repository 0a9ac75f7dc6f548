#pragma once

// The lists through which the assistant hands its own updates to the self-updater:
// the server's reply and the local update list "Softwareupdate.qel" share one field
// rule, and the installed versions are recorded under value names both programs
// derive the same way.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace rq::updates {

// Every line of both lists holds four fields.
inline constexpr int ListFieldCount = 4;

// The four fields at the start of `line`. There is no quoting: a field ends at a comma,
// at a character below 32 (a tab, a carriage return) or at the end of the line; the
// fields a line lacks are empty, and whatever follows the fourth field is ignored.
QStringList listFields(QStringView line);

// The lines of a list file, decoded in the system's code page, without their line
// ends; a last line end starts no further line. Throws rq::Error when the file cannot
// be read (a missing list included).
QStringList readListLines(const QString &path);

// The local update list, one archive per line in this order of fields.
inline constexpr char16_t UpdateListFileName[] = u"Softwareupdate.qel";

struct UpdateListEntry
{
    QString file;        // the archive's file name, in the work folder
    QString destination; // "0": the program folder; anything else: the per-user data folder
    QString extractDir;  // carried along, not used
    QString version;     // the text recorded once the archive is installed

    bool operator==(const UpdateListEntry &) const = default;
};

// One entry per line, an empty line giving an entry whose fields are all empty.
// Throws as readListLines() does.
QList<UpdateListEntry> readUpdateList(const QString &path);

// The line of `entry` in the local update list, with its CR LF.
QString updateListLine(const UpdateListEntry &entry);

// The name of the value under "UpdateVersions" that records `archiveName`: the name
// with every ".qelr" removed, compared with case ("a.QELR" keeps its ending).
QString versionValueName(const QString &archiveName);

// True when `name` names a file by itself: not empty, not "." or "..", without a
// folder part (no '/' or '\') and without a drive (no ':'). The archive names in the
// lists come from the server and are joined to a folder of ours, so nothing else may
// be taken from them.
bool isBareFileName(const QString &name);

} // namespace rq::updates
