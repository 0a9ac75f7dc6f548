#pragma once

#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QLabel>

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
    RewriterScreen(Forms &forms, const QString &animation);

    QLabel *NomeProduto = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *ltempo = nullptr;
    QLabel *temporestante = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Image1 = nullptr;
    ImageButton *BtnSairSemRegravar = nullptr;
    QTimer *tempoRegravacao = nullptr;
    QTimer *ControleDeTempoDeRegravacao = nullptr;

  protected:
    // A flow's extra lines: the instruction under the model's name, and the hidden
    // warning under the bar that asks the user to keep the device plugged in.
    QLabel *addInstructionLine(const QString &text);
    QLabel *addWarningLine();

    static constexpr QRect AnimationBox{185, 95, 350, 350};
};

} // namespace rq::gui
