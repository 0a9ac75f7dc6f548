/*
 * Serves one fixed, hand-written HTTP answer on a loopback port from a thread of its own. The
 * constructor binds and listens before it starts the thread, which runs serve() until the
 * destructor sets `stopping`. Connections are taken one at a time: the request's headers are read,
 * the answer is sent whole or in paced pieces, and the connection is closed. `answered` is shared
 * between that thread and the test.
 */
#include "tests/support/rawserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {
namespace {

// Reads until the blank line that ends a request's headers; false when the client
// goes first. Requests without a body are all that the tests send here.
bool readRequest(int connection)
{
    QByteArray seen;
    char buffer[4096];
    while (!seen.contains("\r\n\r\n")) {
        // Anything read past the blank line is dropped along with `seen`.
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        seen.append(buffer, n);
    }
    return true;
}

// Gives up when the client closes the connection or the server is going.
void sendAll(int connection, const QByteArray &bytes, qsizetype pieceSize, std::chrono::milliseconds pause,
             const std::atomic<bool> &stopping)
{
    qsizetype sent = 0;
    while (sent < bytes.size() && !stopping) {
        // The pause falls only between pieces, never before the first one.
        if (sent > 0 && pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const qsizetype piece =
            pieceSize > 0 ? std::min(pieceSize, bytes.size() - sent) : bytes.size() - sent;
        // MSG_NOSIGNAL turns a closed peer into an error return, not a SIGPIPE for the test
        // process.
        const ssize_t n = ::send(connection, bytes.constData() + sent, size_t(piece), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

struct RawServer::Impl
{
    QByteArray answer;
    qsizetype pieceSize = 0;
    std::chrono::milliseconds pause{0};
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping = false;
    std::atomic<int> answered = 0;
    std::thread thread;

    void serve()
    {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            // The 20 ms poll timeout bounds how long a stop waits while no client is connecting.
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            if (readRequest(connection)) {
                sendAll(connection, answer, pieceSize, pause, stopping);
                ++answered;
            }
            ::shutdown(connection, SHUT_RDWR);
            ::close(connection);
        }
    }
};

RawServer::RawServer(QByteArray answer, qsizetype pieceSize, std::chrono::milliseconds pause)
    : d(std::make_unique<Impl>())
{
    d->answer = std::move(answer);
    d->pieceSize = pieceSize;
    d->pause = pause;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves port 0, so bind takes any free port, which getsockname reads back
    // into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(d->listener, 8) != 0 ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (d->listener >= 0)
            ::close(d->listener);
        throw std::runtime_error("raw server: no free port");
    }
    d->port = ntohs(address.sin_port);
    // The thread holds the raw Impl pointer; the destructor joins it before `d` is freed.
    d->thread = std::thread([impl = d.get()] { impl->serve(); });
}

RawServer::~RawServer()
{
    d->stopping = true;
    // Joining before the listener is closed keeps serve from polling a closed descriptor.
    d->thread.join();
    ::close(d->listener);
}

QString RawServer::url(const QString &path) const
{
    return u"http://127.0.0.1:"_s + QString::number(d->port) + path;
}

int RawServer::answered() const
{
    return d->answered;
}

} // namespace rq::test
