#include "system/gui/rewriterscreen.h"

#include "system/gui/screenparts.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

RewriterScreen::RewriterScreen(Forms &forms, const QString &animation, Exit exit)
    : ModalForm(forms, rq::look::FlowScreenSize, FlowScreenTop)
{
    paintWhite(this);
    NomeProduto = addTitle(this, QString(), rq::look::Ink);
    JgifAnimated = addAnimation(this, AnimationBox, animation);
    ltempo = addText(this, QString(), QRect(10, 450, 700, 22), rq::look::Ink, 15, true);
    ltempo->setAlignment(Qt::AlignCenter);
    temporestante = addText(this, QString(), QRect(10, 473, 700, 20), rq::look::Ink);
    temporestante->setAlignment(Qt::AlignCenter);
    AbProgress = addProgressBar(this, QRect(60, 498, 600, 18));
    Image1 = addBottomBar(this);
    BtnSairSemRegravar = addButton(this, bottomBarButton(), u"btn_cancelar"_s, u"CANCELAR"_s);
    tempoRegravacao = addTimer(this, 1000);
    ControleDeTempoDeRegravacao = addTimer(this, 5000);
    // A picture that does nothing would only be clicked in vain.
    if (exit == Exit::Cancels)
        connect(BtnSairSemRegravar, &ImageButton::clicked, this, &RewriterScreen::BtnSairSemRegravarClick);
    else
        BtnSairSemRegravar->hide();
}

void RewriterScreen::clearFlags()
{
    FlagAbort = false;
    FlagFimRegravacao = false;
    FlagfinalizouMal = false;
}

std::optional<core::FlashingEnd> RewriterScreen::tickEnd() const
{
    return core::tickEnd(FlagfinalizouMal, FlagFimRegravacao, FlagAbort);
}

QLabel *RewriterScreen::addInstructionLine(const QString &text)
{
    return addText(this, text, QRect(10, 48, 700, 44), rq::look::Ink, 16, true);
}

QLabel *RewriterScreen::addWarningLine()
{
    QLabel *warning = addText(this, u"Mantenha o dispositivo plugado no computador enquanto regravamos ."_s,
                              QRect(10, 522, 700, 22), rq::look::Ink, 15);
    warning->setAlignment(Qt::AlignCenter);
    warning->hide();
    return warning;
}

} // namespace rq::gui
