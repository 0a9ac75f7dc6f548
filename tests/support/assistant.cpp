/*
 * Test harness pieces the start-up tests use. MessageBoxRecorder swaps the error box for a handler
 * that collects texts. ModalAnswerer watches the whole application's events for modal forms being
 * shown, records their message text, and answers them from a zero-delay timer only after the
 * showing has finished. Assistant fills Forms with a virtual clock, the program folder, endpoints
 * on a port where nothing listens, fonts and copied databases; CreateForms runs only in start()
 * and DestroyForms only in stop(), once per start.
 */
#include "tests/support/assistant.h"

#include "platform/messagebox.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/uVxUtil.h"
#include "system/gui/application.h"
#include "system/gui/modalform.h"
#include "system/startup/createforms.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTextEdit>
#include <QTimer>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

MessageBoxRecorder::MessageBoxRecorder()
{
    // Title and icon are dropped; only the message text is kept.
    rq::setMessageBoxHandler(
        [this](const QString &, const QString &text, rq::MessageIcon) { m_texts << text; });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // The handler captures this, so it is cleared before the recorder goes away.
    rq::setMessageBoxHandler({});
}

struct ModalAnswerer::Impl : QObject
{
    Answer answer = [](QWidget *) { return int(rq::gui::mrOk); };
    QStringList messages;

    // The modal screens whose showing is under way: from their show event to the end
    // of the show, after which a modal loop runs at once.
    QSet<QObject *> beingShown;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ShowToParent comes after Show, ending the show phase; removal runs for every widget
        // before any type check.
        if (event->type() == QEvent::ShowToParent)
            beingShown.remove(watched);
        if (event->type() != QEvent::Show)
            return false;
        auto *modal = qobject_cast<rq::gui::ModalForm *>(watched);
        if (!modal || !modal->isModal())
            return false;
        // Text comes from a visible "mensagem" label, else from a visible "RichText" editor; other
        // modal screens are answered but record nothing.
        if (auto *text = modal->findChild<QLabel *>(u"mensagem"_s); text && text->isVisibleTo(modal))
            messages << text->text();
        else if (auto *rich = modal->findChild<QTextEdit *>(u"RichText"_s); rich && rich->isVisibleTo(modal))
            messages << rich->toPlainText();
        beingShown.insert(modal);
        answerOnceShown(modal);
        // Returning false lets the show go on normally.
        return false;
    }

    // A screen that lets events be handled while it is being shown would take an
    // answer before its modal loop runs, and that loop would then wait for ever.
    void answerOnceShown(rq::gui::ModalForm *modal)
    {
        QPointer<rq::gui::ModalForm> guard(modal);
        // The modal is the timer's context, so the call is dropped if it is destroyed; the guard
        // covers destruction between posts.
        QTimer::singleShot(0, modal, [this, guard] {
            if (!guard)
                return;
            // Still being shown: the answer is posted again until ShowToParent has removed the
            // screen from the set.
            if (beingShown.contains(guard.data()))
                return answerOnceShown(guard);
            const int result = answer(guard);
            // A negative result leaves the screen open for the test to handle.
            if (result >= 0)
                guard->setModalResult(result);
        });
    }
};

ModalAnswerer::ModalAnswerer()
    : d(std::make_unique<Impl>())
{
    // A filter on the application sees events sent to every object, so no modal needs registering.
    qApp->installEventFilter(d.get());
}

ModalAnswerer::~ModalAnswerer()
{
    qApp->removeEventFilter(d.get());
}

void ModalAnswerer::answerAll(int result)
{
    d->answer = [result](QWidget *) { return result; };
}

void ModalAnswerer::answerWith(Answer answer)
{
    d->answer = std::move(answer);
}

QStringList ModalAnswerer::messages() const
{
    return d->messages;
}

namespace {

void copyFonts(const QString &target)
{
    QDir().mkpath(target);
    for (const QString &folder :
         {u"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"_s, u"/usr/share/fonts/truetype/lato"_s}) {
        for (const QString &name : {u"Roboto-Regular.ttf"_s, u"Roboto-Bold.ttf"_s, u"Lato-Light.ttf"_s,
                                    u"Lato-Medium.ttf"_s, u"Lato-Regular.ttf"_s, u"Lato-Bold.ttf"_s}) {
            if (QFile::exists(folder + u'/' + name))
                QFile::copy(folder + u'/' + name, target + name);
        }
    }
}

} // namespace

Assistant::Assistant(Databases databases)
{
    // The application object outlives each Assistant, so a termination flag left by an earlier
    // test is cleared.
    if (auto *app = rq::gui::Application::instance())
        app->resetTermination();
    forms.clock = &clock;
    forms.executableFolder = programDir();
    // HTTPS and geolocation both point at a closed port, so every network request fails at
    // connect.
    forms.endpoints.downloadServer = u"https://127.0.0.1:%1"_s.arg(closedPort());
    forms.endpoints.webServiceUrl =
        forms.endpoints.downloadServer + u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver"_s;
    forms.endpoints.geolocationHost = u"127.0.0.1:%1"_s.arg(closedPort());
    forms.endpoints.geolocationToken = u"test-token"_s;
    copyFonts(programDir() + u"fonts/"_s);
    if (databases == Databases::Delivered) {
        const QString delivered = qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/"_s;
        QDir().mkpath(dataDir());
        for (const QString &name : {Tdm::CatalogueFileName, Tdm::ReportFileName}) {
            // QFile::copy fails if the source is missing or the target already exists; either
            // throws and ends the test.
            if (!QFile::copy(delivered + name, dataDir() + name))
                throw std::runtime_error("the delivered databases are not built");
            // Owner read-write lets start-up open the copies for writing, whatever permissions the
            // built files carried.
            QFile(dataDir() + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
    }
}

Assistant::~Assistant()
{
    stop();
}

void Assistant::start()
{
    CreateForms(forms);
    m_started = true;
    // Exit requests are stored in processEnd instead of ending the test process; set only when
    // start-up made UAPI.
    if (forms.UAPI)
        forms.UAPI->EndProcess = [this](int exitCode) { processEnd = exitCode; };
}

void Assistant::stop()
{
    // The destructor calls stop again, so the flag keeps DestroyForms to one call per start.
    if (m_started)
        DestroyForms(forms);
    m_started = false;
}

QString Assistant::dataDir() const
{
    return world.localAppData() + u"/RaverizivaQuelmora/"_s;
}

QString Assistant::programDir() const
{
    return world.programFiles() + u"/RaverizivaQuelmora/"_s;
}

quint16 closedPort()
{
    // The lambda runs once per test process: every caller gets the same port, bound to 0 so the
    // system picked a free one.
    static const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort(); // free again once the probe closes
    }();
    return port;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    return saveScreenshot(widget->grab().toImage(), name);
}

QString saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("RQ_BUILD_DIR") + u"/screenshots/"_s;
    QDir().mkpath(folder);
    const QString file = folder + name + u".png"_s;
    // The save result is ignored; the path is returned either way.
    image.save(file);
    return file;
}

} // namespace rq::test
