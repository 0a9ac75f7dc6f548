/*
 * Harness that runs the wizard against a local test server and answers its dialogs for the test.
 * The constructor points the wizard's web-service endpoints at this run's server and installs a
 * SOAP handler for the TV refresh. It also installs a modal hook that records each dialog and
 * answers it, then starts the wizard on the FsTsystem page. The handler and the test share the
 * reply and the call count, guarded by m_lock. Tests set the reply with setReply, queue answers
 * with answer, and drive the page with chooseTv and downloadFirmware.
 */
#include "tests/tv/tvrun.h"

#include "rq_settings.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/modalform.h"
#include "system/tv/uTvs_update.h"
#include "system/webservice/core/soapmessage.h"
#include "system/wizard/uFsTsystem.h"
#include "tests/support/fakeprocess.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

namespace {

// Path the SOAP handler listens on. It is also given to server.url for the endpoints, so the
// wizard's requests reach that handler.
const QString ServicePath = u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"_s;

// Whole file contents, or an empty array when the file cannot be opened; a missing catalogue file
// therefore gives an empty reply rather than an error.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TvRun::TvRun()
    : forms(wizard.forms())
    , clock(wizard.app.clock)
    , world(wizard.app.world)
{
    installSystemTools(world);
    wizard.fetchFrom(server);
    forms.endpoints.webServiceUrl = server.url(ServicePath);
    // A key of the test's own: the refresh is answered only with the key the endpoints carry.
    forms.endpoints.webServiceKey = u"chave-das-tvs"_s;
    // Other operations and a wrong key get a 500 without being counted. Only a matching call
    // increments m_calls, and with no reply set (setReply with nullopt) it still gets a 500, as a
    // service that is down.
    server.handle(ServicePath, [this](const TestServer::Request &request) {
        const rq::core::SoapCall call = rq::core::parseSoapRequest(request.body);
        QMutexLocker locker(&m_lock);
        if (call.operation != u"UpdateDbTvs"_s)
            return TestServer::Reply(500, "not here");
        if (call.argument(u"Key"_s) != u"chave-das-tvs"_s)
            return TestServer::Reply(500, "wrong key");
        ++m_calls;
        if (!m_reply)
            return TestServer::Reply(500, "the service is down");
        return TestServer::Reply(200, rq::core::buildSoapResponse(call.operation, *m_reply), "text/xml");
    });
    // Each modal is recorded by class name before anything else. Cache dialogs that Wizard lets
    // close are dismissed with -1 and take neither an index nor a queued answer. Every other
    // dialog gets the next index, passed to onDialog, then the first queued answer, or mrOk once
    // the queue is empty.
    wizard.app.modals.answerWith([this](QWidget *modal) {
        m_modals << QString::fromLatin1(modal->metaObject()->className());
        if (Wizard::letCacheDialogClose(modal))
            return -1;
        const int dialog = m_dialogs++;
        if (onDialog)
            onDialog(dialog);
        return m_answers.isEmpty() ? int(rq::gui::mrOk) : m_answers.takeFirst();
    });
    // Started only after both hooks are in place, so requests and dialogs raised while starting
    // are already handled.
    wizard.start();
    wizard.showPage(forms.FsTsystem);
}

void TvRun::setReply(std::optional<QString> reply)
{
    QMutexLocker locker(&m_lock);
    m_reply = std::move(reply);
}

QString TvRun::demoReply() const
{
    // Reads the recorded catalogue response from the build folder named by RQ_BUILD_DIR. Every
    // occurrence of the configured download server is then replaced by this run's server URL, so
    // the links in the reply lead back here.
    const QString records =
        QString::fromUtf8(readAll(qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/UpdateDbTvs.txt"_s));
    return QString(records).replace(QString::fromUtf8(rq::settings::downloadServer), server.url(QString()));
}

int TvRun::refreshCalls() const
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}

void TvRun::answer(const QList<int> &results)
{
    // Replaces any answers still queued rather than adding to them.
    m_answers = results;
}

void TvRun::chooseTv()
{
    forms.FsTsystem->Image3Click();
    // Fires the page's timer directly instead of waiting for the delay the click would start.
    forms.Tvs_update->updaterTimer();
}

bool TvRun::downloadFirmware()
{
    TUAPI *api = forms.UAPI;
    const QString url = forms.dm->devicesurl_firmware.AsString();
    // indexOf finds "/quelmora/", and +9 skips "/quelmora" but keeps the slash after it. For
    // ".../quelmora/fw/a.bin" the source is demoFiles() + "/fw/a.bin".
    const QString served = Wizard::demoFiles() + url.mid(url.indexOf(u"/quelmora/"_s) + 9);
    api->ItemIsoLink = url;
    // QFile::copy returns false both when the served file is missing and when the target already
    // exists.
    return QFile::copy(served, api->ISODir() + api->ExtractFileNameFromURL(url));
}

} // namespace rq::test
