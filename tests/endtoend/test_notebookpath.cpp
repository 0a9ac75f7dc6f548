// A notebook's recovery stick the whole way: the wizard from the welcome page to the
// confirmation of the NB14 (found by its serial number's end) in the real main window,
// the main process fetching the recovery archive from the demo maker server while the
// boot archive is in the firmware folder already, the choice page that sees a stick of
// the test world plugged in, both disk-tool passes, the copy, the eject and the success
// page; the run's row at the server.
#include "platform/devicechanges.h"
#include "platform/diskmodel.h"
#include "system/controller/uVxUtil.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/uNotebookSucess.h"
#include "system/report/ulog.h"
#include "system/startup/uprincipal.h"
#include "tests/endtoend/demorun.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The copy and the disk tool are real threads and programs: a real wait, which a
// loaded machine may stretch.
bool eventually(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

TEST(NotebookPath, FromTheConfirmationOfTheNb14ToTheSuccessPage)
{
    rq::test::DemoRun run;
    run.startAtWelcome();
    TUAPI *api = run.api;
    Forms &forms = run.forms();
    // The boot archive, a part of the model, is there from an earlier run, old.
    const QString boot = api->ISODir() + u"TQL22Winpe.rar"_s;
    ASSERT_TRUE(QFile::copy(rq::test::Wizard::demoFiles() + u"/firmwares/TQL22Winpe.rar"_s, boot));
    const QDateTime old(QDate(2025, 1, 2), QTime(3, 4, 5));
    {
        QFile file(boot);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    run.walkToConfirmation(u"NB156"_s);
    ASSERT_FALSE(HasFatalFailure());
    run.forward();

    EXPECT_EQ(api->itemId, u"156"_s);
    EXPECT_EQ(run.shown, QStringList{u"TDownloadMultipart"_s}) << "only the recovery archive is fetched";
    EXPECT_EQ(QFileInfo(boot).lastModified(), old);
    EXPECT_TRUE(QFileInfo(api->ISODir() + u"NB14_Recovery_V1.0.zip"_s).isFile());
    TNotebookStep1 *choice = forms.NotebookStep1;
    ASSERT_EQ(run.wizard.page(), choice);
    choice->TickStartFirstPassTimer(); // its half second is not waited for
    choice->dtCoolDownTimer();

    const rq::test::UsbDisk stick =
        run.wizard.app.world.plugUsbDisk({{32ull << 30, u"FAT32"_s, u"PENDRIVE"_s}});
    rq::devicechanges::Monitor::simulateChange();
    if (choice->TickStartFirstPass->isActive())
        choice->TickStartFirstPassTimer();
    ASSERT_EQ(choice->LetraUnidade->currentText(), u"E:"_s);
    QTest::mouseClick(choice->CheckBox1, Qt::LeftButton);
    QTest::mouseClick(choice->avancar, Qt::LeftButton);

    ASSERT_EQ(run.wizard.page(), forms.NoteBookPreparaPendrive);
    ASSERT_TRUE(eventually([&] { return run.wizard.page() == forms.NoteBookTransferFilesThread; }));
    TNoteBookTransferFilesThread *copy = forms.NoteBookTransferFilesThread;
    ASSERT_TRUE(eventually([&] { return copy->TickClose->isActive() || run.ended(); }));
    ASSERT_FALSE(run.ended()) << run.lastMessage().toStdString();
    copy->TickCloseTimer();
    ASSERT_EQ(run.wizard.page(), forms.fNotebookSucess);

    const rq::diskmodel::DiskModel disks(run.wizard.app.world.devices());
    const std::optional<rq::diskmodel::Disk> disk = disks.disk(stick.device);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->sectors, 0u) << "ejected";
    EXPECT_TRUE(QFileInfo(disks.folder(u"sdb1"_s) + u"/bootmgr"_s).isFile());
    EXPECT_TRUE(QFileInfo(disks.folder(u"sdb2"_s) + u"/install.wim"_s).isFile());
    EXPECT_EQ(forms.Rel->logs().ultimaacao, u"33"_s);

    QTest::mouseClick(forms.fNotebookSucess->avancar, Qt::LeftButton);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.rowsReceived(), 1) << run.protocol().toStdString();
    run.expectRow();
}

} // namespace
