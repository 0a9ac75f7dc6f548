/*
 * Runs a cpp-httplib server on its own thread and routes every request through Impl::dispatch.
 * Under one mutex, dispatch records the request, picks a handler's or a served folder's Reply and
 * the path's Delivery, and then hands them to sendReply. sendReply narrows the body to the
 * requested span and streams it piece by piece, applying pacing, drops, chunking and the one-off
 * cuts and holds held in the path's Traffic. Traffic is shared between the test's calls and the
 * answers in flight, and it also counts the bytes each answer wrote. The destructor frees and
 * closes every Traffic before it stops the server.
 */
#include "tests/support/testserver.h"

#include "tests/support/testcert.h"
#include "tools/serving/certificates.h"
#include "tools/serving/staticfiles.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {
namespace {

// The write size when pace() set none; a 1 MiB body goes out in 16 writes.
constexpr qint64 kDefaultPiece = 64 * 1024;

// How the answers of one path travel.
struct Delivery
{
    std::chrono::milliseconds delay{0}; // before the status line
    qint64 pieceSize = 0;               // body bytes per write (0: kDefaultPiece)
    std::chrono::milliseconds pause{0}; // between two writes of the body
    qint64 dropAfter = -1;              // close the connection after this many body bytes
    bool chunked = false;               // no Content-Length: the size is not told
    bool endless = false;               // the body goes on until the client leaves
    bool ignoreRange = false;           // 200 and the whole body for every request
    std::chrono::milliseconds stall{0}; // the longest wait for a release before the status line
};

// What a test asked of one path's answers one at a time (cuts, a hold) and what the
// answers sent. Shared with the answers being sent, which outlive no server.
struct Traffic
{
    std::mutex mutex;
    std::condition_variable wake;
    // Offsets in the resource; each one ends at most one answer and is then erased.
    std::set<qint64> cuts;
    // One pending hold per path: a later holdAt() replaces it, and the first answer that meets it
    // clears it.
    std::optional<qint64> hold;
    // Cleared by holdAt() and stall() and set again by release(path), so one release frees both a
    // hold and a stall.
    bool released = true;
    std::atomic<bool> closing = false; // the server is going: no answer goes on
    // Answers to HEAD and answers with an empty span never call take(), so they are not listed
    // here.
    QList<TestServer::Served> served;

    struct Answer
    {
        std::optional<qint64> cut;  // the body's length before its cut
        std::optional<qint64> wait; // where, from the body's first byte, it waits for a release
        qsizetype index = 0;        // in `served`
    };

    // Begins an answer of `length` bytes from `first`: the cut and the hold it meets are
    // its alone.
    Answer take(qint64 first, qint64 length)
    {
        std::lock_guard lock(mutex);
        std::optional<qint64> cut;
        // upper_bound skips a cut equal to `first`. With cuts {100, 300}, an answer of 1000 bytes
        // from 0 gets cut 100, and the retry from 100 gets cut 200 (300 - 100).
        if (const auto it = cuts.upper_bound(first); it != cuts.end() && *it < first + length) {
            cut = *it - first;
            cuts.erase(it);
        }
        std::optional<qint64> wait;
        // A hold is matched only within the bytes sent before the cut. In the retry above, a hold
        // at 150 gives wait 50, while one at 350 is left for a later answer.
        if (hold && *hold >= first && *hold < first + cut.value_or(length)) {
            wait = *hold - first;
            hold.reset();
        }
        // `served` only grows, so the returned index keeps addressing this entry for count().
        served.append({first, 0});
        return {cut, wait, served.size() - 1};
    }

    void releaseAll()
    {
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }

    void waitForRelease()
    {
        std::unique_lock lock(mutex);
        // No time limit: holds wait here, and the destructor frees them through releaseAll().
        wake.wait(lock, [this] { return released; });
    }

    void waitForRelease(std::chrono::milliseconds atMost)
    {
        std::unique_lock lock(mutex);
        // Returns after `atMost` even when nothing released it, so a stall ends by itself.
        wake.wait_for(lock, atMost, [this] { return released; });
    }

