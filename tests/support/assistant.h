#pragma once

#include "system/startup/forms.h"
#include "tests/support/testworld.h"
#include "tests/support/virtualclock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QWidget;

namespace rq::test {

// Every message box the code without a screen asked for (the standard error box).
class MessageBoxRecorder
{
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();

    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

  private:
    QStringList m_texts;
};

// Answers the modal screens and dialogs of the assistant as they open, so that a test
// can run a flow that asks questions. Each opened modal screen is handed to the
// current answerer, which returns the modal result to close it with (or leaves it
// open by returning -1); every dialog's message is recorded.
class ModalAnswerer
{
  public:
    using Answer = std::function<int(QWidget *modal)>;

    ModalAnswerer();
    ~ModalAnswerer();

    // Answers every modal screen with `result` (the message dialogs' 1, 6 or 7).
    void answerAll(int result);
    void answerWith(Answer answer);
    // The texts of the message dialogs shown so far, in order.
    QStringList messages() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The assistant installed in a test world: its databases where the installer puts
// them, its fonts in the program folder (which also stands for the folder of the
// running executable), a virtual clock, endpoints that reach no real server, the error
// box and the dialogs recorded. start() runs the main block. The controller's immediate
// end of the process is recorded instead of ending the test.
class Assistant
{
  public:
    enum class Databases { Delivered, Missing };

    explicit Assistant(Databases databases = Databases::Delivered);
    ~Assistant();

    void start();
    void stop(); // destroys the long-lived objects

    TestWorld world;
    VirtualClock clock;
    Forms forms;
    MessageBoxRecorder errors;
    ModalAnswerer modals;
    // The exit code the controller asked to end the process with, if it asked.
    std::optional<int> processEnd;

    QString dataDir() const;    // the per-user data folder, with its separator
    QString programDir() const; // the program folder, with its separator

  private:
    bool m_started = false;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort();

// Renders a widget to PNG under the build's screenshot folder; returns the file.
QString saveScreenshot(QWidget *widget, const QString &name);
// Saves a picture composed by the test (several windows as the user sees them) the same way.
QString saveScreenshot(const QImage &image, const QString &name);

} // namespace rq::test
