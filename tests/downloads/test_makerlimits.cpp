// The maker's limits, as the endpoints carry them, reach every place that asks the
// maker's servers: each of them gives up on a server that takes the request and then
// says nothing, instead of waiting for its answer.
#include "system/downloads/core/UDownloader.h"
#include "system/downloads/core/UMPDownloader.h"
#include "system/downloads/core/isotransfer.h"
#include "system/webservice/core/soapmessage.h"
#include "system/webservice/core/uIdmserver.h"
#include "tests/support/testserver.h"
#include "tests/support/transferfixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using rq::test::TestServer;

namespace {

const QString Path = u"/quelmora/firmwares/Kotor7.zip"_s;

struct Site
{
    const char *what;
    // Asks `endpoints`' server for Path into `file`; true when it got the file.
    std::function<bool(const rq::core::Endpoints &endpoints, const QString &file)> fetched;
};

bool resumable(const rq::core::Endpoints &endpoints, const QString &file)
{
    QTemporaryDir program;
    TUMPDownloader downloader(program.path(), endpoints);
    downloader.SetDownload(endpoints.downloadServer + Path, file);
    QTimer timer;
    downloader.StarDownload(timer);
    // The component's end is the event; the bound only keeps a broken build from hanging.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (downloader.component().Busy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const bool got = downloader.GetStatusDownload();
    downloader.StopDownload(timer);
    return got;
}

bool secondScreen(const rq::core::Endpoints &endpoints, const QString &file)
{
    const rq::core::IsoSource source(endpoints.downloadServer + Path, endpoints.trustedCa, endpoints.limits);
    const qint64 size = rq::core::IsoFileSize(source);
    return rq::core::IsoTransferFrom(source, file, 0, size, {}).reached > 0 || size > 0;
}

bool archives(const rq::core::Endpoints &endpoints, const QString &file)
{
    return TDownloader(endpoints).Download(endpoints.downloadServer + Path, file);
}

bool webService(const rq::core::Endpoints &endpoints, const QString &)
{
    try {
        rq::core::Idmserver(endpoints).ReturnUpdate(u"k"_s);
    } catch (const rq::core::WebServiceError &) {
        return false; // no answer
    } catch (const rq::core::SoapError &) {
        // an answer, if not a SOAP one
    }
    return true;
}

} // namespace

TEST(MakerLimits, EverySiteGivesUpOnAServerThatGoesSilent)
{
    const Site sites[] = {
        {"the resumable firmware download", resumable},
        {"the second firmware download screen", secondScreen},
        {"the tool and update archives", archives},
        {"the web service", webService},
    };
    for (const Site &site : sites) {
        SCOPED_TRACE(site.what);
        TestServer server;
        server.serve(Path, rq::test::transferBytes(5000));
        // Without a limit of its own a site would get the file once the stall ends.
        server.stall(Path, 10s);
        rq::core::Endpoints endpoints;
        endpoints.downloadServer = server.url(QString());
        endpoints.webServiceUrl = server.url(Path);
        endpoints.trustedCa = server.caFile();
        endpoints.limits.connect = 2s;
        endpoints.limits.silence = 200ms;
        QTemporaryDir dir;

        EXPECT_FALSE(site.fetched(endpoints, dir.filePath(u"Kotor7.zip"_s)));
        EXPECT_FALSE(server.requests(Path).isEmpty()) << "the server was asked";
        server.release(Path);
    }
}
