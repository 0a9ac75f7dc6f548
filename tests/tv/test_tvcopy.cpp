// The TV copy page onto a prepared stick of the test world, and the two instruction
// pages with the user's answers that end the run.
#include "platform/drives.h"
#include "shared/RAR.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/dialogs/Umsgform.h"
#include "system/drivers/core/firmwareunpack.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/tv/core/tvstick.h"
#include "system/tv/uTvMenuInstruction.h"
#include "system/tv/utvForcadoInstrucoes.h"
#include "system/tv/utvTransferFiles.h"
#include "system/wizard/uFsTsystem.h"
#include "tests/support/labeltexts.h"
#include "tests/support/rar4writer.h"
#include "tests/support/zipfixture.h"
#include "tests/tv/tvrun.h"

#include "rq_settings.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using rq::gui::mrNo;
using rq::gui::mrYes;
using rq::test::folderTree;

namespace {

// 2^30 bytes, so the stick below is 8 × 2^30 bytes.
constexpr quint64 GiB = 1ull << 30;

// A run at the copy page with the TV 32 HD confirmed and its stick prepared at E:.
struct CopyRun
{
    CopyRun()
    {
        // The copy works on the current devices row, so the cursor is placed on model 1002 first.
        Tdm *dm = run.forms.dm;
        dm->devices.Open();
        EXPECT_TRUE(dm->devices.Locate(u"id"_s, 1002));
        api = run.forms.UAPI;
        page = run.forms.TvTransferFiles;
        // One FAT32 volume of 8 GiB; `stick` is that volume's folder, which is where the unpacked
        // files are checked.
        disk = run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"Vexlan"_s}});
        stick = disk.volumes.value(0);
        // The drive letter the page copies to; the failure cases swap it for one with no disk.
        api->USbletter = u"E:"_s;
    }

    // The downloaded firmware's local file, for a URL ending in `name`.
    QString firmware(const QString &name)
    {
        // Only the URL's last part matters here: the local file is ISODir() plus that name, and
        // the test writes the archive there before copying.
        api->ItemIsoLink = u"https://127.0.0.1/quelmora/firmwares/"_s + name;
        return api->ISODir() + name;
    }

    // Shows the page and runs the copy its timer starts.
    void copy()
    {
        // Showing the page starts the kickoff timer and leaves the result panel hidden. The test
        // then calls the timer's slot directly rather than waiting for it.
        run.wizard.showPage(page);
        ASSERT_TRUE(page->kickoff->isActive());
        EXPECT_FALSE(page->Panel1->isVisible());
        page->kickoffTimer();
        // The slot stops its own timer, so the copy cannot start a second time.
        EXPECT_FALSE(page->kickoff->isActive());
    }

    void expectFinished()
    {
        // Success means the result panel and the Next button are shown, no message came up, and
        // the application was not ended.
        EXPECT_TRUE(page->Panel1->isVisible());
        EXPECT_TRUE(page->BtnAvancar->isVisible());
        EXPECT_TRUE(run.messages().isEmpty()) << run.messages().join(u'|').toStdString();
        EXPECT_FALSE(rq::gui::applicationTerminated());
    }

    // Declared first, so it exists before the constructor reads its forms and world.
    rq::test::TvRun run;
    TUAPI *api = nullptr;
    TTvTransferFiles *page = nullptr;
    rq::test::UsbDisk disk;
    QString stick; // the folder of the stick's file system
};

// Joins the gtest fixture with CopyRun, so each TEST_F body reaches run, page and stick directly.
class TvCopy : public ::testing::Test, public CopyRun
{
};

TEST_F(TvCopy, AZipIsUnpackedOntoTheStickRootWithItsFolders)
{
    // A folder entry, a file inside it and a file at the top.
    rq::test::writeZip(firmware(u"VexlanTV43_V7.1.zip"_s),
                       {{u"upgrade/"_s, {}, rq::test::ZipEntry::Folder},
                        {u"upgrade/tv43_upgrade.bin"_s, QByteArray(300000, 'x')},
                        {u"version.txt"_s, "7.1"}});
    copy();
    expectFinished();
    // The entries land on the stick's root with their folders, not in a folder named after the
    // archive.
    EXPECT_EQ(folderTree(stick),
              (QStringList{u"upgrade/"_s, u"upgrade/tv43_upgrade.bin"_s, u"version.txt"_s}));
    EXPECT_EQ(api->ItemIsoPlace, u"E:\\"_s);
    EXPECT_EQ(page->extencao, u".zip"_s);
    EXPECT_EQ(page->progressoGeral->text(), u"Arquivos processados: 100%"_s);
    EXPECT_EQ(page->Progressoitem->text(), u"Processando: 100%"_s);
    EXPECT_EQ(page->AbProgress->value(), 100);
    EXPECT_EQ(page->abprogressitem->value(), 100);
}

