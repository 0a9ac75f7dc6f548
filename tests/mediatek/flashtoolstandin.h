#pragma once

#include "tests/support/eventwait.h"
#include "tests/support/standinrecord.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rq::test {

// The stand-in of MediaTek's flashing tool that the build makes ("flash_tool.exe"),
// placed in a folder of the test world where the tool archive puts the real one. Made
// inside a TestWorld, its runs are that world's, and the devices it plugs and unplugs
// are the world's. What a run does is its script (platform/tools/flashtool_main.cpp);
// without one it plays its demo part, which waits far longer than a test should.
class FlashToolStandIn
{
  public:
    explicit FlashToolStandIn(const QString &folder);
    // Ends every run that still runs, by its pid.
    ~FlashToolStandIn();
    FlashToolStandIn(const FlashToolStandIn &) = delete;
    FlashToolStandIn &operator=(const FlashToolStandIn &) = delete;

    static QString name() { return QStringLiteral("flash_tool.exe"); }
    // The folder with its trailing separator, as the main process hands it on.
    QString folder() const { return m_folder + u'/'; }
    // The script of every later run, one step a line.
    void script(const QStringList &steps) const;

    using Run = StandInRun;
    QList<Run> runs() const;
    // Until `count` runs have started, each recorded with all its arguments (a real wait).
    bool waitForRuns(int count, int timeoutMs = EventWaitMs) const;
    // Until the last run has recorded `event`, alone or followed by its details ("plugged"
    // for "plugged 1-1"); a real wait: the tool is real.
    bool waitForEvent(const QString &event, int timeoutMs = EventWaitMs) const;
    // Until no run runs any more; false when one still does after `timeoutMs`.
    bool waitUntilAllEnded(int timeoutMs = EventWaitMs) const;

  private:
    QString m_folder;
};

} // namespace rq::test
