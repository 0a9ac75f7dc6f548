// The TV stick page in the assistant, on sticks of the test world: which drives it
// lists, the questions without a stick and for a drive without a file system, the
// terms, and the preparation through the stand-in disk tool.
#include "platform/drives.h"
#include "platform/process.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/dialogs/Umsgform.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/report/UProtocolo.h"
#include "system/report/ulog.h"
#include "system/tv/core/tvstick.h"
#include "system/tv/uTvGetUsb.h"
#include "system/tv/utvTransferFiles.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/standinrecord.h"
#include "tests/tv/tvrun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;
using rq::gui::mrNo;
using rq::gui::mrYes;

namespace {

constexpr quint64 GiB = 1ull << 30;

QMap<QString, rq::drives::Volume> usbVolumes()
{
    QMap<QString, rq::drives::Volume> result;
    for (const rq::drives::Volume &volume : rq::drives::logicalDrives()) {
        if (volume.letter != u"C:"_s)
            result.insert(volume.letter, volume);
    }
    return result;
}

QStringList items(const QComboBox *box)
{
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    return names;
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The words the rich text shows in bold, in order.
QStringList boldWords(const QTextEdit *text)
{
    QStringList words;
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                words << it.fragment().text();
        }
    }
    return words;
}

// Where the text of a message stands in its box: the rows above and below the first and
// last row with a light pixel, and whether the box shows the dialog's own dark blue.
struct TextPlacement
{
    int above = -1;
    int below = -1;
    bool darkBox = false;
};

TextPlacement textPlacement(QWidget *dialog, const QRect &box)
{
    const QImage image = dialog->grab().toImage();
    TextPlacement placement;
    placement.darkBox = qGray(image.pixel(box.topLeft() + QPoint(2, 2))) < 100;
    int first = -1, last = -1;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (qGray(image.pixel(x, y)) > 180) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    if (first >= 0) {
        placement.above = first - box.top();
        placement.below = box.bottom() - last;
    }
    return placement;
}

// The assistant at the TV stick page, with the TV 43 Smart current in the catalogue.
struct StickRun
{
    StickRun()
    {
        Tdm *dm = run.forms.dm;
        dm->adoConnBase.Execute(u"update Devices set Tminpendrive='32' where id=1001"_s);
        dm->devices.Open();
        dm->devices.Requery();
        EXPECT_TRUE(dm->devices.Locate(u"id"_s, 1001));
        page = run.forms.TvGetUsb;
        api = run.forms.UAPI;
    }

    void show() { run.wizard.showPage(page); }

    // Ticks AVANÇAR's box and clicks it.
    void prepare()
    {
        page->CheckBox1->setChecked(true);
        page->BtnAvancarClick();
    }

    // The run ended with the stick not prepared.
    void expectStickNotPrepared()
    {
        EXPECT_EQ(run.messages().value(run.messages().size() - 1), rq::core::StickNotPreparedText);
        EXPECT_EQ(run.forms.Ptr->GetCodigoErro(), rq::core::StickNotPreparedCode);
        EXPECT_TRUE(rq::gui::applicationTerminated());
        EXPECT_EQ(run.wizard.page(), page);
        EXPECT_FALSE(page->tempopreparacao->isActive());
    }

    // While the run goes on: the work folder goes with its end.
    bool scriptWritten(int number) const
    {
        return QFile::exists(api->hiddenDir() + u"DiskPartRest%1.txt"_s.arg(number));
    }

    // The scripts the disk tool ran, by file name, as its own record keeps them.
    QStringList scriptsRun() const
    {
        QStringList names;
        for (const rq::test::StandInRun &tool :
             rq::test::readStandInRecord(run.world.windowsFolder() + u"/system32/diskpart.exe.record"_s))
            names << QFileInfo(tool.arguments.mid(1).join(u' ')).fileName();
        return names;
    }

    rq::test::TvRun run;
    TTvGetUsb *page = nullptr;
    TUAPI *api = nullptr;
};

class TvStickPage : public ::testing::Test, public StickRun
{
};

TEST_F(TvStickPage, ListsTheRemovableDrivesWithTheFirstChosen)
{
    run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"FOTOS"_s}});
    run.world.plugUsbDisk({{16 * GiB, QString(), QString()}});
    rq::test::UsbDiskOptions hardDisk;
    hardDisk.removable = false;
    run.world.plugUsbDisk({{500 * GiB, u"NTFS"_s, u"Backup"_s}}, hardDisk);
    show();

    EXPECT_EQ(items(page->cbpendrive), (QStringList{u"E:"_s, u"F:"_s}));
    EXPECT_EQ(page->cbpendrive->currentText(), u"E:"_s);
    EXPECT_EQ(api->UsbExtructure, (QList<QStringList>{{u"E:"_s, u"FAT32"_s}, {u"F:"_s, u"D"_s}}));
    EXPECT_EQ(QApplication::focusWidget(), page->cbpendrive);
    EXPECT_TRUE(page->CheckBox1->isVisible());
    EXPECT_FALSE(page->AbProgress->isVisible());
    EXPECT_EQ(run.forms.Rel->logs().ultimaacao, u"29"_s);
    EXPECT_TRUE(run.messages().isEmpty());
}