TEST_F(TvCopy, ARarIsUnpackedOntoTheStickRootWithItsFolders)
{
    // RAR names use backslashes; they still come out as the folder upgrade/.
    rq::test::Rar4Writer()
        .file("upgrade\\tv32_upgrade.bin", QByteArray(200000, 'r'))
        .file("version.txt", "3.4")
        .write(firmware(u"VexlanTV32_V3.4.RAR"_s));
    copy();
    expectFinished();
    EXPECT_EQ(folderTree(stick),
              (QStringList{u"upgrade/"_s, u"upgrade/tv32_upgrade.bin"_s, u"version.txt"_s}));
    EXPECT_EQ(page->extencao, u".rar"_s);
    EXPECT_EQ(page->progressoGeral->text(), u"Processando : 100%"_s);
    EXPECT_EQ(page->Progressoitem->text(), u"Arquivos processados : 100%"_s);

    // Empty entries and archives count nothing rather than dividing by zero.
    run.clock.advance(rq::core::UnpackBarsEveryMs);
    // Entry and archive sizes of 0 must give 0% on both bars.
    page->RARProgress(nullptr, u"vazio.txt"_s, 0, 0, 0, 0);
    EXPECT_EQ(page->AbProgress->value(), 0);
    EXPECT_EQ(page->progressoGeral->text(), u"Processando : 0%"_s);
    EXPECT_EQ(page->Progressoitem->text(), u"Arquivos processados : 0%"_s);
}

TEST_F(TvCopy, ManySmallFilesReachThePageAtTheArchivesPaceAndTheLastBarsAlways)
{
    QList<rq::test::ZipEntry> entries;
    // 1000 files of 64 bytes, each of which unpacks at once.
    for (int i = 0; i < 1000; ++i)
        entries.append({u"upgrade/part%1.bin"_s.arg(i), QByteArray(64, 'p')});
    rq::test::writeZip(firmware(u"VexlanTV43_V7.9.zip"_s), entries);
    // Records every text the two labels take, not only the last one.
    rq::test::LabelTexts texts({page->progressoGeral, page->Progressoitem});
    copy();
    expectFinished();
    // 1000 files plus the upgrade/ folder.
    EXPECT_EQ(folderTree(stick).size(), 1001);
    // The clock stands still here, so the page is given its bars at the copy's start and
    // end, and never the entry bar's 0 and 100 of every file one by one.
    const QStringList entry = texts.of(page->Progressoitem);
    // Showing 0 and 100 for each file would give about 2000 texts; the bound of 102 holds only if
    // updates are held back while the clock stands still.
    EXPECT_LE(entry.size(), 102);
    EXPECT_EQ(entry.last(), u"Processando: 100%"_s);
    EXPECT_EQ(texts.of(page->progressoGeral).last(), u"Arquivos processados: 100%"_s);
    EXPECT_EQ(page->abprogressitem->value(), 100);
    EXPECT_EQ(page->AbProgress->value(), 100);
}

// Two files, the second of which does not come out whole: its data does not match its
// header's checksum, or the archive ends halfway through it. The archive lists well.
QByteArray rarWithABrokenSecondFile(bool cutShort)
{
    // Both files are 3000 bytes. Only the second, dois.bin, is damaged, so um.bin comes out whole
    // in either variant.
    rq::test::Rar4Writer writer;
    writer.file("um.bin", QByteArray(3000, '1')).file("dois.bin", QByteArray(3000, '2'));
    // last() is the file added most recently, dois.bin.
    writer.last().badCrc = !cutShort;
    const QByteArray archive = writer.archive();
    // Dropping the final 1500 bytes cuts the archive short.
    return cutShort ? archive.first(archive.size() - 1500) : archive;
}

