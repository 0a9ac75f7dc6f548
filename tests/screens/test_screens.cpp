// Every screen of the flows exists as its own form: page or modal screen, of its size,
// carrying its texts, and able to paint itself before any flow has touched it; the
// screens that show a transfer are also rendered in the middle of one.
#include "system/controller/uVxUtil.h"
#include "system/downloads/core/UMPDownloader.h"
#include "system/downloads/uDownloadMultipart.h"
#include "system/downloads/uFormDownloadFirmware.h"
#include "system/drivers/UformInstaladrivers.h"
#include "system/drivers/uFormDescompactaFirmwares.h"
#include "system/mediatek/umtkS1.h"
#include "system/notebook/uClassDeviceChanges.h"
#include "system/notebook/uNoteBookPreparaPendrive.h"
#include "system/notebook/uNoteBookTransferFilesThread.h"
#include "system/notebook/uNotebookStep1.h"
#include "system/notebook/uNotebookSucess.h"
#include "system/rockchip/uFormRegravaRockChipStep2New.h"
#include "system/rockchip/uformNewRockchipRewriter.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/spreadtrum/uFormSpreadstrumRewriter.h"
#include "system/spreadtrum/uformSpdtFeaturePhoneRewriter.h"
#include "system/startup/forms.h"
#include "system/tv/uTvGetUsb.h"
#include "system/tv/uTvMenuInstruction.h"
#include "system/tv/uTvsGetRadical.h"
#include "system/tv/uTvs_update.h"
#include "system/tv/utvForcadoInstrucoes.h"
#include "system/tv/utvTransferFiles.h"
#include "system/wizard/uTelaModeloCopy.h"
#include "tests/support/assistant.h"
#include "tests/support/testserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

// This lets a failed EXPECT_EQ on sizes print e.g. "735 x 592" instead of raw bytes. It sits
// outside the anonymous namespace, in QSize's own namespace, so gtest's argument-dependent lookup
// finds it.
void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << " x " << size.height();
}

using namespace Qt::Literals::StringLiterals;

namespace {

// The kind is checked in both directions: the form must derive from the matching base class and
// not from the other.
enum class Kind { Page, Modal };

// Each row names one screen, says how to build it, and gives the size, kind and text it must have.
struct Screen
{
    const char *name;
    // Each row builds a fresh instance from the shared Forms. The unique_ptr destroys it at the
    // end of that row's iteration.
    std::function<std::unique_ptr<QWidget>(Forms &)> create;
    Kind kind;
    QSize size;
    QString text; // a fixed text the screen shows; empty where it has none
};

// This adapts every form constructor that takes Forms& to the one signature the table needs.
template<typename T> std::unique_ptr<QWidget> make(Forms &forms)
{
    return std::make_unique<T>(forms);
}

// The search covers every descendant QLabel, not only direct children, and needs an exact match of
// the whole text.
bool showsText(const QWidget &screen, const QString &text)
{
    const auto labels = screen.findChildren<QLabel *>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel *label) { return label->text() == text; });
}

