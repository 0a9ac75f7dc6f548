#include "system/downloads/core/UDownloader.h"

#include "platform/errors.h"
#include "platform/http.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The maker's download server has always been asked with this agent.
const QString UserAgent = u"Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)"_s;

// A server that stops answering must not hold a screen for ever; a slow one that still
// sends something is waited for.
constexpr auto ConnectTimeout = 30s;
constexpr auto ReadTimeout = 60s;

// Kilobytes as the status texts count them: a started kilobyte counts whole, and
// nothing yet already counts one.
QString K(qint64 bytes)
{
    return QString::number(bytes / 1024 + 1);
}

} // namespace

TDownloader::TDownloader(QString caBundle)
    : m_caBundle(std::move(caBundle))
{
}

TDownloader::~TDownloader() = default;

bool TDownloader::Download(const QString &url, const QString &filename)
{
    bool ok = attempt(url, filename);
    if (!ok)
        ok = attempt(url, filename);
    if (!ok && OnError)
        OnError(this);
    return ok;
}

bool TDownloader::attempt(const QString &url, const QString &filename)
{
    FFileName = filename;
    if (Busy())
        return false;
    if (QFileInfo::exists(filename)) {
        QFile::remove(filename);
        if (QFileInfo::exists(filename))
            return false;
    }

    rq::http::Request request(url);
    request.userAgent = UserAgent;
    request.caBundle = m_caBundle;
    request.connectTimeout = ConnectTimeout;
    request.readTimeout = ReadTimeout;
    bool begun = false;
    request.onHeaders = [&](const rq::http::Response &head) {
        bool known = false;
        const qint64 length = head.header("Content-Length").trimmed().toLongLong(&known);
        workBegin(known && length > 0 ? length : 0);
        begun = true;
        work(0);
        return true;
    };
    request.onProgress = [&](qint64 done, qint64) {
        if (begun)
            work(done);
        else
            QCoreApplication::processEvents();
        return true;
    };
    const rq::http::Response response = rq::http::send(request);
    if (begun)
        workEnd();
    if (!response.completed()) {
        FProgress = 0;
        changed();
    }
    if (!response.completed() || response.status != 200 || response.body.isEmpty())
        return false;

    // Written whole or not at all: a reader of the target never sees half a file.
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() ||
        !file.commit())
        throw rq::Error(u"Não foi possível gravar o arquivo %1: %2"_s.arg(filename, file.errorString()));
    return true;
}

void TDownloader::workBegin(qint64 announced)
{
    QCoreApplication::processEvents();
    FProgress = 0;
    WorkCountMax = announced;
    FStatus = u"Baixando "_s + FFileName;
    changed();
}

void TDownloader::work(qint64 done)
{
    QCoreApplication::processEvents();
    FProgress = WorkCountMax > 0 ? done * 100 / WorkCountMax : 0;
    FStatus = u"Baixando "_s + FFileName + u' ' + K(done) + u"kb de "_s + K(WorkCountMax) + u"kb"_s;
    FTamanhoArquivoBaixando = K(WorkCountMax) + u"Kb"_s;
    changed();
}

void TDownloader::workEnd()
{
    QCoreApplication::processEvents();
    FProgress = 100;
    FStatus = u"Download concluído: "_s + FFileName;
    changed();
}

void TDownloader::changed()
{
    if (OnProgress)
        OnProgress(this);
}
