/*
 * Implements the unpacking rules: extension and archive kind, a folder rebuild that deletes
 * without following links, percentages and bar texts. UnpackBars throttles bar updates. Each event
 * stores the newest values and asks the Pace whether they are due; values that are not due are
 * marked pending. takePending then releases them at the end of a step.
 */
#include "system/drivers/core/firmwareunpack.h"

#include "platform/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString FileExtension(const QString &fileName)
{
    const qsizetype separator = qMax(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // For "C:\fw.d\image" the last dot lies before the last separator, so the result is empty; for
    // "a/B.ZIP" it is ".zip".
    if (dot < 0 || dot < separator)
        return {};
    return fileName.mid(dot).toLower();
}

FirmwareArchive ArchiveKind(const QString &extension)
{
    if (extension == u".zip"_s)
        return FirmwareArchive::Zip;
    if (extension == u".rar"_s)
        return FirmwareArchive::Rar;
    return FirmwareArchive::None;
}

namespace {

// Empties `folder`; true when nothing stayed in it.
bool emptyFolder(const QString &folder)
{
    // A folder without write permission keeps its entries on this platform, where a
    // read-only file alone would not.
    QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOwner | QFile::WriteOwner |
                                      QFile::ExeOwner);
    bool emptied = true;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a file and never entered, so nothing outside the folder
        // is touched.
        if (entry.isDir() && !entry.isSymLink()) {
            // The subfolder is emptied before rmdir. Each result is joined with && after the call,
            // so every entry is still tried once one has failed.
            emptied = emptyFolder(entry.filePath()) && QDir().rmdir(entry.filePath()) && emptied;
        } else {
            emptied = QFile::remove(entry.filePath()) && emptied;
        }
    }
    return emptied;
}

} // namespace

bool RecreateFolder(const QString &folder)
{
    // Without its trailing separator a link in the folder's place is seen as the link
    // itself, not as the folder it points to.
    const QFileInfo info(QDir::cleanPath(folder));
    bool deleted = true;
    // A link or a plain file standing in the folder's place is removed outright; a real folder is
    // emptied and then removed.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        deleted = QFile::remove(info.filePath());
    else if (info.exists())
        deleted = emptyFolder(info.filePath()) && QDir().rmdir(info.filePath());
    // mkpath runs even when deletion failed, so the folder exists afterwards in either case, while
    // the result still reports what stayed.
    return QDir().mkpath(folder) && deleted;
}

int RarPercent(quint32 done, quint32 total)
{
    if (total == 0)
        return 0;
    // Computed in 64 bits: 50,000,000 of 100,000,000 gives 5,000,000,000 before the division,
    // which overflows 32 bits; here it gives 50. qMin holds a count that wrapped past total at
    // 100.
    return int(qMin<quint64>(100, quint64(done) * 100 / total));
}

QString ZipEntryText(int percent)
{
    return u"Processando: "_s + QString::number(percent) + u'%';
}

QString ZipArchiveText(int percent)
{
    return u"Arquivos processados: "_s + QString::number(percent) + u'%';
}

QString RarArchiveText(int percent)
{
    return u"Processando : "_s + QString::number(percent) + u'%';
}

QString RarEntryText(int percent)
{
    return u"Arquivos processados : "_s + QString::number(percent) + u'%';
}

UnpackBars::UnpackBars(Clock &clock)
    : m_pace(clock, UnpackBarsEveryMs, UnpackBarsShareMs)
{
}

void UnpackBars::restart()
{
    // -1 marks "no share yet" for both bars and for the share last given.
    m_archive = -1;
    m_entry = -1;
    m_archiveGiven = -1;
    m_pace.restart();
    m_pending = false;
}

bool UnpackBars::setBoth(int archive, int entry)
{
    m_archive = archive;
    m_entry = entry;
    return offer();
}

bool UnpackBars::setArchive(int percent)
{
    m_archive = percent;
    return offer();
}

bool UnpackBars::setEntry(int percent)
{
    m_entry = percent;
    return offer();
}

bool UnpackBars::offer()
{
    // The Pace, built with both intervals, is asked with whether the archive's share moved since
    // last given. When not due, the values are only kept and flagged.
    if (!m_pace.due(m_archive != m_archiveGiven)) {
        m_pending = true;
        return false;
    }
    m_archiveGiven = m_archive;
    m_pending = false;
    return true;
}

bool UnpackBars::takePending()
{
    const bool pending = m_pending;
    if (pending) {
        m_pending = false;
        // The kept values now count as given, and passNow tells the pace they were just shown.
        m_archiveGiven = m_archive;
        m_pace.passNow();
    }
    return pending;
}

} // namespace rq::core
