#pragma once

#include "platform/downloadfile.h"
#include "platform/errors.h"
#include "system/controller/core/endpoints.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <utility>

// The network side of the download screen that fetches one firmware file in passes: a
// HEAD request for the size, then a GET that resumes at a position and goes into the
// local file in reads of IsoReadSize bytes. Each call blocks the calling thread; the
// caller keeps its window alive through the hooks.
//
// Who owns which wait: the source's limits, to connect (with the TLS handshake) and for
// the server's silence, end the transfer; anything longer is the caller's, through
// whileWaiting.
namespace rq::core {

// The user agent the download server has always seen from this screen.
inline constexpr char16_t IsoUserAgent[] =
    u"Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; AS; rv:11.0) like Gecko";

inline constexpr qint64 IsoReadSize = 1025;

// The file on the server: its URL as the catalogue gives it (scheme, port and query
// included), the CA bundle that a TLS server must chain to (empty: the build's) and
// how long the server may take.
struct IsoSource
{
    IsoSource(QString address, QString trustedCa, ServerLimits serverLimits = {})
        : url(std::move(address))
        , caBundle(std::move(trustedCa))
        , limits(serverLimits)
    {
    }

    QString url;
    QString caBundle;
    ServerLimits limits;
};

// The local file could not be written; diskFull() when its disk had no room left.
class IsoFileError : public Error
{
  public:
    IsoFileError(const QString &message, bool diskFull)
        : Error(message)
        , m_diskFull(diskFull)
    {
    }
    bool diskFull() const { return m_diskFull; }

  private:
    bool m_diskFull;
};

struct IsoTransferEnd
{
    qint64 reached = 0;   // the position reached
    bool overran = false; // the answer went on past the announced size, and was cut there
};

// The content length of a successful HEAD answer; 0 when the request failed, the
// answer was no success or it carried no length. Network trouble raises nothing.
// `whileWaiting` runs regularly until the answer is in; false gives up.
qint64 IsoFileSize(const IsoSource &source, const std::function<bool()> &whileWaiting = {});

struct IsoReadHooks
{
    // After every read, with the position reached; false stops after that read.
    std::function<bool(qint64 position)> afterRead;
    // Regularly while no byte arrives (connecting, a silent server); false stops.
    std::function<bool()> whileWaiting;
};

// Fetches `source` into `fileName` from `position` on and gives the position reached.
// The server is asked for the bytes from `position`; one that sends the whole file
// instead is written from the start; one that has no byte at `position` leaves the
// position at 0 for the next transfer. The file keeps its bytes before the start, and
// after the transfer it ends at the position reached, so that no stale tail of an
// older, longer file survives. No byte past `size` (what the size request announced;
// 0: unknown) is written: an answer longer than that is cut there and said to have
// overrun. A failed connection, a cut or an error answer simply ends the transfer
// where it stands. A link at `fileName` is replaced by a file of its own, never written
// through, and the transfer then starts from the first byte. Raises IsoFileError when
// the local file cannot be opened, written or cut, with diskFull() when its disk has no
// room left beyond `reserve`.
IsoTransferEnd IsoTransferFrom(const IsoSource &source, const QString &fileName, qint64 position, qint64 size,
                               const IsoReadHooks &hooks, qint64 reserve = files::DownloadReserve);

} // namespace rq::core
