#include "platform/http.h"

#include "platform/environment.h"
#include "rq_settings.h"

#include <QDir>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace rq::http {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest the caller's progress callback waits while nothing arrives: short
// enough for a user-interface thread that handles its events there to stay fluent.
constexpr int kPollMs = 50;

// How much one read from the socket may take. libcurl's own 16 KiB made a plain HTTP
// download of a firmware file a read, a sink call and a file write every 16 KiB, about
// a fifth more processor time than with this; over TLS a read still ends at a record
// (16 KiB). The buffer is one per transfer.
constexpr long kReceiveBufferBytes = 256 * 1024;

bool initialiseLibcurl()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

QString programFolder()
{
    return env::withTrailingDelim(env::variable(u"ProgramFiles"_s)) + u"RaverizivaQuelmora/"_s;
}

QString caBundlePath(const QString &given)
{
    const QString path = given.isEmpty() ? QString::fromUtf8(settings::trustedCa) : given;
    return QDir::isRelativePath(path) ? programFolder() + path : path;
}

Outcome outcomeOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return Outcome::Completed;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return Outcome::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return Outcome::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return Outcome::TlsFailed;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return Outcome::Interrupted;
    case CURLE_ABORTED_BY_CALLBACK:
        return Outcome::Aborted;
    default:
        return Outcome::Failed;
    }
}

// "bytes 4000-9999/10000" -> 4000
std::optional<qint64> rangeStartOf(const QByteArray &contentRange)
{
    const QByteArray spec = contentRange.trimmed();
    if (!spec.startsWith("bytes "))
        return std::nullopt;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 start = spec.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

struct Transfer
{
    explicit Transfer(const Request &r)
        : request(r)
    {
    }

    const Request &request;
    Response response;
    qint64 contentLength = -1; // of the answer whose headers came last
    // That answer named a length that is no number of bytes (libcurl reads one beyond
    // 63 bits as none at all and takes whatever comes until the connection closes).
    bool lengthUnreadable = false;
    bool headersDelivered = false;
    bool stoppedByCaller = false;
    qint64 kept = 0; // bytes of the answer held in memory
    bool tooLarge = false;
    const SteadyClock::time_point startedAt = SteadyClock::now();
    std::optional<SteadyClock::time_point> requestSentAt;
    SteadyClock::time_point lastByteAt = SteadyClock::now();
    char errorBuffer[CURL_ERROR_SIZE] = {};

    qint64 total() const { return contentLength >= 0 ? response.bodyOffset + contentLength : 0; }

    // Whether `n` more bytes may be held; the first that may not ends the transfer.
    bool keep(size_t n)
    {
        if (qint64(n) > request.keptLimit - kept) {
            tooLarge = true;
            return false;
        }
        kept += qint64(n);
        return true;
    }

    // Interim answers (100 Continue, redirects that are followed) have no body that
    // reaches us, so the headers in place at the first body byte, or at the end, are
    // the final answer's.
    bool deliverHeaders()
    {
        if (headersDelivered)
            return true;
        headersDelivered = true;
        if (request.onHeaders && !request.onHeaders(response)) {
            stoppedByCaller = true;
            return false;
        }
        return true;
    }

    void endOfHeaders()
    {
        contentLength = -1;
        lengthUnreadable = false;
        if (const QByteArray given = response.header("Content-Length").trimmed(); !given.isEmpty()) {
            bool ok = false;
            const qint64 length = given.toLongLong(&ok);
            if (ok && length >= 0)
                contentLength = length;
            else
                lengthUnreadable = true;
        }
        response.bodyOffset = 0;
        if (response.status == 206)
            response.bodyOffset = rangeStartOf(response.header("Content-Range")).value_or(request.rangeStart);
    }
};

size_t onHeaderLine(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const size_t n = size * count;
    t.lastByteAt = SteadyClock::now();
    // Every header line is held, those of interim answers included, which could
    // otherwise come without end.
    if (!t.keep(n))
        return 0;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // Each answer starts with its status line; an interim answer's headers go.
        const QList<QByteArray> parts = line.split(' ');
        t.response.status = parts.size() > 1 ? parts[1].toInt() : 0;
        t.response.headers.clear();
    } else if (line.isEmpty()) {
        t.endOfHeaders();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t.response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return n;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const size_t n = size * count;
    t.lastByteAt = SteadyClock::now();
    if (!t.deliverHeaders())
        return 0;
    const qint64 offset = t.response.bodyOffset + t.response.received;
    if (t.request.sink) {
        if (!t.request.sink(QByteArrayView(data, qsizetype(n)), offset)) {
            t.stoppedByCaller = true;
            return 0;
        }
    } else {
        if (!t.keep(n))
            return 0;
        t.response.body.append(data, qsizetype(n));
    }
    t.response.received += qint64(n);
    return n;
}

int onRequestSent(void *user, char *, char *, int, int)
{
    static_cast<Transfer *>(user)->requestSentAt = SteadyClock::now();
    return CURL_PREREQFUNC_OK;
}

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

HeaderList headerList(const Request &request)
{
    curl_slist *list = nullptr;
    auto add = [&list](const QByteArray &line) { list = curl_slist_append(list, line.constData()); };
    for (const auto &[name, value] : request.headers)
        add(name + ": " + value);
    if (!request.allowCached) {
        add("Cache-Control: no-cache");
        add("Pragma: no-cache");
    }
    return HeaderList(list);
}

void configure(CURL *easy, Transfer &t, curl_slist *headers)
{
    const Request &r = t.request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Several threads may transfer at once: no signals (libcurl's alarm-based time-outs
    // are process-wide).
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    if (r.connectTimeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(r.connectTimeout.count()));

    switch (r.method) {
    case Method::Get:
        break;
    case Method::Head:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    case Method::Post:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.constData());
        break;
    }
    if (r.rangeStart > 0 || r.rangeEnd >= 0) {
        QByteArray range = QByteArray::number(r.rangeStart) + '-';
        if (r.rangeEnd >= 0)
            range += QByteArray::number(r.rangeEnd);
        curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
    }
    if (!r.userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, r.userAgent.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    // Only the given bundle is trusted; libcurl's built-in CA folder would add the
    // system store behind it.
    curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(caBundlePath(r.caBundle)).constData());
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char *>(nullptr));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onRequestSent);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
}