TEST(Screens, EachIsCreatedAsItsKindWithItsSizeAndText)
{
    // Two sizes are in use: stage is 735 x 592, and tall is 720 x 620.
    const QSize stage(735, 592), tall(720, 620);
    const Screen screens[] = {
        {"DrvInstall", make<TDrvInstall>, Kind::Modal, stage, u"Aguarde, instalando drivers."_s},
        {"IsoExp", make<TIsoExp>, Kind::Modal, stage, u"Processando arquivos"_s},
        {"DIso", make<TDIso>, Kind::Modal, tall, u"Baixando arquivos"_s},
        {"DownloadMultipart", make<TDownloadMultipart>, Kind::Modal, stage, u"Baixando arquivos"_s},
        {"FSpdtWork", make<TFSpdtWork>, Kind::Modal, tall,
         u"Pré-configuração do dispositivo para regravação"_s},
        {"FspdtRew", make<TFspdtRew>, Kind::Modal, tall, u"Etapa 2: Atualização do dispositivo"_s},
        {"spdtfprw", make<Tspdtfprw>, Kind::Modal, stage, u"Atualização do dispositivo"_s},
        {"MtkS1", make<TMtkS1>, Kind::Modal, tall, u"Etapa 2: Atualização do dispositivo"_s},
        {"RckNewRew", make<TRckNewRew>, Kind::Modal, tall, QString()},
        {"RckRew", make<TRckRew>, Kind::Modal, tall, QString()},
        {"TelaModeloCopy", make<TTelaModeloCopy>, Kind::Page, tall, QString()},
        {"TvsGetRadical", make<TTvsGetRadical>, Kind::Page, stage,
         u"Selecione seu modelo da sua TV abaixo:"_s},
        {"Tvs_update", make<TTvs_update>, Kind::Page, stage, u"Atualizando base de Tvs, aguarde..."_s},
        {"TvGetUsb", make<TTvGetUsb>, Kind::Page, stage, u"Preparação do pen drive de atualização"_s},
        {"TvTransferFiles", make<TTvTransferFiles>, Kind::Page, stage,
         u"Transferência de arquivos para o pen drive"_s},
        {"TvMenuInstruction", make<TTvMenuInstruction>, Kind::Page, stage,
         u"Siga as instruções abaixo para atualizar sua TV"_s},
        {"tvForcadoInstrucoes", make<TtvForcadoInstrucoes>, Kind::Page, stage,
         u"Siga as instruções abaixo para atualizar sua TV"_s},
        {"NotebookStep1", make<TNotebookStep1>, Kind::Page, stage, u"Selecione seu pen-drive."_s},
        {"NoteBookTransferFilesThread", make<TNoteBookTransferFilesThread>, Kind::Page, stage,
         u"Transferência de arquivos para o pen-drive"_s},
        {"NoteBookPreparaPendrive", make<TNoteBookPreparaPendrive>, Kind::Page, stage,
         u"Configuração do pen-drive"_s},
        {"fNotebookSucess", make<TfNotebookSucess>, Kind::Page, stage, u"Pen-drive criado com sucesso!"_s},
    };
    // One Forms, never started, serves every row, so each screen is checked as constructed.
    Forms forms;
    for (const Screen &row : screens) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<QWidget> screen = row.create(forms);
        EXPECT_EQ(screen->size(), row.size);
        // The cast to ModalForm and the cast to PageForm are each compared with the row's kind. A
        // form that is both or neither fails one of the two checks.
        const bool modal = qobject_cast<rq::gui::ModalForm *>(screen.get()) != nullptr;
        EXPECT_EQ(modal, row.kind == Kind::Modal);
        EXPECT_EQ(qobject_cast<rq::gui::PageForm *>(screen.get()) != nullptr, row.kind == Kind::Page);
        EXPECT_FALSE(screen->isVisible()); // created like every long-lived form: not shown
        // Rows with an empty text skip only the label check. Their size, kind and painting are
        // still checked.
        if (!row.text.isEmpty()) {
            EXPECT_TRUE(showsText(*screen, row.text)) << row.text.toStdString();
        }
        // grab() paints the hidden widget at its own size. A null pixmap here means it could not
        // render.
        EXPECT_FALSE(screen->grab().isNull());
    }
}

TEST(Screens, TheFirmwareDownloadHalfway)
{
    rq::test::TestServer server;
    const QString path = u"/quelmora/firmwares/Kotor7_SPD_V4.1.zip"_s;
    // 18 MiB is 18,874,368 bytes. The server holds the transfer at 2/5 of that, which truncates to
    // 7,549,747 bytes.
    const qint64 size = 18 * 1024 * 1024;
    server.serve(path, QByteArray(size, 'k'));
    server.holdAt(path, size * 2 / 5);
    rq::test::Assistant app;
    app.forms.endpoints.trustedCa = server.caFile();
    app.start();
    TDownloadMultipart *screen = app.forms.DownloadMultipart;
    // Any modal the screen opens gets -1 as its answer.
    app.modals.answerWith([](QWidget *) { return -1; });
    screen->UrlPassada = server.url(path);
    screen->filename = app.forms.UAPI->ISODir() + u"Kotor7_SPD_V4.1.zip"_s;
    screen->Label1->setText(u"Baixando Imagem"_s);
    screen->show();
    // The download is started by calling the timer slot directly instead of waiting for the timer.
    screen->iniciaprocessoTimer();
    // This waits up to 60 s of real time for the downloader's byte count to reach the server's
    // hold point.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (screen->downloader()->component().ResourceState().BytesProceed() < size * 2 / 5 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // TempoTimer then works from 3.6 s of assistant time for the 7,549,747 bytes.
    app.clock.advance(3600); // at 2 MiB/s
    screen->TempoTimer();
    // This lets queued updates reach the progress bar and label before they are checked.
    QCoreApplication::processEvents();

    // 7,549,747 of 18,874,368 bytes is just under 40%, and the bar shows 40.
    EXPECT_EQ(screen->AbProgress->value(), 40);
    // The figures use MB of 1,048,576 bytes and a decimal comma: 7,549,747 bytes is shown as 7,20
    // and 18,874,368 as 18,00.
    EXPECT_EQ(screen->Lstatus->text(), u"Bytes processados : 7,20 MB de 18,00 MB"_s);
    rq::test::saveScreenshot(screen, u"DownloadMultipart-downloading"_s);
    // The continue-later click ends the screen's download. Releasing the path lets the held
    // request on the server finish.
    screen->BtContinuarMaisTardeClick();
    server.release(path);
}

