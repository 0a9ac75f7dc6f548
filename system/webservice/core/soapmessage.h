#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The messages of the maker's web service: SOAP 1.1, RPC style with SOAP encoding, one
// element per argument typed as an XML Schema string, UTF-8. Both sides are here, the
// client's and the server's, so that the two can only ever speak one format.
//
// Texts travel exactly, carriage returns included (XML would turn a CR LF into a bare
// LF, so a CR goes as a character reference). The few characters that XML 1.0 cannot
// carry at all (controls other than tab, LF and CR) are left out of the message, and
// half of a surrogate pair goes as U+FFFD.
namespace rq::core {

inline constexpr char16_t SoapNamespace[] = u"urn:udmserver-Idmserver";

using SoapArguments = QList<std::pair<QString, QString>>;

// A reply that carries a SOAP fault, or one that cannot be read as the operation's answer.
class SoapError : public rq::Error
{
  public:
    using rq::Error::Error;
};

// ---- The client's side ----

// The envelope of one call of `operation`, the arguments in their order; an empty
// argument is sent as an empty element, never left out.
QByteArray buildSoapRequest(const QString &operation, const SoapArguments &arguments);

// The SOAPAction header's value, in its double quotes.
QByteArray soapAction(const QString &operation);

// The text of the reply's "return" element; raises SoapError for a fault or a reply
// that is not this operation's answer. A reply with a document type declaration is
// refused: a SOAP message never carries one, and refusing it keeps entities out.
QString parseSoapReturn(const QByteArray &reply, const QString &operation);

// The Boolean "return" of an operation ("true"/"false", "1"/"0").
bool parseSoapBoolean(const QByteArray &reply, const QString &operation);

struct SoapFault
{
    QString code; // as sent, "SOAP-ENV:Client" say
    QString text;
};

// The fault that `reply` carries; nothing when it is no SOAP envelope with a fault.
std::optional<SoapFault> parseSoapFault(const QByteArray &reply);

// The error that a fault in the answer to `operation` raises.
SoapError faultError(const QString &operation, const SoapFault &fault);

// ---- The server's side ----

// One call as a server receives it.
struct SoapCall
{
    QString operation;
    SoapArguments arguments; // by element name, in the order received

    // The text of the argument `name`; nothing when the call has no such element.
    std::optional<QString> argument(const QString &name) const;
};

// Reads a request of this service (the operation's element in its namespace); raises
// SoapError for anything else, a document type declaration included.
SoapCall parseSoapRequest(const QByteArray &request);

QByteArray buildSoapResponse(const QString &operation, const QString &result);
QByteArray buildSoapResponse(const QString &operation, bool result);

// Who is to blame: the sender's message (Client) or the service itself (Server).
enum class SoapFaultCode { Client, Server };

// A fault, to be sent with HTTP status 500.
QByteArray buildSoapFault(SoapFaultCode code, const QString &text);

} // namespace rq::core
