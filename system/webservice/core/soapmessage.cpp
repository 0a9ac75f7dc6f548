/*
 * Builds and reads the web service's SOAP envelopes, for both the client and the server. Every
 * outgoing message goes through envelope, which wraps a body callback. All caller text passes
 * through writeText, so the writer only ever sees characters it can encode. Every incoming message
 * first passes through openBody, which refuses a DTD, skips Headers and leaves the reader on the
 * Body's first element. The parsers then read that element's children with readText and finish
 * with readToEnd, so a message cut short or malformed after the answer fails as a whole. readFault
 * serves both parseSoapReturn and parseSoapFault.
 */
#include "system/webservice/core/soapmessage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

const QString EnvelopeNs = u"http://schemas.xmlsoap.org/soap/envelope/"_s;
const QString EncodingNs = u"http://schemas.xmlsoap.org/soap/encoding/"_s;
const QString SchemaNs = u"http://www.w3.org/2001/XMLSchema"_s;
const QString InstanceNs = u"http://www.w3.org/2001/XMLSchema-instance"_s;

// Built on each call from the UTF-16 constant in the header, so the writers and parsers compare
// against the same namespace text.
QString serviceNs()
{
    return QString::fromUtf16(SoapNamespace);
}

// ---- Writing ----

bool carriableInXml(char16_t c)
{
    // Tab and LF pass. CR is below 0x20, so it reaches writeText's own case. U+FFFE and U+FFFF are
    // noncharacters that XML 1.0 excludes.
    return (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) || c == u'\t' || c == u'\n';
}

// The text as it must arrive: a CR as a character reference (a parser would fold a
// raw CR LF into LF), characters that XML cannot hold left out, and half of a
// surrogate pair, which is no character at all and which UTF-8 cannot hold, as the
// replacement character (the writer would refuse the whole message, and a report row
// would never be sent).
void writeText(QXmlStreamWriter &xml, QStringView text)
{
    // `from` marks the start of the run not yet written. flushBefore writes text[from, i) and
    // moves past i, so the character at i is dropped unless a branch writes something for it.
    // Example: for "a\rb", "a" is flushed, then &#13; is written, and "b" goes out with the tail.
    qsizetype from = 0;
    const auto flushBefore = [&](qsizetype i) {
        xml.writeCharacters(text.sliced(from, i - from).toString());
        from = i + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A valid high-low pair is kept in the run and both halves are stepped over. A lone high
        // or low surrogate falls to the next branch.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            flushBefore(i);
            xml.writeCharacters(QString(QChar::ReplacementCharacter));
            continue;
        }
        if (carriableInXml(c))
            continue;
        // Any other refused character, such as U+0001, is dropped by this flush alone; only CR
        // gets something written in its place.
        flushBefore(i);
        if (c == u'\r')
            xml.writeEntityReference(u"#13"_s);
    }
    // Writes the tail after the last dropped or replaced character, or the whole text when there
    // was none.
    xml.writeCharacters(text.sliced(from).toString());
}

void writeTyped(QXmlStreamWriter &xml, const QString &name, const QString &type, QStringView text)
{
    xml.writeStartElement(name);
    // The xsi:type attribute is written in the instance namespace, under the xsi prefix that
    // envelope declared.
    xml.writeAttribute(InstanceNs, u"type"_s, type);
    writeText(xml, text);
    xml.writeEndElement();
}

// Writes the envelope around what `body` puts into the Body.
template<class Body> QByteArray envelope(Body &&body)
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
    // The callback writes between Body's start and its end, after the encodingStyle attribute. It
    // must close every element it opens, or the two closes below would end the wrong elements.
    body(xml);
    xml.writeEndElement(); // Body
    xml.writeEndElement(); // Envelope
    xml.writeEndDocument();
    if (xml.hasError()) // only characters that writeText lets through reach the writer
        throw SoapError(u"Não foi possível montar a mensagem SOAP."_s);
    return out;
}

QByteArray response(const QString &operation, const QString &type, const QString &result)
{
    return envelope([&](QXmlStreamWriter &xml) {
        xml.writeNamespace(serviceNs(), u"NS1"_s);
        // The answer element is the operation name with Response appended, which is what
        // parseSoapReturn demands of a reply.
        xml.writeStartElement(serviceNs(), operation + u"Response"_s);
        writeTyped(xml, u"return"_s, type, result);
        xml.writeEndElement();
    });
}

