#pragma once

// One run of the assistant in its main window, from the confirmation of a demo model on,
// against the maker's server of the test (a TestServer of its own, or a demo maker server
// given by its endpoints). The screens that are built run for real:
// their close timers are cut short, the resumable download's second ticks and the
// plain-HTTP download's forced retries come at once, and the port screen finds its new
// port as soon as it waits for one (or is given up on). The flashing screens are
// answered as the test says; every screen and dialog shown is recorded in order.
#include "system/catalogue/core/udm.h"
#include "system/controller/core/endpoints.h"
#include "system/controller/uVxUtil.h"
#include "system/downloads/uDownloadMultipart.h"
#include "system/downloads/uFormDownloadFirmware.h"
#include "system/downloads/uFormdownloadextractgeral.h"
#include "system/drivers/UformInstaladrivers.h"
#include "system/drivers/uFormDescompactaFirmwares.h"
#include "system/gui/application.h"
#include "system/report/ulog.h"
#include "system/spreadtrum/uFormSpreadstrumGetPort.h"
#include "system/wizard/uformEulaConfirmaDispositivo.h"
#include "tests/support/wizard.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace rq::test {

using namespace Qt::Literals::StringLiterals;

inline const QString Firmwares = u"/quelmora/firmwares/"_s;
inline const QString Unplug = u"Atenção desplugue o dispositivo Vexlan conectado no PC"_s;
inline const QString SoapPath = u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"_s;

// The files of the demo models the tests use, main file first.
inline QStringList filesOf(int id)
{
    switch (id) {
    case 1:
        return {u"VexlanFoneF1_V1.3.zip"_s};
    case 22:
        return {u"Kotor5_SPD_V3.8.zip"_s, u"Kotor5_modem.bin"_s, u"Kotor5_userdata.img"_s};
    case 30:
        return {u"TabR10_RK_V2.2.zip"_s};
    case 40:
        return {u"MiraM2_MT6580_V1.5.zip"_s};
    case 60:
        return {u"MiraM6_MT6765_V5.0.zip"_s};
    default:
        return {};
    }
}

class ConfirmedRun
{
  public:
    ConfirmedRun()
    {
        wizard.fetchFrom(server);
        // The report's uploads reach the test server, which counts them.
        wizard.app.forms.endpoints.webServiceUrl = server.url(SoapPath);
    }
    // Against a maker's server that serves the demo catalogue's files: downloads, web
    // service and geolocation; `server` stays unused.
    explicit ConfirmedRun(const rq::core::Endpoints &maker)
    {
        wizard.fetchFrom(maker.downloadServer, maker.trustedCa);
        rq::core::Endpoints &endpoints = wizard.app.forms.endpoints;
        endpoints.webServiceUrl = maker.webServiceUrl;
        endpoints.webServiceKey = maker.webServiceKey;
        endpoints.geolocationHost = maker.geolocationHost;
    }

    void start()
    {
        wizard.start();
        api = forms().UAPI;
        wizard.app.modals.answerWith([this](QWidget *modal) { return answer(modal); });
        wizard.app.clock.onWait([this](quint32 tick) {
            waitForPort();
            onWait(tick);
        });
        QObject::connect(&pump, &QTimer::timeout, [this] { cutShort(); });
        pump.start(1);
    }

    Forms &forms() { return wizard.forms(); }

    // The model's firmware files already in the firmware folder.
    void placeFirmware(int id)
    {
        for (const QString &name : filesOf(id))
            ASSERT_TRUE(QFile::copy(Wizard::demoFiles() + u"/firmwares/"_s + name, api->ISODir() + name));
    }

    // The confirmation of catalogue row `id`, as the model page leaves it current.
    void confirm(int id)
    {
        Forms &f = forms();
        f.dm->devices.Open();
        ASSERT_TRUE(f.dm->devices.Locate(u"id"_s, id));
        wizard.showPage(f.acceptcontract);
        f.acceptcontract->CheckBox1->setChecked(true);
        QTest::mouseClick(f.acceptcontract->avancar, Qt::LeftButton);
    }

    QList<TestServer::Request> requestsOf(const QString &name) const
    {
        return server.requests(Firmwares + name);
    }
    bool requestedTool() const
    {
        for (const TestServer::Request &request : server.requests()) {
            if (request.path.startsWith(u"/quelmora/rewriter/"_s))
                return true;
        }
        return false;
    }
    // How many times the run report was sent: once for every end of the run.
    qsizetype uploads() const { return server.requests(SoapPath).size(); }
    QString log() { return forms().Rel->logs().log; }
    // The run log's events, without their times.
    QStringList events()
    {
        QStringList texts;
        for (const QString &line : log().split(u"\r\n"_s, Qt::SkipEmptyParts))
            texts << line.section(u"  -  "_s, 1);
        return texts;
    }
    // Whether the log holds `expected` one right after the other.
    bool logged(const QStringList &expected)
    {
        const QStringList all = events();
        for (qsizetype i = 0; i + expected.size() <= all.size(); ++i) {
            if (all.mid(i, expected.size()) == expected)
                return true;
        }
        return false;
    }
    bool ended() const { return rq::gui::applicationTerminated(); }
    QString lastMessage() const
    {
        const QStringList messages = wizard.app.modals.messages();
        return messages.value(messages.size() - 1);
    }

