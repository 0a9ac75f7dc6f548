#pragma once

#include "system/controller/core/devicefamilies.h"
#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QStringList>

// The port-detection screen of the Spreadtrum serial-port flow: waits for the serial
// port on which the device shows up in its download mode, and leaves its number in the
// controller's ItemPort. When no port comes it ends the run itself, ItemPort empty.
class TFSpdtWork : public rq::gui::ModalForm
{
    Q_OBJECT
  public:
    explicit TFSpdtWork(Forms &forms);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *lPortaEncontrada = nullptr;
    QLabel *lwarning = nullptr;
    rq::gui::ImageButton *Btcontinuar = nullptr;
    rq::gui::ImageButton *BtContinuarMaisTarde = nullptr;
    QLabel *Image1 = nullptr;

    QStringList PortasAnteriores;  // the ports before the user plugs the device in
    QStringList PortasPosteriores; // the ports at the latest reading
    QStringList aGetValueNames;    // the value names of the latest reading
    QString PortaSpreadStrum;      // the new port as listed; empty until found
    bool AlreadyExecutedAndDown = false;
    bool BtcancelPress = false;

    // The family whose device the port is sought for; its vendor ids tell the device.
    void setFamily(const rq::core::DeviceFamily &family) { m_family = family; }
    const rq::core::DeviceFamily &family() const { return m_family; }

    // The detection, once per process: later activations find it done.
    void FormActivate();
    void BtcontinuarClick();
    void BtContinuarMaisTardeClick();

  protected:
    void FormActivateOnce() override { FormActivate(); }

  private:
    // One reading of the machine's serial ports into `target`.
    void readPorts(QStringList &target);
    bool newPortFound();
    // Lets the screen's events be handled between two passes of a wait; false once the
    // run is ending, when the flow must stop where it is.
    bool pass();
    void giveUp();

    rq::core::DeviceFamily m_family;
};
