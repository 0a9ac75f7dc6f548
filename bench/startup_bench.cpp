// The assistant's start, from the process's start to its main window shown, against a
// bare Qt window of the same size, in one run. Prints each one's median time, the
// assistant's over the bare window's, and each one's peak memory at that moment.
//
//   rq-bench-startup [--rounds 15]
//   xvfb-run -a rq-bench-startup     # with a real X server (without a display it runs
//                                    # on the offscreen platform and says so)
//   rq-bench-startup --idle [--rounds 9] [--idle-ms 2000] [--by-owner]
//       the memory at rest instead: the assistant on its welcome page, after the
//       self-update check, and the bare window, each left running for --idle-ms after
//       it was shown; their resident and private sizes and ours over the bare one's.
//       --by-owner adds where the resident pages of each lie at that moment (the
//       program, each library, the fonts, malloc's heap, other anonymous maps), and
//       malloc's own account of its heap.
//   rq-bench-startup --report-rows 10000 [--rounds 15]
//       the assistant against itself instead: its start with a report that holds that
//       many unsent rows of earlier runs, against its start with the delivered, empty
//       report; each start is given a fresh copy of its report, so every round starts
//       from the same rows.
//
// Both programs are the build's own, unchanged: the probe library is loaded into them
// (LD_PRELOAD) and reports from inside once the first window has been exposed and
// drawn, then ends the process on the spot. The time is taken here, from just before
// the program is started to the probe's line.
//
// The assistant is installed in a machine of its own (the tests' TestWorld: its own
// folders, registry, machine survey and processes) as the installer lays it out: the
// program and its fonts, the delivered databases, the stand-ins of the system tools.
// Its maker's server and geolocation service are a demo server on loopback, so the
// survey's geolocation answers as it would over a good line. Round 0 warms the caches
// and is not counted.
#include "bench/benchsupport.h"
#include "platform/environment.h"
#include "rq_settings.h"
#include "system/catalogue/core/udm.h"
#include "system/controller/core/endpoints.h"
#include "tests/support/testworld.h"
#include "tools/demoserver/demoserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace {

// The run's folder goes with the run, also when the run does not end as planned: a
// signal that ends the benchmark, or one of its fatal checks, first ends the program
// being measured and then removes the folder.
std::atomic<pid_t> measured{0}; // the program being timed, until it has ended
QString runFolder;              // set before the thread that waits for the signals starts
std::mutex cleanUpLock;
bool cleanedUp = false;

void cleanUp()
{
    const std::lock_guard lock(cleanUpLock);
    if (cleanedUp)
        return;
    cleanedUp = true;
    if (const pid_t pid = measured.exchange(0); pid > 0)
        ::kill(pid, SIGKILL);
    if (!runFolder.isEmpty())
        QDir(runFolder).removeRecursively();
}

void cleanUpWhenFatal(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type == QtFatalMsg)
        cleanUp();
}

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int ending : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, ending);
    return set;
}