// ---- Reading ----

// `what` says what was being read, as the start of the message.
[[noreturn]] void unreadable(const QString &what, const QString &why)
{
    // Every read failure ends here. The message is `what` and the reason joined by a colon, for
    // example "Pedido ilegível ao serviço web: corpo vazio".
    throw SoapError(u"%1: %2"_s.arg(what, why));
}

// Leaves `xml` on the first element inside the envelope's Body.
void openBody(QXmlStreamReader &xml, const QString &what)
{
    // Skips the prolog up to the first element. A DTD token is refused as soon as it is read, so
    // no entity it declares is ever used.
    while (!xml.atEnd() && !xml.isStartElement()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            unreadable(what, u"a declaração de tipo de documento não é aceita"_s);
    }
    // Empty or malformed input leaves no start element. The reader's own error text is preferred
    // when it has one.
    if (!xml.isStartElement())
        unreadable(what, xml.hasError() ? xml.errorString() : u"mensagem vazia"_s);
    if (xml.name() != u"Envelope" || xml.namespaceUri() != EnvelopeNs)
        unreadable(what, u"não é um envelope SOAP"_s);
    // Walks the Envelope's children. A Body in the envelope namespace is entered, any other child
    // is skipped whole, and the loop ends at the Envelope's close.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"Body" && xml.namespaceUri() == EnvelopeNs) {
            // The Body's first child is the operation, the answer or a Fault. A Body with no
            // element child fails.
            if (xml.readNextStartElement())
                return;
            unreadable(what, xml.hasError() ? xml.errorString() : u"corpo vazio"_s);
        }
        xml.skipCurrentElement(); // a Header
    }
    // Reached when the Envelope closes without a Body, or when the reader failed while skipping.
    unreadable(what, xml.hasError() ? xml.errorString() : u"sem o corpo"_s);
}

// The text of the element the reader stands on; nested elements are refused.
QString readText(QXmlStreamReader &xml, const QString &what)
{
    // An element marked xsi:nil with "true" or "1" reads as an empty string, and its content is
    // skipped unread.
    const QStringView nil = xml.attributes().value(InstanceNs, u"nil"_s);
    if (nil == u"true" || nil == u"1") {
        xml.skipCurrentElement();
        return {};
    }
    // ErrorOnUnexpectedElement makes a child element set the reader's error, which the next check
    // turns into a SoapError.
    QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        unreadable(what, xml.errorString());
    return text;
}

// A message cut short, or with anything malformed after the part we need, is not a
// message at all.
void readToEnd(QXmlStreamReader &xml, const QString &what)
{
    // Reads the rest of the document only to check it, so any error after the answer fails the
    // whole message.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        unreadable(what, xml.errorString());
}

// The reader stands on a Fault element.
SoapFault readFault(QXmlStreamReader &xml)
{
    SoapFault fault;
    // Children are matched by local name only. Their text includes any nested elements' text, and
    // other children, such as detail, are skipped.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"faultcode")
            fault.code = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == u"faultstring")
            fault.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            xml.skipCurrentElement();
    }
    return fault;
}

} // namespace

QByteArray buildSoapRequest(const QString &operation, const SoapArguments &arguments)
{
    return envelope([&](QXmlStreamWriter &xml) {
        xml.writeNamespace(serviceNs(), u"NS1"_s);
        // Arguments become unqualified child elements of the operation, in list order, with
        // repeated names kept.
        xml.writeStartElement(serviceNs(), operation);
        for (const auto &[name, value] : arguments)
            writeTyped(xml, name, u"xsd:string"_s, value);
        xml.writeEndElement();
    });
}

QByteArray soapAction(const QString &operation)
{
    // The namespace, a #, then the operation, all inside double quotes.
    return '"' + serviceNs().toUtf8() + '#' + operation.toUtf8() + '"';
}

