#pragma once

#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/eventwait.h"

#include <QList>
#include <QString>

namespace rq::test {

// The stand-in of Rockchip's factory tool that the build makes (FactoryTool.exe), placed
// in a folder of the test world; made inside a TestWorld, ending the tool by name ends
// only that world's copies. Each run appends what it sees
// to the record beside it; see platform/tools/factorytool_main.cpp for its lines.
class FactoryToolStandIn
{
  public:
    explicit FactoryToolStandIn(const QString &folder);
    // Ends every run of it that is still running, by its pid, and waits until its
    // window has gone from the display.
    ~FactoryToolStandIn();
    FactoryToolStandIn(const FactoryToolStandIn &) = delete;
    FactoryToolStandIn &operator=(const FactoryToolStandIn &) = delete;

    static QString title() { return QStringLiteral("FactoryTool(Release Vesion) v1.63"); }

    QString path() const { return m_path; }
    QString folder() const;
    QString exeName() const;

    // A run started by the test itself.
    rq::Process start(bool hidden = false) const;

    struct Line
    {
        qint64 pid = 0;
        QString text; // the line after its pid
    };
    QList<Line> record() const;
    // The record's lines of one run.
    QStringList recordOf(qint64 pid) const;
    // The pids of the runs, in the order they started.
    QList<qint64> runs() const;
    // True once some run recorded `text` (a real wait: the tool is real).
    bool waitForRecord(const QString &text, int timeoutMs = EventWaitMs) const;

  private:
    QString m_path;
};

// The top-level window titled `title` once it is there, else 0 after `timeoutMs`; and
// the wait until no such window is left. Real waits.
rq::window::Handle waitForWindow(const QString &title, int timeoutMs = EventWaitMs);
bool waitUntilNoWindow(const QString &title, int timeoutMs = EventWaitMs);

} // namespace rq::test