TEST_F(TvStickPage, WithoutAStickItAsksUntilOneIsPluggedIn)
{
    QStringList bold;
    TextPlacement placement;
    run.onDialog = [&](int dialog) {
        bold = boldWords(run.forms.Fmessage->RichText);
        placement = textPlacement(run.forms.Fmessage, run.forms.Fmessage->Panel1->geometry());
        rq::test::saveScreenshot(run.forms.Fmessage, u"TvGetUsb-no-stick"_s);
        if (dialog == 1)
            run.world.plugUsbDisk({{4 * GiB, u"FAT32"_s, u"PEQUENO"_s}});
    };
    run.answer({mrYes, mrYes});
    show();

    const QString question =
        u"Atenção\n\nÉ necessário ao menos um pendrive de 32 Gb\nPlugue o pendriver no "
        u"computador e clique em confirmar para tentar novamente ou cancelar para encerrar "
        u"o sistema."_s;
    EXPECT_EQ(run.messages(), (QStringList{question, question}));
    EXPECT_EQ(bold, (QStringList{u"Atenção"_s, u"confirmar"_s, u"cancelar"_s}));
    // Light text on the dialog's own box, where a message without bold words stands.
    TFmessage *dialog = run.forms.Fmessage;
    dialog->Panel1->hide();
    dialog->mensagem->setText(question);
    dialog->mensagem->show();
    const TextPlacement plain = textPlacement(dialog, dialog->Panel1->geometry());
    EXPECT_TRUE(placement.darkBox);
    EXPECT_LE(std::abs(placement.above - plain.above), 4) << placement.above << " " << plain.above;
    EXPECT_LE(std::abs(placement.below - plain.below), 4) << placement.below << " " << plain.below;
    // A stick smaller than the model asks for is taken all the same.
    EXPECT_EQ(items(page->cbpendrive), QStringList{u"E:"_s});
    EXPECT_FALSE(rq::gui::applicationTerminated());
    EXPECT_NE(run.forms.Ptr->GetCodigoErro(), u"012"_s);
}

TEST_F(TvStickPage, CancelWithoutAStickEndsTheRunWith012)
{
    run.answer({mrNo});
    show();
    EXPECT_EQ(run.messages().size(), 1);
    EXPECT_EQ(run.forms.Ptr->GetCodigoErro(), u"012"_s);
    EXPECT_TRUE(rq::gui::applicationTerminated());
    EXPECT_EQ(page->cbpendrive->count(), 0);
}

TEST_F(TvStickPage, TheTermsAndADamagedDriveStopThePreparation)
{
    run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"FOTOS"_s}});
    run.world.plugUsbDisk({{16 * GiB, QString(), QString()}});
    show();
    run.onDialog = [&](int dialog) {
        rq::test::saveScreenshot(run.forms.Fmessage, u"TvGetUsb-message-%1"_s.arg(dialog));
    };

    page->BtnAvancarClick();
    EXPECT_EQ(
        run.messages(),
        QStringList{u"É necessário aceitar o termo a seguir:\n\rTodos os arquivos contidos no seu pendrive "
                    u"serão apagados.\n\r\n\rSe você concorda, clique em “Aceito os termos e quero "
                    u"continuar”"_s});
    EXPECT_TRUE(page->cbpendrive->isVisible());

    page->CheckBox1->setChecked(true);
    page->cbpendrive->setCurrentText(u"F:"_s);
    run.answer({mrNo});
    page->BtnAvancarClick();
    ASSERT_EQ(run.messages().size(), 2);
    EXPECT_EQ(run.messages()[1],
              u"Foi detectado que o pendrive em uso esta com a estrutura de arquivos "
              u"danificados.\n\r\n\rClique em CONFIRMAR para continuar com o mesmo pendrive\n\r"
              u"\n\rOU troque o pendrive e clique em cancelar para tentar novamente."_s);
    // Listed afresh, nothing prepared.
    EXPECT_EQ(page->cbpendrive->currentText(), u"E:"_s);
    EXPECT_TRUE(api->USbletter.isEmpty());
    EXPECT_EQ(run.wizard.page(), page);
    EXPECT_EQ(usbVolumes().value(u"F:"_s).fileSystem, QString());
}