    void count(qsizetype answer, qint64 bytes)
    {
        std::lock_guard lock(mutex);
        served[answer].bytes += bytes;
    }
};

// A client that gives up mid-answer leaves the server writing into a closed socket;
// cpp-httplib does not ask for MSG_NOSIGNAL, so the test process must not die of it.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// The query is taken from the raw target after its first '?', while `path` comes from httplib's
// parsed path.
TestServer::Request toRequest(const httplib::Request &in)
{
    TestServer::Request request;
    request.method = QByteArray::fromStdString(in.method);
    request.path = QString::fromStdString(in.path);
    if (const auto question = in.target.find('?'); question != std::string::npos)
        request.query = QString::fromStdString(in.target.substr(question + 1));
    for (const auto &[name, value] : in.headers)
        request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    request.body = QByteArray::fromStdString(in.body);
    request.clientPort = in.remote_port;
    return request;
}

// The body of one answer, read piece by piece as httplib asks for it.
class Content
{
  public:
    // If `file` cannot be opened, the content falls back to `body`, which fromFile leaves empty.
    explicit Content(const TestServer::Reply &reply)
        : m_bytes(reply.body)
    {
        if (!reply.file.isEmpty()) {
            m_file = std::make_shared<QFile>(reply.file);
            if (!m_file->open(QIODevice::ReadOnly))
                m_file.reset();
        }
    }

    qint64 size() const { return m_file ? m_file->size() : m_bytes.size(); }

    // Reads by absolute offset; copies of Content share one QFile. A failed seek gives an empty
    // piece, and that ends the answer.
    QByteArray read(qint64 offset, qint64 length) const
    {
        if (!m_file)
            return m_bytes.mid(offset, length);
        if (!m_file->seek(offset))
            return {};
        return m_file->read(length);
    }

