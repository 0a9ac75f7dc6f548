#pragma once

#include "platform/clock.h"
#include "platform/downloadfile.h"
#include "platform/http.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

// One resource over HTTP(S) into one local file, in pieces that can stop and go on
// later from where each piece got to: the firmware downloader's transfer.
//
// Threads: Start() returns at once; the transfer runs on a worker thread of the
// component (and, with several pieces, one thread per piece below it). Stop() and the
// destructor end the transfer and join every thread before they return, so nothing
// of a transfer outlives its component. The resource-state list is the one place
// both sides meet: the worker writes it and any thread may read it at any time, under
// the list's own lock, so a user-interface thread polls it without a lock of its own.
//
// Who owns which time-out:
//   BaseRequest's connectTimeout  one try's name lookup, connect and TLS handshake;
//   BaseRequest's readTimeout     one try's longest silence of the server once the
//                   request is sent; either ends the try, and the piece tries again
//                   until its TryCount tries are used up;
//   the caller      anything longer ("the download took too long"), by calling Stop().
namespace rq::download {

// The list's last status: psUnknown until the transfer knows the resource (its size or
// that it has none), psProcess while it runs, then psSuccess (every piece complete),
// psFailed (a piece used up its tries on network or server failures, or the disk has
// no room left: either can go on later from the list), psErrors (a failure that trying
// again does not mend: the local file cannot be written, or the server's answers
// contradict themselves) or psTerminated (stopped by Stop()).
enum ProcessStatus { psUnknown, psSuccess, psFailed, psErrors, psProcess, psTerminated };

// What made a transfer end in psFailed or psErrors, for the user to be told.
enum class Failure {
    None,
    Connection, // no connection, a cut or silent one, a failed TLS handshake
    Server,     // error answers, answers that are not the resource asked for or run past its end
    DiskFull,   // the local file's disk has no room left beyond the download's reserve
    Local,      // the local file cannot be opened, written or cut
};

// One piece of the resource: its first byte's offset, its length and how many of its
// bytes are already in the local file, from its first one on.
struct ResourceStateItem
{
    qint64 ResourcePos = 0;
    qint64 BytesToProceed = 0;
    qint64 BytesProceed = 0;

    friend bool operator==(const ResourceStateItem &, const ResourceStateItem &) = default;
};

class ResumableDownload;

// The pieces of one resource and how far the transfer has come. Every member may be
// called from any thread; the changing ones (Clear, Add, SetResourceSize) raise
// rq::Error while a transfer runs.
//
// A list filled before Start() tells the transfer where to go on: its pieces must
// cover 0 .. ResourceSize - 1 once each. A list with ResourceSize 0 and one piece at 0
// of length 0 is a resource whose size the server never told; its BytesProceed are
// kept. A list that is neither is not trusted and the transfer starts afresh.
class ResourceStateList
{
  public:
    explicit ResourceStateList(Clock &clock);

    int Count() const;
    // The piece at `index` (0 .. Count() - 1); raises rq::Error for any other index.
    ResourceStateItem Item(int index) const;
    QList<ResourceStateItem> Items() const;
    qint64 ResourceSize() const; // 0 while unknown
    void SetResourceSize(qint64 size);
    qint64 BytesProceed() const; // over every piece
    ProcessStatus LastStatus() const;
    // Why the last transfer failed; None unless its status is psFailed or psErrors.
    Failure LastFailure() const;
    // Bytes per second that this transfer moved (not those of an earlier run it goes on
    // from), over the time from its start to now, or to its end once it ended.
    double Speed() const;
    // Seconds the rest would take at Speed(); 0 while the speed or the size is unknown.
    double RemainingTime() const;
    // The try a piece began last, from 1 (of the component's TryCount): a screen tells
    // by it a server being tried again from a slow one.
    int Try() const;
    void Clear();
    // Appends a piece; gives its index.
    int Add(const ResourceStateItem &item = {});

  private:
    friend class ResumableDownload;

    double speedLocked() const;
    void refuseWhileBusy() const;

    Clock &m_clock;
    mutable std::mutex m_mutex;
    QList<ResourceStateItem> m_items;
    qint64 m_size = 0;
    ProcessStatus m_status = psUnknown;
    Failure m_failure = Failure::None;
    bool m_busy = false;
    // This transfer's figures, for the speed.
    bool m_timed = false;
    quint32 m_startTick = 0;
    std::optional<quint32> m_endTick;
    qint64 m_moved = 0;
    int m_try = 1;
};

// How long one try waits for its server: the name lookup, connect and TLS handshake
// together, and the longest silence once the request is sent. They are the caller's, for
// they depend on the server (the maker's stand with its endpoints); the component has
// none of its own.
struct TryLimits
{
    std::chrono::milliseconds connect;
    std::chrono::milliseconds silence;
};

class ResumableDownload
{
  public:
    // `limits` become BaseRequest's time-outs. `clock` times the speed; the worker reads
    // it too, so it must be safe to read from any thread.
    explicit ResumableDownload(const TryLimits &limits, Clock &clock = Clock::system());
    ~ResumableDownload();
    ResumableDownload(const ResumableDownload &) = delete;
    ResumableDownload &operator=(const ResumableDownload &) = delete;

    // The settings; Start() takes a copy, so a change counts from the next Start().
    QString URL;       // used exactly as given
    QString LocalFile; // written in place, never truncated where a piece goes on; a link
                       // standing there is replaced by the file, never written through
    // The free space the transfer leaves on the local file's disk: it ends as on a full
    // disk (psFailed, Failure::DiskFull) before the disk has less.
    qint64 DiskReserve = files::DownloadReserve;
    int ThreadCount = 1;
    int TryCount = 5; // tries of each piece in one Start(), the first one included
    int Port = 0;     // 0: the URL's own
    QString UserName; // empty: the URL's own credentials, if any
    QString Password;
    // What every try asks with: the CA its TLS server must chain to, its time-outs, its
    // headers. URL, Port and the credentials above are put over it, and each try's
    // range and callbacks. Its time-outs are the constructor's limits.
    http::Request BaseRequest;

    ResourceStateList &ResourceState() { return m_state; }
    const ResourceStateList &ResourceState() const { return m_state; }

    // Starts the transfer on the component's worker and returns at once: from the
    // first byte when the list is empty (or not trusted), otherwise each piece from its
    // BytesProceed. Does nothing while a transfer runs.
    void Start();
    // Ends a running transfer (status psTerminated, or psUnknown when the resource was
    // not known yet) and returns when its threads have ended and the local file holds
    // every byte counted in the list. Does nothing when no transfer runs.
    void Stop();
    // True from Start() until the transfer has ended, whatever its end.
    bool Busy() const;

  private:
    enum class End : int;
    struct Job;
    class Piece;

    void run(Job &job);
    End learnSize(Job &job);
    End runPieces(Job &job);

    ResourceStateList m_state;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace rq::download
