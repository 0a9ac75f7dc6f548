#pragma once

#include <QtGlobal>

class QWidget;

// The taskbar button of the main window: progress and flashing. Desktops show a
// window's progress in different ways or not at all, so progress is best effort;
// flashing is the window system's alert.
namespace rq::gui {

class TaskBar
{
  public:
    enum class State { NoProgress, Indeterminate, Normal, Error, Paused };

    virtual ~TaskBar() = default;
    virtual void setProgress(State state, qint64 value, qint64 maximum) = 0;
    virtual void flash(QWidget *window, int times, int intervalMs) = 0;

    // The one the assistant uses.
    static TaskBar &desktop();
};

} // namespace rq::gui
