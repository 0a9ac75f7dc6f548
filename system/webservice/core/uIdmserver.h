#pragma once

#include "platform/http.h"
#include "system/controller/core/endpoints.h"
#include "system/webservice/core/soapmessage.h"

#include <QString>

#include <array>
#include <memory>
#include <utility>

// The assistant's client of the maker's web service `Idmserver`. Each call is one
// blocking HTTPS POST to the endpoint; the server's certificate must chain to the
// trusted CA. The calls of one client go over one connection while the server keeps
// it open: the end of a run sends every unsent report row, one call each, and a TLS
// handshake per row cost more than the rows themselves. Every failure raises: a SOAP fault or an unreadable
// reply as SoapError (soapmessage.h), no connection, a TLS failure or an HTTP error status as
// WebServiceError; each with a message the user can read.
//
// Limits: the endpoints' (endpoints.h), to connect and for the server's silence once the
// request is sent, and for each operation's answer its size and the whole call's time:
// a server that sends without end, or keeps sending a byte now and then, fails the call
// as one that closed the connection.
namespace rq::core {

// The web service could not be reached or answered with an HTTP error status.
class WebServiceError : public rq::Error
{
  public:
    using rq::Error::Error;
};

// The arguments of `RecebeSystemLog`: the web-service key and one report row, each
// field named after its column.
struct RecebeSystemLogArgs
{
    QString Key;
    QString macadress;
    QString pcname;
    QString windowsuser;
    QString externalipv4;
    QString operationsystem;
    QString cpu;
    QString memory_capacity;
    QString memory_free;
    QString disk_capacity;
    QString disk_free;
    QString city;
    QString state;
    QString systemversion;
    QString protocol;
    QString productid;
    QString chipset;
    QString idlastuserinteraction;
    QString idsystemstatus;
    QString systemtotaltime;
    QString firmwaredownloadtime;
    QString downloadsize;
    QString useractions;
    QString cd_cpf;
    QString cd_nome;
    QString cd_telefone;
    QString cd_email;

    using Field = QString RecebeSystemLogArgs::*;
    // The 26 row texts (the key is not among them) with their element names, in the
    // order the operation takes them after the key.
    static const std::array<std::pair<const char16_t *, Field>, 26> &rowFields();
};

class Idmserver
{
  public:
    // Uses the endpoints' webServiceUrl, trustedCa and limits.
    explicit Idmserver(const Endpoints &endpoints);

    // The update list text: lines of "file,version,destination,extract folder".
    QString ReturnUpdate(const QString &Key);
    // True when the server has stored the row.
    bool RecebeSystemLog(const RecebeSystemLogArgs &args);
    // The TV records text: records each followed by "#", fields separated by "$".
    QString UpdateDbTvs(const QString &Key);

  private:
    QByteArray call(const QString &operation, const SoapArguments &arguments, const AnswerBounds &bounds);

    Endpoints m_endpoints;
    std::unique_ptr<http::Session> m_session;
};

} // namespace rq::core
