// The notebook stick's choice page and the hidden listener of device changes: what a
// detection lists and says, when a device change starts one, and the ways on and back.
#include "platform/devicechanges.h"
#include "system/catalogue/uformSelectModel.h"
#include "tests/notebook/stickflow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using rq::test::GiB;

namespace {

// Shown when more than one stick is plugged in, whatever their sizes: the case of an 8 GiB and a
// 32 GiB stick gets it too, and nothing is listed.
const QString kSeveral = u"Foi detectado mais de um pen-drive USB conectado ao computador, favor deixar o de "
                         u"maior capacidade conectado"_s;
// Shown for a single stick under sixteen whole GiB; no drive is listed and the forward button
// stays hidden.
const QString kTooSmall = u"É necessário um pen-drive com tamanho mínimo de 16Gb para continuar"_s;
// An empty detection says this only from the third look on in the damaged-stick test, and every
// time while the management service is stopped.
const QString kNotFound =
    u"Não foi encontrado pen-driver compatível, favor conectar um pen-drive de pelo menos 16Gb"_s;
// Asked for a stick without a file system; yes lists its drive whatever its size, no leaves the
// list empty.
const QString kDamaged = u"Foi detectado um pen-drive corrompido, quer tentar recuperar a unidade ?"_s;

class ChoicePage : public rq::test::StickFlow
{
  protected:
    // Without the disk tool no preparation gets anywhere: this page's tests stay here.
    ChoicePage() { withDiskTool = false; }

    // The page under test; helpers below read its widgets directly instead of going through the
    // wizard.
    TNotebookStep1 *page() { return forms().NotebookStep1; }
    QStringList listed()
    {
        // The drive letters in the combo box, in its order, so tests can compare the whole list at
        // once.
        QStringList names;
        for (int i = 0; i < page()->LetraUnidade->count(); ++i)
            names << page()->LetraUnidade->itemText(i);
        return names;
    }
    // Visibility relative to the page, so the answer holds even when the main window itself is not
    // shown.
    bool forwardShown() { return page()->avancar->isVisibleTo(page()); }
    // The tests expect 99 while the page is not listening (before it is shown and after it is left
    // by either button) and 0 while it is.
    int listening() { return forms().ClassDeviceChanges->ownerExecuteAction(); }
    // The two seconds after a detection have passed.
    void coolDownOver()
    {
        // ASSERT inside a helper returns only from the helper, so a test that calls it goes on
        // after a failure here.
        ASSERT_TRUE(page()->dtCoolDown->isActive());
        page()->dtCoolDownTimer();
    }
};

} // namespace

TEST_F(ChoicePage, AtItsShowingOneStickWithTwoFormattedVolumesIsListedWithoutAWord)
{
    // Before the page is shown, a simulated change must not arm the half-second detection timer.
    EXPECT_EQ(listening(), 99) << "device changes mean nothing before the page listens";
    rq::devicechanges::Monitor::simulateChange();
    EXPECT_FALSE(page()->TickStartFirstPass->isActive());

    // One disk with two 16 GiB volumes; both volumes are listed below, as E: and F:, with no
    // message.
    wizard.app.world.plugUsbDisk({{16 * GiB, u"FAT32"_s, u"FOTOS"_s}, {16 * GiB, u"NTFS"_s, u"DADOS"_s}});
    wizard.showPage(page());
    EXPECT_EQ(report().status, u"15"_s);
    EXPECT_EQ(report().ultimaacao, u"32"_s);
    EXPECT_TRUE(report().log.trimmed().endsWith(u"Unidade Pendrive Escolhida:"_s))
        << report().log.toStdString();
    // Showing the page only arms the 500 ms timer; the detection itself runs on the explicit tick
    // that follows.
    ASSERT_TRUE(page()->TickStartFirstPass->isActive());
    EXPECT_EQ(page()->TickStartFirstPass->interval(), 500);
    EXPECT_FALSE(forwardShown());
    page()->TickStartFirstPassTimer();

    EXPECT_EQ(listed(), (QStringList{u"E:"_s, u"F:"_s}));
    EXPECT_EQ(page()->LetraUnidade->currentText(), u"E:"_s);
    EXPECT_TRUE(forwardShown());
    EXPECT_EQ(messages(), QStringList());
    // After its first detection the page listens to device changes.
    EXPECT_EQ(listening(), 0);
    EXPECT_FALSE(page()->TickStartFirstPass->isActive());
    EXPECT_EQ(page()->dtCoolDown->interval(), 2000);
    rq::test::saveScreenshot(forms().fp, u"NotebookStep1-stick-listed"_s);
}