  private:
    QByteArray m_bytes;
    std::shared_ptr<QFile> m_file;
};

// take() is called only for an entry in `served`; its cut and wait are not used. The answer ends
// when a write fails, the client leaves or the server closes.
void sendEndless(const TestServer::Reply &reply, Delivery delivery, const std::shared_ptr<Traffic> &traffic,
                 httplib::Response &out)
{
    const QByteArray pattern = reply.body.isEmpty() ? QByteArray(4096, 'e') : reply.body;
    const qsizetype answer = traffic->take(0, std::numeric_limits<qint64>::max()).index;
    auto sent = std::make_shared<qint64>(0);
    // `sent` is held through a shared_ptr because the lambda is not mutable and cannot change its
    // own captures.
    out.set_chunked_content_provider(reply.contentType.toStdString(), [=](size_t, httplib::DataSink &sink) {
        if (traffic->closing)
            return false;
        if (*sent > 0 && delivery.pause.count() > 0)
            std::this_thread::sleep_for(delivery.pause);
        const qint64 n = delivery.pieceSize > 0 ? delivery.pieceSize : kDefaultPiece;
        QByteArray piece;
        // Wraps around the pattern. A 10-byte body with pieceSize 25 gives body, body and its
        // first 5 bytes, so the next piece starts at byte 5.
        while (piece.size() < n)
            piece += pattern.mid((*sent + piece.size()) % pattern.size(), n - piece.size());
        if (!sink.write(piece.constData(), size_t(piece.size())))
            return false;
        *sent += piece.size();
        traffic->count(answer, piece.size());
        return true;
    });
}

void sendReply(const TestServer::Reply &reply, Delivery delivery, const std::shared_ptr<Traffic> &traffic,
               const httplib::Request &in, httplib::Response &out)
{
    // Status and extra headers are set before the endless branch, so both kinds of answer carry
    // them.
    for (const auto &[name, value] : reply.headers)
        out.set_header(name.toStdString(), value.toStdString());
    out.status = reply.status;
    if (delivery.endless && in.method != "HEAD")
        return sendEndless(reply, delivery, traffic, out);
    const Content content(reply);
    const std::string type = reply.contentType.toStdString();

    // Only a whole answer is cut to a range.
    const auto part =
        rq::serving::answerRange(in, out, content.size(), reply.status == 200 && !delivery.ignoreRange);
    if (!part)
        return;
    const rq::serving::ByteSpan span = *part;

    // An empty span takes nothing from Traffic, so it meets no cut or hold.
    if (span.length == 0) {
        out.set_content(std::string(), type);
        return;
    }
    std::optional<qint64> holdAt;
    qsizetype answer = 0;
    // HEAD sends no body, so it neither uses up a cut or hold nor counts as served.
    const std::shared_ptr<Traffic> record = in.method == "HEAD" ? nullptr : traffic;
    if (record) {
        const Traffic::Answer taken = record->take(span.first, span.length);
        if (taken.cut)
            delivery.dropAfter =
                delivery.dropAfter >= 0 ? std::min(delivery.dropAfter, *taken.cut) : *taken.cut;
        holdAt = taken.wait;
        answer = taken.index;
    }
    auto sent = std::make_shared<qint64>(0);
    // Both provider kinds use this lambda. `offset` and `sent` count from the span's start, so the
    // content is read at base + offset.
    const auto writePiece = [content, delivery, sent, record, holdAt, answer, base = span.first,
                             end = span.length](size_t offset, httplib::DataSink &sink) {
        // The check runs before each write. dropAfter 0 sends only the headers, and 300 with 64
        // KiB pieces sends one 300-byte write and drops on the next call.
        if (delivery.dropAfter >= 0 && *sent >= delivery.dropAfter)
            return false; // closes the connection mid-body
        // The previous write stopped exactly at the hold, so this call blocks until release(path)
        // or the destructor.
        if (holdAt && *sent == *holdAt)
            record->waitForRelease();
        qint64 n =
            std::min(end - qint64(offset), delivery.pieceSize > 0 ? delivery.pieceSize : kDefaultPiece);
        if (delivery.dropAfter >= 0)
            n = std::min(n, delivery.dropAfter - *sent);
        // The write is cut short to end at the hold: with holdAt 50, the first write is 50 bytes
        // and the second call waits.
        if (holdAt && *sent < *holdAt)
            n = std::min(n, *holdAt - *sent);
        if (*sent > 0 && delivery.pause.count() > 0)
            std::this_thread::sleep_for(delivery.pause);
        const QByteArray piece = content.read(base + qint64(offset), n);
        // A piece that reads back empty, such as after a failed seek, ends the answer, and so does
        // a failed write.
        if (piece.isEmpty() || !sink.write(piece.constData(), size_t(piece.size())))
            return false;
        *sent += piece.size();
        if (record)
            record->count(answer, piece.size());
        // A chunked body must be ended explicitly. With a known length, httplib stops by itself at
        // span.length.
        if (delivery.chunked && qint64(offset) + piece.size() >= end)
            sink.done();
        return true;
    };
    if (delivery.chunked) {
        out.set_chunked_content_provider(type, writePiece);
        return;
    }
    out.set_content_provider(
        size_t(span.length), type,
        [writePiece](size_t offset, size_t, httplib::DataSink &sink) { return writePiece(offset, sink); });
}

} // namespace

TestServer::Reply::Reply(int code, QByteArray content, QByteArray type, Headers extraHeaders)
    : status(code)
    , body(std::move(content))
    , contentType(std::move(type))
    , headers(std::move(extraHeaders))
{
}

// Status stays 200, so a folder's files get Range and HEAD handling.
TestServer::Reply TestServer::Reply::fromFile(const QString &file)
{
    Reply reply;
    reply.file = file;
    return reply;
}

struct TestServer::Impl
{
    bool tls = true;
    QTemporaryDir dir;
    QString caFile;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    // Guards every member below. No code takes it while holding a Traffic's mutex.
    mutable std::mutex mutex;
    std::map<QString, Handler> routes;
    std::vector<std::pair<QString, QString>> folders; // prefix, folder
    std::map<QString, Delivery> deliveries;
    // Entries are never erased, so the destructor reaches every Traffic that an answer holds.
    std::map<QString, std::shared_ptr<Traffic>> traffic;
    QList<Request> recorded;

    // The caller must hold `mutex`.
    std::shared_ptr<Traffic> trafficOf(const QString &path)
    {
        auto &entry = traffic[path];
        if (!entry)
            entry = std::make_shared<Traffic>();
        return entry;
    }

    // Folders are tried in the order they were added. A `..` segment stops the search with 404.
    // With prefix /files/ and folder /tmp/x, /files/a/b.bin maps to /tmp/x/a/b.bin.
    Reply fromFolder(const QString &path) const
    {
        for (const auto &[prefix, folder] : folders) {
            if (!path.startsWith(prefix))
                continue;
            const QString relative = path.mid(prefix.size());
            if (relative.split(u'/').contains(u".."_s))
                break;
            const QString file = folder + u'/' + relative;
            if (QFileInfo(file).isFile())
                return Reply::fromFile(file);
        }
        return Reply(404, "not found", "text/plain");
    }

