#pragma once

#include "system/controller/core/devicefamilies.h"
#include "system/controller/core/flashingend.h"
#include "system/gui/controls.h"
#include "system/gui/modalform.h"

#include <QDateTime>
#include <QLabel>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QTimer;

namespace rq {
class Clock;
}

namespace rq::gui {

// One flashing screen's runs as its skeleton drives them: the start, the one end and
// what follows it are the assistant's (its report, the run's end), on the controller's
// side.
class ScreenRun
{
  public:
    virtual ~ScreenRun() = default;
    // A run starts; the screen's flags are cleared.
    virtual void begin() = 0;
    // Runs `end` unless one already ran since the start; the screen's timers stop first.
    virtual void finish(core::FlashingEnd end) = 0;
    // Whether an end ran since the start.
    virtual bool ended() const = 0;
    virtual Clock &clock() const = 0;
};

// The white 720 x 620 screen that follows one flashing tool: the model's name, the
// instruction animation, the state and remaining-time lines with their bar, the bottom
// strip with the exit picture, and the skeleton of a flashing: the device wait, the
// countdown and supervision timers and the one end of a run. The Spreadtrum, MediaTek
// and Rockchip flows each give it their own animation and extra lines, how a
// supervision tick judges the flashing, and their table of ends (their run).
//
// A flow whose screen looks otherwise builds its own layout on the same skeleton: it
// fills the shared lines, bar and exit picture itself (it has no animation and no
// bottom strip), ticks its countdown by its own rule, may keep timers of its own, and
// learns its verdict from elsewhere than a supervision tick.
class RewriterScreen : public ModalForm
{
    Q_OBJECT
  public:
    // Whether the exit picture cancels the flashing; a flow without a cancel shows none.
    enum class Exit { Cancels, None };
    // `flow` is the screen's own: it tells how its countdown line reads.
    RewriterScreen(Forms &forms, const QString &animation, core::FamilyFlow flow, Exit exit = Exit::Cancels);
    ~RewriterScreen() override;

    // The size and place of a screen of its own layout.
    struct OwnLayout
    {
        QSize size;
        std::optional<int> belowTop;
    };
    // A screen of its own layout: no widget is made, and the countdown timer, made
    // here, is left for the screen to connect to its own tick; there is no supervision
    // timer.
    RewriterScreen(Forms &forms, const OwnLayout &layout, core::FamilyFlow flow);

    QLabel *NomeProduto = nullptr;
    QLabel *JgifAnimated = nullptr;
    QLabel *ltempo = nullptr;
    QLabel *temporestante = nullptr;
    QProgressBar *AbProgress = nullptr;
    QLabel *Image1 = nullptr;
    ImageButton *BtnSairSemRegravar = nullptr;
    QTimer *tempoRegravacao = nullptr;
    QTimer *ControleDeTempoDeRegravacao = nullptr; // none on a screen of its own layout

    bool FlagAbort = false;         // the exit picture was clicked
    bool FlagFimRegravacao = false; // the supervision decided success
    bool FlagfinalizouMal = false;  // the supervision decided failure

    QDateTime VarTempo;                 // when the countdown reaches zero
    quint32 TempoTotalDeRegravacao = 0; // tick count at which the flashing timers started

    void tempoRegravacaoTimer();             // every second: the countdown and the ends
    void ControleDeTempoDeRegravacaoTimer(); // every five seconds: the verdict on the flashing

    // The exit picture: the flow or the countdown tick runs the cancel end the next time
    // it looks.
    void BtnSairSemRegravarClick() { FlagAbort = true; }

    // A new flashing run: no flag of the last one stands.
    void clearFlags();
    // Every end of a run: the screen's timers stop.
    void stopTimers();

    // The family whose device the next showing flashes: its tool, the tool's helper, the
    // vendor ids the device is seen by and the firmware file the tool is given.
    void setFamily(const core::DeviceFamily &family) { m_family = family; }
    const core::DeviceFamily &family() const { return m_family; }

  protected:
    // The screen's runs; set once, by the flow's constructor.
    void adoptRun(std::unique_ptr<ScreenRun> run) { m_run = std::move(run); }
    ScreenRun &run() const { return *m_run; }
    Clock &clock() const { return m_run->clock(); }
    // Whole seconds since `tick` on the assistant's clock, across the tick count's wrap.
    quint32 secondsSince(quint32 tick) const;

    // What one supervision tick finds, `elapsedSeconds` whole seconds into the flashing.
    // A screen without a supervision timer is never asked.
    virtual core::FlashVerdict supervise(quint32 elapsedSeconds);

    // A verdict learnt from elsewhere than a supervision tick (the flow's tool said so):
    // its end runs at once. Running ends nothing.
    void concludeWith(core::FlashVerdict verdict);

    // One second of the countdown: its line and its bar.
    void showCountdownSecond();
    // Runs the end the flags call for, if any.
    void endIfDue();

    // A timer of the flow's own, of `intervalMs`, that every end of the run stops.
    QTimer *addRunTimer(int intervalMs);

    // The device wait: `present` is asked every `passMs` until it answers yes, for as
    // long as at most `seconds` whole seconds have passed, or until the exit picture is
    // clicked. `seen` is the screen's flag of the device, set the moment it is seen.
    // With `passAfterSeen` the wait still makes its pass once the device was seen.
    struct DeviceWait
    {
        quint32 seconds = 0;
        quint32 passMs = 0;
        bool passAfterSeen = false;
    };
    enum class WaitEnd { Seen, NotSeen, Cancelled, Terminated };
    WaitEnd waitForDevice(const DeviceWait &wait, const std::function<bool()> &present, bool &seen);
    // The end of the run that a wait's end calls for (the cancel's, the absent device's);
    // true when the device was seen and the flashing may start.
    bool endUnlessSeen(WaitEnd end);

    // The flashing starts: the countdown of `countdownSeconds` and both timers.
    void startFlashing(qint64 countdownSeconds);

    // A flow's extra lines: the instruction under the model's name, and the hidden
    // warning under the bar that asks the user to keep the device plugged in.
    QLabel *addInstructionLine(const QString &text);
    QLabel *addWarningLine();

    static constexpr QRect AnimationBox{185, 95, 350, 350};

  private:
    // The end a countdown tick runs for the flags as they stand, if any.
    std::optional<core::FlashingEnd> tickEnd() const;
    // A verdict stands in the flags; nothing is supervised any more.
    void takeVerdict(core::FlashVerdict verdict);

    core::DeviceFamily m_family;
    core::FamilyFlow m_flow;
    std::unique_ptr<ScreenRun> m_run;
    QList<QTimer *> m_ownTimers;
};

} // namespace rq::gui
