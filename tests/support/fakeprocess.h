#pragma once

#include "tests/support/eventwait.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rq::test {

class TestWorld;

// An outside program played by a real process: the fake-tool program placed in a folder
// under the program's name ("FactoryTool.exe"), so that starting it by that name finds
// it, the process list shows it under that name and taskkill can end it. Its runs are
// in the test world that is current when they start (see TestWorld), so a tool may
// carry the real tool's name: ending it by name ends no program outside the world.
// What a run does is the script the test writes with the calls below, step by step; a
// run ends with 0 after its last step. Keep runs short: a step that waits gives up after
// its timeout, so a tool that a failing test forgets ends by itself.
class FakeTool
{
  public:
    FakeTool(const QString &folder, const QString &exeName);
    // Ends whatever of its runs still runs, so that no tool outlives its test.
    ~FakeTool();
    FakeTool(const FakeTool &) = delete;
    FakeTool &operator=(const FakeTool &) = delete;

    QString path() const { return m_path; }
    QString exeName() const;

    FakeTool &print(const QString &line);      // a line on standard output
    FakeTool &printError(const QString &line); // a line on standard error
    FakeTool &writeBytes(const QByteArray &bytes);
    FakeTool &sleep(int ms);
    // Waits until `path` exists; after `timeoutMs` the run ends with 124.
    FakeTool &waitForFile(const QString &path, int timeoutMs = 10000);
    FakeTool &touch(const QString &path);
    // Starts the program as a child of the tool and goes on.
    FakeTool &startChild(const QString &program, const QStringList &arguments = {});
    // Runs the program, waits for it and prints "exit <code>".
    FakeTool &run(const QString &program, const QStringList &arguments = {});
    FakeTool &ignoreTerminate(); // SIGTERM from here on
    FakeTool &exitWith(int code);
    FakeTool &raise(int signal);

    // What each run of the tool was started with, in the order of the runs.
    struct Run
    {
        qint64 pid = 0;
        QString workingDir;
        QString windowState; // "hidden", "minimized", "normal" or empty when not told
        QStringList arguments;
    };
    QList<Run> runs() const;
    // The pid of the first run once it has started (a real wait, up to `timeoutMs`); 0
    // when none started.
    qint64 waitForStart(int timeoutMs = EventWaitMs) const;

  private:
    FakeTool &step(const char *word, const QStringList &fields);

    QString m_path;
};

// The stand-ins of the Windows system tools (taskkill.exe, diskpart.exe, pnputil.exe,
// rq-batch) and rq-devices as the build made them, placed into the world's system32 as
// scripts/stage places them; returns that folder.
QString installSystemTools(const TestWorld &world);

// True once no running process has this id; false when it still runs after `timeoutMs`.
// A real wait: the process is real.
bool waitUntilGone(qint64 pid, int timeoutMs = EventWaitMs);
bool isRunning(qint64 pid);

} // namespace rq::test