    // Only the lookups run under `mutex`. The handler, stall and delay run outside it, so a
    // blocking handler such as SilentGet's stalls neither the test's calls nor other requests. A
    // route wins over a folder.
    void dispatch(const httplib::Request &in, httplib::Response &out)
    {
        const Request request = toRequest(in);
        Handler handler;
        Delivery delivery;
        Reply reply;
        std::shared_ptr<Traffic> paths;
        {
            std::lock_guard lock(mutex);
            recorded.append(request);
            paths = trafficOf(request.path);
            if (const auto route = routes.find(request.path); route != routes.end())
                handler = route->second;
            else
                reply = fromFolder(request.path);
            if (const auto it = deliveries.find(request.path); it != deliveries.end())
                delivery = it->second;
        }
        if (handler)
            reply = handler(request);
        // Waits until release(path), the destructor or the time limit, whichever comes first.
        if (delivery.stall.count() > 0)
            paths->waitForRelease(delivery.stall);
        if (delivery.delay.count() > 0)
            std::this_thread::sleep_for(delivery.delay);
        sendReply(reply, delivery, paths, in, out);
    }
};

TestServer::TestServer(Scheme scheme, const QStringList &certificateNames)
    : d(std::make_unique<Impl>())
{
    ignoreBrokenPipes();
    d->tls = scheme == Https;
    if (!d->dir.isValid())
        throw std::runtime_error("test server: no temporary folder");
    if (d->tls) {
        const TestCertificates certs = makeTestCertificates(certificateNames);
        // The CA file lives in the server's temporary folder, so it lasts as long as the server.
        d->caFile = d->dir.filePath(u"ca.pem"_s);
        QFile file(d->caFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(certs.caPem) != certs.caPem.size())
            throw std::runtime_error("test server: cannot write the CA file");
        d->server = rq::serving::makeTlsServer({certs.caPem, certs.serverCertPem, certs.serverKeyPem});
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    if (!d->server->is_valid())
        throw std::runtime_error("test server: cannot set up");

    // The client opens a connection per request; answering each with "close" lets the
    // server's threads go at once, so the server stops quickly.
    d->server->set_keep_alive_max_count(1);
    // A raw Impl pointer is enough here, because the destructor joins the server thread before `d`
    // is freed.
    const auto dispatch = [impl = d.get()](const httplib::Request &in, httplib::Response &out) {
        impl->dispatch(in, out);
    };
    d->server->Get(".*", dispatch); // HEAD as well
    d->server->Post(".*", dispatch);
    d->server->Put(".*", dispatch);
    d->server->Patch(".*", dispatch);
    d->server->Delete(".*", dispatch);
    d->server->Options(".*", dispatch);

    // The socket is bound before listening, so port() is already known when the constructor
    // returns.
    d->port = d->server->bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("test server: no free port");
    d->thread = std::thread([server = d->server.get()] { server->listen_after_bind(); });
    // stop() is a no-op until the accept loop runs.
    while (!d->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    {
        std::lock_guard lock(d->mutex);
        for (const auto &[path, traffic] : d->traffic) {
            traffic->closing = true;
            traffic->releaseAll();
        }
    }
    d->server->stop();
    d->thread.join();
}

void TestServer::keepConnections()
{
    d->server->set_keep_alive_max_count(100);
}

int TestServer::port() const
{
    return d->port;
}

QString TestServer::url(const QString &path) const
{
    return (d->tls ? u"https"_s : u"http"_s) + u"://127.0.0.1:"_s + QString::number(d->port) + path;
}

QString TestServer::caFile() const
{
    return d->caFile;
}

void TestServer::serve(const QString &path, const QByteArray &content, const QByteArray &contentType)
{
    // The handler replies 200, so sendReply gives it Range and HEAD handling.
    handle(path, [content, contentType](const Request &) { return Reply(200, content, contentType); });
}

void TestServer::serveFolder(const QString &prefix, const QString &folder)
{
    std::lock_guard lock(d->mutex);
    // The prefix is stored with a trailing '/', so /files matches /files/a but not /filesx.
    d->folders.emplace_back(prefix.endsWith(u'/') ? prefix : prefix + u'/', QDir::cleanPath(folder));
}

void TestServer::respond(const QString &path, int status, const QByteArray &body, const Headers &headers)
{
    handle(path,
           [status, body, headers](const Request &) { return Reply(status, body, "text/plain", headers); });
}

void TestServer::redirect(const QString &path, const QString &location, int status)
{
    respond(path, status, {}, {{"Location", location.toUtf8()}});
}

void TestServer::handle(const QString &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Replaces any earlier handler for the path.
    d->routes[path] = std::move(handler);
}

void TestServer::delay(const QString &path, std::chrono::milliseconds beforeAnswer)
{
    std::lock_guard lock(d->mutex);
    // dispatch copies a path's Delivery per request, so a setting reaches only answers that begin
    // afterwards.
    d->deliveries[path].delay = beforeAnswer;
}

void TestServer::pace(const QString &path, qint64 pieceSize, std::chrono::milliseconds pause)
{
    std::lock_guard lock(d->mutex);
    d->deliveries[path].pieceSize = pieceSize;
    d->deliveries[path].pause = pause;
}

void TestServer::dropAfter(const QString &path, qint64 bytes)
{
    std::lock_guard lock(d->mutex);
    d->deliveries[path].dropAfter = bytes;
}

void TestServer::endless(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->deliveries[path].endless = true;
}

void TestServer::chunked(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->deliveries[path].chunked = true;
}

void TestServer::cutAt(const QString &path, const QList<qint64> &offsets)
{
    std::lock_guard lock(d->mutex);
    const std::shared_ptr<Traffic> traffic = d->trafficOf(path);
    std::lock_guard cuts(traffic->mutex);
    // The offsets go into a set, so a duplicate adds nothing.
    traffic->cuts.insert(offsets.begin(), offsets.end());
}

void TestServer::ignoreRange(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->deliveries[path].ignoreRange = true;
}

void TestServer::holdAt(const QString &path, qint64 offset)
{
    std::lock_guard lock(d->mutex);
    const std::shared_ptr<Traffic> traffic = d->trafficOf(path);
    std::lock_guard hold(traffic->mutex);
    traffic->hold = offset;
    // Also delays a stalled answer on this path until release(path).
    traffic->released = false;
}

void TestServer::stall(const QString &path, std::chrono::milliseconds atMost)
{
    std::lock_guard lock(d->mutex);
    // Shares `released` with holdAt(), so release(path) ends both.
    d->deliveries[path].stall = atMost;
    const std::shared_ptr<Traffic> traffic = d->trafficOf(path);
    std::lock_guard stalled(traffic->mutex);
    traffic->released = false;
}

void TestServer::release(const QString &path)
{
    std::lock_guard lock(d->mutex);
    // Until holdAt() or stall() clears it again, answers on this path pass holds and stalls
    // without waiting.
    d->trafficOf(path)->releaseAll();
}

QList<TestServer::Served> TestServer::served(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->traffic.find(path);
    // A path with no Traffic yet gives an empty list.
    if (it == d->traffic.end())
        return {};
    std::lock_guard served(it->second->mutex);
    // A copy taken under the Traffic's lock: counts as of this moment.
    return it->second->served;
}

QList<TestServer::Request> TestServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

// The decoded path must match exactly; the query plays no part.
QList<TestServer::Request> TestServer::requests(const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

SilentGet::SilentGet(TestServer &server, const QString &path, const QByteArray &content, int nth)
{
    // Counts only GETs, across the server's threads; HEAD passes without counting.
    auto gets = std::make_shared<std::atomic<int>>(0);
    server.handle(path,
                  [content, nth, gets, gate = m_gate.get_future().share()](const TestServer::Request &r) {
                      if (r.method == "GET" && ++*gets == nth)
                          gate.wait();
                      return TestServer::Reply(200, content);
                  });
}

SilentGet::~SilentGet()
{
    open();
}

void SilentGet::open()
{
    // A promise's value can be set only once, so a second open() returns here.
    if (m_open)
        return;
    m_open = true;
    m_gate.set_value();
}

} // namespace rq::test