TEST_F(ChoicePage, TheStickMustHoldSixteenWholeGiBAndBeTheOnlyOne)
{
    const struct
    {
        const char *name;
        QList<quint64> sticks;
        QString message; // empty: listed
    } cases[] = {
        {"16,000,000,000 bytes are 14 GiB", {16'000'000'000ull}, kTooSmall},
        {"17,179,869,184 bytes are 16 GiB", {17'179'869'184ull}, {}},
        {"two large sticks", {32 * GiB, 64 * GiB}, kSeveral},
        {"a small and a large one", {8 * GiB, 32 * GiB}, kSeveral},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<rq::test::UsbDisk> plugged;
        for (quint64 size : c.sticks)
            plugged << wizard.app.world.plugUsbDisk({{size, u"FAT32"_s, u"STICK"_s}});
        const qsizetype before = messages().size();
        showChoicePage();
        // Messages pile up over the cases, so only those added since this case began are compared.
        // The first case traces 16,000,000,000 / 2^30 ≈ 14.9, that is 14 whole GiB, below 16; the
        // second is exactly 16 × 2^30 and passes.
        EXPECT_EQ(messages().mid(before), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(listed().size(), c.message.isEmpty() ? 1 : 0);
        EXPECT_EQ(forwardShown(), c.message.isEmpty());
        EXPECT_FALSE(page()->IsDetectionRunning);
        for (const rq::test::UsbDisk &disk : plugged)
            wizard.app.world.unplugUsbDisk(disk);
        // Ends the cool-down by hand and leaves for the model page, so that the next case starts
        // from a fresh showing.
        page()->dtCoolDownTimer();
        wizard.showPage(forms().FSModel);
    }
}

TEST_F(ChoicePage, AStickWithoutFileSystemIsOfferedAfterAYesWhateverItsSize)
{
    wizard.app.world.plugUsbDisk({{4 * GiB, QString(), QString()}});
    answers[kDamaged] = rq::gui::mrYes;
    showChoicePage();
    EXPECT_EQ(messages(), QStringList{kDamaged}) << "nothing was found yet is no news at the showing";
    EXPECT_EQ(listed(), QStringList{u"E:"_s});
    EXPECT_TRUE(forwardShown());
    // Firstrun is still true after the first detection's yes.
    EXPECT_TRUE(page()->Firstrun);

    // No keeps the page waiting, and from then on each empty detection says so.
    answers[kDamaged] = rq::gui::mrNo;
    // The no takes effect on the next detection, after the cool-down and a new device change.
    coolDownOver();
    deviceChange();
    EXPECT_EQ(messages(), (QStringList{kDamaged, kDamaged}));
    EXPECT_FALSE(forwardShown());
    EXPECT_EQ(listed(), QStringList());
    EXPECT_FALSE(page()->Firstrun);
    coolDownOver();
    deviceChange();
    // The third detection adds kNotFound before it asks again, where the second asked only the
    // question.
    EXPECT_EQ(messages(), (QStringList{kDamaged, kDamaged, kNotFound, kDamaged}));
}

TEST_F(ChoicePage, APlugInIsSeenByItselfAndOneInsideTheTwoSecondsWhenTheyEnd)
{
    showChoicePage();
    EXPECT_EQ(messages(), QStringList());
    EXPECT_FALSE(page()->Firstrun);
    coolDownOver();
    // No change came during the cool-down, so its end arms nothing.
    EXPECT_FALSE(page()->TickStartFirstPass->isActive()) << "a quiet cool-down ends without a look";

    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    rq::devicechanges::Monitor::simulateChange();
    // Outside a cool-down a change arms the detection straight away.
    ASSERT_TRUE(page()->TickStartFirstPass->isActive()) << "the change arms the detection";
    page()->TickStartFirstPassTimer();
    EXPECT_EQ(listed(), QStringList{u"E:"_s});
    EXPECT_TRUE(forwardShown());

    // A second stick inside the cool-down: nothing changes until the two seconds are
    // over, and then the page looks again by itself.
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"OUTRO"_s}});
    // Inside the cool-down the change is held: the timer stays off and the list keeps its single
    // drive.
    deviceChange();
    EXPECT_FALSE(page()->TickStartFirstPass->isActive());
    EXPECT_EQ(listed(), QStringList{u"E:"_s});
    EXPECT_EQ(messages(), QStringList());
    // The held change makes the end of the cool-down arm the detection.
    coolDownOver();
    ASSERT_TRUE(page()->TickStartFirstPass->isActive());
    page()->TickStartFirstPassTimer();
    EXPECT_EQ(messages(), QStringList{kSeveral});
    EXPECT_EQ(listed(), QStringList());
    coolDownOver();
    // The second cool-down had no held change, so nothing more follows it.
    EXPECT_FALSE(page()->TickStartFirstPass->isActive()) << "one look per dropped change";
}

TEST_F(ChoicePage, AStickPluggedInDuringTheFirstSecondsIsListedOnceTheyEnd)
{
    showChoicePage();
    // The cool-down is already running right after the first detection of the showing.
    ASSERT_TRUE(page()->DetectCoolDown);
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    deviceChange();
    EXPECT_EQ(listed(), QStringList());
    EXPECT_FALSE(forwardShown());

    coolDownOver();
    ASSERT_TRUE(page()->TickStartFirstPass->isActive());
    page()->TickStartFirstPassTimer();
    EXPECT_EQ(listed(), QStringList{u"E:"_s});
    EXPECT_TRUE(forwardShown());
    EXPECT_EQ(messages(), QStringList());

    // A change dropped just before the page is left brings no look over the next page.
    wizard.app.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"OUTRO"_s}});
    deviceChange();
    // Image4 is the back button, as the test of the way back shows.
    emit page()->Image4->clicked();
    coolDownOver();
    // Leaving the page drops the held change, so the cool-down's end arms nothing.
    EXPECT_FALSE(page()->TickStartFirstPass->isActive());
}

