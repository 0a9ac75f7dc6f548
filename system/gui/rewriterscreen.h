#pragma once

#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/flashingend.h"
#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QLabel>

#include <optional>

class QProgressBar;
class QTimer;

namespace rq::gui {

// The white 720 x 620 screen that follows one flashing tool: the model's name, the
// instruction animation, the state and remaining-time lines with their bar, the bottom
// strip with the exit picture, and the countdown and supervision timers. The Spreadtrum,
// MediaTek and Rockchip flows each give it their own animation and extra lines.
class RewriterScreen : public ModalForm
{
    Q_OBJECT
  public:
    // Whether the exit picture cancels the flashing; a flow without a cancel shows none.
    enum class Exit { Cancels, None };
    RewriterScreen(Forms &forms, const QString &animation, Exit exit = Exit::Cancels);

    QLabel *NomeProduto = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *ltempo = nullptr;
    QLabel *temporestante = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Image1 = nullptr;
    ImageButton *BtnSairSemRegravar = nullptr;
    QTimer *tempoRegravacao = nullptr;
    QTimer *ControleDeTempoDeRegravacao = nullptr;

    bool FlagAbort = false;         // the exit picture was clicked
    bool FlagFimRegravacao = false; // the supervision decided success
    bool FlagfinalizouMal = false;  // the supervision decided failure

    // The exit picture: the flow or the countdown tick runs the cancel end the next time
    // it looks.
    void BtnSairSemRegravarClick() { FlagAbort = true; }

    // A new flashing run: no flag of the last one stands.
    void clearFlags();

    // The family whose device the next showing flashes: its tool, the tool's helper, the
    // vendor ids the device is seen by and the firmware file the tool is given.
    void setFamily(const core::DeviceFamily &family) { m_family = family; }
    const core::DeviceFamily &family() const { return m_family; }

  protected:
    // A flow's extra lines: the instruction under the model's name, and the hidden
    // warning under the bar that asks the user to keep the device plugged in.
    QLabel *addInstructionLine(const QString &text);
    QLabel *addWarningLine();

    // The end a countdown tick runs for the flags as they stand, if any.
    std::optional<core::FlashingEnd> tickEnd() const;

    static constexpr QRect AnimationBox{185, 95, 350, 350};

  private:
    core::DeviceFamily m_family;
};

} // namespace rq::gui