TEST(TvCopyFailure, WhateverCannotBeCopiedEndsTheRunWithTheStickNotPrepared)
{
    // Whether the stick stays plugged in, is absent from the start, or is unplugged during the
    // copy.
    enum class Stick { Stays, GoneBefore, PulledOutMidway };
    const struct
    {
        const char *what;
        QString name;
        QByteArray content; // empty: no file
        Stick stick;
        QStringList left = {}; // on a stick that stays
    } cases[] = {
        {"a file that is no archive", u"VexlanTV43_V7.1.bin"_s, "image", Stick::Stays},
        {"a missing archive", u"VexlanTV43_V7.2.zip"_s, {}, Stick::Stays},
        {"a damaged archive", u"VexlanTV43_V7.3.zip"_s, "PK\x03\x04 not really", Stick::Stays},
        {"a missing RAR", u"VexlanTV32_V3.5.rar"_s, {}, Stick::Stays},
        {"a RAR with a damaged file",
         u"VexlanTV32_V3.6.rar"_s,
         rarWithABrokenSecondFile(false),
         Stick::Stays,
         {u"um.bin"_s}},
        {"a RAR cut short",
         u"VexlanTV32_V3.7.rar"_s,
         rarWithABrokenSecondFile(true),
         Stick::Stays,
         {u"um.bin"_s}},
        {"the stick gone", u"VexlanTV43_V7.4.zip"_s, {}, Stick::GoneBefore},
        {"the stick pulled out during the copy", u"VexlanTV43_V7.5.zip"_s, {}, Stick::PulledOutMidway},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own run, page and stick.
        CopyRun copyRun;
        const QString file = copyRun.firmware(c.name);
        // An empty content leaves the archive missing; the unplug case writes its archive below
        // instead.
        if (!c.content.isEmpty())
            rq::test::TestWorld::writeFile(file, c.content);
        // Only the RAR cases leave files behind. Opening them first shows the archive itself is
        // readable, so the failure lies in extracting it.
        if (!c.left.isEmpty()) {
            TRAR opened;
            EXPECT_TRUE(opened.OpenFile(file)) << "the archive opens; only its extraction fails";
        }
        if (c.stick == Stick::GoneBefore)
            copyRun.api->USbletter = u"Q:"_s;
        if (c.stick == Stick::PulledOutMidway) {
            // The bars' pace then lets the page see the first file's end.
            copyRun.run.clock.advanceOnEveryRead(rq::core::UnpackBarsEveryMs);
            rq::test::writeZip(file, {{u"um.bin"_s, QByteArray(300000, '1')},
                                      {u"dois.bin"_s, QByteArray(300000, '2')},
                                      {u"tres.bin"_s, QByteArray(300000, '3')}});
            // The disk is unplugged at the first 100% of the entry bar, that is, once um.bin is
            // complete.
            QObject::connect(copyRun.page->abprogressitem, &QProgressBar::valueChanged,
                             [&copyRun](int percent) {
                                 // Clearing `disk` makes later 100% values skip the unplug, so it
                                 // happens only once.
                                 if (percent == 100 && !copyRun.disk.device.isEmpty()) {
                                     copyRun.run.world.unplugUsbDisk(copyRun.disk);
                                     copyRun.disk = {};
                                 }
                             });
        }
        copyRun.copy();
        // Every case ends the same way: no result panel, a single not-prepared message with its
        // error code, and the application ended.
        EXPECT_FALSE(copyRun.page->Panel1->isVisible());
        EXPECT_EQ(copyRun.run.messages(), QStringList{rq::core::StickNotPreparedText});
        EXPECT_EQ(copyRun.run.forms.Ptr->GetCodigoErro(), rq::core::StickNotPreparedCode);
        EXPECT_TRUE(rq::gui::applicationTerminated());
        // Without a stick there is no folder left to inspect.
        if (c.stick == Stick::Stays) {
            // Nothing from the bad ZIPs remains; the RARs leave only the file that came out whole.
            EXPECT_EQ(folderTree(copyRun.stick), c.left);
        }
    }
}