Response failure(Outcome outcome, const QString &error)
{
    Response response;
    response.outcome = outcome;
    response.error = error;
    return response;
}

void finish(Transfer &t, Outcome outcome, const QString &error)
{
    t.response.outcome = outcome;
    t.response.error = error;
}

QString stoppedByCaller()
{
    return u"Transfer stopped by the caller"_s;
}

// libcurl's own blocking call would run our progress callback only about once a
// second while the server is silent, and it has no time-out for a silence shorter
// than a second: this loop drives the transfer itself. Gives libcurl's result when
// the transfer ended by itself, nothing when this loop ended it.
std::optional<CURLcode> run(CURLM *multi, CURL *easy, Transfer &t)
{
    const Request &request = t.request;
    curl_off_t uploaded = 0;
    for (;;) {
        int running = 0;
        if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
            finish(t, Outcome::Failed, QString::fromUtf8(curl_multi_strerror(mc)));
            return std::nullopt;
        }
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE)
                return msg->data.result;
        }
        if (running == 0) {
            finish(t, Outcome::Failed, u"Transfer ended without a result"_s);
            return std::nullopt;
        }

        const auto now = SteadyClock::now();
        curl_off_t up = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
        if (up != uploaded) { // sending counts as activity too
            uploaded = up;
            t.lastByteAt = now;
        }
        if (request.readTimeout.count() > 0 && t.requestSentAt &&
            now - std::max(*t.requestSentAt, t.lastByteAt) >= request.readTimeout) {
            finish(t, Outcome::TimedOut,
                   u"No data received for %1 ms"_s.arg(qint64(request.readTimeout.count())));
            return std::nullopt;
        }
        if (request.totalTimeout.count() > 0 && now - t.startedAt >= request.totalTimeout) {
            finish(t, Outcome::TimedOut,
                   u"The answer took more than %1 ms in all"_s.arg(qint64(request.totalTimeout.count())));
            return std::nullopt;
        }
        if (request.onProgress &&
            !request.onProgress(t.response.bodyOffset + t.response.received, t.total())) {
            finish(t, Outcome::Aborted, stoppedByCaller());
            return std::nullopt;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
}

