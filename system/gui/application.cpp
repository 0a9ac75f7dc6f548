/*
 * Sets up the single application object. The constructor names the program and registers the
 * pictures. notify shows any std::exception that escapes an event handler in the standard error
 * box. An atomic flag records the request to end the run: Terminate sets it, and resetTermination
 * clears it and then runs the main loop once, which a zero-delay timer ends at once.
 */
#include "system/gui/application.h"

#include "platform/errors.h"
#include "platform/messagebox.h"
#include "system/resources/art.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(u"RaverizivaQuelmora"_s);
    rq::art::registerPictures();
}

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowException(error);
        // The event counts as unhandled and the loop goes on.
        return false;
    }
}

void Application::Terminate()
{
    m_terminated = true;
    QCoreApplication::exit(0); // ends every running loop, the modal ones included
}

void Application::resetTermination()
{
    if (!m_terminated.exchange(false))
        return;
    // Only a run of the main loop clears the loops' own "exit" state.
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    exec();
}

void Application::ShowException(const std::exception &error)
{
    const auto *own = dynamic_cast<const rq::Error *>(&error);
    // An rq::Error gives its own message; any other exception gives what(), read in the local
    // 8-bit encoding.
    const QString text = own ? own->message() : QString::fromLocal8Bit(error.what());
    rq::showMessageBox(QCoreApplication::applicationName(), text, rq::MessageIcon::Error);
}

bool applicationTerminated()
{
    const Application *app = Application::instance();
    return app && app->Terminated();
}

} // namespace rq::gui
