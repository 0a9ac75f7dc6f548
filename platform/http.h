#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// The one HTTP client of the system. Every downloader and the web-service client wrap
// it; none of them talks to libcurl. A call of send() is one request on a connection
// of its own; a Session keeps its connection for the next request. Either blocks the
// calling thread until the answer is whole, the transfer fails or the caller stops
// it. Calls may run on several threads at once, each Session on one at a time.
//
// Who owns which time-out:
//   connectTimeout  name lookup, TCP connect and the TLS handshake, all together;
//   readTimeout     from the moment the request is sent: the longest silence of the
//                   server (no byte of the answer) before the transfer is given up;
//   totalTimeout    the whole request, from its start to its answer's last byte: a
//                   server that sends a byte now and then is never silent for long;
//   the caller      anything else, such as a download's own end, through the
//                   progress callback, which runs regularly even while no byte
//                   arrives.
//
// What an answer may hold in memory is bounded too (Request::keptLimit): a server that
// sends without end fails the request instead of filling the memory.
namespace rq::http {

using Header = std::pair<QByteArray, QByteArray>;
using Headers = QList<Header>;

// The first value of the header `name` (compared without regard to case); empty when
// there is none.
QByteArray headerValue(const Headers &headers, QByteArrayView name);

enum class Method { Get, Head, Post };

// How a call ended. Only Completed means an HTTP answer arrived whole; its status may
// still be anything (a 404 is a completed answer).
enum class Outcome {
    Completed,
    ConnectFailed, // host not found, connection refused: no request was sent
    TlsFailed,     // handshake failed, certificate not trusted or not for this host
    TimedOut,      // connect, read or total time-out
    Interrupted,   // connection lost, or the body shorter than its Content-Length
    Aborted,       // stopped by the caller's progress, headers or sink callback
    TooLarge,      // the answer held more than the request's keptLimit
    Failed,        // anything else: malformed URL, unsupported scheme, protocol error
                   // (a Content-Length that is no number of bytes among them)
};

struct Response;

inline constexpr qint64 DefaultKeptLimit = 16 * 1024 * 1024;

// Bytes done and the total so far, both counted from the resource's first byte: after
// a resumed request they include the bytes before the resume offset. The total is 0
// while unknown. Return false to stop the transfer.
using ProgressCallback = std::function<bool(qint64 done, qint64 total)>;

// Called once with the final answer's status and headers, before its first body byte
// (an answer without a body: when it ends). Return false to stop the transfer (say,
// before an error page reaches a file); the status stays readable in the result.
using HeadersCallback = std::function<bool(const Response &head)>;

// Takes the body piece by piece in place of Response::body. `offset` is where `data`
// stands in the resource: the first piece of a 206 answer to a resumed request starts
// at the resume offset, the first piece of any other answer at 0. Return false to
// stop the transfer (say, when the disk is full).
using Sink = std::function<bool(QByteArrayView data, qint64 offset)>;

struct Request
{
    Request() = default;
    explicit Request(QString address)
        : url(std::move(address))
    {
    }

    QString url; // http:// or https://
    Method method = Method::Get;
    QByteArray body; // sent with Post
    Headers headers;
    QString userAgent; // empty: no User-Agent header
    // The system never follows a redirect: the 3xx answer itself comes back.
    bool followRedirects = false;
    std::chrono::milliseconds connectTimeout{0}; // 0: libcurl's own (300 s)
    std::chrono::milliseconds readTimeout{0};    // 0: wait for ever
    std::chrono::milliseconds totalTimeout{0};   // 0: as long as the answer goes on
    // The most bytes of the answer held in memory: its header lines, and its body
    // unless a sink takes it. An answer that would hold more ends the transfer as
    // TooLarge. The default bounds a caller that names no size of its own.
    qint64 keptLimit = DefaultKeptLimit;
    // The byte range asked for: from rangeStart (a resume offset) up to and including
    // rangeEnd, or to the resource's end when rangeEnd is negative. No Range header is
    // sent for the whole resource (0, -1).
    qint64 rangeStart = 0;
    qint64 rangeEnd = -1;
    // False asks every cache on the way to let the origin server answer.
    bool allowCached = true;
    // PEM bundle of the CAs that a TLS server's certificate must chain to; nothing
    // else is trusted. Empty: the build's trusted CA. A relative path is read from
    // the program folder. Peer and host name are always verified.
    QString caBundle;

    ProgressCallback onProgress;
    HeadersCallback onHeaders;
    Sink sink;
};

struct Response
{
    Outcome outcome = Outcome::Failed;
    int status = 0; // 0 when no answer arrived
    Headers headers;
    QByteArray body;       // empty when a sink took the body
    qint64 bodyOffset = 0; // where the body's first byte stands in the resource
    qint64 received = 0;   // body bytes received, whether kept here or given to the sink
    QString error;         // readable reason when the outcome is not Completed

    bool completed() const { return outcome == Outcome::Completed; }
    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

Response send(const Request &request);

// Requests one after the other over the connection of the first, as long as the
// server keeps it open (and over a new one, made as send() makes it, once it does
// not): a client that asks the same server many times pays for one TCP and TLS
// handshake instead of one for each. A request that ended half-way closes the
// connection, so the next one never reads what was left of an earlier answer.
class Session
{
  public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Response send(const Request &request);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

QString toString(Outcome outcome);

} // namespace rq::http