// Whether the final answer carries a body at all, whatever its headers say.
bool hasBody(const Transfer &t)
{
    const int status = t.response.status;
    return t.request.method != Method::Head && status >= 200 && status != 204 && status != 304;
}

// libcurl counts a transfer as done once the connection ends, even where the answer
// itself says that more should have come.
void settleCompleted(Transfer &t)
{
    const Response &r = t.response;
    if (t.lengthUnreadable) {
        finish(t, Outcome::Failed,
               u"The answer's Content-Length \"%1\" is no length"_s.arg(
                   QString::fromLatin1(r.header("Content-Length").trimmed())));
    } else if (hasBody(t) && t.contentLength >= 0 && r.received < t.contentLength &&
               headerValue(r.headers, "Transfer-Encoding").isEmpty()) {
        finish(t, Outcome::Interrupted,
               u"The answer ended after %1 of its %2 bytes"_s.arg(r.received).arg(t.contentLength));
    } else {
        t.response.outcome = Outcome::Completed;
    }
}

void settle(Transfer &t, CURLcode result)
{
    if (t.tooLarge) {
        finish(t, Outcome::TooLarge, u"The answer held more than %1 bytes"_s.arg(t.request.keptLimit));
    } else if (result == CURLE_OK && t.deliverHeaders()) {
        settleCompleted(t);
    } else if (t.stoppedByCaller) {
        finish(t, Outcome::Aborted, stoppedByCaller());
    } else {
        finish(t, outcomeOf(result),
               t.errorBuffer[0] ? QString::fromUtf8(t.errorBuffer)
                                : QString::fromUtf8(curl_easy_strerror(result)));
    }
}

} // namespace

QByteArray headerValue(const Headers &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

Response perform(CURLM *multi, CURL *easy, const Request &request)
{
    Transfer t(request);
    const HeaderList headers = headerList(request);
    configure(easy, t, headers.get());
    curl_multi_add_handle(multi, easy);
    const std::optional<CURLcode> result = run(multi, easy, t);
    // A transfer that ended whole leaves its connection to the multi handle's pool; one
    // ended half-way closes it.
    curl_multi_remove_handle(multi, easy);
    if (result)
        settle(t, *result);
    return std::move(t.response);
}

} // namespace

Response send(const Request &request)
{
    if (!initialiseLibcurl())
        return failure(Outcome::Failed, u"libcurl could not be initialised"_s);
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi)
        return failure(Outcome::Failed, u"libcurl could not create a transfer"_s);
    return perform(multi.get(), easy.get(), request);
}

struct Session::Impl
{
    // The pool of open connections lives in the multi handle, the TLS sessions to
    // resume in the easy one: both stay from one request to the next.
    MultiHandle multi;
    EasyHandle easy;
};

Session::Session()
    : d(std::make_unique<Impl>())
{
}

Session::~Session() = default;

Response Session::send(const Request &request)
{
    if (!initialiseLibcurl())
        return failure(Outcome::Failed, u"libcurl could not be initialised"_s);
    if (!d->multi || !d->easy) {
        d->multi.reset(curl_multi_init());
        d->easy.reset(curl_easy_init());
        if (!d->multi || !d->easy)
            return failure(Outcome::Failed, u"libcurl could not create a transfer"_s);
    } else {
        // Every option of the last request goes; its connection and TLS session stay.
        curl_easy_reset(d->easy.get());
    }
    return perform(d->multi.get(), d->easy.get(), request);
}

QString toString(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Completed:
        return u"completed"_s;
    case Outcome::ConnectFailed:
        return u"connection failed"_s;
    case Outcome::TlsFailed:
        return u"TLS failure"_s;
    case Outcome::TimedOut:
        return u"timed out"_s;
    case Outcome::Interrupted:
        return u"interrupted"_s;
    case Outcome::Aborted:
        return u"aborted"_s;
    case Outcome::TooLarge:
        return u"too large"_s;
    case Outcome::Failed:
        break;
    }
    return u"failed"_s;
}

} // namespace rq::http
