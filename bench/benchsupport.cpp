/*
 * Helpers shared by the benchmark programs: they make incompressible or sparse input files with
 * their MD5, check free disk room, read command-line flags, take medians, read this process's
 * memory figures, and run child processes timed from outside. runOrDie spawns a program and
 * collects its standard output, its wall time and its processor time from wait4. raceCurl builds
 * on runOrDie and md5Of, running curl and a client in turn for a number of rounds and printing one
 * pair of table rows under the heading that printDownloadHeading prints.
 */
#include "bench/benchsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <QStorageInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// Passed to posix_spawnp so that each child inherits this process's environment.
extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace rq::bench {

namespace {

// A figure of this process's status file, in KiB; -1 when it has none.
qint64 statusKib(const QByteArray &field)
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // Matches "VmRSS:" but not a longer field that starts with the same name; the figure
            // is the first word after the colon, as in "VmRSS:   12345 kB".
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace

qint64 residentKib()
{
    return statusKib("VmRSS");
}

qint64 peakRssKib()
{
    if (const qint64 peak = statusKib("VmHWM"); peak >= 0)
        return peak;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

QByteArray generate(const QString &file, qint64 mib)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    QCryptographicHash hash(QCryptographicHash::Md5);
    // 1 MiB of 64-bit words, 131072 of them; block is a view over this same memory, so each refill
    // of words is what gets hashed and written.
    std::vector<quint64> words(1024 * 1024 / sizeof(quint64));
    const QByteArrayView block(reinterpret_cast<const char *>(words.data()), qsizetype(words.size() * 8));
    // The state carries over from block to block, so no two MiB of the file repeat.
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qint64 i = 0; i < mib; ++i) {
        for (quint64 &word : words) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        hash.addData(block);
        if (out.write(block.data(), block.size()) != block.size())
            qFatal("cannot write %s", qPrintable(file));
    }
    return hash.result();
}

QByteArray generateSparse(const QString &file, qint64 mib)
{
    QFile out(file);
    // resize lengthens the empty file with a hole that reads back as zeros, so the digest of mib
    // MiB of zeros below matches the file.
    if (!out.open(QIODevice::WriteOnly) || !out.resize(mib * 1024 * 1024))
        qFatal("cannot make %s", qPrintable(file));
    QCryptographicHash hash(QCryptographicHash::Md5);
    const QByteArray zeros(1024 * 1024, '\0');
    for (qint64 i = 0; i < mib; ++i)
        hash.addData(zeros);
    return hash.result();
}

QByteArray makeInput(const QString &file, qint64 mib)
{
    return mib > SparseAboveMib ? generateSparse(file, mib) : generate(file, mib);
}

std::unique_ptr<QTemporaryDir> runFolder(const QString &parent)
{
    auto dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/rq-bench-XXXXXX"));
    if (!dir->isValid())
        qFatal("no temporary folder in %s", qPrintable(parent));
    return dir;
}

void requireRoom(const QString &folder, qint64 mib)
{
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    // A negative figure means the room is unknown, and the run goes ahead; otherwise it needs the
    // input plus 256 MiB, so 1024 MiB asks for 1280 MiB free.
    if (free >= 0 && free < (mib + 256) * 1024 * 1024)
        qFatal("%s has %lld MiB free; this run needs about %lld MiB (--folder elsewhere, or smaller sizes)",
               qPrintable(folder), static_cast<long long>(free >> 20), static_cast<long long>(mib + 256));
}

Flags::Flags(const QStringList &args)
    : m_args(args)
{
}

bool Flags::has(const QString &name) const
{
    return m_args.contains(name);
}

qsizetype Flags::valueAt(const QString &name) const
{
    qsizetype found = -1;
    // The last occurrence wins, and a following word that starts with "--" is not a value: for
    // "--rounds 5 --rounds 2" this gives the index of "2", and for "--serve --folder x" it finds
    // nothing for --serve.
    for (qsizetype i = 0; i + 1 < m_args.size(); ++i) {
        if (m_args[i] == name && !m_args[i + 1].startsWith(u"--"_s))
            found = i + 1;
    }
    return found;
}

QString Flags::text(const QString &name, const QString &fallback) const
{
    const qsizetype at = valueAt(name);
    return at < 0 ? fallback : m_args[at];
}

qint64 Flags::count(const QString &name, qint64 fallback) const
{
    const qsizetype at = valueAt(name);
    // Text that is not a number reads as 0, and any value below 1 becomes 1.
    return at < 0 ? fallback : std::max<qint64>(1, m_args[at].toLongLong());
}

QList<qint64> Flags::counts(const QString &name, const QList<qint64> &fallback) const
{
    const qsizetype at = valueAt(name);
    if (at < 0)
        return fallback;
    QList<qint64> result;
    for (const QString &one : m_args[at].split(u','))
        result << std::max<qint64>(1, one.toLongLong());
    return result;
}

QByteArray md5Of(const QString &file)
{
    QFile in(file);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in))
        return {};
    return hash.result();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An odd count takes the middle value, {3, 1, 2} gives 2; an even one averages the two middle
    // values, {4, 1, 3, 2} gives 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Run runOrDie(const QString &program, const QStringList &args)
{
    // Spawned and reaped here rather than through QProcess, so that the child's own
    // processor time and peak memory come back with its end (wait4).
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString &arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 below gives it a copy of the write end
    // as its standard output.
    if (::pipe2(out, O_CLOEXEC) != 0)
        qFatal("no pipe for %s", qPrintable(program));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawnp returns its error number directly instead of setting errno.
    if (rc != 0)
        qFatal("cannot start %s: %s", qPrintable(program), std::strerror(rc));

    Run run;
    char buffer[4096];
    for (;;) {
        // Everything is read before waiting, so a child that prints more than the pipe holds is
        // never left blocked.
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0)
            run.output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // The wall time runs from just before the spawn to the reaping, so it includes the child's
    // start-up and exit.
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed (status %d)", qPrintable(program), status);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

void printDownloadHeading()
{
    std::printf("%-15s %-10s %10s %10s %10s %8s %s\n", "size", "client", "MiB/s", "wall s", "own s", "x curl",
                "peak RSS MiB");
}

void raceCurl(const char *client, const QStringList &command, const QString &label, qint64 mib,
              const QString &url, const QString &caFile, const QString &out, const QByteArray &expected,
              int rounds)
{
    std::vector<double> oursWall, oursOwn, curlWall, curlOwn, ratios;
    qint64 peakKib = 0;
    qint64 baseKib = 0;
    // Turn about, so a drift of the machine's speed touches both alike; the ratio is
    // taken pair by pair.
    for (int round = 0; round < rounds; ++round) {
        const Run curl =
            runOrDie(QStringLiteral("curl"),
                     {QStringLiteral("-sS"), QStringLiteral("--cacert"), caFile, QStringLiteral("-o"), out,
                      QStringLiteral("-w"), QStringLiteral("%{time_total}"), url});
        curlWall.push_back(curl.wall);
        curlOwn.push_back(curl.output.trimmed().toDouble());
        if (md5Of(out) != expected)
            qFatal("curl's copy is wrong");
        QFile::remove(out);

        // The client is given the URL, the CA file and the target after its own arguments, and
        // must print at least three figures: its own seconds, its peak KiB and its peak KiB before
        // the start.
        const Run ours = runOrDie(command.first(), command.mid(1) + QStringList{url, caFile, out});
        const QList<QByteArray> fields = ours.output.trimmed().split(' ');
        if (fields.size() < 3)
            qFatal("the client printed nothing useful");
        oursWall.push_back(ours.wall);
        oursOwn.push_back(fields[0].toDouble());
        peakKib = std::max(peakKib, fields[1].toLongLong());
        baseKib = std::max(baseKib, fields[2].toLongLong());
        // Each round's ratio pairs two runs taken back to back, and the printed "x curl" is the
        // median of these ratios, not a ratio of medians.
        ratios.push_back(ours.wall / curl.wall);
        if (md5Of(out) != expected)
            qFatal("the %s's copy is wrong", client);
        QFile::remove(out);
    }
    const QByteArray size =
        (label.isEmpty() ? QByteArray() : label.toUtf8() + ' ') + QByteArray::number(mib) + " MiB";
    std::printf("%-15s %-10s %10.1f %10.3f %10.3f %8.3f %.1f (%.1f before its start)\n", size.constData(),
                client, double(mib) / median(oursWall), median(oursWall), median(oursOwn), median(ratios),
                double(peakKib) / 1024, double(baseKib) / 1024);
    std::printf("%-15s %-10s %10.1f %10.3f %10.3f\n", "", "curl", double(mib) / median(curlWall),
                median(curlWall), median(curlOwn));
    std::fflush(stdout);
}

} // namespace rq::bench
