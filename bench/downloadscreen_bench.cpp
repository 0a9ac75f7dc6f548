// The tool-archive screen (TExtFiles) against curl: the same generated file from the
// loopback demo server, fetched in turn by one showing of the screen and by the
// machine's `curl -o`, in one run. The screen does what it does in a run: it shows its
// figures and handles events at every step of the transfer, with a real platform of
// Qt (offscreen when there is no display).
//
//   rq-bench-downloadscreen [--mib 1024] [--rounds 5] [--folder DIR]
//   rq-bench-downloadscreen --client URL CA FOLDER
//       one showing that fetches URL into FOLDER (what the comparison runs in its child).
//
// Each side is a child process of its own, timed from here as a whole; each one's own
// view of its transfer is taken too: curl's "time_total", and the screen's work from
// its start to its end (the showing's set-up and its half-second close left out). The
// table gives ours over curl's for both (below 1: the screen is faster), and how often
// the screen was painted.
#include "bench/benchsupport.h"
#include "system/downloads/uFormdownloadextractgeral.h"
#include "system/startup/forms.h"
#include "tools/demoserver/demoserver.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using rq::bench::median;
using rq::bench::Run;
using rq::bench::runOrDie;

namespace {

// The screen's work timed from inside, and its paints counted.
class TimedScreen : public TExtFiles
{
  public:
    using TExtFiles::TExtFiles;

    double seconds = 0;
    int paints = 0;

  protected:
    void FormActivateOnce() override
    {
        const auto start = std::chrono::steady_clock::now();
        TExtFiles::FormActivateOnce();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return TExtFiles::event(e);
    }
};

// --client URL CA FOLDER: prints "<seconds of the screen's work> <paints> <peak KiB>
// <milliseconds a paint>".
int client(int argc, char **argv, const QStringList &args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "--client URL CA FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    Forms forms;
    forms.endpoints.trustedCa = args[1];
    TimedScreen screen(forms);
    screen.FecharForm->setInterval(0);
    screen.ZeraParm();
    screen.AddUrl(args[0]);
    screen.AddLocalSalvar(args[2] + u'/');
    screen.AddDescompDirSimNao(true);
    screen.AddProgressoGeralTitulo(u"Processando Arquivos Auxiliares..."_s);
    screen.AddExtrairParaSubDir(true);
    // What one paint of the whole screen costs (drawn into an image: showing the screen
    // would run its work once more).
    QImage canvas(screen.size(), QImage::Format_ARGB32_Premultiplied);
    constexpr int Renders = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Renders; ++i)
        screen.render(&canvas);
    const double paintMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / Renders;
    screen.paints = 0;

    screen.ShowModal();
    const int paints = screen.paints;
    std::printf("%.6f %d %lld %.3f\n", screen.seconds, paints,
                static_cast<long long>(rq::bench::peakRssKib()), paintMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!args.isEmpty() && args[0] == u"--client"_s)
        return client(argc, argv, args.mid(1));

    QCoreApplication app(argc, argv);
    const rq::bench::Flags flags(args);
    const qint64 mib = flags.count(u"--mib"_s, 1024);
    const int rounds = int(flags.count(u"--rounds"_s, 5));
    const QString folder = flags.text(u"--folder"_s, QDir::tempPath());

    const std::unique_ptr<QTemporaryDir> dir = rq::bench::runFolder(folder);
    const QString www = dir->filePath(u"www"_s);
    const QString tools = www + u"/quelmora/rewriter/"_s;
    QDir().mkpath(tools);
    rq::demo::DemoServerOptions options(www, dir->filePath(u"state"_s));
    options.onError = [](const QString &text) { std::fprintf(stderr, "server: %s\n", qPrintable(text)); };
    rq::demo::DemoServer server(options);

    const QString name = u"tool-%1.bin"_s.arg(mib);
    rq::bench::requireRoom(dir->path(), mib > rq::bench::SparseAboveMib ? mib : 2 * mib);
    const QByteArray expected = rq::bench::makeInput(tools + name, mib);
    const QString url = server.url(u"/quelmora/rewriter/"_s + name);
    const QString out = dir->filePath(u"out"_s);
    QDir().mkpath(out);
    const QString copy = out + u'/' + name;

    std::vector<double> oursWall, oursOwn, oursCpu, curlWall, curlOwn, curlCpu, wallRatios, ownRatios;
    int paints = 0;
    qint64 peakKib = 0;
    std::vector<double> paintMs;
    // Turn about, so that a drift of the machine's speed touches both alike; the
    // ratios are taken pair by pair.
    for (int round = 0; round < rounds; ++round) {
        const Run curl = runOrDie(u"curl"_s, {u"-sS"_s, u"--cacert"_s, server.caFile(), u"-o"_s, copy,
                                              u"-w"_s, u"%{time_total}"_s, url});
        if (rq::bench::md5Of(copy) != expected)
            qFatal("curl's copy is wrong");
        QFile::remove(copy);

        const Run ours =
            runOrDie(QCoreApplication::applicationFilePath(), {u"--client"_s, url, server.caFile(), out});
        const QList<QByteArray> fields = ours.output.trimmed().split(' ');
        if (fields.size() < 4)
            qFatal("the screen printed nothing useful");
        if (rq::bench::md5Of(copy) != expected)
            qFatal("the screen's copy is wrong");
        QFile::remove(copy);

        curlWall.push_back(curl.wall);
        curlOwn.push_back(curl.output.trimmed().toDouble());
        curlCpu.push_back(curl.cpu);
        oursWall.push_back(ours.wall);
        oursOwn.push_back(fields[0].toDouble());
        oursCpu.push_back(ours.cpu);
        paints = std::max(paints, fields[1].toInt());
        peakKib = std::max(peakKib, fields[2].toLongLong());
        paintMs.push_back(fields[3].toDouble());
        wallRatios.push_back(ours.wall / curl.wall);
        ownRatios.push_back(oursOwn.back() / curlOwn.back());
    }
    std::printf("%-9s %-8s %8s %8s %8s %8s %8s %8s %7s %10s %s\n", "size", "client", "MiB/s", "wall s",
                "own s", "cpu s", "wall x", "own x", "paints", "ms a paint", "peak RSS MiB");
    const QByteArray size = QByteArray::number(mib) + " MiB";
    std::printf("%-9s %-8s %8.1f %8.3f %8.3f %8.3f %8.3f %8.3f %7d %10.3f %.1f\n", size.constData(), "screen",
                double(mib) / median(oursOwn), median(oursWall), median(oursOwn), median(oursCpu),
                median(wallRatios), median(ownRatios), paints, median(paintMs), double(peakKib) / 1024);
    std::printf("%-9s %-8s %8.1f %8.3f %8.3f %8.3f\n", "", "curl", double(mib) / median(curlOwn),
                median(curlWall), median(curlOwn), median(curlCpu));
    server.stop();
    return 0;
}
