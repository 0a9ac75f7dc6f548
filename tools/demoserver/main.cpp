// rq-demoserver: the maker's servers for the demo installation (see demoserver.h).
// It prints one line when it serves and then only errors, and stops cleanly on
// SIGTERM or SIGINT.
#include "tools/demoserver/demoserver.h"

#include "platform/errors.h"
#include "rq_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <pthread.h>

#include <csignal>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void printLine(std::FILE *to, const QString &text)
{
    // Every line carries the program's prefix and is flushed at once, so it appears immediately
    // even when the stream is a pipe.
    std::fprintf(to, "rq-demoserver: %s\n", text.toLocal8Bit().constData());
    std::fflush(to);
}

// The port of the build's setting, or `fallback` when it names none.
int settingPort(const char *setting, int fallback)
{
    QString text = QString::fromUtf8(setting);
    if (!text.contains(u"://"_s))
        text.prepend(u"http://"_s);
    return QUrl(text).port(fallback);
}

int portOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    bool ok = false;
    const int port = parser.value(option).toInt(&ok);
    // Non-numbers and values outside 0..65535 end the program with code 2. A value of 0 passes and
    // means any free port.
    if (!ok || port < 0 || port > 65535) {
        printLine(stderr, u"not a port number: %1"_s.arg(parser.value(option)));
        std::exit(2);
    }
    return port;
}

} // namespace

int main(int argc, char **argv)
{
    // Blocked before any server thread exists, so every thread inherits the mask and
    // only the sigwait() below ever takes these two.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"rq-demoserver"_s);

    // Default ports come from the build's download-server and geolocation settings, or 443 and 80
    // when those name none.
    const int httpsDefault = settingPort(rq::settings::downloadServer, 443);
    const int geoDefault = settingPort(rq::settings::geolocationHost, 80);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The maker's servers for the demo installation, on 127.0.0.1: downloads "
        u"and the web service over HTTPS, the IP geolocation over HTTP."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s,
                                  u"HTTPS port of the downloads and the web service (0: any free)."_s,
                                  u"port"_s, QString::number(httpsDefault));
    const QCommandLineOption geoPort(u"geo-port"_s, u"HTTP port of the geolocation service (0: any free)."_s,
                                     u"port"_s, QString::number(geoDefault));
    const QCommandLineOption www(u"www"_s, u"Folder of the files to serve."_s, u"folder"_s, u"www"_s);
    const QCommandLineOption state(u"state"_s,
                                   u"Folder of the certificates, the update list and the received reports."_s,
                                   u"folder"_s, u"state"_s);
    const QCommandLineOption tvRecords(
        u"tv-records"_s, u"File of the TV records (default: UpdateDbTvs.txt in the state folder)."_s,
        u"file"_s);
    const QCommandLineOption firmwareRate(
        u"firmware-rate"_s,
        u"Bytes per second that each answer of a firmware file (below /quelmora/firmwares/) goes out at, "
        u"as over a home line (0: no limit)."_s,
        u"bytes"_s, u"0"_s);
    parser.addOptions({port, geoPort, www, state, tvRecords, firmwareRate});
    // process() itself ends the program on --help or an unknown option.
    parser.process(app);

    rq::demo::DemoServerOptions options;
    options.httpsPort = portOption(parser, port);
    options.geolocationPort = portOption(parser, geoPort);
    // Relative folders are resolved against the current directory before the server receives them.
    options.wwwDir = QDir(parser.value(www)).absolutePath();
    options.stateDir = QDir(parser.value(state)).absolutePath();
    if (parser.isSet(tvRecords))
        options.tvRecordsFile = QDir(parser.value(tvRecords)).absolutePath();
    bool rateOk = false;
    options.firmwareBytesPerSecond = parser.value(firmwareRate).toLongLong(&rateOk);
    // A negative rate or non-number is refused; 0 passes and means no limit.
    if (!rateOk || options.firmwareBytesPerSecond < 0) {
        printLine(stderr, u"not a rate in bytes per second: %1"_s.arg(parser.value(firmwareRate)));
        return 2;
    }
    options.onError = [](const QString &text) { printLine(stderr, text); };
    // A missing www folder is refused before any port is bound or certificate made.
    if (!QDir(options.wwwDir).exists()) {
        printLine(stderr, u"the www folder %1 does not exist"_s.arg(options.wwwDir));
        return 2;
    }

    try {
        // Construction binds both ports and starts serving; an rq::Error from it (a taken port, an
        // unwritable state folder) ends the program with code 1.
        rq::demo::DemoServer server(options);
        printLine(stdout, u"serving %1 (downloads, web service) and http://%2 (geolocation) from %3"_s.arg(
                              server.url(QString()), server.endpoints().geolocationHost, options.wwwDir));
        int received = 0;
        // The main thread only waits here. received gets the signal's number, which is not used;
        // stop() then waits for the requests under way before the server is destroyed.
        sigwait(&stopSignals, &received);
        server.stop();
    } catch (const rq::Error &e) {
        printLine(stderr, e.message());
        return 1;
    }
    // Exit codes: 0 after a signal and a clean stop, 1 when the server cannot start, 2 for bad
    // options.
    return 0;
}
