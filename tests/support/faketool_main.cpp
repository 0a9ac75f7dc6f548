// The fake outside tool. A test places this program under a tool's name and writes,
// beside it in "<name>.fake", what a run does: one step a line, a word and then its
// fields in hexadecimal (so that any text survives). Each run first appends to
// "<name>.runs" what it was started with: its pid, working folder, window state and
// arguments. See fakeprocess.h for the steps.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string hex(const std::string &text)
{
    // Each byte becomes two digits, high nibble first: 'A' (0x41) gives "41". This is the same
    // encoding as hex() in fakeprocess.cpp, including "-" for empty text.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string unhex(const std::string &text)
{
    std::string out;
    // Characters are read in pairs, so a lone last character is ignored.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

std::string selfPath()
{
    char buffer[4096];
    // /proc/self/exe names the path the program was started from, which for a hard link is the
    // tool's name. The .fake and .runs files are then found beside that name. readlink does not
    // terminate the buffer, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

void record(const std::string &self, int argc, char **argv)
{
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    const char *state = std::getenv("RQ_WINDOW_STATE");
    // A failed getcwd or an unset RQ_WINDOW_STATE is written as "-", which FakeTool::runs() reads
    // as empty.
    std::string line = hex(std::to_string(::getpid())) + ' ' + hex(cwd) + ' ' + hex(state ? state : "");
    for (int i = 1; i < argc; ++i)
        line += ' ' + hex(argv[i]);
    line += '\n';
    // The line is written and flushed before the script is read, so a run shows up in .runs even
    // when a later step fails or the script is missing.
    std::ofstream(self + ".runs", std::ios::app) << line << std::flush;
}

pid_t spawn(const std::vector<std::string> &fields)
{
    std::vector<char *> argv;
    for (const std::string &field : fields)
        argv.push_back(const_cast<char *>(field.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn takes argv[0] as a path and does not search PATH; the child inherits this
    // process's environment.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string self = selfPath();
    record(self, argc, argv);
    std::ifstream script(self + ".fake");
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream in(line);
        std::string step;
        in >> step;
        std::vector<std::string> fields;
        for (std::string field; in >> field;)
            fields.push_back(field == "-" ? std::string() : unhex(field));
        const std::string first = fields.empty() ? std::string() : fields[0];
        if (step == "print") {
            std::fprintf(stdout, "%s\n", first.c_str());
            std::fflush(stdout);
        } else if (step == "printerr") {
            std::fprintf(stderr, "%s\n", first.c_str());
            std::fflush(stderr);
        } else if (step == "bytes") {
            std::fwrite(first.data(), 1, first.size(), stdout);
            std::fflush(stdout);
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(first)));
        } else if (step == "waitfile") {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(fields.at(1)));
            while (!exists(first)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    std::fprintf(stderr, "fake tool: %s did not appear\n", first.c_str());
                    return 124;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (step == "touch") {
            std::ofstream(first).flush();
        } else if (step == "child") {
            // A child that cannot be spawned ends the run with 125; a spawned child is never
            // waited for.
            if (spawn(fields) < 0)
                return 125;
        } else if (step == "run") {
            const pid_t pid = spawn(fields);
            int status = 0;
            if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
                return 125;
            std::fprintf(stdout, "exit %d\n",
                         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            std::fflush(stdout);
        } else if (step == "ignoreterm") {
            // A signal set to SIG_IGN stays ignored across exec, so children started by later
            // child or run steps also ignore SIGTERM.
            std::signal(SIGTERM, SIG_IGN);
        } else if (step == "exit") {
            return std::stoi(first);
        } else if (step == "signal") {
            // If the raised signal does not end the process, the run goes on to the next step;
            // step words it does not know are skipped silently.
            std::raise(std::stoi(first));
        }
    }
    return 0;
}