TEST_F(ChoicePage, AChangeWaitsForTheDetectionThatIsStillAsking)
{
    wizard.app.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"PEQUENO"_s}});
    bool armedWhileAsking = false;
    // The message opens inside the detection, so the change and the tick are made from the modal
    // answer while that detection is still running.
    wizard.app.modals.answerWith([&](QWidget *) {
        // Another stick comes while the message is open: its detection waits.
        rq::devicechanges::Monitor::simulateChange();
        page()->TickStartFirstPassTimer();
        // Read inside the answer, while the first detection is still in progress; the tick only
        // keeps the timer armed.
        armedWhileAsking = page()->TickStartFirstPass->isActive() && page()->IsDetectionRunning;
        return int(rq::gui::mrOk);
    });
    showChoicePage();
    EXPECT_EQ(messages(), QStringList{kTooSmall});
    EXPECT_TRUE(armedWhileAsking);
    EXPECT_FALSE(page()->IsDetectionRunning);
    // Once the running detection ends, the armed timer remains for the held change.
    EXPECT_TRUE(page()->TickStartFirstPass->isActive()) << "it tries again half a second later";
}

TEST_F(ChoicePage, ForwardNeedsTheTermsThenHandsOnTheDriveWithoutItsColon)
{
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    showChoicePage();
    ASSERT_TRUE(forwardShown());

    emit page()->avancar->clicked();
    // Without the checkbox ticked, forward only shows this message and the page stays, still
    // listening.
    EXPECT_EQ(messages(), QStringList{u"É necessário marcar a caixa \"Estou ciente e quero continuar\""_s});
    EXPECT_EQ(wizard.page(), page());
    EXPECT_EQ(listening(), 0);

    // A change just before the click would detect again over the next page.
    rq::devicechanges::Monitor::simulateChange();
    ASSERT_TRUE(page()->TickStartFirstPass->isActive());
    page()->CheckBox1->setChecked(true);
    emit page()->avancar->clicked();
    // The chosen drive E: is handed on as E, without its colon.
    EXPECT_EQ(api->notebookDriveNoPoint, u"E"_s);
    EXPECT_EQ(wizard.page(), forms().NoteBookPreparaPendrive);
    EXPECT_EQ(listening(), 99);
    // Leaving disarms the pending detection, and a change after leaving arms nothing.
    EXPECT_FALSE(page()->TickStartFirstPass->isActive());
    rq::devicechanges::Monitor::simulateChange();
    EXPECT_FALSE(page()->TickStartFirstPass->isActive());
    // The preparation started; without a disk tool it fails and the page starts over.
    EXPECT_TRUE(waitUntil([&] { return wizard.page() == page(); }));
    EXPECT_EQ(messages().last(), u"Houve um erro ao preparar o pen-drive, tente novamente"_s);
    EXPECT_TRUE(page()->TickStartFirstPass->isActive());
}

TEST_F(ChoicePage, BackLeadsToTheModelPageAndStopsListening)
{
    showChoicePage();
    ASSERT_EQ(listening(), 0);
    emit page()->Image4->clicked();
    EXPECT_EQ(wizard.page(), forms().FSModel);
    EXPECT_EQ(listening(), 99);
}

TEST_F(ChoicePage, WithoutTheManagementServiceNoStickIsEverFound)
{
    wizard.app.world.plugUsbDisk({{32 * GiB, u"FAT32"_s, u"PENDRIVE"_s}});
    // With the management service stopped, a plugged 32 GiB stick is still not found, and after a
    // change the page reports kNotFound.
    wizard.app.world.stopWmiService();
    showChoicePage();
    coolDownOver();
    deviceChange();
    EXPECT_EQ(messages(), QStringList{kNotFound});
    EXPECT_EQ(listed(), QStringList());
    // Puts the service back in the test world once the checks are done.
    wizard.app.world.startWmiService();
}
