/*
 * Implements the flashing screen's skeleton. The first constructor builds the shared layout and
 * both timers; the second builds only the one-second countdown timer. In a run, waitForDevice
 * polls for the device and endUnlessSeen turns a failed wait into its end. Then startFlashing
 * starts the countdown and supervision. Each second, tempoRegravacaoTimer shows the countdown and
 * runs any end the flags call for, while a five-second supervision tick or concludeWith sets a
 * verdict flag. Every end goes through the ScreenRun the flow adopts, so adoptRun must come before
 * any of this runs.
 */
#include "system/gui/rewriterscreen.h"

#include "platform/clock.h"
#include "system/gui/application.h"
#include "system/gui/screenparts.h"

#include <QProgressBar>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace rq::gui {

RewriterScreen::RewriterScreen(Forms &forms, const QString &animation, core::FamilyFlow flow, Exit exit)
    : ModalForm(forms, rq::look::FlowScreenSize, FlowScreenTop)
    , m_flow(flow)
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
    // The one-second countdown and the five-second supervision timers; startFlashing starts both.
    tempoRegravacao = addTimer(this, 1000);
    ControleDeTempoDeRegravacao = addTimer(this, 5000);
    // A picture that does nothing would only be clicked in vain.
    if (exit == Exit::Cancels)
        connect(BtnSairSemRegravar, &ImageButton::clicked, this, &RewriterScreen::BtnSairSemRegravarClick);
    else
        BtnSairSemRegravar->hide();
    connect(tempoRegravacao, &QTimer::timeout, this, &RewriterScreen::tempoRegravacaoTimer);
    connect(ControleDeTempoDeRegravacao, &QTimer::timeout, this,
            &RewriterScreen::ControleDeTempoDeRegravacaoTimer);
}

RewriterScreen::RewriterScreen(Forms &forms, const OwnLayout &layout, core::FamilyFlow flow)
    : ModalForm(forms, layout.size, layout.belowTop)
    , tempoRegravacao(addTimer(this, 1000))
    , m_flow(flow)
{
}

RewriterScreen::~RewriterScreen() = default;

core::FlashVerdict RewriterScreen::supervise(quint32)
{
    // The base never reaches a verdict, so takeVerdict leaves supervision running.
    return core::FlashVerdict::Running;
}

QTimer *RewriterScreen::addRunTimer(int intervalMs)
{
    QTimer *timer = addTimer(this, intervalMs);
    m_ownTimers.append(timer);
    return timer;
}

quint32 RewriterScreen::secondsSince(quint32 tick) const
{
    // ticksBetween measures across the counter's wrap, and the division drops the part second:
    // 5999 ticks give 5.
    return rq::ticksBetween(tick, clock().tickCount()) / 1000;
}

RewriterScreen::WaitEnd RewriterScreen::waitForDevice(const DeviceWait &wait,
                                                      const std::function<bool()> &present, bool &seen)
{
    const quint32 start = clock().tickCount();
    seen = false;
    // The bound compares whole seconds with <=, so with seconds = 10 a new pass starts while less
    // than 11 seconds have elapsed.
    while (secondsSince(start) <= wait.seconds && !FlagAbort) {
        if (present())
            seen = true;
        // Without passAfterSeen a sighting ends the wait before the pause; with it, the pause and
        // the termination check still run first.
        if (seen && !wait.passAfterSeen)
            break;
        clock().wait(wait.passMs);
        if (applicationTerminated())
            return WaitEnd::Terminated;
        if (seen)
            break;
    }
    // A cancel outranks a sighting: a click during the last pause gives Cancelled even though seen
    // is true.
    if (FlagAbort)
        return WaitEnd::Cancelled;
    return seen ? WaitEnd::Seen : WaitEnd::NotSeen;
}

bool RewriterScreen::endUnlessSeen(WaitEnd end)
{
    switch (end) {
    case WaitEnd::Seen:
        return true;
    case WaitEnd::Cancelled:
        m_run->finish(core::FlashingEnd::Cancel);
        break;
    case WaitEnd::NotSeen:
        m_run->finish(core::FlashingEnd::DeviceNotFound);
        break;
    case WaitEnd::Terminated:
        // Termination runs no end; the false still keeps the caller from flashing.
        break;
    }
    return false;
}

void RewriterScreen::startFlashing(qint64 countdownSeconds)
{
    // VarTempo is the wall-clock moment the countdown reaches zero, which countdownText measures
    // from now.
    VarTempo = clock().now().addSecs(countdownSeconds);
    tempoRegravacao->start();
    if (ControleDeTempoDeRegravacao)
        ControleDeTempoDeRegravacao->start();
    // Taken after the timers start; supervise's elapsed seconds count from this tick.
    TempoTotalDeRegravacao = clock().tickCount();
}

void RewriterScreen::ControleDeTempoDeRegravacaoTimer()
{
    // The countdown's next tick runs the end of a verdict that stands.
    takeVerdict(supervise(secondsSince(TempoTotalDeRegravacao)));
}

void RewriterScreen::concludeWith(core::FlashVerdict verdict)
{
    // A cancel that stands would otherwise end a run that is still going.
    if (verdict == core::FlashVerdict::Running)
        return;
    // The verdict only sets a flag; endIfDue then runs its end at once instead of waiting for the
    // next countdown tick.
    takeVerdict(verdict);
    endIfDue();
}

void RewriterScreen::takeVerdict(core::FlashVerdict verdict)
{
    switch (verdict) {
    case core::FlashVerdict::Failed:
        FlagfinalizouMal = true;
        break;
    case core::FlashVerdict::Succeeded:
        FlagFimRegravacao = true;
        break;
    case core::FlashVerdict::Running:
        return;
    }
    // Once a verdict stands, supervision stops, so a later tick cannot overturn it.
    if (ControleDeTempoDeRegravacao)
        ControleDeTempoDeRegravacao->stop();
}

void RewriterScreen::tempoRegravacaoTimer()
{
    showCountdownSecond();
    endIfDue();
}

void RewriterScreen::showCountdownSecond()
{
    // The bar gains one step each second, whatever range the flow gave it.
    temporestante->setText(core::countdownText(m_flow, clock().now(), VarTempo));
    AbProgress->setValue(AbProgress->value() + 1);
}

void RewriterScreen::endIfDue()
{
    // core::tickEnd chooses from the three flags. finish runs only the first end since begin, so
    // later ticks with a flag still set end nothing again.
    if (const auto end = tickEnd())
        m_run->finish(*end);
}

void RewriterScreen::clearFlags()
{
    FlagAbort = false;
    FlagFimRegravacao = false;
    FlagfinalizouMal = false;
}

void RewriterScreen::stopTimers()
{
    tempoRegravacao->stop();
    if (ControleDeTempoDeRegravacao)
        ControleDeTempoDeRegravacao->stop();
    // Timers made by addRunTimer stop with the rest at every end of a run.
    for (QTimer *timer : std::as_const(m_ownTimers))
        timer->stop();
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
    // Made hidden; showing it is left to the flow.
    warning->hide();
    return warning;
}

} // namespace rq::gui
