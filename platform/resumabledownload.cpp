#include "platform/resumabledownload.h"

#include "platform/downloadfile.h"
#include "platform/http.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace rq::download {
namespace {

// What a list filled by the caller must be for a transfer to go on from it: pieces
// that cover the resource once each, each done no further than its length, or the one
// open-ended piece of a resource of unknown size.
bool trusted(QList<ResourceStateItem> items, qint64 size)
{
    if (items.isEmpty() || size < 0)
        return false;
    if (size == 0) {
        return items.size() == 1 && items[0].ResourcePos == 0 && items[0].BytesToProceed == 0 &&
               items[0].BytesProceed >= 0;
    }
    std::sort(items.begin(), items.end(), [](const ResourceStateItem &a, const ResourceStateItem &b) {
        return a.ResourcePos < b.ResourcePos;
    });
    qint64 next = 0;
    for (const ResourceStateItem &item : items) {
        if (item.ResourcePos != next || item.BytesToProceed < 0 || item.BytesProceed < 0 ||
            item.BytesProceed > item.BytesToProceed || item.BytesToProceed > size - next)
            return false;
        next += item.BytesToProceed;
    }
    return next == size;
}

// "bytes 100-199/1000": first byte and total (-1 when the server writes "*").
struct ContentRange
{
    qint64 first = 0;
    qint64 total = -1;
};

std::optional<ContentRange> contentRangeOf(const QByteArray &header)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    bool ok = false;
    ContentRange range;
    range.first = value.mid(6, dash - 6).trimmed().toLongLong(&ok);
    if (!ok || range.first < 0)
        return std::nullopt;
    const QByteArray total = value.mid(slash + 1).trimmed();
    if (total != "*") {
        range.total = total.toLongLong(&ok);
        if (!ok || range.total < 0)
            return std::nullopt;
    }
    return range;
}

QString requestUrl(const QString &url, int port, const QString &user, const QString &password)
{
    if (port <= 0 && user.isEmpty() && password.isEmpty())
        return url;
    QUrl address(url);
    if (port > 0)
        address.setPort(port);
    if (!user.isEmpty())
        address.setUserName(user);
    if (!password.isEmpty())
        address.setPassword(password);
    return address.toString(QUrl::FullyEncoded);
}

} // namespace

// How one piece, or the whole transfer, ended. A higher value outweighs a lower one
// when the pieces' ends are put together.
enum class ResumableDownload::End : int {
    Complete,
    Abandoned, // another piece ended the transfer
    Failed,    // tries used up
    Full,      // the disk has no room left beyond the reserve: going on later can mend it
    Stopped,   // Stop()
    Changed,   // the server's resource is not the one the list describes
    Error,     // the local file cannot be written, or the answers make no sense
};

struct ResumableDownload::Job
{
    http::Request request; // address, trust and time-outs of every try
    QString localFile;
    std::optional<files::DiskRoom> room; // what the pieces may write on the file's disk
    int threads = 1;
    int tries = 1;
    std::atomic<bool> abandon{false}; // a piece ended the transfer for every piece

    // The cause behind the weightiest end so far: the one the transfer ends with.
    void note(End end, Failure cause)
    {
        std::lock_guard lock(mutex);
        if (end > worst) {
            worst = end;
            failure = cause;
        }
    }
    Failure failureOf(End end)
    {
        std::lock_guard lock(mutex);
        return end == worst ? failure : Failure::None;
    }
    void forget()
    {
        std::lock_guard lock(mutex);
        worst = End::Complete;
        failure = Failure::None;
    }

  private:
    std::mutex mutex;
    End worst = End::Complete;
    Failure failure = Failure::None;
};

// One piece's tries. `index` -1 is the piece of a resource not known yet: its first
// answer lays the list out as one piece and it goes on as that piece.
class ResumableDownload::Piece
{
  public:
    Piece(ResumableDownload &owner, Job &job, int index)
        : m_owner(owner)
        , m_job(job)
        , m_index(index)
    {
    }

    End run()
    {
        const files::OwnFileOpen opened =
            files::openOwnFile(m_file, m_job.localFile, QIODevice::ReadWrite | QIODevice::Unbuffered);
        if (!opened.ok())
            return opened.diskFull() ? fail(End::Full, Failure::DiskFull) : fail(End::Error, Failure::Local);
        for (int attempt = 0; attempt < m_job.tries; ++attempt) {
            if (m_job.abandon)
                return End::Abandoned;
            if (m_owner.m_stop)
                return End::Stopped;
            {
                std::lock_guard lock(state().m_mutex);
                state().m_try = attempt + 1;
            }
            const End end = tryOnce();
            if (end == End::Changed || end == End::Error || end == End::Full)
                return fail(end, m_failure);
            if (end != End::Failed)
                return end;
        }
        m_job.note(End::Failed, m_failure);
        return End::Failed;
    }

