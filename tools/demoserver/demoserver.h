#pragma once

#include "platform/clock.h"
#include "rq_settings.h"
#include "system/controller/core/endpoints.h"
#include "system/webservice/core/uIdmserver.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// The maker's servers as the demo installation and the tests meet them, on 127.0.0.1:
//   HTTPS  the download server (the files of a www folder, with Range and HEAD) and the
//          SOAP web service `Idmserver` at SoapPath, under a certificate of a CA of the
//          server's own, made in its state folder at the first start and kept there;
//   HTTP   the IP-geolocation service's "/json", on a port of its own.
// It serves on threads of its own from construction to stop() or destruction.
//
// State folder: "ca.pem" (what a client must trust), "server.pem", "server.key";
// "updates.txt", the update list that ReturnUpdate answers (empty when absent);
// "systemlog.jsonl", the rows RecebeSystemLog stored (see systemlogrecord.h).
//
//   rq::demo::DemoServer server({www, state});
//   rq::core::Idmserver client(server.endpoints());
//   client.ReturnUpdate(server.endpoints().webServiceKey);
namespace rq::demo {

struct DemoServerOptions
{
    DemoServerOptions() = default;
    DemoServerOptions(QString www, QString state)
        : wwwDir(std::move(www))
        , stateDir(std::move(state))
    {
    }

    QString wwwDir;
    QString stateDir;
    QString tvRecordsFile;   // what UpdateDbTvs answers; empty: "UpdateDbTvs.txt" in the state folder
    int httpsPort = 0;       // 0: a free port
    int geolocationPort = 0; // 0: a free port
    // The key that every operation must carry; a call with another one gets a fault.
    QString webServiceKey = QString::fromUtf8(rq::settings::webServiceKey);
    // The firmware files (below FirmwarePath) go out at this many bytes a second per
    // answer, so that a download takes the while it takes over a home line; 0: as fast
    // as the connection allows. `clock` times it, from the server's threads.
    qint64 firmwareBytesPerSecond = 0;
    rq::Clock *clock = &rq::Clock::system();
    // Told of what goes wrong while serving (a row that could not be stored, an answer
    // file that cannot be read); called on the server's threads.
    std::function<void(const QString &)> onError;
    // Told of every web-service call with the operation's name before the call is
    // handled (before a row is stored); called on the server's threads, and the call
    // waits for it to return. When it returns false the call is dropped: nothing is
    // stored and the answer is an HTTP 503. The tests end their client at that moment.
    std::function<bool(const QString &operation)> beforeCall;
    // Told of every download with its path before it is answered; on the server's
    // threads, like beforeCall, and the answer waits for it to return.
    std::function<void(const QString &path)> beforeDownload;
};

class DemoServer
{
  public:
    static constexpr char16_t SoapPath[] = u"/quelmora/webservers/SoapServerQel.dll/soap/Idmserver";
    // Where the catalogue's firmware files are.
    static constexpr char16_t FirmwarePath[] = u"/quelmora/firmwares/";

    // How an operation answers, for the tests of its callers.
    enum class Answer {
        Normal,
        SoapFault, // a SOAP fault (HTTP 500 with a fault envelope)
        False,     // RecebeSystemLog: false, nothing stored; the other two: an empty text
        Http500,   // HTTP 500 without any SOAP envelope
    };

    // Takes or makes the certificates, binds both ports and starts serving; raises
    // rq::Error when a port is taken or the state folder cannot be written.
    explicit DemoServer(DemoServerOptions options);
    ~DemoServer();
    DemoServer(const DemoServer &) = delete;
    DemoServer &operator=(const DemoServer &) = delete;

    // Stops serving and waits for the requests under way; also done by destruction.
    void stop();

    int httpsPort() const;
    int geolocationPort() const;
    // "https://127.0.0.1:<port>" followed by `path`.
    QString url(const QString &path = QStringLiteral("/")) const;
    QString caFile() const;
    // The download server, the web service, the geolocation host and the CA of this
    // server, as the assistant takes them (no geolocation token).
    rq::core::Endpoints endpoints() const;

    // The next `times` calls of `operation` answer `answer` (negative: every call until
    // this is set again); the calls after them answer normally.
    void setAnswer(const QString &operation, Answer answer, int times = -1);

    QString updateListFile() const;
    // The rows RecebeSystemLog has stored, oldest first.
    QList<rq::core::RecebeSystemLogArgs> storedRows() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace rq::demo
