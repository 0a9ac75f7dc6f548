// A notebook recovery stick from the confirmation of model 156 to the success page, on a
// stick of the test world: detection after a plug-in, both disk-tool passes, the copy of
// the demo's own archives and the eject.
#include "platform/diskmodel.h"
#include "platform/drives.h"
#include "system/catalogue/uformSelectModel.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/notebook/stickflow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using rq::test::GiB;

namespace {

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The maker's server of the test serves the demo files, whose URLs the main process
// checks before it takes the files already in the firmware folder.
class NotebookFlow : public rq::test::StickFlow
{
  protected:
    void SetUp() override
    {
        wizard.fetchFrom(server);
        StickFlow::SetUp();
    }

    rq::test::TestServer server;
};

} // namespace

TEST_F(NotebookFlow, FromTheConfirmationOfModel156ToTheSuccessPage)
{
    wizard.cacheAllPictures();
    wizard.showPage(forms().FSModel);
    forms().FSModel->radical->setText(u"NB156"_s);
    forms().FSModel->radicalKeyPress();
    Tacceptcontract *confirmation = forms().acceptcontract;
    ASSERT_EQ(wizard.page(), confirmation);
    EXPECT_EQ(confirmation->modelo->text(), u"Modelo: Vexlan Notebook NB14"_s);
    confirmation->CheckBox1->setChecked(true);
    // The model's files are in the firmware folder already (the boot archive is one of
    // its parts): the main process checks their URLs, downloads nothing and puts the
    // choice page in place of the blank page.
    for (const QString &file : {u"NB14_Recovery_V1.0.zip"_s, u"TQL22Winpe.rar"_s})
        ASSERT_TRUE(
            QFile::copy(rq::test::Wizard::demoFiles() + u"/firmwares/"_s + file, api->ISODir() + file));
    emit confirmation->avancar->clicked();
    ASSERT_EQ(api->itemId, u"156"_s);
    TNotebookStep1 *choice = forms().NotebookStep1;
    ASSERT_EQ(wizard.page(), choice);
    choice->TickStartFirstPassTimer(); // its half second is not waited for
    EXPECT_FALSE(choice->avancar->isVisibleTo(choice));

    // The stick is plugged in after the page came up.
    choice->dtCoolDownTimer();
    const rq::test::UsbDisk stick = wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    rq::test::TestWorld::writeFile(stick.volumes[0] + u"/ferias.jpg"_s, "old");
    deviceChange();
    ASSERT_EQ(choice->LetraUnidade->currentText(), u"E:"_s);
    QTest::mouseClick(choice->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(choice->CheckBox1->isChecked());
    QTest::mouseClick(choice->avancar, Qt::LeftButton);

    ASSERT_EQ(wizard.page(), forms().NoteBookPreparaPendrive);
    rq::test::saveScreenshot(forms().fp, u"NoteBookPreparaPendrive"_s);
    ASSERT_TRUE(waitUntil([&] { return wizard.page() == forms().NoteBookTransferFilesThread; }));
    TNoteBookTransferFilesThread *copy = forms().NoteBookTransferFilesThread;
    ASSERT_TRUE(waitUntil([&] { return copy->TickClose->isActive() || !messages().isEmpty(); }));
    copy->TickCloseTimer();
    ASSERT_EQ(wizard.page(), forms().fNotebookSucess);
    EXPECT_EQ(messages(), QStringList());

    // The stick left the machine with both partitions filled.
    const rq::diskmodel::DiskModel disks(wizard.app.world.devices());
    const std::optional<rq::diskmodel::Disk> disk = disks.disk(stick.device);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->sectors, 0u) << "ejected: no medium";
    EXPECT_EQ(filesBelow(disks.folder(u"sdb1"_s)),
              (QStringList{u"EFI/Boot/bootx64.efi"_s, u"boot/BCD"_s, u"bootmgr"_s, u"sources/boot.wim"_s}));
    EXPECT_EQ(filesBelow(disks.folder(u"sdb2"_s)), (QStringList{u"install.wim"_s, u"oem.cmd"_s}));
    EXPECT_EQ(report().ultimaacao, u"33"_s);
    EXPECT_TRUE(report().log.contains(u"Unidade Pendrive Escolhida: "_s));
    EXPECT_TRUE(report().log.contains(u"Pendrive preparado com sucesso"_s));

    QTest::mouseClick(forms().fNotebookSucess->avancar, Qt::LeftButton);
    EXPECT_TRUE(rq::gui::applicationTerminated());
}