TEST(Screens, TheFirmwareDownloadInPassesHalfway)
{
    rq::test::TestServer server;
    const QString path = u"/quelmora/firmwares/Modelo40_V2.iso"_s;
    const qint64 size = 18 * 1024 * 1024;
    const qint64 halfway = size * 2 / 5;
    server.serve(path, QByteArray(size, 'k'));
    server.delay(path, std::chrono::milliseconds(50));
    server.holdAt(path, halfway);
    rq::test::Assistant app;
    app.forms.endpoints.trustedCa = server.caFile();
    app.start();
    TDIso *screen = app.forms.DIso;
    // Any modal the screen opens is answered with mrOk.
    app.modals.answerWith([](QWidget *) { return int(rq::gui::mrOk); });
    screen->UrlPassada = server.url(path);
    screen->FileName = app.forms.UAPI->ISODir() + u"Modelo40_V2.iso"_s;
    screen->Md5Passado = u"0123456789ABCDEF0123456789ABCDEF"_s;
    screen->Label1->setText(u"Baixando Imagem 1/2"_s);
    screen->DownloadedOnce = false;

    // The pass's events: before the first byte, 3.6 s of the assistant's time go by (at
    // 2 MiB/s); at the server's stall the figures are shown and the screen is rendered.
    bool started = false;
    QString file;
    QTimer poll;
    // The poll runs inside the event handling that FormActivate does. It acts once when the
    // transfer has begun with 0 bytes, and again when exactly the held 7,549,747 bytes have
    // arrived, since the server stops there.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!started && screen->downloading() && screen->completed() == 0) {
            started = true;
            app.clock.advance(3600);
        } else if (screen->completed() == halfway) {
            poll.stop();
            screen->TempoShowTimer();
            screen->MostraVelocidadeDownloadTimer();
            QCoreApplication::processEvents();
            EXPECT_EQ(screen->ProgressBar->value(), 40);
            // Here the sizes show as whole units: 7.2 MiB is shown as 7.
            EXPECT_EQ(screen->Lstatus->text(), u"Transferindo: 7 Mb de 18 Mb"_s);
            // 7,549,747 bytes over 3.6 s is about 2,097,152 bytes/s, shown as 2.048 with a dot as
            // thousands separator.
            EXPECT_EQ(screen->lvelocidade->text(), u"Velocidade Média: 2.048 Kb/s"_s);
            file = rq::test::saveScreenshot(screen, u"DIso-downloading"_s);
            screen->BtContinuarMaisTardeClick();
            server.release(path);
        }
    });
    // A 1 ms interval lets the poll see the brief state before the first byte arrives.
    poll.start(1);
    screen->show();
    screen->FormActivate();
    // A non-empty file shows the halfway branch ran before FormActivate returned.
    EXPECT_FALSE(file.isEmpty());
    screen->tickcloseTimer();
}

// The driver and unpacking screens halfway through their work, to be looked at.
TEST(Screens, DriverScreensRenderMidWork)
{
    Forms forms;
    TIsoExp unpacking(forms);
    // The archive bar is set to 60% and the entry bar to 35%, so both show partial progress in the
    // screenshot.
    unpacking.AbUnzipArchiveProgress(60);
    unpacking.AbUnzipArchiveItemProgress(35);
    EXPECT_FALSE(rq::test::saveScreenshot(&unpacking, u"IsoExp-unpacking"_s).isEmpty());

    TDrvInstall drivers(forms);
    // A 0..2 range at value 1 fills the bar halfway, matching the "1/2" text.
    drivers.ProgressBar->setRange(0, 2);
    drivers.ProgressBar->setValue(1);
    drivers.progresso->setText(u"Instalando driver 1/2"_s);
    EXPECT_FALSE(rq::test::saveScreenshot(&drivers, u"DrvInstall-installing"_s).isEmpty());
}

TEST(Screens, DeviceChangeListenerIgnoresDeviceChangesFromItsCreation)
{
    Forms forms;
    const TClassDeviceChanges listener(forms);
    // The listener is const and was just constructed, so this value is what the constructor alone
    // leaves.
    EXPECT_EQ(listener.ownerExecuteAction(), 99);
}

} // namespace