  private:
    End fail(End end, Failure cause)
    {
        m_job.note(end, cause);
        m_job.abandon = true;
        return end;
    }

    bool stopping() const { return m_owner.m_stop || m_job.abandon; }

    ResourceStateList &state() { return m_owner.m_state; }

    // Takes the piece as the list has it now.
    void load()
    {
        std::lock_guard lock(state().m_mutex);
        const ResourceStateItem &item = state().m_items[m_index];
        m_pos = item.ResourcePos;
        m_length = item.BytesToProceed;
        m_next = item.ResourcePos + item.BytesProceed;
        m_openEnded = state().m_size == 0;
    }

    bool complete() const { return !m_openEnded && m_next >= m_pos + m_length; }

    End tryOnce()
    {
        m_result.reset();
        m_failure = Failure::Server;
        if (m_index >= 0) {
            load();
            if (complete())
                return End::Complete;
        } else {
            m_pos = m_next = m_length = 0;
            m_openEnded = true;
        }
        m_tryStart = m_next;

        http::Request request = m_job.request;
        request.rangeStart = m_next;
        request.rangeEnd = m_openEnded ? -1 : m_pos + m_length - 1;
        request.onHeaders = [this](const http::Response &head) { return onHeaders(head); };
        request.sink = [this](QByteArrayView data, qint64 offset) { return onData(data, offset); };
        request.onProgress = [this](qint64, qint64) { return !stopping(); };
        const http::Response response = http::send(request);

        if (m_result)
            return *m_result;
        if (m_index >= 0 && complete())
            return End::Complete;
        if (stopping())
            return m_owner.m_stop ? End::Stopped : End::Abandoned;
        if (m_index >= 0 && m_openEnded && response.completed()) {
            // The answer ended where the resource does: now its size is known.
            std::lock_guard lock(state().m_mutex);
            state().m_items[m_index].BytesToProceed = m_next;
            state().m_size = m_next;
            return End::Complete;
        }
        // A whole answer that still left the piece short is the server's doing.
        if (!response.completed())
            m_failure = Failure::Connection;
        return End::Failed;
    }

    bool refuse(End end, Failure cause = Failure::Server)
    {
        m_result = end;
        m_failure = cause;
        return false;
    }

    bool onHeaders(const http::Response &head)
    {
        qint64 first = 0;
        qint64 total = -1;
        if (head.status == 206) {
            const std::optional<ContentRange> range = contentRangeOf(head.header("Content-Range"));
            if (!range)
                return refuse(End::Failed);
            first = range->first;
            total = range->total;
        } else if (head.status == 200) {
            bool ok = false;
            const qint64 length = head.header("Content-Length").trimmed().toLongLong(&ok);
            if (ok && length >= 0)
                total = length;
        } else if (head.status == 416 && m_index >= 0) {
            // Nothing at the place asked for: the file on the server got shorter than
            // the bytes already here, and going on from them can never succeed.
            return refuse(End::Changed);
        } else {
            return refuse(End::Failed);
        }

        if (m_index < 0)
            return layOut(first, total);

        std::lock_guard lock(state().m_mutex);
        ResourceStateItem &item = state().m_items[m_index];
        if (total >= 0) {
            if (!m_openEnded && total != state().m_size)
                return refuse(End::Changed);
            if (m_openEnded) {
                if (total < m_next)
                    return refuse(End::Changed);
                item.BytesToProceed = total;
                state().m_size = total;
                m_length = total;
                m_openEnded = false;
            }
        }
        if (head.status == 200 && m_pos == 0 && m_next > 0) {
            // The server sends the whole resource whatever was asked: this piece starts
            // over from its first byte, so that all of it comes from one answer.
            item.BytesProceed = 0;
            m_next = m_tryStart = 0;
        }
        // A piece further on keeps its bytes and skips the ones before them (onData).
        return first <= m_next || refuse(End::Failed);
    }

    // The first answer about a resource not known yet: the list becomes one piece.
    bool layOut(qint64 first, qint64 total)
    {
        if (first != 0)
            return refuse(End::Failed);
        // What an older file holds is overwritten in place and its tail cut at the end
        // (run()): emptying it first would make the file system write the whole new file
        // out when it is closed (ext4's safeguard for files rewritten from empty).
        std::lock_guard lock(state().m_mutex);
        state().m_items = {ResourceStateItem{0, std::max<qint64>(total, 0), 0}};
        state().m_size = std::max<qint64>(total, 0);
        state().m_status = psProcess;
        m_index = 0;
        m_length = std::max<qint64>(total, 0);
        m_openEnded = total <= 0;
        return true;
    }

