#pragma once

#include "platform/clock.h"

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

// A screen is given its bars at most this often while the archive's share stays put.
inline constexpr quint32 UnpackBarsEveryMs = 40;
// and at most this often when the share has moved: no screen shows more than some sixty
// pictures a second, and a fast copy of many small files moves the share a hundred
// times in a tenth of a second.
inline constexpr quint32 UnpackBarsShareMs = 16;

// The two bars of an unpacking as its progress events leave them, and when the screen
// is to be given them. An archive of many small files raises thousands of events a
// second, each of which the screen would have to take (and paint) while the unpacking
// waits; here an event is due when the archive's share differs from the one last
// given and UnpackBarsShareMs have passed since, or once UnpackBarsEveryMs have, and
// the others are only kept.
// Once a step ends, takePending says whether the bars it left are still to be given:
// the last event (a hundred per cent, the final counts) always reaches the screen.
class UnpackBars
{
  public:
    explicit UnpackBars(Clock &clock);

    // A new step: no bar has a value yet, and its first event is due.
    void restart();

    // One event each; true when the bars are due on the screen now, and then they
    // count as given.
    bool setBoth(int archive, int entry); // a RAR event: both counts at once
    bool setArchive(int percent);         // a ZIP archive event
    bool setEntry(int percent);           // a ZIP entry event

    // The share of each bar; -1 while no event of the step gave it one.
    int archive() const { return m_archive; }
    int entry() const { return m_entry; }

    // True once when the bars changed since they were last given.
    bool takePending();

  private:
    bool offer();

    Pace m_pace;
    int m_archive = -1;
    int m_entry = -1;
    int m_archiveGiven = -1; // the archive's share when the bars were last given
    bool m_pending = false;
};

} // namespace rq::core
