// A stand-in of the HTTP downloader for as long as its own source is not in the tree:
// the same interface and the behaviour its callers rely on (two attempts, the target
// deleted first, the body written only after a 200 answer with content, no redirects,
// a percentage announced at every change). Delete it once the real one has arrived.

#include "platform/errors.h"
#include "platform/http.h"
#include "system/downloads/UDownloader.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

TDownloader::TDownloader(QString caBundle)
    : m_caBundle(std::move(caBundle))
{
}

TDownloader::~TDownloader() = default;

bool TDownloader::Download(const QString &url, const QString &filename)
{
    FFileName = filename;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile::remove(filename);
        FProgress = 0;
        rq::http::Request request(url);
        request.caBundle = m_caBundle;
        request.onProgress = [this](qint64 done, qint64 total) {
            const qint64 percent = total > 0 ? done * 100 / total : 0;
            if (percent != FProgress) {
                FProgress = percent;
                if (OnProgress)
                    OnProgress(this);
            }
            return true;
        };
        const rq::http::Response response = rq::http::send(request);
        if (!response.completed() || response.status != 200 || response.body.isEmpty())
            continue;
        QSaveFile file(filename);
        if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() ||
            !file.commit())
            throw rq::Error(u"Não foi possível gravar %1"_s.arg(filename));
        return true;
    }
    return false;
}
