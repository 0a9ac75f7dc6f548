/*
 * Sets up the machine the updater runs on: a test world with a serial number, and the program,
 * data and work folders an installed system has. Helpers write the update list and archives where
 * the updater looks for them. Others read back what it left: registry versions, folder trees, file
 * contents and the fake assistant's runs. startStubbornAssistant and runsOnceStarted deal with the
 * real processes the tests start and wait for.
 */
#include "tests/updater/updaterworld.h"

#include "platform/process.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

// Lets gtest print QString values as quoted text in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace rq::test {

UpdaterWorld::UpdaterWorld()
{
    // Giving the world the same serial makes the updater derive the same work folder as
    // workFolder() below.
    world.setSerialNumber(serial);
    // The installation made both folders; the updater makes none.
    QDir().mkpath(programFolder());
    QDir().mkpath(dataFolder());
    QDir().mkpath(workFolder());
}

QString UpdaterWorld::programFolder() const
{
    return world.programFiles() + u"/RaverizivaQuelmora/"_s;
}

QString UpdaterWorld::dataFolder() const
{
    return world.localAppData() + u"/RaverizivaQuelmora/"_s;
}

QString UpdaterWorld::workFolder() const
{
    // Same form as layout's hiddenDir: temp, then the serial, then a separator.
    return world.temp() + u'/' + serial + u'/';
}

void UpdaterWorld::writeList(const QByteArray &text) const
{
    TestWorld::writeFile(dataFolder() + u"Softwareupdate.qel"_s, text);
}

QString UpdaterWorld::writeArchive(const QString &name, const Rar4Writer &writer) const
{
    const QString path = workFolder() + name;
    writer.write(path);
    return path;
}

QString UpdaterWorld::writeArchive(const QString &name, const QByteArray &file, const QByteArray &data) const
{
    return writeArchive(name, Rar4Writer().file(file, data));
}

QMap<QString, QString> UpdaterWorld::recordedVersions()
{
    QMap<QString, QString> values;
    // Reads the current user's UpdateVersions key; if the key does not exist, the map is empty,
    // which the tests read as "nothing recorded".
    Registry registry(Registry::Root::CurrentUser, Registry::Access::Read);
    if (!registry.openKey(u"SOFTWARE\\RaverizivaQuelmora\\UpdateVersions"_s, false))
        return values;
    for (const QString &name : registry.valueNames())
        values.insert(name, registry.readString(name));
    return values;
}

QStringList UpdaterWorld::tree(const QString &folder)
{
    QStringList entries;
    const QDir base(folder);
    // Hidden and system entries are included. Without FollowSymlinks, QDirIterator lists a link
    // but does not walk into it.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = base.relativeFilePath(it.filePath());
        // Real folders get a trailing '/', while a link to a folder is listed under its bare name,
        // so links and folders can be told apart.
        entries.append(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? relative + u'/' : relative);
    }
    entries.sort();
    return entries;
}

QByteArray UpdaterWorld::contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 UpdaterWorld::startStubbornAssistant(FakeTool &assistant)
{
    // The fake ignores termination and sleeps 20 seconds, so a polite ending cannot remove it
    // within any test's waits.
    assistant.ignoreTerminate().sleep(20000);
    // Returns 0 when the start fails, otherwise what waitForStart gives, which the callers treat
    // as a pid.
    if (!startNoWait(StartInfo(assistant.path())))
        return 0;
    return assistant.waitForStart();
}

QList<FakeTool::Run> UpdaterWorld::runsOnceStarted(const FakeTool &assistant, int count)
{
    // Polls every 5 ms for at most five seconds, because the runs are recorded by processes that
    // finish on their own time.
    QDeadlineTimer deadline(5000);
    while (assistant.runs().size() < count && !deadline.hasExpired())
        QThread::msleep(5);
    return assistant.runs();
}

void UpdaterWorld::expectStartedFromTheProgramFolder(const FakeTool::Run &run) const
{
    // Canonical paths make trailing separators and links irrelevant to the comparison.
    EXPECT_EQ(QDir(run.workingDir).canonicalPath(), QDir(programFolder()).canonicalPath());
    EXPECT_EQ(run.windowState, u"normal"_s);
    EXPECT_TRUE(run.arguments.isEmpty());
}

} // namespace rq::test
