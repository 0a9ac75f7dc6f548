#pragma once

#include "tests/support/testserver.h"
#include "tests/support/wizard.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rq::test {

// The assistant with its main window on screen and a maker's server of its own: the
// demo files (pictures, firmware) and the web service, whose answer to the TV refresh the
// test sets. The dialogs are answered in turn from a list the test gives; every one of
// them is recorded. The system tools (diskpart.exe) stand in the world's system32, where
// the test plugs its sticks.
class TvRun
{
  public:
    TvRun();

    // What the web service answers the TV refresh; none: an HTTP error.
    void setReply(std::optional<QString> reply);
    // The demo catalogue's TV models as the demo server lists them, on this run's server.
    QString demoReply() const;
    int refreshCalls() const;

    // The answers to the dialogs to come, in order; a dialog beyond them is confirmed
    // with OK (a yes/no question then counts as no). `onDialog` runs as each dialog is
    // shown, before it is answered (to plug a stick in, say).
    void answer(const QList<int> &results);
    std::function<void(int dialog)> onDialog;
    QStringList messages() const { return wizard.app.modals.messages(); }
    QStringList modalsShown() const { return m_modals; }

    // From the device-type page, picks the TV and runs the refresh that follows (which
    // the page would start half a second later).
    void chooseTv();
    // Puts the firmware of the current catalogue row into the firmware folder, as the
    // main process downloads it; false when the demo files lack it.
    bool downloadFirmware();

    TestServer server;
    Wizard wizard;
    Forms &forms;
    VirtualClock &clock;
    TestWorld &world;

  private:
    mutable QMutex m_lock;
    std::optional<QString> m_reply;
    int m_calls = 0;
    QList<int> m_answers;
    int m_dialogs = 0;
    QStringList m_modals;
};

} // namespace rq::test
