#pragma once

#include <functional>
#include <string>
#include <vector>

// The kernel's list of processes and the ending of processes, without Qt: processes.h
// gives the same to the programs, and a stand-in that runs at every start of the
// assistant (taskkill) uses this directly, since loading Qt cost it most of its time.
// The rules of which processes are seen are those of processes.h.
namespace rq::proc {

struct Entry
{
    long long pid = 0;
    long long parentPid = 0;
    std::string exePath; // in the system's encoding, as the kernel gives it
    std::string exeName; // its last component
};

// The running processes of the caller's world (see processes.h); with `wanted`, only
// those it chooses by their executable (it is asked before the parent is known), which
// spares reading the rest of the others' entries.
std::vector<Entry> snapshot(const std::function<bool(const Entry &)> &wanted = {});

// The ids of the processes of the caller's world, without their entries: for a caller
// that looks at other things of every process (its open files), one read of each
// process's environment instead of the entry that snapshot reads as well. A process
// that ended but was not reaped yet may be among them.
std::vector<long long> worldProcessIds();

struct Ended
{
    std::vector<Entry> matched; // those that `named` chose
    std::vector<Entry> ended;   // matched and, with the tree, their descendants
    int failed = 0;
};

// Ends every process that `named` chooses by its executable and, with `tree`, all of their descendants;
// never the caller itself nor those in `spare` (see rq::terminateProcesses).
Ended terminate(const std::function<bool(const Entry &)> &named, bool tree, bool forced,
                const std::vector<long long> &spare);

} // namespace rq::proc
