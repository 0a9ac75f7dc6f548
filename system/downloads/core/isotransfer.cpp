#include "system/downloads/core/isotransfer.h"

#include "platform/errors.h"
#include "platform/http.h"

#include <QFile>

#include <chrono>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace rq::core {
namespace {

constexpr auto ConnectTimeout = 30s;
constexpr auto ReadTimeout = 60s;

http::Request request(const IsoSource &source, http::Method method)
{
    http::Request r(source.url);
    r.method = method;
    r.userAgent = QString::fromUtf16(IsoUserAgent);
    r.caBundle = source.caBundle;
    r.connectTimeout = ConnectTimeout;
    r.readTimeout = ReadTimeout;
    return r;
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

qint64 IsoTransferFrom(const IsoSource &source, const QString &fileName, qint64 position,
                       const IsoReadHooks &hooks)
{
    QFile file(fileName);
    // Written over in place: emptying the file first would make the file system write
    // the whole new file out again when it is closed.
    if (!file.open(QIODevice::ReadWrite))
        throw Error(u"Não foi possível abrir o arquivo %1: %2"_s.arg(fileName, file.errorString()));

    qint64 reached = position;
    std::optional<QString> fileError;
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
        if (!file.seek(reached)) {
            fileError = file.errorString();
            return false;
        }
        return true;
    };
    get.sink = [&](QByteArrayView data, qint64) {
        for (qsizetype at = 0; at < data.size(); at += IsoReadSize) {
            const QByteArrayView read = data.sliced(at, std::min<qsizetype>(IsoReadSize, data.size() - at));
            if (file.write(read.data(), read.size()) != read.size()) {
                fileError = file.errorString();
                return false;
            }
            reached += read.size();
            if (hooks.afterRead && !hooks.afterRead(reached))
                return false;
        }
        return true;
    };
    get.onProgress = [&](qint64, qint64) { return !hooks.whileWaiting || hooks.whileWaiting(); };
    http::send(get);

    if (!fileError) {
        if (!file.flush() || (file.size() > reached && !file.resize(reached)))
            fileError = file.errorString();
    }
    file.close();
    if (!fileError && file.error() != QFileDevice::NoError)
        fileError = file.errorString();
    if (fileError)
        throw Error(u"Não foi possível gravar o arquivo %1: %2"_s.arg(fileName, *fileError));
    return reached;
}

} // namespace rq::core
