#include "system/downloads/core/isotransfer.h"

#include "platform/downloadfile.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "system/webservice/core/makerrequest.h"

#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

http::Request request(const IsoSource &source, http::Method method)
{
    http::Request r = MakerRequest(source.url, source.caBundle, source.limits);
    r.method = method;
    r.userAgent = QString::fromUtf16(IsoUserAgent);
    return r;
}

[[noreturn]] void cannotWrite(const QString &fileName, const QFile &file, bool full)
{
    full = full || files::diskFull(file);
    throw IsoFileError(u"Não foi possível gravar o arquivo %1: %2"_s.arg(
                           fileName, full ? u"sem espaço livre no disco"_s : file.errorString()),
                       full);
}

} // namespace

qint64 IsoFileSize(const IsoSource &source, const std::function<bool()> &whileWaiting)
{
    http::Request r = request(source, http::Method::Head);
    if (whileWaiting)
        r.onProgress = [&](qint64, qint64) { return whileWaiting(); };
    const http::Response head = http::send(r);
    if (!head.completed() || head.status != 200)
        return 0;
    bool ok = false;
    const qint64 length = head.header("Content-Length").trimmed().toLongLong(&ok);
    return ok && length > 0 ? length : 0;
}

IsoTransferEnd IsoTransferFrom(const IsoSource &source, const QString &fileName, qint64 position, qint64 size,
                               const IsoReadHooks &hooks, qint64 reserve)
{
    QFile file;
    // Written over in place: emptying the file first would make the file system write
    // the whole new file out again when it is closed.
    const files::OwnFileOpen opened =
        files::openOwnFile(file, fileName, QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!opened.ok())
        throw IsoFileError(u"Não foi possível abrir o arquivo %1: %2"_s.arg(fileName, opened.errorString()),
                           opened.diskFull());
    // A link stood there: the new file in its place holds none of the bytes before.
    if (opened.replacedLink)
        position = 0;
    files::DiskRoom room(fileName, reserve);

    IsoTransferEnd end{position, false};
    qint64 &reached = end.reached;
    bool fileError = false;
    bool full = false;
    http::Request get = request(source, http::Method::Get);
    get.rangeStart = position;
    get.onHeaders = [&](const http::Response &head) {
        if (head.status == 200) {
            reached = 0; // the server cannot resume: the whole file comes again
        } else if (head.status == 416) {
            reached = 0; // the file on the server got shorter: the next pass starts afresh
            return false;
        } else if (head.status != 206 || head.bodyOffset != position) {
            return false; // an error page is not the firmware
        }
        if (file.pos() != reached && !file.seek(reached)) {
            fileError = true;
            return false;
        }
        return true;
    };
    get.sink = [&](QByteArrayView data, qint64) {
        if (size > 0 && data.size() > size - reached) {
            // A file longer than announced would run on until the disk is full.
            data = data.first(std::max<qint64>(0, size - reached));
            end.overran = true;
        }
        // The piece goes to the disk in one write; the reads are counted after it. One
        // that stops the transfer leaves bytes past its position, which the end cuts.
        const files::WriteEnd written =
            room.allows(data.size()) ? files::writeAll(file, data) : files::WriteEnd::DiskFull;
        if (written != files::WriteEnd::Written) {
            fileError = true;
            full = written == files::WriteEnd::DiskFull;
            return false;
        }
        for (qsizetype at = 0; at < data.size(); at += IsoReadSize) {
            reached += std::min<qsizetype>(IsoReadSize, data.size() - at);
            if (hooks.afterRead && !hooks.afterRead(reached))
                return false;
        }
        return !end.overran;
    };
    get.onProgress = [&](qint64, qint64) { return !hooks.whileWaiting || hooks.whileWaiting(); };
    http::send(get);

    if (!fileError && file.size() > reached && !file.resize(reached))
        fileError = true;
    if (fileError)
        cannotWrite(fileName, file, full);
    file.close();
    if (file.error() != QFileDevice::NoError)
        cannotWrite(fileName, file, false);
    return end;
}

} // namespace rq::core
