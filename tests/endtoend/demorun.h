#pragma once

// One whole run of the assistant in its main window against the binary's demo maker
// server, on a test world and the virtual clock: from the self-update page over the
// welcome page and the wizard to the confirmation of a model, then the main process and
// the family's own screens as they are, every timer of a flashing screen on the virtual
// clock. Once the run has ended the test says so (expectRow): its report row must then be
// at the server once by the binary's end.
#include "tests/support/confirmedrun.h"
#include "tests/support/demomaker.h"
#include "tests/support/virtualtimers.h"

#include <QString>
#include <QStringList>

namespace rq::test {

class DemoRun : public ConfirmedRun
{
  public:
    DemoRun();

    // Starts the assistant and runs the self-update check: nothing newer at the maker,
    // so the welcome page follows.
    void startAtWelcome();
    // From the welcome page over the client data to the device-type page.
    void walkToDeviceType();
    // On to the phones, the model found by its serial number's last five characters, and
    // its confirmation with the check box ticked.
    void walkToConfirmation(const QString &serialSuffix);
    // The confirmation's forward button: the main process runs from here.
    void forward();

    // The run's protocol number, as the main window shows it now.
    QString protocol();
    // Its error code, as it stands now.
    QString errorCode();
    // The rows the server has with this run's protocol number; the run is expected to
    // have sent one by the binary's end.
    qsizetype rowsReceived();
    // The run has ended: its protocol is the one whose row must have come.
    void expectRow();

    VirtualTimers timers;
};

} // namespace rq::test
