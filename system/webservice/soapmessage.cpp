/*
 * A client-side SOAP codec. buildSoapRequest writes the call's envelope directly with
 * QXmlStreamWriter. parseSoapReturn walks the reply with a small state machine, Outside to
 * Envelope to Body to Response, and returns the text of the first return element it meets. A Fault
 * in the Body raises SoapError with its string and code. A DTD or an entity reference token is
 * refused. parseSoapBoolean reads a Boolean answer on top of parseSoapReturn.
 */
#include "soapmessage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

const QString EnvelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/"_s;
const QString EncodingNs = u"http://schemas.xmlsoap.org/soap/encoding/"_s;
const QString SchemaNs = u"http://www.w3.org/2001/XMLSchema"_s;
const QString InstanceNs = u"http://www.w3.org/2001/XMLSchema-instance"_s;

// Reads the text of the element the reader stands on, refusing nested elements.
QString elementText(QXmlStreamReader &xml)
{
    // A child element inside makes the reader fail rather than fold the child's text in.
    return xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
}

[[noreturn]] void unreadable(const QString &operation, const QString &why)
{
    // Every failure message names the operation, for example "Resposta ilegível do serviço web
    // para ReturnUpdate: sem o elemento return".
    throw SoapError(u"Resposta ilegível do serviço web para %1: %2"_s.arg(operation, why));
}

} // namespace

QByteArray buildSoapRequest(const QString &operation, const SoapArguments &arguments)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(false);
    xml.writeStartDocument();
    xml.writeNamespace(EnvelopeNs, u"SOAP-ENV"_s);
    xml.writeNamespace(SchemaNs, u"xsd"_s);
    xml.writeNamespace(InstanceNs, u"xsi"_s);
    xml.writeNamespace(EncodingNs, u"SOAP-ENC"_s);
    xml.writeStartElement(EnvelopeNs, u"Envelope"_s);
    xml.writeStartElement(EnvelopeNs, u"Body"_s);
    xml.writeAttribute(EnvelopeNs, u"encodingStyle"_s, EncodingNs);
    xml.writeNamespace(QString::fromUtf16(SoapNamespace), u"NS1"_s);
    // The operation element is qualified by the service namespace under the NS1 prefix; the
    // arguments are unqualified.
    xml.writeStartElement(QString::fromUtf16(SoapNamespace), operation);
    for (const auto &[name, value] : arguments) {
        xml.writeStartElement(name);
        xml.writeAttribute(InstanceNs, u"type"_s, u"xsd:string"_s);
        // writeCharacters escapes the markup characters; the value is otherwise written as it is.
        xml.writeCharacters(value);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // operation
    xml.writeEndElement(); // Body
    xml.writeEndElement(); // Envelope
    xml.writeEndDocument();
    return out;
}

QByteArray soapAction(const QString &operation)
{
    // The service namespace, a # and the operation, inside double quotes.
    return '"' + QString::fromUtf16(SoapNamespace).toUtf8() + '#' + operation.toUtf8() + '"';
}

QString parseSoapReturn(const QByteArray &reply, const QString &operation)
{
    QXmlStreamReader xml(reply);
    // `where` records how deep the walk has got; each start element is judged by the state it
    // arrives in.
    enum class Where { Outside, Envelope, Body, Response } where = Where::Outside;
    while (!xml.atEnd()) {
        xml.readNext();
        // Checked on every token, before the start-element filter, so a DTD in the prolog stops
        // the parse at once.
        if (xml.tokenType() == QXmlStreamReader::DTD || xml.tokenType() == QXmlStreamReader::EntityReference)
            unreadable(operation, u"a declaração de tipo de documento não é aceita"_s);
        if (!xml.isStartElement())
            continue;
        const QStringView name = xml.name();
        switch (where) {
        case Where::Outside:
            // The document's first element must be the SOAP Envelope.
            if (name != u"Envelope" || xml.namespaceUri() != EnvelopeNs)
                unreadable(operation, u"não é um envelope SOAP"_s);
            where = Where::Envelope;
            break;
        case Where::Envelope:
            // Inside the Envelope, anything but Body is skipped whole. Once Body is entered, the
            // next start element seen is Body's first child.
            if (name == u"Body" && xml.namespaceUri() == EnvelopeNs)
                where = Where::Body;
            else
                xml.skipCurrentElement(); // a Header
            break;
        case Where::Body:
            // Fault is matched by local name. Its faultcode and faultstring are gathered and any
            // other child is skipped, then one SoapError carries both.
            if (name == u"Fault") {
                QString code, text;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"faultcode")
                        code = elementText(xml);
                    else if (xml.name() == u"faultstring")
                        text = elementText(xml);
                    else
                        xml.skipCurrentElement();
                }
                throw SoapError(u"O serviço web recusou %1: %2 (%3)"_s.arg(operation, text, code));
            }
            // A Body child that is not a Fault must be the operation's answer element.
            if (name != QString(operation + u"Response"_s))
                unreadable(operation, u"resposta de outra operação"_s);
            where = Where::Response;
            break;
        case Where::Response:
            // The first return child wins and the reader stops there; children before it are
            // skipped, and nothing after it is read.
            if (name == u"return") {
                // Only the exact text "true" marks nil here; the element then reads as an empty
                // string.
                if (xml.attributes().value(InstanceNs, u"nil"_s) == u"true")
                    return {};
                return elementText(xml);
            }
            xml.skipCurrentElement();
            break;
        }
    }
    // Reached when the document ends without a return element, or when the reader stopped on an
    // error, whose text is then used.
    unreadable(operation, xml.hasError() ? xml.errorString() : u"sem o elemento return"_s);
}

bool parseSoapBoolean(const QByteArray &reply, const QString &operation)
{
    // Whitespace around the value is ignored; any other text raises SoapError quoting it.
    const QString text = parseSoapReturn(reply, operation).trimmed();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    unreadable(operation, u"valor lógico inválido \"%1\""_s.arg(text));
}

} // namespace rq::core
