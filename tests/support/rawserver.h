#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

namespace rq::test {

// A plain-HTTP server on 127.0.0.1 and a free port that answers every connection with
// bytes the test wrote by hand, status line and headers included, and then closes it:
// for the answers that lie about themselves, which no server library would send.
//
//   RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
//   http::send(http::Request(server.url(u"/f"_s)));
class RawServer
{
  public:
    // With `pieceSize`, the answer goes in writes of that many bytes with `pause`
    // between two: a server that trickles.
    explicit RawServer(QByteArray answer, qsizetype pieceSize = 0,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    ~RawServer();
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    QString url(const QString &path = QStringLiteral("/")) const;
    // The connections whose request was read whole and answered.
    int answered() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace rq::test
