#pragma once

#include "tests/support/eventwait.h"
#include "tests/support/standinrecord.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rq::test {

// The stand-ins of Spreadtrum's flashing tools that the build makes (CmdDloader.exe and
// UpgradeDownload.exe), placed together in a folder of the test world, where the tool
// archive puts the real ones. Made inside a TestWorld, their processes are that world's.
// What a run does is its script (see platform/tools/spreadtrumtool_main.cpp); without
// one, a tool plays its demo part, which waits far longer than a test should.
class SpreadtrumToolStandIn
{
  public:
    explicit SpreadtrumToolStandIn(const QString &folder);
    // Ends every run of either tool that is still running, by its pid.
    ~SpreadtrumToolStandIn();
    SpreadtrumToolStandIn(const SpreadtrumToolStandIn &) = delete;
    SpreadtrumToolStandIn &operator=(const SpreadtrumToolStandIn &) = delete;

    static QString tool() { return QStringLiteral("CmdDloader.exe"); }
    static QString downloader() { return QStringLiteral("UpgradeDownload.exe"); }

    QString folder() const { return m_folder; }
    // The script of every later run of `exeName`, one step a line.
    void script(const QString &exeName, const QStringList &steps) const;

    using Run = StandInRun;
    QList<Run> runs(const QString &exeName) const;
    // Until a run of `exeName` has recorded `text` (a real wait: the tools are real).
    bool waitForRecord(const QString &exeName, const QString &text, int timeoutMs = EventWaitMs) const;
    // Until no run of either tool runs any more; false when one still does after
    // `timeoutMs`.
    bool waitUntilAllEnded(int timeoutMs = EventWaitMs) const;

  private:
    QString m_folder;
};

} // namespace rq::test
