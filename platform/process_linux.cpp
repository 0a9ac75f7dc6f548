#include "platform/process.h"

#include "platform/environment.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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

// Everything the program's start needs, made beforehand.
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

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString startFailure(const QString &program, int err)
{
    return u"The program %1 could not be started: %2"_s.arg(program, qt_error_string(err));
}

// What the program's side of the start does, made once and undone whatever happens.
struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // 0, or the first error of the steps, for a start that must not go ahead.
    int prepare(const Plan &plan, int inFd, int outFd)
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        int rc = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const auto then = [&rc](int next) { rc = rc != 0 ? rc : next; };
        then(::posix_spawnattr_setsigmask(&attributes, &none));
        then(::posix_spawnattr_setsigdefault(&attributes, &pipe));
        if (!plan.cwd.isEmpty())
            then(::posix_spawn_file_actions_addchdir_np(&actions, plan.cwd.constData()));
        if (inFd >= 0)
            then(::posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO));
        if (outFd >= 0) {
            then(::posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO));
            then(::posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO));
        }
        // Descriptors that some library opened without close-on-exec must not reach the
        // program: an inherited write end of another program's pipe would keep that pipe
        // open for as long as this program runs.
        then(::posix_spawn_file_actions_addclosefrom_np(&actions, 3));
        return rc;
    }
};

// Starts the plan: the program's pid, or -1 with `error`. With `readEnd`, its output and
// errors go to a pipe whose read end it is given, and its input is empty. The program
// runs once this returns, or could not start. Not forked: a fork would copy this large
// process's page tables for every start and make each later write to its memory fault.
pid_t spawn(Plan &plan, int *readEnd, QString &error)
{
    reapOrphans();
    std::vector<char *> argv = plan.argv();
    std::vector<char *> envp = plan.envp();
    const QString program = QFile::decodeName(plan.args.front());

    int out[2] = {-1, -1};
    int in = -1;
    const auto fail = [&](int err) {
        for (int *fd : {&out[0], &out[1], &in})
            closeIfOpen(*fd);
        error = startFailure(program, err);
        return pid_t(-1);
    };
    if (readEnd && (::pipe2(out, O_CLOEXEC) != 0 || (in = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) < 0))
        return fail(errno);
    if (!readEnd && plan.silent && (out[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0)
        return fail(errno);

    SpawnSetup setup;
    pid_t pid = -1;
    int rc = setup.prepare(plan, in, out[1]);
    if (rc == 0)
        rc = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (rc != 0)
        return fail(rc);
    closeIfOpen(out[1]);
    closeIfOpen(in);
    if (readEnd) {
        ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
        *readEnd = std::exchange(out[0], -1);
    }
    closeIfOpen(out[0]);
    return pid;
}

// A program started without a handle stays our child, so it is waited for on a thread
// of its own and never stays behind as a zombie.
void reapWhenEnded(pid_t pid)
{
    try {
        std::thread([pid] {
            int status = 0;
            waitRetrying(pid, &status, 0);
        }).detach();
    } catch (const std::system_error &) {
        adoptOrphan(pid); // no thread to be had: the next start or dropped handle reaps it
    }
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
        const pid_t pid = spawn(plan, piped ? &state.outFd : nullptr, state.error);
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
    pid_t pid = -1;
    const bool ok = makePlan(info, plan, why) && (pid = spawn(plan, nullptr, why)) > 0;
    if (ok)
        reapWhenEnded(pid);
    if (error)
        *error = why;
    return ok;
}

int startAllNoWait(const QList<StartInfo> &infos)
{
    return int(
        std::count_if(infos.begin(), infos.end(), [](const StartInfo &info) { return startNoWait(info); }));
}

} // namespace rq