// Called first thing, before any thread exists: every thread then leaves the ending
// signals to the one that cleanUpOnEnd starts.
void holdEndingSignals()
{
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void cleanUpOnEnd(const QString &folder)
{
    runFolder = folder;
    qInstallMessageHandler(cleanUpWhenFatal);
    std::thread([] {
        const sigset_t set = endingSignals();
        int ending = 0;
        if (sigwait(&set, &ending) != 0)
            return;
        cleanUp();
        // Ends as the signal would have ended it.
        std::signal(ending, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(ending);
        ::_exit(128 + ending);
    }).detach();
}

struct Shown
{
    double ms = 0;
    qint64 peakKib = 0;
    qint64 residentKib = 0; // at rest
    qint64 privateKib = 0;  // at rest
    QString title;
};

// Starts `program` with the probe loaded (and `extra` in its environment) and waits for
// its line.
Shown timeToWindow(const QString &program, const QByteArray &preload, const QList<QByteArray> &extra = {})
{
    std::vector<QByteArray> env;
    for (char **entry = environ; *entry; ++entry) {
        if (!QByteArray(*entry).startsWith("LD_PRELOAD="))
            env.emplace_back(*entry);
    }
    env.push_back("LD_PRELOAD=" + preload);
    env.insert(env.end(), extra.cbegin(), extra.cend());
    std::vector<char *> envp;
    for (QByteArray &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(program);
    char *argv[] = {path.data(), nullptr};

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        qFatal("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The program gets the signals that this one leaves to its waiting thread.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0)
        qFatal("cannot start %s: %s", path.constData(), std::strerror(rc));
    measured = pid;

    Shown shown;
    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(out[0], &c, 1);
        if (n == 1 && c != '\n') {
            line += c;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    shown.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(out[0]);
    measured = 0; // not reaped yet, so its number is not another's
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() >= 3 && fields[0] == "shown") {
        shown.peakKib = fields[1].toLongLong();
        shown.title = QString::fromUtf8(line.mid(fields[0].size() + fields[1].size() + 2));
    } else if (fields.size() >= 4 && fields[0] == "idle") {
        shown.residentKib = fields[1].toLongLong();
        shown.privateKib = fields[2].toLongLong();
        shown.title = QString::fromUtf8(fields[3]);
    } else {
        qFatal("%s ended (status %d) without showing a window", path.constData(), status);
    }
    return shown;
}

// The starts of one program over the rounds.
struct Series
{
    std::vector<double> ms;
    qint64 peakKib = 0;

    void add(const Shown &shown)
    {
        ms.push_back(shown.ms);
        peakKib = std::max(peakKib, shown.peakKib);
    }
};

void printHeader(const char *what, const char *against)
{
    std::printf("%-12s %8s %8s %8s %8s %s\n", what, "ms", "min ms", "max ms", against, "peak RSS MiB");
}

void printRow(const QString &name, const Series &series, double ratio)
{
    std::printf("%-12s %8.1f %8.1f %8.1f %8.2f %.1f\n", qPrintable(name), rq::bench::median(series.ms),
                *std::min_element(series.ms.begin(), series.ms.end()),
                *std::max_element(series.ms.begin(), series.ms.end()), ratio, double(series.peakKib) / 1024);
}

void copyOrDie(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
}

// The assistant laid out in `world` as the installer does; gives the program file.
QString install(rq::test::TestWorld &world)
{
    const QString program = world.programFiles() + u"/RaverizivaQuelmora/"_s;
    const QString exe = program + u"RaverizivaQuelmora.exe"_s;
    copyOrDie(QStringLiteral(RQ_ASSISTANT), exe);
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    for (const QString &font :
         {u"roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"_s, u"roboto/unhinted/RobotoTTF/Roboto-Bold.ttf"_s,
          u"roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"_s, u"roboto/unhinted/RobotoTTF/Roboto-Light.ttf"_s,
          u"lato/Lato-Regular.ttf"_s, u"lato/Lato-Bold.ttf"_s, u"lato/Lato-Light.ttf"_s,
          u"lato/Lato-Medium.ttf"_s, u"lato/Lato-Semibold.ttf"_s}) {
        const QString file = u"/usr/share/fonts/truetype/"_s + font;
        if (QFile::exists(file))
            copyOrDie(file, program + u"fonts/"_s + QFileInfo(file).fileName());
    }
    const QString data = world.localAppData() + u"/RaverizivaQuelmora/"_s;
    for (const QString &database : {u"Zedivid.qel"_s, u"Zedividrel.qel"_s})
        copyOrDie(QStringLiteral(RQ_DELIVERED_DIR) + u'/' + database, data + database);
    QDirIterator tools(QStringLiteral(RQ_TOOLS_DIR), QDir::Files | QDir::Executable);
    while (tools.hasNext()) {
        const QString tool = tools.next();
        copyOrDie(tool, world.windowsFolder() + u"/system32/"_s + tools.fileName());
        QFile::setPermissions(world.windowsFolder() + u"/system32/"_s + tools.fileName(),
                              QFile::permissions(tool));
    }
    return exe;
}

// What a mapping of /proc/<pid>/smaps belongs to: a library by its name without its
// version, the program, the fonts, malloc's main heap, the other anonymous maps (blocks
// that malloc maps on their own, the arenas of other threads, stacks, the window's
// backing store).
QString ownerOf(const QByteArray &path, const QString &program)
{
    if (path.isEmpty())
        return u"anonymous maps"_s;
    if (path == "[heap]")
        return u"heap (malloc's main arena)"_s;
    if (path.startsWith('['))
        return u"stacks and kernel's pages"_s;
    const QString file = QString::fromLocal8Bit(path);
    if (file == program)
        return u"the program"_s;
    const QString name = QFileInfo(file).fileName();
    if (name.endsWith(u".ttf"_s) || name.endsWith(u".otf"_s) || file.contains(u"/fonts/"_s))
        return u"fonts"_s;
    if (const qsizetype so = name.indexOf(u".so"_s); so > 0)
        return name.left(so);
    if (file.contains(u"fontconfig"_s))
        return u"fontconfig's caches"_s;
    return name;
}

// Resident and private dirty KiB by owner, from a copy of /proc/<pid>/smaps.
using Owners = std::map<QString, std::pair<qint64, qint64>>;
Owners residentByOwner(const QString &smaps, const QString &program)
{
    QFile file(smaps);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the probe left no %s", qPrintable(smaps));
    Owners owners;
    QString owner;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            owner = ownerOf(fields.size() >= 6 ? line.mid(line.indexOf(fields[5])).trimmed() : QByteArray(),
                            program);
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            owners[owner].first += fields[1].toLongLong();
        } else if (fields.size() >= 2 && fields[0] == "Private_Dirty:") {
            owners[owner].second += fields[1].toLongLong();
        }
    }
    return owners;
}

// malloc's account at rest, over all its arenas: their size, the blocks mapped on their
// own, in use, free but held; and the number of arenas.
struct MallocAccount
{
    std::vector<double> arena, mapped, used, held, arenas;
};

void addMallocAccount(MallocAccount &account, const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("the probe left no %s", qPrintable(file));
    const QByteArray text = in.readAll();
    const QList<QByteArray> counts = text.left(text.indexOf('\n')).split(' ');
    if (counts.size() < 4)
        qFatal("%s does not begin with mallinfo2's counts", qPrintable(file));
    account.arena.push_back(counts[0].toDouble() / (1 << 20));
    account.mapped.push_back(counts[1].toDouble() / (1 << 20));
    account.used.push_back(counts[2].toDouble() / (1 << 20));
    account.held.push_back(counts[3].toDouble() / (1 << 20));
    account.arenas.push_back(text.count("<heap nr="));
}

void printByOwner(const std::vector<Owners> &ours, const std::vector<Owners> &bare)
{
    std::set<QString> owners;
    for (const std::vector<Owners> *program : {&ours, &bare}) {
        for (const Owners &round : *program) {
            for (const auto &[owner, kib] : round)
                owners.insert(owner);
        }
    }
    // An owner that a round does not have counts as nothing in that round.
    const auto medianOf = [](const std::vector<Owners> &rounds, const QString &owner, bool dirty) {
        std::vector<double> values;
        for (const Owners &round : rounds) {
            const auto found = round.find(owner);
            values.push_back(found == round.end()
                                 ? 0.0
                                 : double(dirty ? found->second.second : found->second.first) / 1024);
        }
        return rq::bench::median(values);
    };
    struct Row
    {
        QString owner;
        double ours, bare, dirty;
    };
    std::vector<Row> rows;
    Row rest{u"the rest"_s, 0, 0, 0};
    int restCount = 0;
    for (const QString &owner : owners) {
        const Row row{owner, medianOf(ours, owner, false), medianOf(bare, owner, false),
                      medianOf(ours, owner, true)};
        if (std::max(row.ours, row.bare) >= 0.1 || std::abs(row.ours - row.bare) >= 0.05) {
            rows.push_back(row);
        } else {
            rest.ours += row.ours;
            rest.bare += row.bare;
            rest.dirty += row.dirty;
            ++restCount;
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row &a, const Row &b) { return a.ours - a.bare > b.ours - b.bare; });
    rest.owner = u"the rest (%1 more owners)"_s.arg(restCount);
    rows.push_back(rest);
    std::printf("\n%-34s %10s %10s %10s %14s\n", "resident by owner (medians)", "ours MiB", "bare MiB",
                "more MiB", "ours dirty MiB");
    for (const Row &row : rows) {
        std::printf("%-34s %10.2f %10.2f %10.2f %14.2f\n", qPrintable(row.owner), row.ours, row.bare,
                    row.ours - row.bare, row.dirty);
    }
}

void printMallocAccount(const char *name, const MallocAccount &account)
{
    std::printf("%-12s %10.2f %10.2f %10.2f %10.2f %7.0f\n", name, rq::bench::median(account.arena),
                rq::bench::median(account.mapped), rq::bench::median(account.used),
                rq::bench::median(account.held), rq::bench::median(account.arenas));
}

// The memory at rest of the assistant on its welcome page and of the bare window.
void measureIdle(const QString &assistant, const QByteArray &probe, int rounds, int idleMs, bool byOwner)
{
    const QByteArray wait = "RQ_PROBE_IDLE_MS=" + QByteArray::number(idleMs);
    const QString dump = runFolder + u"/at-rest"_s;
    const QByteArray dumpTo = "RQ_PROBE_DUMP=" + QFile::encodeName(dump);
    std::vector<double> bareResident, barePrivate, oursResident, oursPrivate, residentRatios, privateRatios;
    std::vector<Owners> oursOwners, bareOwners;
    MallocAccount oursMalloc, bareMalloc;
    for (int round = 0; round <= rounds; ++round) {
        QList<QByteArray> bareEnv{wait}, oursEnv{wait, "RQ_PROBE_PAGE=TFWCmsg"};
        if (byOwner && round > 0) {
            bareEnv.append(dumpTo);
            oursEnv.append(dumpTo + ".ours");
        }
        const Shown bare = timeToWindow(QStringLiteral(RQ_BARE_WINDOW), probe, bareEnv);
        if (byOwner && round > 0) {
            bareOwners.push_back(residentByOwner(dump + u".smaps"_s, QStringLiteral(RQ_BARE_WINDOW)));
            addMallocAccount(bareMalloc, dump + u".malloc"_s);
        }
        const Shown ours = timeToWindow(assistant, probe, oursEnv);
        if (byOwner && round > 0) {
            oursOwners.push_back(residentByOwner(dump + u".ours.smaps"_s, assistant));
            addMallocAccount(oursMalloc, dump + u".ours.malloc"_s);
        }
        if (round == 0)
            continue;
        bareResident.push_back(double(bare.residentKib) / 1024);
        barePrivate.push_back(double(bare.privateKib) / 1024);
        oursResident.push_back(double(ours.residentKib) / 1024);
        oursPrivate.push_back(double(ours.privateKib) / 1024);
        residentRatios.push_back(double(ours.residentKib) / double(bare.residentKib));
        privateRatios.push_back(double(ours.privateKib) / double(bare.privateKib));
    }
    std::printf("%-12s %12s %8s %8s %8s %12s %8s\n", "program", "resident MiB", "min", "max", "x bare",
                "private MiB", "x bare");
    const auto row = [](const char *name, const std::vector<double> &resident, double residentRatio,
                        const std::vector<double> &priv, double privateRatio) {
        std::printf("%-12s %12.1f %8.1f %8.1f %8.2f %12.1f %8.2f\n", name, rq::bench::median(resident),
                    *std::min_element(resident.begin(), resident.end()),
                    *std::max_element(resident.begin(), resident.end()), residentRatio,
                    rq::bench::median(priv), privateRatio);
    };
    row("assistant", oursResident, rq::bench::median(residentRatios), oursPrivate,
        rq::bench::median(privateRatios));
    row("bare window", bareResident, 1.0, barePrivate, 1.0);
    if (!byOwner)
        return;
    printByOwner(oursOwners, bareOwners);
    std::printf("\n%-12s %10s %10s %10s %10s %7s\n", "malloc (MiB)", "arenas", "own maps", "in use",
                "free held", "count");
    printMallocAccount("assistant", oursMalloc);
    printMallocAccount("bare window", bareMalloc);
}

// A copy of the delivered report with `rows` unsent rows of earlier runs in it, each as a
// run that reached the flashing leaves it (its survey, a few minutes of log).
QString filledReport(const QString &delivered, const QString &folder, int rows)
{
    const QString name = u"filled-"_s + Tdm::ReportFileName;
    copyOrDie(delivered, folder + u'/' + name);
    Tdm dm; // keys the delivered files as the assistant does
    dm.adoLogConn.SetConnectionString(Tdm::ConnectionString(folder + u'/', name));
    dm.adoLogConn.Open();
    QString log;
    for (const QString &line :
         {u"Dispositivo Escolhido - Vexlan Kotor 7"_s, u"Verificando Status do Driver spreadtrum"_s,
          u"Drivers instalados"_s, u"Baixando regravador"_s, u"Regravador baixado e descomprimido"_s,
          u"Fazendo download do firmware do produto"_s, u"firmware baixado e descomprimido com sucesso"_s,
          u"Chamando regravador"_s, u"Lendo arquivo de firmware..."_s, u"Aguardando Detecção de dispostivo"_s,
          u"firmware regravado com sucesso"_s})
        log += u"09/03/2026 14:05:07  -  "_s + line + u"\r\n"_s;
    dm.adoLogConn.Execute(u"begin"_s);
    for (int row = 0; row < rows; ++row) {
        dm.adoLogConn.Execute(
            u"insert into systemlog (macadress, pcname, windowsuser, externalipv4, operationsystem, cpu, "
            u"memory_capacity, memory_free, disk_capacity, disk_free, city, state, systemversion, protocol, "
            u"productid, chipset, idlastuserinteraction, idsystemstatus, systemtotaltime, "
            u"firmwaredownloadtime, downloadsize, useractions, cd_cpf, cd_nome, cd_telefone, cd_email, "
            u"productname) values ('52:54:00:12:34:56', 'BALCAO-LOJA-07', 'Atendimento', '203.0.113.7', "
            u"'Microsoft Windows 10 Pro 64 bits', 'Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz', '8072', "
            u"'3120', '237', '118', 'Recife', 'Pernambuco', '2.4.1.0', ?, '21', 'spreadtrum', '18', '6', "
            u"'412', '95', '18', ?, '12345678901', 'Joana da Silva', '(81) 99999-0000', "
            u"'joana@exemplo.com.br', 'Vexlan Kotor 7')"_s,
            {u"26090307%1-000-01"_s.arg(row % 1000, 3, 10, QChar(u'0')), log});
    }
    dm.adoLogConn.Execute(u"commit"_s);
    dm.adoLogConn.Close();
    return folder + u'/' + name;
}

// The start with a report of `rows` unsent rows against the start with the empty one.
void measureReport(const QString &assistant, const QByteArray &probe, const QString &report, int rows,
                   int rounds)
{
    const QString delivered = QStringLiteral(RQ_DELIVERED_DIR) + u'/' + Tdm::ReportFileName;
    const QString filled = filledReport(delivered, QFileInfo(report).path() + u"/.."_s, rows);
    Series empty, full;
    std::vector<double> ratios;
    const auto start = [&](const QString &from) {
        copyOrDie(from, report);
        const Shown shown = timeToWindow(assistant, probe);
        if (shown.title != u"Devoriduru Quelmora"_s)
            qFatal("the assistant showed \"%s\" before its main window", qPrintable(shown.title));
        return shown;
    };
    for (int round = 0; round <= rounds; ++round) {
        Shown withEmpty, withRows;
        if (round % 2) {
            withRows = start(filled);
            withEmpty = start(delivered);
        } else {
            withEmpty = start(delivered);
            withRows = start(filled);
        }
        if (round == 0)
            continue;
        empty.add(withEmpty);
        full.add(withRows);
        ratios.push_back(withRows.ms / withEmpty.ms);
    }
    printHeader("report", "x empty");
    printRow(u"%1 rows"_s.arg(rows), full, rq::bench::median(ratios));
    printRow(u"empty"_s, empty, 1.0);
}

} // namespace

int main(int argc, char **argv)
{
    holdEndingSignals();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool idle = args.contains(u"--idle"_s);
    int rounds = idle ? 9 : 15;
    int idleMs = 2000;
    int reportRows = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--rounds"_s && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == u"--report-rows"_s && i + 1 < args.size())
            reportRows = std::max(1, args[++i].toInt());
        else if (args[i] == u"--idle-ms"_s && i + 1 < args.size())
            idleMs = std::max(0, args[++i].toInt());
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray platform =
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ? "xcb" : qgetenv("QT_QPA_PLATFORM");

    rq::test::TestWorld world;
    cleanUpOnEnd(world.folder());
    const QString assistant = install(world);
    // A desktop session has one; without it Qt warns at every start.
    const QString runtime = world.folder() + u"/runtime"_s;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    world.env().set("XDG_RUNTIME_DIR", runtime);

    rq::demo::DemoServerOptions options(world.folder() + u"/server/www"_s,
                                        world.folder() + u"/server/state"_s);
    options.onError = [](const QString &text) { std::fprintf(stderr, "server: %s\n", qPrintable(text)); };
    rq::demo::DemoServer server(options);
    world.env().set(rq::core::MakerPortVariable, QString::number(server.httpsPort()));
    world.env().set(rq::core::GeolocationPortVariable, QString::number(server.geolocationPort()));
    // The installation trusts its maker's server, so the self-update check gets its answer.
    copyOrDie(server.caFile(),
              QFileInfo(assistant).path() + u'/' + QString::fromUtf8(rq::settings::trustedCa));

    const QByteArray probe = QByteArrayLiteral(RQ_STARTUP_PROBE);
    if (idle) {
        std::printf("platform %s, %d rounds, at rest for %d ms\n", platform.constData(), rounds, idleMs);
        measureIdle(assistant, probe, rounds, idleMs, args.contains(u"--by-owner"_s));
        server.stop();
        return 0;
    }
    if (reportRows > 0) {
        std::printf("platform %s, %d rounds\n", platform.constData(), rounds);
        measureReport(assistant, probe,
                      world.localAppData() + u"/RaverizivaQuelmora/"_s + Tdm::ReportFileName, reportRows,
                      rounds);
        server.stop();
        return 0;
    }
    Series bareSeries, assistantSeries;
    std::vector<double> ratios;
    for (int round = 0; round <= rounds; ++round) {
        const Shown bare = timeToWindow(QStringLiteral(RQ_BARE_WINDOW), probe);
        const Shown ours = timeToWindow(assistant, probe);
        if (ours.title != u"Devoriduru Quelmora"_s)
            qFatal("the assistant showed \"%s\" before its main window", qPrintable(ours.title));
        if (round == 0)
            continue;
        bareSeries.add(bare);
        assistantSeries.add(ours);
        ratios.push_back(ours.ms / bare.ms);
    }
    server.stop();

    std::printf("platform %s, %d rounds\n", platform.constData(), rounds);
    printHeader("program", "x bare");
    printRow(u"assistant"_s, assistantSeries, rq::bench::median(ratios));
    printRow(u"bare window"_s, bareSeries, 1.0);
    return 0;
}
