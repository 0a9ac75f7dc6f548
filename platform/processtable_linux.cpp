#include "platform/processtable.h"

#include "platform/worldmarker.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace rq::proc {
namespace {

// The whole of a small /proc file into `text`; false when it cannot be opened.
bool readInto(const std::string &path, std::string &text)
{
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

// The whole of a small /proc file; empty when it cannot be read.
std::string readAll(const std::string &path)
{
    std::string text;
    readInto(path, text);
    return text;
}

// The link to the executable, where it can be read: it is not truncated, unlike the
// kernel's 15-character name. Empty for a kernel thread, an ended process, or another
// user's process.
std::string exeLinkOf(const std::string &procDir)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlink((procDir + "/exe").c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target)
        return {};
    std::string path(target, size_t(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

struct Status
{
    char state = '?';
    long long parentPid = 0;
    std::string name; // the kernel's
    bool kernelThread = false;
};

Status statusOf(const std::string &procDir)
{
    // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold
    // blanks and parentheses.
    const std::string line = readAll(procDir + "/stat");
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > line.size())
        return {};
    const char *fields = line.c_str() + close + 2;
    char *end = nullptr;
    const long long parent = std::strtoll(fields + 1, &end, 10);
    if (fields[0] == ' ' || end == fields + 1)
        return {};
    Status status{fields[0], parent, line.substr(open + 1, close - open - 1), false};
    // Skips ppid's neighbours pgrp, session, tty and tpgid to reach flags.
    for (int field = 0; field < 4 && *end; ++field)
        std::strtoll(end, &end, 10);
    constexpr unsigned long kernelThreadFlag = 0x00200000; // PF_KTHREAD
    status.kernelThread = (std::strtoul(end, nullptr, 10) & kernelThreadFlag) != 0;
    return status;
}

// A process that has ended but is not reaped yet is no longer running: Windows lists no
// terminated process either. '?': it ended while we looked.
bool isRunning(const Status &status)
{
    return status.state != 'Z' && status.state != 'X' && status.state != '?';
}

// The test world the process was started in: the marker of the environment it was
// started with (the first one, as a lookup of the variable finds it); empty for a
// process of no world. A process may change its environment later, but the marker is
// inherited at the start, which is what makes a program part of a world. Another
// user's process cannot be read: no test of ours started it.
//
// A program that is being started shows an empty environment for a moment: the kernel
// lets the starting parent run on once the new program's memory is in place, before the
// environment is laid out in it, and a parent that looks at once (a test that starts a
// tool, then asks for it by name) would find it in no world. A readable but empty
// environment is read again for a short while; a program that really has none still
// shows it empty after the bound, and one that ends meanwhile is not waited for. A
// kernel thread has none either, and never will: where the kernel lets its environment
// be read at all, it reads empty, and the wait for each (some 0.1 s) would make a look
// at every process of a machine with a hundred kernel threads take seconds.
std::string worldOf(const std::string &procDir)
{
    std::string environ;
    for (int look = 0; look < 1000; ++look) {
        if (!readInto(procDir + "/environ", environ) || !environ.empty())
            break;
        const Status status = statusOf(procDir);
        if (!isRunning(status) || status.kernelThread)
            break;
        const timespec pause{0, 50'000};
        ::nanosleep(&pause, nullptr);
    }
    const std::string marker = std::string(env::TestWorldVariable) + '=';
    for (size_t at = 0; at < environ.size();) {
        const size_t end = std::min(environ.find('\0', at), environ.size());
        if (environ.compare(at, marker.size(), marker) == 0)
            return environ.substr(at + marker.size(), end - at - marker.size());
        at = end + 1;
    }
    return {};
}

std::string lastComponent(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The ids in /proc, in order: every process of the machine, in no particular world yet.
std::vector<long long> processIds()
{
    std::vector<long long> pids;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return pids;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && entry->d_name[0] != '-' && entry->d_name[0] != '+')
            pids.push_back(pid);
    }
    ::closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

// The running processes of the machine, in no particular world yet; with `named`, only
// those whose executable it chooses (asked before the rest of their entry is read).
//
// The executable's path is that of its link where it can be read, else the first word
// of the command line, else the kernel's name.
std::vector<Entry> running(const std::function<bool(const Entry &)> &named = {})
{
    std::vector<Entry> result;
    for (const long long pid : processIds()) {
        const std::string dir = "/proc/" + std::to_string(pid);
        Entry info{pid, 0, exeLinkOf(dir), {}};
        if (!info.exePath.empty()) {
            info.exeName = lastComponent(info.exePath);
            if (named && !named(info))
                continue;
        }
        const Status status = statusOf(dir);
        if (!isRunning(status))
            continue;
        info.parentPid = status.parentPid;
        if (info.exePath.empty()) {
            // A kernel thread has no command line.
            if (!status.kernelThread) {
                const std::string cmdline = readAll(dir + "/cmdline");
                info.exePath = cmdline.substr(0, cmdline.find('\0'));
            }
            if (info.exePath.empty())
                info.exePath = status.name;
            info.exeName = lastComponent(info.exePath);
            if (info.exeName.empty() || (named && !named(info)))
                continue;
        }
        result.push_back(std::move(info));
    }
    return result;
}

// Whether the process is in the caller's world. The caller is in its own world also when
// it joined it after its start (a test sets the marker for itself), which its start
// environment does not show. A caller of no world does not see the worlds' programs
// either: the open assistant's end of a run, which ends every flashing tool by name,
// leaves a test's tools of the same names alone. Reading a process's environment costs
// more than the rest of its entry, so it is asked only of the processes wanted.
class World
{
  public:
    World()
    {
        const char *marker = std::getenv(env::TestWorldVariable);
        m_world = marker ? marker : "";
    }
    bool holds(const Entry &entry) const
    {
        return entry.pid == m_self || worldOf("/proc/" + std::to_string(entry.pid)) == m_world;
    }

  private:
    std::string m_world;
    const long long m_self = ::getpid();
};

} // namespace

std::vector<Entry> snapshot(const std::function<bool(const Entry &)> &wanted)
{
    const World world;
    std::vector<Entry> result;
    for (Entry &entry : running(wanted)) {
        if (world.holds(entry))
            result.push_back(std::move(entry));
    }
    return result;
}

std::vector<long long> worldProcessIds()
{
    const World world;
    std::vector<long long> result;
    for (const long long pid : processIds()) {
        if (world.holds(Entry{pid, 0, {}, {}}))
            result.push_back(pid);
    }
    return result;
}

Ended terminate(const std::function<bool(const Entry &)> &named, bool tree, bool forced,
                const std::vector<long long> &spare)
{
    const World world;
    std::set<long long> spared(spare.begin(), spare.end());
    spared.insert(::getpid());
    Ended result;
    for (const Entry &info : running(named)) {
        if (!spared.count(info.pid) && world.holds(info))
            result.matched.push_back(info);
    }

    std::vector<Entry> targets = result.matched;
    if (tree && !targets.empty()) {
        // A stopped process starts no children, so the tree holds still while it is
        // collected: stop what is known, look again for children, until none are new.
        std::set<long long> chosen;
        size_t stopped = 0;
        for (int round = 0; round < 16; ++round) {
            for (const Entry &info : targets)
                chosen.insert(info.pid);
            for (; stopped < targets.size(); ++stopped)
                ::kill(pid_t(targets[stopped].pid), SIGSTOP);
            const std::vector<Entry> now = running();
            const size_t before = targets.size();
            for (bool grew = true; grew;) {
                grew = false;
                for (const Entry &info : now) {
                    if (!chosen.count(info.pid) && !spared.count(info.pid) && chosen.count(info.parentPid) &&
                        world.holds(info)) {
                        chosen.insert(info.pid);
                        targets.push_back(info);
                        grew = true;
                    }
                }
            }
            if (targets.size() == before)
                break;
        }
    }

    for (const Entry &info : targets) {
        const pid_t pid = pid_t(info.pid);
        const bool sent = ::kill(pid, forced ? SIGKILL : SIGTERM) == 0 || errno == ESRCH;
        if (tree && !forced)
            ::kill(pid, SIGCONT); // so that it gets to handle the request
        if (sent)
            result.ended.push_back(info);
        else
            ++result.failed;
    }
    return result;
}

} // namespace rq::proc