    bool onData(QByteArrayView data, qint64 offset)
    {
        if (stopping())
            return false;
        if (offset > m_next)
            return refuse(End::Failed); // a hole: the answer is not the one asked for
        const qint64 skip = m_next - offset;
        if (skip >= data.size())
            return true; // bytes before this piece's place: not ours to write
        data = data.sliced(skip);
        qint64 n = data.size();
        bool beyond = false;
        if (!m_openEnded && n > m_pos + m_length - m_next) {
            n = m_pos + m_length - m_next;
            beyond = true;
        }
        if (beyond && lastPiece())
            return overran();
        if (n > 0) {
            if (!m_job.room->allows(n))
                return refuse(End::Full, Failure::DiskFull);
            if (m_file.pos() != m_next && !m_file.seek(m_next))
                return refuse(End::Error, Failure::Local);
            // What a write that met the disk's end got onto it does not count: the next
            // try writes it again.
            switch (files::writeAll(m_file, data.first(n))) {
            case files::WriteEnd::Written:
                break;
            case files::WriteEnd::DiskFull:
                return refuse(End::Full, Failure::DiskFull);
            case files::WriteEnd::Failed:
                return refuse(End::Error, Failure::Local);
            }
            m_next += n;
            std::lock_guard lock(state().m_mutex);
            state().m_items[m_index].BytesProceed = m_next - m_pos;
            state().m_moved += n;
        }
        // The rest of an answer that runs past the piece is another piece's.
        return !beyond;
    }

    bool lastPiece()
    {
        std::lock_guard lock(state().m_mutex);
        return m_pos + m_length >= state().m_size;
    }

    // An answer longer than the resource it claims to be is not that resource: none
    // of it counts, and no byte past the resource's end reaches the disk.
    bool overran()
    {
        std::lock_guard lock(state().m_mutex);
        state().m_items[m_index].BytesProceed = m_tryStart - m_pos;
        state().m_moved -= m_next - m_tryStart;
        m_next = m_tryStart;
        m_result = End::Failed;
        m_failure = Failure::Server;
        return false;
    }

    ResumableDownload &m_owner;
    Job &m_job;
    int m_index;
    QFile m_file;
    qint64 m_pos = 0;
    qint64 m_length = 0;
    qint64 m_next = 0;     // the resource's offset of the next byte to write
    qint64 m_tryStart = 0; // m_next when the try began
    bool m_openEnded = false;
    std::optional<End> m_result;         // set by a callback that ended the try
    Failure m_failure = Failure::Server; // why the last try failed
};

ResumableDownload::ResumableDownload(const TryLimits &limits, Clock &clock)
    : m_state(clock)
{
    BaseRequest.connectTimeout = limits.connect;
    BaseRequest.readTimeout = limits.silence;
}

ResumableDownload::~ResumableDownload()
{
    Stop();
}

bool ResumableDownload::Busy() const
{
    std::lock_guard lock(m_state.m_mutex);
    return m_state.m_busy;
}

void ResumableDownload::Start()
{
    if (Busy())
        return;
    if (m_worker.joinable())
        m_worker.join();
    m_stop = false;

    // The worker's own copy of the settings; it lives as long as the worker.
    auto job = std::make_shared<Job>();
    job->request = BaseRequest;
    job->request.method = http::Method::Get;
    job->request.url = requestUrl(URL, Port, UserName, Password);
    job->localFile = LocalFile;
    job->room.emplace(LocalFile, DiskReserve);
    job->threads = std::max(1, ThreadCount);
    job->tries = std::max(1, TryCount);
    {
        std::lock_guard lock(m_state.m_mutex);
        if (!trusted(m_state.m_items, m_state.m_size)) {
            m_state.m_items.clear();
            m_state.m_size = 0;
        }
        m_state.m_status = m_state.m_items.isEmpty() ? psUnknown : psProcess;
        m_state.m_failure = Failure::None;
        m_state.m_busy = true;
        m_state.m_timed = true;
        m_state.m_startTick = m_state.m_clock.tickCount();
        m_state.m_endTick.reset();
        m_state.m_moved = 0;
        m_state.m_try = 1;
    }
    try {
        m_worker = std::thread([this, job] { run(*job); });
    } catch (...) {
        std::lock_guard lock(m_state.m_mutex);
        m_state.m_busy = false;
        m_state.m_status = psErrors;
        throw;
    }
}

void ResumableDownload::Stop()
{
    if (!m_worker.joinable())
        return;
    m_stop = true;
    m_worker.join();
    m_stop = false;
}