    TestServer server;
    Wizard wizard;
    TUAPI *api = nullptr;

    struct Download
    {
        QString title;
        bool last;
    };
    QStringList shown; // the modal screens and dialogs, in order
    QList<Download> downloads;
    // What the plain-HTTP download screen was given at its showing.
    struct PlainHttp
    {
        QString url, file, md5, title;
        bool downloadedOnce = true, lastPass = false;
    } plainHttp;
    QString downloadTimeAtTool;
    quint32 waitedAtMessage = 0, waitedAtFlashing = 0;
    // Whether a new serial port shows up while the port screen waits for one; without,
    // the user gives up there.
    bool portComes = true;
    // Called with each modal screen's class name as it shows.
    std::function<void(const QString &)> onShown = [](const QString &) {};
    // Answers a flashing screen; mrOk by default.
    std::function<int(QWidget *)> flowScreen = [](QWidget *) { return int(rq::gui::mrOk); };
    // Called at each showing of the resumable download screen before it runs.
    std::function<void(TDownloadMultipart *)> onDownload = [](TDownloadMultipart *) {};
    std::function<void()> onUnplugMessage = [] {};
    // Answers a message dialog by its text; OK (no to a question) by default.
    std::function<int(const QString &)> messageAnswer = [](const QString &) { return int(rq::gui::mrOk); };
    // Called as the user is about to go on from the port screen, its port found.
    std::function<void()> beforePortContinue = [] {};
    // Answers the success screen; mrOk by default.
    std::function<int(QWidget *)> successScreen = [](QWidget *) { return int(rq::gui::mrOk); };
    // Called after every wait and sleep on the clock, with the tick it ended at.
    std::function<void(quint32)> onWait = [](quint32) {};

  private:
    int answer(QWidget *modal)
    {
        if (Wizard::letCacheDialogClose(modal))
            return -1;
        const QString name = QString::fromLatin1(modal->metaObject()->className());
        shown << name;
        onShown(name);
        if (name == u"TExtFiles"_s)
            downloadTimeAtTool = api->SystemFirmwareDownloadTime();
        if (auto *screen = qobject_cast<TDIso *>(modal)) {
            plainHttp = {screen->UrlPassada,     screen->FileName,       screen->Md5Passado,
                         screen->Label1->text(), screen->DownloadedOnce, api->LastDownloadPass};
            return -1;
        }
        if (auto *screen = qobject_cast<TDownloadMultipart *>(modal)) {
            downloads.append({screen->Label1->text(), api->LastDownloadPass});
            onDownload(screen);
            return -1;
        }
        if (qobject_cast<TDrvInstall *>(modal) || qobject_cast<TExtFiles *>(modal) ||
            qobject_cast<TIsoExp *>(modal) || qobject_cast<TFSpdtWork *>(modal))
            return -1;
        if (name == u"TFmessage"_s) {
            if (lastMessage() == Unplug) {
                waitedAtMessage = wizard.app.clock.waitedMs();
                onUnplugMessage();
            }
            return messageAnswer(lastMessage());
        }
        if (name == u"TmsgSimNao"_s)
            return messageAnswer(lastMessage());
        if (name == u"TFallDone"_s)
            return successScreen(modal);
        waitedAtFlashing = wizard.app.clock.waitedMs();
        return flowScreen(modal);
    }

    // The port screen waits on the clock once it has noted the ports: that is when the
    // device shows up as a new one, or when the user gives up.
    void waitForPort()
    {
        TFSpdtWork *screen = forms().FSpdtWork;
        QMovie *movie = screen->JgifAnimated->movie();
        if (portHandled || !screen->isVisible() || !movie || movie->state() != QMovie::Running)
            return;
        portHandled = true;
        if (portComes)
            wizard.app.world.addSerialPort(u"ttyACM0"_s);
        else
            screen->BtContinuarMaisTardeClick();
    }

    // The screens close themselves on timers of half a second to two seconds, and the
    // download screen polls its transfer on one: their handlers run at once here.
    void cutShort()
    {
        Forms &f = forms();
        if (f.DrvInstall->fechaform->isActive())
            f.DrvInstall->fechaformTimer();
        if (f.ExtFiles->FecharForm->isActive())
            f.ExtFiles->FecharFormTimer();
        if (f.IsoExp->tickclose->isActive())
            f.IsoExp->tickcloseTimer();
        if (f.DIso->ForcaDownload->isActive())
            f.DIso->ForcaDownloadTimer();
        if (f.FSpdtWork->isVisible() && f.FSpdtWork->Btcontinuar->isVisible()) {
            beforePortContinue();
            f.FSpdtWork->BtcontinuarClick(); // the user goes on once the port is found
        }
        TDownloadMultipart *screen = f.DownloadMultipart;
        if (!screen->isVisible())
            return;
        if (screen->iniciaprocesso->isActive()) {
            screen->iniciaprocessoTimer();
        } else if (screen->Tempo->isActive()) {
            wizard.app.clock.advance(250);
            screen->TempoTimer();
        }
    }

    bool portHandled = false;
    QTimer pump;
};

} // namespace rq::test