TEST_F(TvStickPage, WithEChosenTheStickIsWipedFormattedAndLabelledBeforeTheCopy)
{
    const rq::test::UsbDisk stick =
        run.world.plugUsbDisk({{4 * GiB, u"FAT32"_s, u"FOTOS"_s}, {4 * GiB, u"NTFS"_s, u"DADOS"_s}});
    rq::test::TestWorld::writeFile(stick.volumes[0] + u"/ferias.jpg"_s, "old");
    const rq::test::UsbDisk other = run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"OUTRO"_s}});
    rq::test::TestWorld::writeFile(other.volumes[0] + u"/guardado.txt"_s, "keep");
    show();
    ASSERT_EQ(items(page->cbpendrive), (QStringList{u"E:"_s, u"F:"_s, u"G:"_s}));

    // The screen as it stands during the waits, and what the page asks the clock to wait
    // after each run of the disk tool has ended (the tool's own run is polled meanwhile,
    // and counts for nothing here).
    bool buttonShown = false, ticking = true;
    QList<quint32> afterScript(4, 0);
    quint32 lastTick = run.clock.tickCount();
    run.clock.onWait([&](quint32 tick) {
        const quint32 requested = tick - lastTick;
        lastTick = tick;
        buttonShown = buttonShown || page->BtnAvancar->isVisible();
        ticking = ticking && page->tempopreparacao->isActive() && page->AbProgress->isVisible();
        const bool toolEnded = api->ExitCode != 999 && api->ExitCode != rq::StillActive;
        int script = 0;
        while (script < 4 && scriptWritten(script + 1))
            ++script;
        if (toolEnded && script > 0)
            afterScript[script - 1] += requested;
    });
    prepare();
    run.clock.onWait({});

    EXPECT_TRUE(run.messages().isEmpty()) << run.messages().join(u'|').toStdString();
    EXPECT_EQ(api->USbletter, u"E:"_s);
    const QStringList commands = {u"CLEAN"_s, u"CREATE PARTITION PRIMARY"_s, u" FORMAT FS=FAT32 QUICK"_s,
                                  u"ASSIGN LETTER E"_s};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readAll(api->hiddenDir() + u"DiskPartRest%1.txt"_s.arg(i + 1)),
                  (u"SELECT VOLUME E\r\n"_s + commands[i] + u"\r\n"_s).toUtf8());
    }
    EXPECT_EQ(afterScript, (QList<quint32>{10000, 10000, 10000, 5000}));
    EXPECT_FALSE(buttonShown);
    EXPECT_TRUE(ticking);
    EXPECT_EQ(page->AbProgress->maximum(), 60);

    const QMap<QString, rq::drives::Volume> volumes = usbVolumes();
    ASSERT_EQ(volumes.keys(), (QStringList{u"E:"_s, u"G:"_s}));
    EXPECT_EQ(volumes[u"E:"_s].fileSystem, u"FAT32"_s);
    EXPECT_EQ(volumes[u"E:"_s].label, u"Vexlan"_s);
    EXPECT_EQ(volumes[u"E:"_s].size, 8 * GiB + 512 - (1 << 20)); // the whole stick after its first MB
    EXPECT_EQ(QDir(volumes[u"E:"_s].mountPoint).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_EQ(readAll(volumes[u"G:"_s].mountPoint + u"/guardado.txt"_s), "keep");

    EXPECT_FALSE(page->tempopreparacao->isActive());
    EXPECT_EQ(run.wizard.page(), run.forms.TvTransferFiles);
}

TEST_F(TvStickPage, TheBarStopsAtItsSixtiethStep)
{
    run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"FOTOS"_s}});
    show();
    page->AbProgress->setMaximum(60);
    page->AbProgress->setValue(0);
    for (int second = 0; second < 75; ++second)
        page->tempopreparacaoTimer();
    EXPECT_EQ(page->AbProgress->value(), 60);
}

TEST_F(TvStickPage, ALetterThatWasNotListedIsNotTouched)
{
    run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"FOTOS"_s}});
    rq::test::UsbDiskOptions hardDisk;
    hardDisk.removable = false;
    const rq::test::UsbDisk backup = run.world.plugUsbDisk({{500 * GiB, u"exFAT"_s, u"Backup"_s}}, hardDisk);
    rq::test::TestWorld::writeFile(backup.volumes[0] + u"/fotos.zip"_s, "precious");
    show();
    ASSERT_EQ(items(page->cbpendrive), QStringList{u"E:"_s});

    // A letter that is no stick's, as if it stood in the list.
    page->cbpendrive->addItem(u"F:"_s);
    page->cbpendrive->setCurrentText(u"F:"_s);
    prepare();

    const QMap<QString, rq::drives::Volume> volumes = usbVolumes();
    EXPECT_EQ(volumes[u"F:"_s].fileSystem, u"exFAT"_s);
    EXPECT_EQ(volumes[u"F:"_s].label, u"Backup"_s);
    EXPECT_EQ(readAll(backup.volumes[0] + u"/fotos.zip"_s), "precious");
    EXPECT_EQ(volumes[u"E:"_s].label, u"FOTOS"_s);
    EXPECT_EQ(scriptsRun(), QStringList());
    expectStickNotPrepared();
}

