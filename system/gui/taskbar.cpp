#include "system/gui/taskbar.h"

#include <QApplication>
#include <QWidget>

namespace rq::gui {
namespace {

class DesktopTaskBar final : public TaskBar
{
  public:
    void setProgress(State, qint64, qint64) override
    {
        // No desktop-neutral way to draw progress on a taskbar button exists; the
        // screens show their own bars.
    }

    void flash(QWidget *window, int times, int intervalMs) override
    {
        if (window)
            QApplication::alert(window, times * intervalMs);
    }
};

} // namespace

TaskBar &TaskBar::desktop()
{
    static DesktopTaskBar taskbar;
    return taskbar;
}

} // namespace rq::gui
