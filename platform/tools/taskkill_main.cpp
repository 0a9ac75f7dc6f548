// taskkill [/T] [/F] /IM <image name> [/IM <image name> ...]
//
// Ends the processes of an executable name as the Windows tool does: /F at once, else
// by asking them to end; /T with all of their descendants. It never ends itself or the
// process that started it. Started in a test world, it ends only that world's processes
// (see processes.h). Exit code: 0 when processes were ended, 128 when no process
// matched, 1 for a wrong command line or when some process could not be ended.
//
// The assistant starts four of these at every start, so it carries no Qt: loading Qt
// took most of each run's time.
#include "platform/processtable.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int invalid(const std::string &why)
{
    std::fprintf(stderr, "ERROR: %s\nType \"TASKKILL /?\" for usage.\n", why.c_str());
    return 1;
}

std::string upper(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

// The name in lower case, letter by letter in the user's encoding; bytes that are no
// character of it are compared as they are.
std::wstring folded(const std::string &name)
{
    std::wstring wide(name.size() + 1, L'\0');
    const size_t n = std::mbstowcs(wide.data(), name.c_str(), wide.size());
    if (n == size_t(-1)) {
        wide.assign(name.begin(), name.end());
    } else {
        wide.resize(n);
    }
    for (wchar_t &c : wide)
        c = wchar_t(std::towlower(wint_t(c)));
    return wide;
}

} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_CTYPE, "");
    bool tree = false;
    bool forced = false;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string option = upper(arg.substr(arg.empty() ? 0 : 1));
        if (arg.empty() || (arg[0] != '/' && arg[0] != '-'))
            return invalid("Invalid argument/option - '" + arg + "'.");
        if (option == "T") {
            tree = true;
        } else if (option == "F") {
            forced = true;
        } else if (option == "IM" && i + 1 < argc) {
            names.emplace_back(argv[++i]);
        } else {
            return invalid("Invalid argument/option - '" + arg + "'.");
        }
    }
    if (names.empty())
        return invalid("Invalid syntax. /IM <image name> is required.");

    bool matched = false;
    int failed = 0;
    for (const std::string &name : names) {
        const std::wstring wanted = folded(name);
        const rq::proc::Ended done =
            rq::proc::terminate([&](const rq::proc::Entry &entry) { return folded(entry.exeName) == wanted; },
                                tree, forced, {static_cast<long long>(::getppid())});
        if (done.matched.empty()) {
            std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", name.c_str());
            continue;
        }
        matched = true;
        failed += done.failed;
        for (const rq::proc::Entry &info : done.ended) {
            std::printf("SUCCESS: The process \"%s\" with PID %lld (child process of PID %lld) has been "
                        "terminated.\n",
                        info.exeName.c_str(), info.pid, info.parentPid);
        }
    }
    if (!matched)
        return 128;
    return failed > 0 ? 1 : 0;
}