// The chosen stick pulled out and another put in, which the letter table gives the
// chosen letter (here because the table was lost meanwhile): before AVANÇAR, the letter
// no longer leads to the disk listed under it; during a wait after a script, the scripts
// still to come would select the other stick by that letter, and the label would be set
// on it.
TEST(TvStickSwap, AStickPutInPlaceOfTheChosenOneKeepsItsFiles)
{
    const QStringList scripts = {u"DiskPartRest1.txt"_s, u"DiskPartRest2.txt"_s, u"DiskPartRest3.txt"_s,
                                 u"DiskPartRest4.txt"_s};
    const char *const when[] = {"before AVANÇAR", "after the wipe", "after the partition", "after the format",
                                "after the letter, before the label"};
    for (const int after : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(when[after]);
        StickRun t;
        const rq::test::UsbDisk chosen = t.run.world.plugUsbDisk({{8 * GiB, u"FAT32"_s, u"VELHO"_s}});
        t.show();
        ASSERT_EQ(items(t.page->cbpendrive), QStringList{u"E:"_s});

        rq::test::UsbDisk family;
        const auto swap = [&] {
            t.run.world.unplugUsbDisk(chosen);
            QFile::remove(rq::drives::lettersFile());
            family = t.run.world.plugUsbDisk({{16 * GiB, u"FAT32"_s, u"FAMILYPHOTOS"_s}});
            rq::test::TestWorld::writeFile(family.volumes[0] + u"/natal.jpg"_s, "photo");
        };
        if (after == 0)
            swap();
        // In the wait after that script: it has ended well, and the next is not written yet.
        t.run.clock.onWait([&](quint32) {
            if (family.device.isEmpty() && t.scriptWritten(after) && !t.scriptWritten(after + 1) &&
                t.api->ExitCode == 0)
                swap();
        });
        t.prepare();
        t.run.clock.onWait({});

        ASSERT_FALSE(family.device.isEmpty());
        const QMap<QString, rq::drives::Volume> volumes = usbVolumes();
        ASSERT_EQ(volumes.keys(), QStringList{u"E:"_s});
        EXPECT_EQ(volumes[u"E:"_s].label, u"FAMILYPHOTOS"_s);
        EXPECT_EQ(volumes[u"E:"_s].fileSystem, u"FAT32"_s);
        EXPECT_EQ(readAll(family.volumes[0] + u"/natal.jpg"_s), "photo");
        EXPECT_EQ(t.scriptsRun(), scripts.first(after));
        t.expectStickNotPrepared();
    }
}

// What the disk tool and the label call answer is looked at, and the first step that
// fails stops the rest.
TEST(TvStickPreparation, AStepThatFailsEndsTheRunWithTheStickNotPrepared)
{
    const struct
    {
        const char *what;
        int exitCode;       // of every run of the disk tool
        QString fileSystem; // of the stick before
        qsizetype toolRuns; // how many scripts ran
    } cases[] = {
        {"the first script fails", 4, u"FAT32"_s, 1},
        // Every script "succeeds" and leaves the stick without a file system to label.
        {"the label cannot be set", 0, QString(), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rq::test::TvRun run;
        run.forms.dm->devices.Open();
        rq::test::FakeTool diskpart(run.world.windowsFolder() + u"/system32"_s, u"diskpart.exe"_s);
        diskpart.exitWith(c.exitCode);
        run.world.plugUsbDisk({{8 * GiB, c.fileSystem, u"FOTOS"_s}});
        TTvGetUsb *page = run.forms.TvGetUsb;
        run.wizard.showPage(page);
        if (c.fileSystem.isEmpty())
            run.answer({mrYes}); // the damaged-drive question: go on with it
        page->CheckBox1->setChecked(true);
        page->BtnAvancarClick();

        EXPECT_EQ(diskpart.runs().size(), c.toolRuns);
        EXPECT_EQ(run.messages().value(run.messages().size() - 1), rq::core::StickNotPreparedText);
        EXPECT_EQ(run.forms.Ptr->GetCodigoErro(), rq::core::StickNotPreparedCode);
        EXPECT_TRUE(rq::gui::applicationTerminated());
        EXPECT_NE(run.wizard.page(), run.forms.TvTransferFiles);
    }
}

} // namespace
