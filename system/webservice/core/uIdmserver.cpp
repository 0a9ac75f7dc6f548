/*
 * Implements the Idmserver client. Each public operation builds its argument list and calls call
 * with that operation's answer bounds from the endpoints. It then reads the reply with the
 * soapmessage parsers. call sends one POST over the client's single http::Session. A transport
 * failure or a non-200 status becomes a WebServiceError, unless the body carries a SOAP fault,
 * which becomes that fault's SoapError.
 */
#include "system/webservice/core/uIdmserver.h"

#include "platform/http.h"
#include "system/webservice/core/makerrequest.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

QString transportFailure(const http::Response &response)
{
    // Maps the transport outcome to a message for the user, with the transport's own error text in
    // parentheses. Any outcome without its own case gets the generic text.
    switch (response.outcome) {
    case http::Outcome::ConnectFailed:
        return u"Não foi possível conectar ao serviço web (%1)."_s.arg(response.error);
    case http::Outcome::TlsFailed:
        return u"A conexão segura com o serviço web falhou: certificado do servidor não confiável ou "
               u"negociação TLS recusada (%1)."_s.arg(response.error);
    case http::Outcome::TimedOut:
        return u"O serviço web não respondeu a tempo (%1)."_s.arg(response.error);
    case http::Outcome::Interrupted:
        return u"A conexão com o serviço web foi interrompida (%1)."_s.arg(response.error);
    case http::Outcome::TooLarge:
        return u"O serviço web enviou uma resposta maior do que a esperada (%1)."_s.arg(response.error);
    default:
        return u"A chamada ao serviço web falhou (%1)."_s.arg(response.error);
    }
}

SoapArguments keyOnly(const QString &Key)
{
    // The two operations that take only the key send just this Key element.
    return {{u"Key"_s, Key}};
}

} // namespace

const std::array<std::pair<const char16_t *, RecebeSystemLogArgs::Field>, 26> &
RecebeSystemLogArgs::rowFields()
{
    using A = RecebeSystemLogArgs;
    // The order here is the order of the elements after Key in the request, and the names are the
    // element names sent. Built once and kept for the program's life.
    static const std::array<std::pair<const char16_t *, Field>, 26> fields{{
        {u"macadress", &A::macadress},
        {u"pcname", &A::pcname},
        {u"windowsuser", &A::windowsuser},
        {u"externalipv4", &A::externalipv4},
        {u"operationsystem", &A::operationsystem},
        {u"cpu", &A::cpu},
        {u"memory_capacity", &A::memory_capacity},
        {u"memory_free", &A::memory_free},
        {u"disk_capacity", &A::disk_capacity},
        {u"disk_free", &A::disk_free},
        {u"city", &A::city},
        {u"state", &A::state},
        {u"systemversion", &A::systemversion},
        {u"protocol", &A::protocol},
        {u"productid", &A::productid},
        {u"chipset", &A::chipset},
        {u"idlastuserinteraction", &A::idlastuserinteraction},
        {u"idsystemstatus", &A::idsystemstatus},
        {u"systemtotaltime", &A::systemtotaltime},
        {u"firmwaredownloadtime", &A::firmwaredownloadtime},
        {u"downloadsize", &A::downloadsize},
        {u"useractions", &A::useractions},
        {u"cd_cpf", &A::cd_cpf},
        {u"cd_nome", &A::cd_nome},
        {u"cd_telefone", &A::cd_telefone},
        {u"cd_email", &A::cd_email},
    }};
    return fields;
}

Idmserver::Idmserver(const Endpoints &endpoints)
    : m_endpoints(endpoints)
    , m_session(std::make_unique<http::Session>())
{
}

QString Idmserver::ReturnUpdate(const QString &Key)
{
    const QString operation = u"ReturnUpdate"_s;
    return parseSoapReturn(call(operation, keyOnly(Key), m_endpoints.limits.updateList), operation);
}

bool Idmserver::RecebeSystemLog(const RecebeSystemLogArgs &args)
{
    const QString operation = u"RecebeSystemLog"_s;
    SoapArguments arguments = keyOnly(args.Key);
    for (const auto &[name, field] : RecebeSystemLogArgs::rowFields())
        arguments.append({QString::fromUtf16(name), args.*field});
    return parseSoapBoolean(call(operation, arguments, m_endpoints.limits.reportStored), operation);
}

QString Idmserver::UpdateDbTvs(const QString &Key)
{
    const QString operation = u"UpdateDbTvs"_s;
    return parseSoapReturn(call(operation, keyOnly(Key), m_endpoints.limits.tvCatalogue), operation);
}

QByteArray Idmserver::call(const QString &operation, const SoapArguments &arguments,
                           const AnswerBounds &bounds)
{
    // Each call builds a new request; only the session carries over between calls.
    http::Request request = MakerRequest(m_endpoints, m_endpoints.webServiceUrl);
    // Bounds differ per operation: the update list, a stored report row and the TV catalogue each
    // bring their own size and time caps.
    KeepWithin(request, bounds);
    request.method = http::Method::Post;
    request.body = buildSoapRequest(operation, arguments);
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", soapAction(operation)}};
    const http::Response response = m_session->send(request);
    // Outside a completed exchange the status means nothing; the outcome alone picks the message.
    if (!response.completed())
        throw WebServiceError(transportFailure(response));
    // Only 200 counts as success; every other status, other 2xx codes included, falls through.
    if (response.status == 200)
        return response.body;
    // SOAP 1.1 sends its faults with an error status; the fault says more than the status.
    if (const auto fault = parseSoapFault(response.body))
        throw faultError(operation, *fault);
    // Reached for an error status whose body is not a SOAP fault, an empty body for example.
    throw WebServiceError(
        u"O serviço web respondeu a %1 com o status HTTP %2."_s.arg(operation).arg(response.status));
}

} // namespace rq::core