QString parseSoapReturn(const QByteArray &reply, const QString &operation)
{
    const QString what = u"Resposta ilegível do serviço web para %1"_s.arg(operation);
    QXmlStreamReader xml(reply);
    openBody(xml, what);
    // A Fault as the Body's first element raises the fault's own message, not a parse error.
    if (xml.name() == u"Fault") {
        throw faultError(operation, readFault(xml));
    }
    // Only the local name is compared; the answer element's namespace is not checked.
    if (xml.name() != QString(operation + u"Response"_s))
        unreadable(what, u"resposta de outra operação"_s);
    std::optional<QString> result;
    // Only the first return child counts; later ones and other children are skipped. The loop
    // still runs to the answer element's end, so readToEnd can check what follows.
    while (xml.readNextStartElement()) {
        if (!result && xml.name() == u"return")
            result = readText(xml, what);
        else
            xml.skipCurrentElement();
    }
    // Runs before the missing-return check, so a message cut short reports the reader's error.
    readToEnd(xml, what);
    if (!result)
        unreadable(what, u"sem o elemento return"_s);
    return *result;
}

bool parseSoapBoolean(const QByteArray &reply, const QString &operation)
{
    // Whitespace around the value is ignored. Any other text, such as "yes" or "True", raises
    // SoapError with the text quoted.
    const QString text = parseSoapReturn(reply, operation).trimmed();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    unreadable(u"Resposta ilegível do serviço web para %1"_s.arg(operation),
               u"valor lógico inválido \"%1\""_s.arg(text));
}

std::optional<SoapFault> parseSoapFault(const QByteArray &reply)
{
    QXmlStreamReader xml(reply);
    try {
        // Any reason openBody gives means there is no envelope and so no fault. The empty `what`
        // is never shown.
        openBody(xml, QString());
    } catch (const SoapError &) {
        return std::nullopt;
    }
    if (xml.name() != u"Fault")
        return std::nullopt;
    // The Fault is matched by local name. readToEnd is not called, so damage after the fault does
    // not hide it.
    return readFault(xml);
}

SoapError faultError(const QString &operation, const SoapFault &fault)
{
    // Example: operation ReturnUpdate, faultstring "x" and faultcode "SOAP-ENV:Server" give "O
    // serviço web recusou ReturnUpdate: x (SOAP-ENV:Server)".
    return SoapError(u"O serviço web recusou %1: %2 (%3)"_s.arg(operation, fault.text, fault.code));
}

std::optional<QString> SoapCall::argument(const QString &name) const
{
    // Linear search: when an element name repeats, the first occurrence wins.
    for (const auto &[key, value] : arguments) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

SoapCall parseSoapRequest(const QByteArray &request)
{
    const QString what = u"Pedido ilegível ao serviço web"_s;
    QXmlStreamReader xml(request);
    openBody(xml, what);
    // Only the operation's namespace is checked; its local name is taken as sent.
    if (xml.namespaceUri() != serviceNs())
        unreadable(what,
                   u"a operação %1 não é do espaço de nomes %2"_s.arg(xml.name().toString(), serviceNs()));
    SoapCall call;
    call.operation = xml.name().toString();
    // Every child element becomes an argument, repeats included. readText refuses a child that has
    // elements of its own.
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        call.arguments.append({name, readText(xml, what)});
    }
    readToEnd(xml, what);
    return call;
}

QByteArray buildSoapResponse(const QString &operation, const QString &result)
{
    return response(operation, u"xsd:string"_s, result);
}

QByteArray buildSoapResponse(const QString &operation, bool result)
{
    // Booleans travel as the words true and false, both of which parseSoapBoolean accepts.
    return response(operation, u"xsd:boolean"_s, result ? u"true"_s : u"false"_s);
}

QByteArray buildSoapFault(SoapFaultCode code, const QString &text)
{
    return envelope([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(EnvelopeNs, u"Fault"_s);
        // faultcode is a QName that uses the SOAP-ENV prefix envelope declared; it is fixed text,
        // so it needs no filtering.
        xml.writeTextElement(u"faultcode"_s,
                             code == SoapFaultCode::Client ? u"SOAP-ENV:Client"_s : u"SOAP-ENV:Server"_s);
        // faultstring goes through writeText because its text comes from the caller.
        xml.writeStartElement(u"faultstring"_s);
        writeText(xml, text);
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

} // namespace rq::core
