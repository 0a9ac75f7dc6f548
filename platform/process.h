#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rq {

// What a process's exit code reads while the process still runs (Windows' STILL_ACTIVE).
// A program here cannot end with it: exit codes of this platform are 0 to 255.
inline constexpr quint32 StillActive = 259;

// The environment variable through which a started program learns how it was asked to
// show its window: "hidden", "minimized" or "normal". There is no window system hook for
// it, so a program that has a window of its own (or a stand-in tool) honours it itself.
inline constexpr char WindowStateVariable[] = "RQ_WINDOW_STATE";

// The arguments of a parameter text as a Windows program's runtime splits them: blanks
// and tabs separate, double quotes group and are removed, 2n backslashes before a quote
// give n backslashes and the quote groups, 2n+1 give n and a literal quote, other
// backslashes are literal, and "" inside a quoted part is a literal quote.
QStringList splitArguments(const QString &text);

// `text` as one double-quoted argument that splitArguments reads back exactly: a quote
// inside becomes \" and the backslashes right before a quote, or before the closing
// one, are doubled; a text without quotes or trailing backslashes is only enclosed.
QString quoteArgument(const QString &text);

// A whole command line (a line of a batch file): the first word names the program and
// takes quotes but no backslash escapes, as Windows reads a program's name; the rest is
// split by splitArguments.
QStringList splitCommandLine(const QString &line);

// The file that starting `file` runs, empty when there is none. A bare name is looked
// for in the working folder (the current folder when it is empty), then in the Windows
// folder's system32, then along PATH; a name with a folder is taken from that folder
// (relative to the working folder). File names are matched without regard to case, as
// on Windows ("Diskpart.exe" finds "diskpart.exe"); folder names as they are.
QString findProgram(const QString &file, const QString &workingDir = {});

struct StartInfo
{
    // `parameters` is the Windows-style parameter text, split by splitArguments.
    StartInfo(QString file, const QString &parameters = {}, QString workingDir = {}, bool hidden = false);
    // Arguments that are already split (a batch file's command).
    static StartInfo withArguments(QString file, QStringList arguments, QString workingDir = {},
                                   bool hidden = false);

    QString file;
    QStringList arguments;
    QString workingDir; // empty: the caller's current folder
    bool hidden = false;
    bool minimized = false; // shown minimised; `hidden` wins over it
};

// A started program and its handle. A ".bat" or ".cmd" file is run by the batch runner
// of the Windows folder's system32, one command a line; the handle is the runner's.
//
// The handle is move-only. Dropping the handle of a program that still runs does not
// end the program; it is reaped later, so it never stays behind as a zombie for long.
class Process
{
  public:
    Process();
    ~Process();
    Process(Process &&other) noexcept;
    Process &operator=(Process &&other) noexcept;

    static Process start(const StartInfo &info);
    // Standard output and standard error both go to one pipe that readOutput reads;
    // standard input is empty.
    static Process startWithOutput(const StartInfo &info);

    // False when the program could not be started (not found, not executable, no such
    // working folder): startError() says why, and nothing runs.
    bool started() const;
    QString startError() const;
    qint64 pid() const;

    // StillActive while the program runs, then its exit code; a program ended by a
    // signal reads 128 plus the signal's number. A process that never started reads 1,
    // so that no poll loop waits on it.
    quint32 exitCode();
    // Blocks the calling thread until the program ends. The output of a program started
    // with its output on a pipe is read and dropped meanwhile, so the pipe never fills.
    quint32 waitForExit();

    // For startWithOutput, on the calling thread (a worker): hands every piece of the
    // program's output to onOutput as soon as it arrives, decoded in the system's
    // encoding (a character split between two pieces is kept whole), until the program
    // has ended and what it wrote before its end has been read. Output that a program's
    // own children write after it ended is not waited for. Returns the exit code.
    quint32 readOutput(const std::function<void(const QString &piece)> &onOutput);

    // For startWithOutput, the steps of a caller's own poll loop (Windows' wait on the
    // process handle, the look into the pipe and the read from it), on the calling
    // thread. The first waits up to `timeoutMs` for the program to end: true once it
    // has ended (at once for one that never started). Then the bytes waiting in the
    // output pipe now, and up to `maxBytes` of them: a read never waits for output,
    // and gives nothing when nothing waits.
    bool waitForEnd(quint32 timeoutMs);
    qsizetype outputWaiting();
    QByteArray readWaiting(qsizetype maxBytes);

  private:
    static Process launch(const StartInfo &info, bool piped);

    struct State;
    std::unique_ptr<State> d;
};

// Starts a program and keeps no handle: nothing waits for it, and it leaves no zombie.
// False, with the reason in `error`, when it could not be started.
bool startNoWait(const StartInfo &info, QString *error = nullptr);

// Starts every program of `infos` as startNoWait does; one that cannot start stops none
// of the others. Gives how many started.
int startAllNoWait(const QList<StartInfo> &infos);

} // namespace rq
