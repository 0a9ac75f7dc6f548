// The notebook stick's partitioning page and its worker: the two runs of the disk tool
// through the program folder's script and batch file on the stick chosen in the list, the
// proof between them, the check of the result and the hand-over to the next page.
#include "platform/drives.h"
#include "platform/volumes.h"
#include "system/notebook/core/stickpreparation.h"
#include "tests/notebook/stickflow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using rq::test::GiB;
using rq::test::MiB;

namespace {

class Preparation : public rq::test::StickFlow
{
  protected:
    // The choice page's forward button with the drive chosen; returns once the worker's
    // result has been handled.
    void prepare(const QString &driveNoPoint)
    {
        api->notebookDriveNoPoint = driveNoPoint;
        wizard.showPage(forms().NoteBookPreparaPendrive);
        ASSERT_TRUE(waitUntil([&] { return wizard.page() != forms().NoteBookPreparaPendrive; }));
    }

    QByteArray programFile(const QString &name) const
    {
        QFile file(api->ExecPath() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray lines(const QString &script)
    {
        return (QString(script).replace(u'\n', u"\r\n"_s) + u"\r\n"_s).toUtf8();
    }

    static std::optional<rq::drives::Volume> volume(const QString &letter)
    {
        for (const rq::drives::Volume &v : rq::drives::logicalDrives()) {
            if (v.letter == letter)
                return v;
        }
        return std::nullopt;
    }

    // The disk tool as the batch file finds it in the program folder: the real one runs
    // the script, and then the run ends with `exitCode` whatever the script did.
    const rq::test::FakeTool &diskToolEndingWith(int exitCode)
    {
        tool.emplace(api->ExecPath(), u"Diskpart.exe"_s);
        tool->run(wizard.app.world.windowsFolder() + u"/system32/diskpart.exe"_s,
                  {u"/s:"_s, u"DiskPart.txt"_s})
            .exitWith(exitCode);
        return *tool;
    }

    std::optional<rq::test::FakeTool> tool;
};

} // namespace

TEST_F(Preparation, TheStickGetsWinPEAtPAndTheRestAtOAndTheCopyFollows)
{
    const rq::test::UsbDisk stick = wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    rq::test::TestWorld::writeFile(stick.volumes[0] + u"/fotos.jpg"_s, "old");
    const quint32 start = wizard.app.clock.tickCount();
    prepare(u"E"_s);

    EXPECT_EQ(wizard.page(), forms().NoteBookTransferFilesThread);
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(report().ultimaacao, u"33"_s);
    EXPECT_TRUE(report().log.contains(u"Pendrive preparado com sucesso"_s));
    // Two runs polled once a second at least, and the pause between them.
    EXPECT_GE(wizard.app.clock.tickCount() - start, 2 * 1000 + rq::core::PreparationPauseMs);

    const std::optional<rq::drives::Volume> p = volume(u"P:"_s), o = volume(u"O:"_s);
    ASSERT_TRUE(p && o);
    EXPECT_EQ(p->fileSystem, u"FAT32"_s);
    EXPECT_EQ(p->label, u"WinPE"_s);
    EXPECT_EQ(p->size, 2000 * MiB);
    EXPECT_EQ(p->device, u"sdb1"_s);
    EXPECT_EQ(o->fileSystem, u"NTFS"_s);
    EXPECT_EQ(o->label, u"USB-B"_s);
    EXPECT_EQ(o->device, u"sdb2"_s);
    EXPECT_FALSE(volume(u"E:"_s)) << "the chosen drive's letter went with its partition";

    // The files of the last pass stay in the program folder.
    EXPECT_EQ(programFile(u"DiskPart.txt"_s), lines(rq::core::SecondPassScript()));
    EXPECT_EQ(programFile(u"runDiskpart.bat"_s), "Diskpart.exe /s: DiskPart.txt\r\n");
}

TEST_F(Preparation, WithPHeldByAnotherStickTheSecondPassDoesNotRunThoughTheFirstEndedWithZero)
{
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    const rq::test::UsbDisk other = wizard.app.world.plugUsbDisk({{4 * GiB, u"FAT32"_s, u"BACKUP"_s}});
    rq::test::TestWorld::writeFile(other.volumes[0] + u"/contrato.pdf"_s, "keep me");
    rq::volumes::assignLetter(rq::volumes::select(u"F:"_s), u"P"_s);
    // The first script cannot give the chosen stick the letter P, yet the run says it went.
    const rq::test::FakeTool &diskTool = diskToolEndingWith(0);
    prepare(u"E"_s);

    EXPECT_EQ(wizard.page(), forms().NotebookStep1);
    EXPECT_EQ(messages(), QStringList{u"Houve um erro ao preparar o pen-drive, tente novamente"_s});
    EXPECT_EQ(diskTool.runs().size(), 1);
    EXPECT_EQ(programFile(u"DiskPart.txt"_s), lines(rq::core::FirstPassScript(u"E"_s)));
    const std::optional<rq::drives::Volume> p = volume(u"P:"_s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->device, u"sdc1"_s);
    EXPECT_EQ(p->fileSystem, u"FAT32"_s);
    EXPECT_EQ(p->label, u"BACKUP"_s);
    QFile kept(other.volumes[0] + u"/contrato.pdf"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");
    EXPECT_EQ(report().status, u"15"_s) << "the choice page starts over";
}

TEST_F(Preparation, AFirstPassThatFailsStopsThePreparationThoughPIsOnTheChosenStick)
{
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    const rq::test::FakeTool &diskTool = diskToolEndingWith(4);
    prepare(u"E"_s);

    EXPECT_EQ(diskTool.runs().size(), 1);
    EXPECT_EQ(programFile(u"DiskPart.txt"_s), lines(rq::core::FirstPassScript(u"E"_s)));
    const std::optional<rq::drives::Volume> p = volume(u"P:"_s);
    ASSERT_TRUE(p) << "the first script did its work";
    EXPECT_EQ(p->device, u"sdb1"_s);
    EXPECT_EQ(p->fileSystem, QString());
    EXPECT_EQ(wizard.page(), forms().NotebookStep1);
    EXPECT_EQ(messages(), QStringList{u"Houve um erro ao preparar o pen-drive, tente novamente"_s});
}

TEST_F(Preparation, PWithoutAFileSystemAfterTheSecondPassSendsTheUserBack)
{
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    // In the pause between the passes the disk tool gives way to one that does nothing,
    // so the second pass leaves P: as the first one made it: unformatted.
    std::optional<rq::test::FakeTool> idle;
    quint32 last = wizard.app.clock.tickCount();
    wizard.app.clock.onWait([&](quint32 tick) {
        if (tick - last == rq::core::PreparationPauseMs && !idle)
            idle.emplace(api->ExecPath(), u"Diskpart.exe"_s);
        last = tick;
    });
    prepare(u"E"_s);

    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->runs().size(), 1);
    EXPECT_EQ(programFile(u"DiskPart.txt"_s), lines(rq::core::SecondPassScript()));
    const std::optional<rq::drives::Volume> p = volume(u"P:"_s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->fileSystem, QString());
    EXPECT_FALSE(volume(u"O:"_s));
    EXPECT_EQ(wizard.page(), forms().NotebookStep1);
    EXPECT_EQ(messages(), QStringList{u"Houve um erro ao preparar o pen-drive, tente novamente"_s});
}

TEST_F(Preparation, PFormattedWithoutOIsAFailure)
{
    // No room is left beside the boot partition: the second script formats P: and then
    // cannot make the data partition.
    wizard.app.world.plugUsbDisk({{2001 * MiB, u"FAT32"_s, u"PEQUENO"_s}});
    prepare(u"E"_s);

    EXPECT_EQ(programFile(u"DiskPart.txt"_s), lines(rq::core::SecondPassScript()));
    const std::optional<rq::drives::Volume> p = volume(u"P:"_s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->fileSystem, u"FAT32"_s);
    EXPECT_EQ(p->label, u"WinPE"_s);
    EXPECT_FALSE(volume(u"O:"_s));
    EXPECT_EQ(wizard.page(), forms().NotebookStep1);
    EXPECT_EQ(messages(), QStringList{u"Houve um erro ao preparar o pen-drive, tente novamente"_s});
}

TEST_F(Preparation, TheStickChosenInTheListIsTheOnePrepared)
{
    // Two sticks without a file system are offered after a yes; the second is chosen.
    const rq::test::UsbDisk first = wizard.app.world.plugUsbDisk({{16 * GiB, QString(), QString()}});
    const rq::test::UsbDisk second = wizard.app.world.plugUsbDisk({{32 * GiB, QString(), QString()}});
    answers[u"Foi detectado um pen-drive corrompido, quer tentar recuperar a unidade ?"_s] = rq::gui::mrYes;
    showChoicePage();
    TNotebookStep1 *choice = forms().NotebookStep1;
    ASSERT_EQ(choice->LetraUnidade->count(), 2);
    choice->LetraUnidade->setCurrentIndex(1);
    choice->CheckBox1->setChecked(true);
    emit choice->avancar->clicked();
    ASSERT_EQ(api->notebookDriveNoPoint, u"F"_s);
    ASSERT_TRUE(waitUntil([&] { return wizard.page() != forms().NoteBookPreparaPendrive; }));

    EXPECT_EQ(wizard.page(), forms().NoteBookTransferFilesThread);
    const std::optional<rq::drives::Volume> p = volume(u"P:"_s), o = volume(u"O:"_s);
    ASSERT_TRUE(p && o);
    EXPECT_EQ(p->device, second.device + u'1');
    EXPECT_EQ(o->device, second.device + u'2');
    const std::optional<rq::drives::Volume> untouched = volume(u"E:"_s);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->device, first.device + u'1');
    EXPECT_EQ(untouched->fileSystem, QString());
    EXPECT_EQ(untouched->size, 16 * GiB);
}
