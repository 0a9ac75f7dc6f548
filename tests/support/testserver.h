#pragma once

#include "platform/http.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace rq::test {

// An HTTPS (or plain HTTP) server inside the test process, on 127.0.0.1 and a free
// port, with a certificate from a CA made for it alone: a client trusts it only when
// given caFile(). It serves what the test puts on it, misbehaves on demand and keeps
// every request it receives.
//
//   TestServer server;
//   server.serve(u"/a/b.bin"_s, bytes);
//   http::Request request(server.url(u"/a/b.bin"_s));
//   request.caBundle = server.caFile();
//   http::send(request);
//   server.requests();
//
// Everything may be changed while the server runs; requests are answered on the
// server's own threads, so a handler must not touch the test's unguarded state.
class TestServer
{
  public:
    using Header = http::Header;
    using Headers = http::Headers;

    enum Scheme { Https, Http };

    // A request as the server received it.
    struct Request
    {
        QByteArray method;
        QString path;  // decoded, without the query
        QString query; // as sent, without the "?"
        Headers headers;
        QByteArray body;
        int clientPort = 0; // the client's end: the same for the requests of one connection

        QByteArray header(QByteArrayView name) const { return http::headerValue(headers, name); }
    };

    // A handler's answer. With status 200 a request for one byte range gets 206 and
    // the range, or 416 when the range starts past the end, as from a server of static
    // files; HEAD gets the headers only. The body is `body`, or the content of `file`
    // when that is set.
    struct Reply
    {
        Reply() = default;
        Reply(int status, QByteArray body = {}, QByteArray contentType = "application/octet-stream",
              Headers headers = {});
        static Reply fromFile(const QString &file);

        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        Headers headers;
        QString file;
    };
    using Handler = std::function<Reply(const Request &)>;

    // `certificateNames`: the subject alternative names of the server's certificate.
    explicit TestServer(Scheme scheme = Https, const QStringList &certificateNames = {
                                                   QStringLiteral("127.0.0.1"), QStringLiteral("localhost")});
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Answers keep their connection open for the client's next request, up to a
    // hundred of them; by default each answer closes it. Set before the first request.
    void keepConnections();

    int port() const;
    // "https://127.0.0.1:<port>" followed by `path`.
    QString url(const QString &path = QStringLiteral("/")) const;
    // PEM file of the CA that signed the server's certificate; empty for plain HTTP.
    QString caFile() const;

    // Answers `path` with `content`, with Range and HEAD.
    void serve(const QString &path, const QByteArray &content,
               const QByteArray &contentType = "application/octet-stream");
    // Answers every path below `prefix` with the file of the same relative path below
    // `folder` (read as it is sent, so large files cost no memory), 404 when missing.
    void serveFolder(const QString &prefix, const QString &folder);
    void respond(const QString &path, int status, const QByteArray &body = {}, const Headers &headers = {});
    void redirect(const QString &path, const QString &location, int status = 302);
    // Answers every method on `path` (GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS).
    void handle(const QString &path, Handler handler);

    // How the answers of one path travel: the test's way to make the network slow or
    // unreliable. Each setting stays until it is set again.
    void delay(const QString &path, std::chrono::milliseconds beforeAnswer);
    // The body in writes of `pieceSize` bytes with `pause` between two writes.
    void pace(const QString &path, qint64 pieceSize, std::chrono::milliseconds pause);
    // The body without end: the handler's body over and over (some bytes when it has
    // none), chunked, until the client closes the connection. With pace(), a server that
    // trickles for ever.
    void endless(const QString &path);
    // Closes the connection after `bytes` bytes of the body (0: right after the headers).
    void dropAfter(const QString &path, qint64 bytes);
    // The body chunked, without a Content-Length, as from a server that does not know
    // the size beforehand.
    void chunked(const QString &path);
    // Closes the connection of the answer that would send the byte at each of
    // `offsets` (positions in the resource) before that byte; each cut ends one answer.
    // An answer starting at an offset is not cut there, so every answer sends a byte.
    void cutAt(const QString &path, const QList<qint64> &offsets);
    // Answers every GET with 200 and the whole body, whatever range it asks for.
    void ignoreRange(const QString &path);
    // The next answer that would send the byte at `offset` sends the bytes before it
    // and then waits for release(path), as a server that stalls there.
    void holdAt(const QString &path, qint64 offset);
    // Every answer of `path` waits before its status line until release(path), as from
    // a server that took the connection and never answers; at most `atMost`, so that a
    // client without a time-out of its own gets its answer late instead of hanging the
    // test.
    void stall(const QString &path, std::chrono::milliseconds atMost = std::chrono::seconds(5));
    void release(const QString &path);

    // Where each answer's body started in the resource and how many bytes of it were
    // written to the connection, in the order the answers began.
    struct Served
    {
        qint64 first = 0;
        qint64 bytes = 0;
    };
    QList<Served> served(const QString &path) const;

    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A server that takes a try's connection and then says nothing, for as long as the test
// wants and with no time-out to wait out: `path` answers `content` (with its ranges), but
// its `nth` GET (from 1) waits before its status line until open(). The gate opens when
// it goes, so no answer outlives its test.
class SilentGet
{
  public:
    SilentGet(TestServer &server, const QString &path, const QByteArray &content, int nth);
    ~SilentGet();
    SilentGet(const SilentGet &) = delete;
    SilentGet &operator=(const SilentGet &) = delete;

    void open();

  private:
    std::promise<void> m_gate;
    bool m_open = false;
};

} // namespace rq::test
