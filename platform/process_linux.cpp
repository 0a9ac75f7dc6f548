#include "platform/process.h"

#include "platform/environment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace rq {
namespace {

// The program that runs ".bat" and ".cmd" files, staged beside the other stand-ins.
QString batchRunner()
{
    return env::specialFolder(env::Windows) + u"/system32/rq-batch"_s;
}

bool isBatchFile(const QString &path)
{
    return path.endsWith(u".bat"_s, Qt::CaseInsensitive) || path.endsWith(u".cmd"_s, Qt::CaseInsensitive);
}

quint32 exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return quint32(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + quint32(WTERMSIG(status));
    return 1;
}

pid_t waitRetrying(pid_t pid, int *status, int flags)
{
    pid_t r;
    do {
        r = ::waitpid(pid, status, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Children whose handle was dropped while they ran. They are ours to reap: each is
// tried again whenever a handle goes or a program starts.
std::mutex orphansLock;
std::vector<pid_t> orphans;

void reapOrphans()
{
    const std::lock_guard lock(orphansLock);
    std::erase_if(orphans, [](pid_t pid) {
        int status = 0;
        return waitRetrying(pid, &status, WNOHANG) != 0;
    });
}

void adoptOrphan(pid_t pid)
{
    const std::lock_guard lock(orphansLock);
    orphans.push_back(pid);
}

// Everything the child needs, made before the fork: after it, in a process that has
// threads, the child may only make async-signal-safe calls.
struct Plan
{
    std::vector<QByteArray> args;
    std::vector<QByteArray> env;
    QByteArray cwd;
    // A program started hidden has no console to write to: what it prints goes nowhere,
    // as it would in the hidden window of a console program.
    bool silent = false;

    std::vector<char *> argv() { return pointers(args); }
    std::vector<char *> envp() { return pointers(env); }

  private:
    static std::vector<char *> pointers(std::vector<QByteArray> &from)
    {
        std::vector<char *> result;
        for (QByteArray &item : from)
            result.push_back(item.data());
        result.push_back(nullptr);
        return result;
    }
};

bool makePlan(const StartInfo &info, Plan &plan, QString &error)
{
    if (!info.workingDir.isEmpty() && !QFileInfo(info.workingDir).isDir()) {
        error = u"The working folder %1 does not exist."_s.arg(info.workingDir);
        return false;
    }
    const QString found = findProgram(info.file, info.workingDir);
    if (found.isEmpty()) {
        error = u"The program %1 was not found."_s.arg(info.file);
        return false;
    }
    // Absolute, because the child changes to the working folder before it starts it.
    QStringList args{QFileInfo(found).absoluteFilePath()};
    if (isBatchFile(found)) {
        if (!QFileInfo(batchRunner()).isFile()) {
            error = u"The batch file %1 cannot be run: %2 is missing."_s.arg(found, batchRunner());
            return false;
        }
        args.prepend(batchRunner());
    }
    args += info.arguments;
    for (const QString &arg : args)
        plan.args.push_back(QFile::encodeName(arg));
    const QByteArray stateName = QByteArray(WindowStateVariable) + '=';
    for (char **entry = environ; entry && *entry; ++entry) {
        if (!QByteArray(*entry).startsWith(stateName))
            plan.env.emplace_back(*entry);
    }
    plan.env.push_back(stateName + (info.hidden ? "hidden" : info.minimized ? "minimized" : "normal"));
    if (!info.workingDir.isEmpty())
        plan.cwd = QFile::encodeName(info.workingDir);
    plan.silent = info.hidden;
    return true;
}

enum class Mode { Handle, Pipe, Detached };

[[noreturn]] void failInChild(int report)
{
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(report, &err, sizeof err);
    ::_exit(127);
}

[[noreturn]] void runChild(Plan &plan, char *const *argv, char *const *envp, Mode mode, int report, int outFd,
                           int inFd)
{
    if (mode == Mode::Detached) {
        // The middle process ends at once and is reaped by the caller; the program
        // itself then belongs to init, which reaps it when it ends.
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            failInChild(report);
        if (grandchild > 0)
            ::_exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    struct sigaction deflt = {};
    deflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &deflt, nullptr);
    if (!plan.cwd.isEmpty() && ::chdir(plan.cwd.constData()) != 0)
        failInChild(report);
    if (mode == Mode::Pipe && (::dup2(inFd, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
                               ::dup2(outFd, STDERR_FILENO) < 0))
        failInChild(report);
    if (mode != Mode::Pipe && outFd >= 0 &&
        (::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(outFd, STDERR_FILENO) < 0))
        failInChild(report);
    // Descriptors that some library opened without close-on-exec must not reach the
    // program: an inherited write end of another program's pipe would keep that pipe
    // open for as long as this program runs.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(argv[0], argv, envp);
    failInChild(report);
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A child forked for a plan, its start not yet confirmed.
struct Forked
{
    pid_t pid = -1;  // of the middle process for Detached
    int report = -1; // carries errno when the program could not be started
    int out = -1;    // the read end of its output, for Pipe
    QString program;
};

void closeAll(Forked &child)
{
    closeIfOpen(child.report);
    closeIfOpen(child.out);
}

QString startFailure(const QString &program, int err)
{
    return u"The program %1 could not be started: %2"_s.arg(program, qt_error_string(err));
}

// Forks the child that starts the plan; a pid of -1 with `error` when it could not.
Forked forkFor(Plan &plan, Mode mode, QString &error)
{
    reapOrphans();
    std::vector<char *> argv = plan.argv();
    std::vector<char *> envp = plan.envp();
    Forked child;
    child.program = QFile::decodeName(plan.args.front());

    int report[2] = {-1, -1};
    int out[2] = {-1, -1};
    int in = -1;
    const auto fail = [&](int err) {
        for (int *fd : {&report[0], &report[1], &out[0], &out[1], &in})
            closeIfOpen(*fd);
        error = startFailure(child.program, err);
        return Forked{};
    };
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(errno);
    if (mode == Mode::Pipe &&
        (::pipe2(out, O_CLOEXEC) != 0 || (in = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0))
        return fail(errno);
    if (mode != Mode::Pipe && plan.silent && (out[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0)
        return fail(errno);

    const pid_t pid = ::fork();
    if (pid == 0)
        runChild(plan, argv.data(), envp.data(), mode, report[1], out[1], in);
    if (pid < 0)
        return fail(errno);
    closeIfOpen(report[1]);
    closeIfOpen(out[1]);
    closeIfOpen(in);
    child.pid = pid;
    child.report = report[0];
    child.out = out[0];
    return child;
}

// Waits until the forked child's program runs or could not start: its pid (of the
// middle process for Detached), or -1 with `error`.
pid_t awaitStart(Forked &child, Mode mode, int *readEnd, QString &error)
{
    int status = 0;
    if (mode == Mode::Detached)
        waitRetrying(child.pid, &status, 0);

    // The report pipe closes on a successful exec and carries errno otherwise.
    int childErrno = 0;
    ssize_t got;
    do {
        got = ::read(child.report, &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof childErrno) {
        if (mode != Mode::Detached)
            waitRetrying(child.pid, &status, 0);
        closeAll(child);
        error = startFailure(child.program, childErrno);
        return -1;
    }
    closeIfOpen(child.report);
    if (readEnd) {
        ::fcntl(child.out, F_SETFL, ::fcntl(child.out, F_GETFL) | O_NONBLOCK);
        *readEnd = std::exchange(child.out, -1);
    }
    closeIfOpen(child.out);
    return child.pid;
}

// Starts the plan; the pid (of the middle process for Detached), or -1 with `error`.
pid_t spawn(Plan &plan, Mode mode, int *readEnd, QString &error)
{
    Forked child = forkFor(plan, mode, error);
    return child.pid < 0 ? -1 : awaitStart(child, mode, readEnd, error);
}

} // namespace

struct Process::State
{
    pid_t pid = 0;
    bool ended = false;
    quint32 code = 1;
    int outFd = -1;
    int pidFd = -1; // opened by the first timed wait
    QString error;
};

Process::Process()
    : d(std::make_unique<State>())
{
}

Process::~Process()
{
    if (!d)
        return;
    closeIfOpen(d->outFd);
    closeIfOpen(d->pidFd);
    if (d->pid > 0 && exitCode() == StillActive)
        adoptOrphan(d->pid);
}

Process::Process(Process &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<State>()))
{
}

Process &Process::operator=(Process &&other) noexcept
{
    if (this != &other) {
        Process old(std::move(*this));
        d = std::exchange(other.d, std::make_unique<State>());
    }
    return *this;
}

Process Process::launch(const StartInfo &info, bool piped)
{
    Process process;
    State &state = *process.d;
    Plan plan;
    if (makePlan(info, plan, state.error)) {
        const pid_t pid =
            spawn(plan, piped ? Mode::Pipe : Mode::Handle, piped ? &state.outFd : nullptr, state.error);
        state.pid = qMax(pid, 0);
    }
    return process;
}

Process Process::start(const StartInfo &info)
{
    return launch(info, false);
}

Process Process::startWithOutput(const StartInfo &info)
{
    return launch(info, true);
}

bool Process::started() const
{
    return d->pid > 0;
}

QString Process::startError() const
{
    return d->error;
}

qint64 Process::pid() const
{
    return d->pid;
}

quint32 Process::exitCode()
{
    if (d->pid <= 0)
        return d->code;
    if (!d->ended) {
        int status = 0;
        const pid_t r = waitRetrying(d->pid, &status, WNOHANG);
        if (r == d->pid) {
            d->ended = true;
            d->code = exitCodeOf(status);
        } else if (r < 0) { // reaped behind our back: nothing left to tell
            d->ended = true;
            d->code = 1;
        }
    }
    return d->ended ? d->code : StillActive;
}

quint32 Process::waitForExit()
{
    if (d->outFd >= 0)
        return readOutput({});
    if (d->pid > 0 && !d->ended) {
        int status = 0;
        const pid_t r = waitRetrying(d->pid, &status, 0);
        d->ended = true;
        d->code = r == d->pid ? exitCodeOf(status) : 1;
    }
    return d->code;
}

quint32 Process::readOutput(const std::function<void(const QString &piece)> &onOutput)
{
    if (d->outFd < 0)
        return waitForExit();
    QStringDecoder decoder(QStringDecoder::System);
    char buffer[4096];
    bool pipeOpen = true;
    for (;;) {
        // Look for the end first: whatever the program wrote before it ended is then
        // in the pipe, and the drain below still gets it.
        const bool ended = exitCode() != StillActive;
        for (;;) {
            const ssize_t n = ::read(d->outFd, buffer, sizeof buffer);
            if (n > 0) {
                const QString piece = decoder.decode(QByteArrayView(buffer, n));
                if (onOutput && !piece.isEmpty())
                    onOutput(piece);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                pipeOpen = pipeOpen && n != 0;
                break;
            }
        }
        if (ended || !pipeOpen)
            break;
        pollfd waiting{d->outFd, POLLIN, 0};
        ::poll(&waiting, 1, 100);
    }
    closeIfOpen(d->outFd);
    return waitForExit();
}

bool Process::waitForEnd(quint32 timeoutMs)
{
    if (exitCode() != StillActive)
        return true;
    const QDeadlineTimer deadline{qint64(timeoutMs)};
    // Called through syscall(): Debian 12's C library declares pidfd_open without C
    // linkage for C++.
    if (d->pidFd < 0)
        d->pidFd = int(::syscall(SYS_pidfd_open, d->pid, 0));
    if (d->pidFd >= 0) {
        // The descriptor becomes readable when the program ends; it does not reap it.
        pollfd ending{d->pidFd, POLLIN, 0};
        while (::poll(&ending, 1, int(deadline.remainingTime())) < 0 && errno == EINTR) {
        }
        return exitCode() != StillActive;
    }
    // A kernel without process descriptors: look again in short steps.
    while (exitCode() == StillActive) {
        if (deadline.hasExpired())
            return false;
        ::usleep(5000);
    }
    return true;
}

qsizetype Process::outputWaiting()
{
    int waiting = 0;
    if (d->outFd < 0 || ::ioctl(d->outFd, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

QByteArray Process::readWaiting(qsizetype maxBytes)
{
    QByteArray bytes;
    if (d->outFd < 0 || maxBytes <= 0)
        return bytes;
    bytes.resize(maxBytes);
    ssize_t n;
    do {
        n = ::read(d->outFd, bytes.data(), size_t(maxBytes));
    } while (n < 0 && errno == EINTR);
    bytes.resize(n > 0 ? qsizetype(n) : 0);
    return bytes;
}

bool startNoWait(const StartInfo &info, QString *error)
{
    Plan plan;
    QString why;
    const bool ok = makePlan(info, plan, why) && spawn(plan, Mode::Detached, nullptr, why) > 0;
    if (error)
        *error = why;
    return ok;
}

int startAllNoWait(const QList<StartInfo> &infos)
{
    std::vector<Plan> plans(size_t(infos.size()));
    std::vector<Forked> children(plans.size());
    QString why;
    for (size_t i = 0; i < plans.size(); ++i) {
        if (makePlan(infos[qsizetype(i)], plans[i], why))
            children[i] = forkFor(plans[i], Mode::Detached, why);
    }
    int started = 0;
    for (Forked &child : children) {
        if (child.pid > 0 && awaitStart(child, Mode::Detached, nullptr, why) > 0)
            ++started;
    }
    return started;
}

} // namespace rq
