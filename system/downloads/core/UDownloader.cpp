#include "system/downloads/core/UDownloader.h"

#include "platform/downloadfile.h"
#include "platform/errors.h"
#include "platform/http.h"
#include "system/downloads/core/downloadfailure.h"
#include "system/webservice/core/makerrequest.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The maker's download server has always been asked with this agent.
const QString UserAgent = u"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)"_s;

// Kilobytes as the status texts count them: a started kilobyte counts whole, and
// nothing yet already counts one.
QString K(qint64 bytes)
{
    return QString::number(bytes / 1024 + 1);
}

} // namespace

TDownloader::TDownloader(rq::core::Endpoints endpoints)
    : m_endpoints(std::move(endpoints))
{
}

TDownloader::~TDownloader() = default;

bool TDownloader::Download(const QString &url, const QString &filename)
{
    FAttempt = 1;
    bool ok = attempt(url, filename);
    while (!ok && FAttempt < Attempts) {
        ++FAttempt;
        ok = attempt(url, filename);
    }
    if (!ok && OnError)
        OnError(this);
    return ok;
}

namespace {

[[noreturn]] void cannotWrite(const QString &filename, const QString &why)
{
    throw rq::Error(u"Não foi possível gravar o arquivo %1: %2"_s.arg(filename, why));
}

[[noreturn]] void diskFull(const QString &filename)
{
    throw rq::Error(rq::core::DownloadFailureMessage(rq::core::DownloadFailure::DiskFull, filename));
}

} // namespace

bool TDownloader::attempt(const QString &url, const QString &filename)
{
    FFileName = filename;
    if (QFileInfo::exists(filename)) {
        QFile::remove(filename);
        if (QFileInfo::exists(filename))
            return false;
    }

    rq::http::Request request = rq::core::MakerRequest(m_endpoints, url);
    request.userAgent = UserAgent;
    // Only a 200 answer's body is kept. It goes as it arrives, unbuffered, to a file
    // of its own in the target's folder (nameless where the system allows), so the
    // socket is read on at the network's pace whatever the size and no one ever sees
    // half a target. It is not forced to the disk: that cost a second per gigabyte.
    std::unique_ptr<QTemporaryFile> file;
    std::optional<rq::files::DiskRoom> room;
    QString writeError;
    bool full = false;
    bool begun = false;
    request.onHeaders = [&](const rq::http::Response &head) {
        bool known = false;
        const qint64 length = head.header("Content-Length").trimmed().toLongLong(&known);
        workBegin(known && length > 0 ? length : 0);
        begun = true;
        work(0);
        if (head.status != 200)
            return true;
        file = std::make_unique<QTemporaryFile>(filename + u".XXXXXX"_s);
        // QTemporaryFile keeps its open with a mode to itself; QFile's is the same call.
        if (static_cast<QFile &>(*file).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            room.emplace(filename, DiskReserve);
            return true;
        }
        full = rq::files::diskFull(*file);
        writeError = file->errorString();
        return false;
    };
    request.sink = [&](QByteArrayView data, qint64) {
        if (!file)
            return true;
        if (!room->allows(data.size())) {
            full = true;
            return false;
        }
        switch (rq::files::writeAll(*file, data)) {
        case rq::files::WriteEnd::Written:
            return true;
        case rq::files::WriteEnd::DiskFull:
            full = true;
            return false;
        case rq::files::WriteEnd::Failed:
            break;
        }
        writeError = file->errorString();
        return false;
    };
    FReceived = 0;
    request.onProgress = [&](qint64 done, qint64) {
        FReceived = done;
        if (begun)
            work(done);
        if (OnTick)
            OnTick(this);
        return true;
    };
    const rq::http::Response response = rq::http::send(request);
    if (begun)
        workEnd();
    if (full)
        diskFull(filename);
    if (!writeError.isEmpty())
        cannotWrite(filename, writeError);
    if (!response.completed()) {
        FProgress = 0;
        changed();
    }
    // Anything short of that leaves the target absent: the file beside it goes with
    // `file`.
    if (!response.completed() || response.status != 200 || response.received == 0 || !file)
        return false;
    // A temporary file is the owner's alone; a downloaded one is readable as any other.
    if (!file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                              QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther) ||
        !file->rename(filename))
        cannotWrite(filename, file->errorString());
    file->setAutoRemove(false);
    return true;
}

void TDownloader::workBegin(qint64 announced)
{
    FProgress = 0;
    WorkCountMax = announced;
    FStatus = u"Baixando "_s + FFileName;
    changed();
}

void TDownloader::work(qint64 done)
{
    FProgress = WorkCountMax > 0 ? done * 100 / WorkCountMax : 0;
    FStatus = u"Baixando "_s + FFileName + u' ' + K(done) + u"kb de "_s + K(WorkCountMax) + u"kb"_s;
    FTamanhoArquivoBaixando = K(WorkCountMax) + u"Kb"_s;
    changed();
}

void TDownloader::workEnd()
{
    FProgress = 100;
    FStatus = u"Download concluído: "_s + FFileName;
    changed();
}

void TDownloader::changed()
{
    if (OnProgress)
        OnProgress(this);
}
