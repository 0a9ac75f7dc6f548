#include "tools/demoserver/demoserver.h"

#include "tools/demoserver/systemlogrecord.h"
#include "tools/serving/certificates.h"
#include "tools/serving/staticfiles.h"

#include "system/webservice/core/soapmessage.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace rq::demo {
namespace {

using rq::core::RecebeSystemLogArgs;
using rq::core::SoapCall;
using rq::core::SoapFaultCode;
using rq::serving::CaFileName;
using rq::serving::keptCertificates;
using rq::serving::makeTlsServer;
using rq::serving::resolveStaticPath;
using rq::serving::sendStaticFile;
using rq::serving::StaticPath;

const QString ReturnUpdate = u"ReturnUpdate"_s;
const QString RecebeSystemLog = u"RecebeSystemLog"_s;
const QString UpdateDbTvs = u"UpdateDbTvs"_s;

constexpr char Host[] = "127.0.0.1";
// A run log grows with every event of a run; no report row comes near this.
constexpr size_t kMaxRequestBytes = 16 * 1024 * 1024;
// Each connection holds one worker from its first byte to its answer's last, however
// slowly its client sends: with httplib's default of one worker per core a handful of
// slow clients kept every other request waiting.
constexpr size_t kWorkers = 64;
// The longest silence of a client while it sends its request: one that stops for
// longer gives its worker back.
constexpr auto kReadTimeout = std::chrono::seconds(5);
// The longest a client may leave the answer unread, as long as our clients wait for a
// silent server: a client busy for a moment (a screen that paints, a disk that
// flushes) is not dropped in the middle of a large file, as httplib's 5 s did.
constexpr auto kWriteTimeout = std::chrono::seconds(60);

// A client that gives up mid-answer leaves the server writing into a closed socket;
// cpp-httplib does not ask for MSG_NOSIGNAL, so the process must not die of it.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Where the plausible external address of a Brazilian PC is.
QByteArray geolocationReply()
{
    const QJsonObject place{
        {u"ip"_s, u"177.38.92.14"_s}, {u"city"_s, u"Campinas"_s}, {u"region"_s, u"São Paulo"_s}};
    return QJsonDocument(place).toJson(QJsonDocument::Compact);
}

void sendXml(httplib::Response &out, int status, const QByteArray &xml)
{
    out.status = status;
    out.set_content(xml.toStdString(), "text/xml; charset=utf-8");
}

void sendFault(httplib::Response &out, SoapFaultCode code, const QString &text)
{
    sendXml(out, 500, rq::core::buildSoapFault(code, text));
}

struct Listener
{
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    void start(int wanted, const char *what)
    {
        // Every client opens a connection per request; closing each one after its answer
        // lets stop() return at once instead of after the keep-alive wait.
        server->set_keep_alive_max_count(1);
        // An answer leaves whole at once: with Nagle's wait, its second segment waited for
        // the client's delayed ACK, some 40 ms for every web-service call.
        server->set_tcp_nodelay(true);
        server->set_payload_max_length(kMaxRequestBytes);
        server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
        server->set_read_timeout(kReadTimeout);
        server->set_write_timeout(kWriteTimeout);
        // httplib's default also sets SO_REUSEPORT, which would let a second server share
        // the port and take some of the requests: an old one left running must make the
        // new one fail instead.
        server->set_socket_options([](socket_t socket) {
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (wanted == 0)
            port = server->bind_to_any_port(Host);
        else if (server->bind_to_port(Host, wanted))
            port = wanted;
        if (port <= 0)
            throw rq::Error(u"cannot listen for the %1 on %2:%3 (is another server running there?)"_s.arg(
                QString::fromUtf8(what), QString::fromUtf8(Host), QString::number(wanted)));
        thread = std::thread([s = server.get()] { s->listen_after_bind(); });
        // stop() does nothing until the accept loop runs.
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void stop()
    {
        if (!thread.joinable())
            return;
        server->stop();
        thread.join();
    }
};

} // namespace

struct DemoServer::Impl
{
    explicit Impl(DemoServerOptions o)
        : options(std::move(o))
        , state(QDir::cleanPath(options.stateDir) + u'/')
        , record(state + u"systemlog.jsonl"_s)
    {
        if (options.tvRecordsFile.isEmpty())
            options.tvRecordsFile = state + u"UpdateDbTvs.txt"_s;
    }

    DemoServerOptions options;
    QString state;
    SystemLogRecord record;
    Listener https;
    Listener geolocation;

    std::mutex mutex;
    std::map<QString, std::pair<Answer, int>> answers; // operation: answer, calls left

    QString updateListFile() const { return state + u"updates.txt"_s; }

    void reportError(const QString &text) const
    {
        if (options.onError)
            options.onError(text);
    }

    Answer takeAnswer(const QString &operation)
    {
        std::lock_guard lock(mutex);
        const auto it = answers.find(operation);
        if (it == answers.end())
            return Answer::Normal;
        auto &[answer, left] = it->second;
        const Answer now = answer;
        if (left > 0 && --left == 0)
            answers.erase(it);
        return now;
    }

    // The text of an answer file; a missing file is an empty answer.
    std::optional<QString> answerFile(const QString &path) const
    {
        QFile file(path);
        if (!file.exists())
            return QString();
        if (!file.open(QIODevice::ReadOnly)) {
            reportError(u"cannot read %1: %2"_s.arg(path, file.errorString()));
            return std::nullopt;
        }
        return QString::fromUtf8(file.readAll());
    }

    void answerText(httplib::Response &out, const QString &operation, const QString &path,
                    Answer answer) const
    {
        if (answer == Answer::False)
            return sendXml(out, 200, rq::core::buildSoapResponse(operation, QString()));
        const std::optional<QString> text = answerFile(path);
        if (!text)
            return sendFault(out, SoapFaultCode::Server, u"Dados indisponíveis no momento."_s);
        sendXml(out, 200, rq::core::buildSoapResponse(operation, *text));
    }

    void receiveLog(httplib::Response &out, const SoapCall &call, Answer answer)
    {
        RecebeSystemLogArgs row;
        for (const auto &[name, field] : RecebeSystemLogArgs::rowFields()) {
            const std::optional<QString> value = call.argument(QString::fromUtf16(name));
            if (!value)
                return sendFault(out, SoapFaultCode::Client,
                                 u"Argumento ausente: %1."_s.arg(QString::fromUtf16(name)));
            row.*field = *value;
        }
        bool stored = false;
        if (answer != Answer::False) {
            try {
                record.append(row);
                stored = true;
            } catch (const rq::Error &e) {
                reportError(e.message());
            }
        }
        sendXml(out, 200, rq::core::buildSoapResponse(RecebeSystemLog, stored));
    }

    void soap(const httplib::Request &in, httplib::Response &out)
    {
        SoapCall call;
        try {
            call = rq::core::parseSoapRequest(QByteArray::fromStdString(in.body));
        } catch (const rq::core::SoapError &e) {
            return sendFault(out, SoapFaultCode::Client, e.message());
        }
        if (call.operation != ReturnUpdate && call.operation != RecebeSystemLog &&
            call.operation != UpdateDbTvs)
            return sendFault(out, SoapFaultCode::Client, u"Operação desconhecida: %1."_s.arg(call.operation));
        if (QByteArray::fromStdString(in.get_header_value("SOAPAction")) !=
            rq::core::soapAction(call.operation))
            return sendFault(out, SoapFaultCode::Client,
                             u"O cabeçalho SOAPAction não corresponde à operação %1."_s.arg(call.operation));

        if (options.beforeCall && !options.beforeCall(call.operation)) {
            out.status = 503;
            out.set_content("Service Unavailable", "text/plain");
            return;
        }
        const Answer answer = takeAnswer(call.operation);
        if (answer == Answer::Http500) {
            out.status = 500;
            out.set_content("Internal Server Error", "text/plain");
            return;
        }
        if (answer == Answer::SoapFault)
            return sendFault(out, SoapFaultCode::Server, u"Falha interna do serviço."_s);
        // The key given is never repeated: it is a secret, and a wrong one may be close.
        if (call.argument(u"Key"_s) != options.webServiceKey)
            return sendFault(out, SoapFaultCode::Client, u"Chave de acesso inválida."_s);

        if (call.operation == ReturnUpdate)
            answerText(out, ReturnUpdate, updateListFile(), answer);
        else if (call.operation == UpdateDbTvs)
            answerText(out, UpdateDbTvs, options.tvRecordsFile, answer);
        else
            receiveLog(out, call, answer);
    }

    void download(const httplib::Request &in, httplib::Response &out) const
    {
        static const QStringList anyCase{u"/quelmora/updates/"_s, u"/quelmora/rewriter/"_s};
        const QString path = QString::fromStdString(in.path);
        if (options.beforeDownload)
            options.beforeDownload(path);
        const StaticPath found = resolveStaticPath(options.wwwDir, path, anyCase);
        if (found.kind == StaticPath::Found) {
            const bool firmware = path.startsWith(QString::fromUtf16(FirmwarePath));
            return sendStaticFile(in, out, found.file, firmware ? options.firmwareBytesPerSecond : 0,
                                  *options.clock);
        }
        out.status = found.kind == StaticPath::Refused ? 403 : 404;
        out.set_content(out.status == 403 ? "forbidden" : "not found", "text/plain");
    }

    void dispatch(const httplib::Request &in, httplib::Response &out)
    {
        const bool soapPath = QString::fromStdString(in.path) == QString::fromUtf16(SoapPath);
        const bool post = in.method == "POST";
        if (soapPath && post)
            return soap(in, out);
        if (soapPath || post) {
            out.status = 405;
            out.set_header("Allow", soapPath ? "POST" : "GET, HEAD");
            out.set_content("method not allowed", "text/plain");
            return;
        }
        download(in, out);
    }
};

DemoServer::DemoServer(DemoServerOptions options)
    : d(std::make_unique<Impl>(std::move(options)))
{
    ignoreBrokenPipes();
    const rq::serving::Certificates certificates =
        keptCertificates(d->state, {u"127.0.0.1"_s, u"localhost"_s}, u"RaverizivaQuelmora demo"_s);
    d->https.server = makeTlsServer(certificates);
    const auto dispatch = [impl = d.get()](const httplib::Request &in, httplib::Response &out) {
        impl->dispatch(in, out);
    };
    d->https.server->Get(".*", dispatch); // HEAD as well
    d->https.server->Post(".*", dispatch);
    d->https.server->set_exception_handler(
        [impl = d.get()](const httplib::Request &, httplib::Response &out, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                impl->reportError(QString::fromUtf8(e.what()));
            } catch (...) {
                impl->reportError(u"unknown error while answering"_s);
            }
            out.status = 500;
            out.set_content("Internal Server Error", "text/plain");
        });

    // The geolocation service takes the token of the assistant's retry and answers the
    // same with or without it.
    d->geolocation.server = std::make_unique<httplib::Server>();
    d->geolocation.server->Get("/json", [](const httplib::Request &, httplib::Response &out) {
        out.set_content(geolocationReply().toStdString(), "application/json; charset=utf-8");
    });

    d->https.start(d->options.httpsPort, "download server and web service");
    try {
        d->geolocation.start(d->options.geolocationPort, "geolocation service");
    } catch (...) {
        d->https.stop();
        throw;
    }
}

DemoServer::~DemoServer()
{
    stop();
}

void DemoServer::stop()
{
    d->https.stop();
    d->geolocation.stop();
}

int DemoServer::httpsPort() const
{
    return d->https.port;
}

int DemoServer::geolocationPort() const
{
    return d->geolocation.port;
}

QString DemoServer::url(const QString &path) const
{
    return u"https://%1:%2"_s.arg(QString::fromUtf8(Host)).arg(d->https.port) + path;
}

QString DemoServer::caFile() const
{
    return d->state + QString::fromUtf16(CaFileName);
}

rq::core::Endpoints DemoServer::endpoints() const
{
    rq::core::Endpoints endpoints;
    endpoints.downloadServer = url(QString());
    endpoints.webServiceUrl = url(QString::fromUtf16(SoapPath));
    endpoints.webServiceKey = d->options.webServiceKey;
    endpoints.geolocationHost = u"%1:%2"_s.arg(QString::fromUtf8(Host)).arg(d->geolocation.port);
    endpoints.trustedCa = caFile();
    return endpoints;
}

void DemoServer::setAnswer(const QString &operation, Answer answer, int times)
{
    std::lock_guard lock(d->mutex);
    if (answer == Answer::Normal || times == 0)
        d->answers.erase(operation);
    else
        d->answers[operation] = {answer, times < 0 ? -1 : times};
}

QString DemoServer::updateListFile() const
{
    return d->updateListFile();
}

QList<RecebeSystemLogArgs> DemoServer::storedRows() const
{
    return d->record.rows();
}

} // namespace rq::demo