TEST_F(TvCopy, TheInstructionsShowTheModelsStepsAndTheAnswersEndTheRun)
{
    Tdm *dm = run.forms.dm;
    // The support phones from the settings, one per line, end the closing message.
    const QString phones = QString::fromUtf8(rq::settings::supportPhone1) + u"\r\n"_s +
                           QString::fromUtf8(rq::settings::supportPhone2);
    const QString sorry = u"Que pena que não foi possível realizar a atualização.\r\nEntre em contato pelos "
                          u"nossos canais de\r\natendimento que iremos lhe ajudar.\r\n\r\nSAC Vexlan: "_s +
                          phones;
    const QString question = u"A atualização do televisor foi realizada com sucesso?"_s;
    run.wizard.showPage(page);
    // Stopping the timer skips the copy, so the test goes straight to the instruction pages.
    page->kickoff->stop();
    page->BtnAvancarClick();
    TTvMenuInstruction *menu = run.forms.TvMenuInstruction;
    ASSERT_EQ(run.wizard.page(), menu);
    // The menu instructions are the current device's text.
    EXPECT_EQ(menu->Label3->text(), dm->devicestv_desc_menu.AsString());
    EXPECT_TRUE(menu->Label3->text().contains(u"SOURCE"_s));
    EXPECT_EQ(menu->JgifAnimated->movie()->state(), QMovie::Running);

    // No on the menu page leads on to the forced-update page.
    run.answer({mrNo});
    menu->BtnAvancarClick();
    TtvForcadoInstrucoes *forced = run.forms.tvForcadoInstrucoes;
    ASSERT_EQ(run.wizard.page(), forced);
    // The forced page logs its own pair of codes when it is reached, without ending the run.
    EXPECT_EQ(run.forms.Rel->logs().status, u"13"_s);
    EXPECT_EQ(run.forms.Rel->logs().ultimaacao, u"31"_s);
    EXPECT_FALSE(rq::gui::applicationTerminated());
    EXPECT_EQ(forced->Label3->text(), dm->devicestv_desc_forcada.AsString());
    EXPECT_TRUE(forced->Label3->text().contains(u"VOL-"_s));
    // Leaving the menu page stops its animation.
    EXPECT_EQ(menu->JgifAnimated->movie()->state(), QMovie::NotRunning);

    // The answers go to the dialogs in the order they come up.
    run.answer({mrNo, rq::gui::mrOk});
    run.onDialog = [&](int dialog) {
        if (dialog == 2)
            rq::test::saveScreenshot(run.forms.Fmessage, u"tvForcadoInstrucoes-not-updated"_s);
    };
    forced->BtnAvancarClick();
    // The closing message comes after the two questions, and the run ends.
    EXPECT_EQ(run.messages(), (QStringList{question, question, sorry}));
    EXPECT_EQ(run.forms.Rel->logs().status, u"14"_s);
    EXPECT_EQ(run.forms.Rel->logs().ultimaacao, u"31"_s);
    EXPECT_TRUE(rq::gui::applicationTerminated());
}

// The answers' other two ways, each in a run of its own.
TEST(TvOutcome, YesEndsTheRunWithTheCodesOfThePageItWasGivenOn)
{
    // Each answer list ends in Yes, given on the menu page or on the forced page.
    const struct
    {
        const char *what;
        QList<int> answers;
        QString status;
        QString lastAction;
    } cases[] = {
        {"the menu update worked", {mrYes}, u"12"_s, u"30"_s},
        {"the forced update worked", {mrNo, mrYes}, u"13"_s, u"31"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh run per case, because Yes ends the application.
        rq::test::TvRun run;
        // The instruction pages read the current device row.
        run.forms.dm->devices.Open();
        run.wizard.showPage(run.forms.TvMenuInstruction);
        run.answer(c.answers);
        run.forms.TvMenuInstruction->BtnAvancarClick();
        // A second answer needs the forced page.
        if (c.answers.size() > 1)
            run.forms.tvForcadoInstrucoes->BtnAvancarClick();
        // One question per answer.
        EXPECT_EQ(run.messages().size(), c.answers.size());
        // The codes are those of the page where Yes was given; on the forced page they are the
        // same pair it logged on arrival.
        EXPECT_EQ(run.forms.Rel->logs().status, c.status);
        EXPECT_EQ(run.forms.Rel->logs().ultimaacao, c.lastAction);
        EXPECT_TRUE(rq::gui::applicationTerminated());
    }
}

} // namespace
