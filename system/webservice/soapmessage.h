#pragma once

#include "platform/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The messages of the maker's web service: SOAP 1.1, RPC style with SOAP encoding, one
// element per argument typed as an XML Schema string, UTF-8.
namespace rq::core {

inline constexpr char16_t SoapNamespace[] = u"urn:udmserver-Idmserver";

using SoapArguments = QList<std::pair<QString, QString>>;

// A reply that carries a SOAP fault, or one that cannot be read as the operation's answer.
class SoapError : public rq::Error
{
public:
    using rq::Error::Error;
};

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

} // namespace rq::core