namespace {

// What is already in the local file bounds where each piece can go on.
void keepToFile(QList<ResourceStateItem> &items, const QString &file)
{
    const qint64 size = QFileInfo(file).size();
    for (ResourceStateItem &item : items)
        item.BytesProceed = std::clamp<qint64>(size - item.ResourcePos, 0, item.BytesProceed);
}

QList<ResourceStateItem> layout(qint64 size, int pieces)
{
    const qint64 n = std::clamp<qint64>(size, 1, pieces);
    QList<ResourceStateItem> items;
    for (qint64 i = 0; i < n; ++i) {
        const qint64 pos = size / n * i;
        items.append({pos, i == n - 1 ? size - pos : size / n, 0});
    }
    return items;
}

} // namespace

ResumableDownload::End ResumableDownload::learnSize(Job &job)
{
    for (int attempt = 0; attempt < job.tries; ++attempt) {
        if (m_stop)
            return End::Stopped;
        http::Request head = job.request;
        head.method = http::Method::Head;
        head.onProgress = [this](qint64, qint64) { return !m_stop; };
        const http::Response answer = http::send(head);
        if (m_stop)
            return End::Stopped;
        if (!answer.completed())
            continue;
        bool ok = false;
        const qint64 size = answer.header("Content-Length").trimmed().toLongLong(&ok);
        if (answer.status != 200 || !ok || size < 0)
            return End::Complete; // the first answer of the transfer tells, as one piece
        std::lock_guard lock(m_state.m_mutex);
        m_state.m_items = layout(size, job.threads);
        m_state.m_size = size;
        m_state.m_status = psProcess;
        return End::Complete;
    }
    return End::Failed;
}

ResumableDownload::End ResumableDownload::runPieces(Job &job)
{
    const int count = m_state.Count();
    if (count <= 1)
        return Piece(*this, job, count == 0 ? -1 : 0).run();

    // At most ThreadCount connections at once, each taking the next piece not begun.
    std::vector<End> ends(size_t(count), End::Complete);
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            try {
                ends[size_t(i)] = Piece(*this, job, i).run();
            } catch (...) {
                ends[size_t(i)] = End::Error;
                job.abandon = true;
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int t = 0; t < std::min(job.threads, count); ++t)
            threads.emplace_back(work);
    } catch (...) {
        job.abandon = true;
        for (std::thread &thread : threads)
            thread.join();
        throw;
    }
    for (std::thread &thread : threads)
        thread.join();
    return *std::max_element(ends.begin(), ends.end());
}

void ResumableDownload::run(Job &job)
{
    End end = End::Error;
    try {
        // A link at the file's place is replaced, never written through: none of what
        // it leads to is the download's.
        if (QFileInfo(job.localFile).isSymLink())
            QFile::remove(job.localFile);
        {
            std::lock_guard lock(m_state.m_mutex);
            keepToFile(m_state.m_items, job.localFile);
        }
        // A resource that turns out not to be the one the list describes is fetched
        // afresh, once.
        for (int round = 0; round < 2; ++round) {
            if (m_state.Count() == 0 && job.threads > 1) {
                end = learnSize(job);
                if (end != End::Complete)
                    break;
            }
            end = runPieces(job);
            if (end != End::Changed || round > 0)
                break;
            std::lock_guard lock(m_state.m_mutex);
            m_state.m_items.clear();
            m_state.m_size = 0;
            m_state.m_status = psUnknown;
            job.abandon = false;
            job.forget();
        }
        if (end == End::Complete) {
            const qint64 size = m_state.ResourceSize();
            // A file that held more than the resource keeps no stale tail.
            QFile file(job.localFile);
            if (!QFileInfo(file).isSymLink() && file.size() > size && !file.resize(size)) {
                end = End::Error;
                job.note(end, Failure::Local);
            }
        }
    } catch (...) {
        end = End::Error;
    }

    Failure failure = Failure::None;
    if (end == End::Changed) {
        failure = Failure::Server; // changed again after the fresh start
    } else if (end != End::Complete && end != End::Stopped) {
        failure = job.failureOf(end);
        // Nothing noted: the size request used up its tries, or the transfer itself
        // could not go on (no thread, no memory).
        if (failure == Failure::None)
            failure = end == End::Error ? Failure::Local : Failure::Connection;
    }

    const auto statusOf = [](End e) {
        switch (e) {
        case End::Complete:
            return psSuccess;
        case End::Failed:
        case End::Full:
        case End::Abandoned:
            return psFailed;
        case End::Stopped:
            return psTerminated;
        case End::Changed:
        case End::Error:
            break;
        }
        return psErrors;
    };
    std::lock_guard lock(m_state.m_mutex);
    // A transfer stopped before it knew anything of the resource has nothing to end.
    if (end != End::Stopped || m_state.m_status != psUnknown)
        m_state.m_status = statusOf(end);
    m_state.m_failure = failure;
    m_state.m_endTick = m_state.m_clock.tickCount();
    m_state.m_busy = false;
}

} // namespace rq::download
