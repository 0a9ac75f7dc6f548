/*
 * Checks the SOAP message helpers from both sides. Requests made by buildSoapRequest are read back
 * with a raw XML reader or with parseSoapRequest. Replies, either hand-written through the local
 * reply helper or made by buildSoapResponse and buildSoapFault, are read with parseSoapReturn,
 * parseSoapBoolean and parseSoapFault. The tests fix the wire format: the operation's namespace,
 * one xsi:type string element per argument, and UTF-8 text. They also check that faults and
 * malformed, truncated or entity-bearing documents end in SoapError, and that characters XML
 * cannot carry are dropped or replaced.
 */
#include "system/webservice/core/soapmessage.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

namespace {

// Wraps a body fragment in a SOAP envelope that declares the SOAP-ENV and xsi prefixes, so a test
// can write just the response element. The body is pasted in unchanged, so any other prefix it
// uses must be declared inside it.
QByteArray reply(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

} // namespace

TEST(SoapMessage, RequestCarriesEveryArgumentInOrderAsStrings)
{
    // Three arguments are sent: a plain one, a null QString, and one with accented letters and an
    // apostrophe. This covers empty values and escaping as well as order.
    const QByteArray request = buildSoapRequest(
        u"RecebeSystemLog"_s,
        {{u"Key"_s, u"k"_s}, {u"macadress"_s, QString()}, {u"cd_nome"_s, u"João D'Ávila"_s}});
    QXmlStreamReader xml(request);
    QStringList names;
    QStringList texts;
    QString operationNs;
    // Walks every start element. The operation element supplies the namespace, and each element
    // typed xsd:string counts as an argument in document order, so a missing or reordered argument
    // changes the names list.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"RecebeSystemLog")
            operationNs = xml.namespaceUri().toString();
        if (xml.attributes().value(u"http://www.w3.org/2001/XMLSchema-instance"_s, u"type"_s) ==
            u"xsd:string") {
            names << xml.name().toString();
            // readElementText consumes the text up to the matching end element. An empty element
            // gives an empty string, which compares equal to the null QString that was sent.
            texts << xml.readElementText();
        }
    }
    // A parse error would end the loop early and leave the lists short, so it is checked before
    // the contents are compared.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(operationNs, u"urn:udmserver-Idmserver"_s);
    EXPECT_EQ(names, (QStringList{u"Key"_s, u"macadress"_s, u"cd_nome"_s}));
    EXPECT_EQ(texts, (QStringList{u"k"_s, QString(), u"João D'Ávila"_s}));
    // The raw bytes are looked for, not the decoded text, so a name written as character
    // references instead of UTF-8 would fail here.
    EXPECT_TRUE(request.contains("Jo\xc3\xa3o")) << "accents travel as UTF-8";
    // The SOAPAction value includes its own surrounding double quotes, then the service namespace,
    // '#' and the operation.
    EXPECT_EQ(soapAction(u"ReturnUpdate"_s), QByteArray("\"urn:udmserver-Idmserver#ReturnUpdate\""));
}

TEST(SoapMessage, ReadsTheReturnElement)
{
    // The return text is found under the operation name plus Response, whatever prefix that
    // element has. The CR LF written literally inside it arrives as a lone LF, because XML parsing
    // folds line ends.
    EXPECT_EQ(parseSoapReturn(reply("<NS1:ReturnUpdateResponse xmlns:NS1=\"urn:udmserver-Idmserver\">"
                                    "<return xsi:type=\"xsd:string\">a.qelr,1001,0,\r\n</return>"
                                    "</NS1:ReturnUpdateResponse>"),
                              u"ReturnUpdate"_s),
              u"a.qelr,1001,0,\n"_s);
    // The response element here sits in another namespace and still parses, so only its local name
    // has to match.
    EXPECT_TRUE(parseSoapBoolean(reply("<m:RecebeSystemLogResponse xmlns:m=\"urn:x\"><return>true</return>"
                                       "</m:RecebeSystemLogResponse>"),
                                 u"RecebeSystemLog"_s));
    EXPECT_FALSE(
        parseSoapBoolean(reply("<RecebeSystemLogResponse><return>false</return></RecebeSystemLogResponse>"),
                         u"RecebeSystemLog"_s));
    // A return marked xsi:nil reads as a null string and raises nothing.
    EXPECT_EQ(parseSoapReturn(reply("<UpdateDbTvsResponse><return xsi:nil=\"true\"/></UpdateDbTvsResponse>"),
                              u"UpdateDbTvs"_s),
              QString());
}

TEST(SoapMessage, FaultsAndUnreadableRepliesRaise)
{
    const QByteArray fault = reply("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                   "<faultstring>Chave inválida</faultstring></SOAP-ENV:Fault>");
    try {
        parseSoapReturn(fault, u"ReturnUpdate"_s);
        // Reaching this line means nothing was thrown, which fails the test.
        FAIL() << "a fault must raise";
    } catch (const SoapError &e) {
        EXPECT_TRUE(e.message().contains(u"Chave inválida"_s));
    }
    // Every input in this list must raise SoapError, including the wrong response element, a
    // response with no return element, and a return that is neither true nor false.
    const QByteArray cases[] = {
        "",
        "<html><body>502 Bad Gateway</body></html>",
        reply("<OtherResponse><return>true</return></OtherResponse>"),
        reply("<RecebeSystemLogResponse></RecebeSystemLogResponse>"),
        reply("<RecebeSystemLogResponse><return>talvez</return></RecebeSystemLogResponse>"),
        // An entity would make this "true" if declarations were honoured.
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x \"true\">]>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<RecebeSystemLogResponse><return>&x;</return></RecebeSystemLogResponse></SOAP-ENV:Body></"
        "SOAP-ENV:Envelope>",
    };
    // The input is printed with each failure so the failing case can be identified.
    for (const QByteArray &text : cases)
        EXPECT_THROW(parseSoapBoolean(text, u"RecebeSystemLog"_s), SoapError) << text.constData();
}

TEST(SoapMessage, ServerReadsWhatTheClientWritesAndTheClientReadsTheServersAnswers)
{
    // These CR LF line ends must survive the trip through XML, even though an XML reader turns a
    // literal CR LF into LF.
    const QString log = u"linha 1\r\nlinha 2\r\n"_s;
    // U+0001 and U+FFFF are both outside the characters that XML 1.0 text allows.
    const SoapArguments arguments{{u"Key"_s, u"k"_s},
                                  {u"vazio"_s, QString()},
                                  {u"useractions"_s, log},
                                  {u"cd_nome"_s, u"Zé \x01Ninguém\uFFFF"_s}};
    // The request is built and parsed in one step, so everything checked below is what a server
    // would read from this client.
    const SoapCall call = parseSoapRequest(buildSoapRequest(u"RecebeSystemLog"_s, arguments));
    EXPECT_EQ(call.operation, u"RecebeSystemLog"_s);
    ASSERT_EQ(call.arguments.size(), 4);
    EXPECT_EQ(call.argument(u"vazio"_s), QString());
    EXPECT_EQ(call.argument(u"useractions"_s), log) << "CR LF arrives as CR LF";
    // The two disallowed characters are left out and the rest of the name is kept.
    EXPECT_EQ(call.argument(u"cd_nome"_s), u"Zé Ninguém"_s) << "what XML cannot carry is left out";
    // argument returns an optional: an unknown name gives nullopt, while a name that is present
    // but empty gives an empty string.
    EXPECT_EQ(call.argument(u"ausente"_s), std::nullopt);

    EXPECT_EQ(parseSoapReturn(buildSoapResponse(u"ReturnUpdate"_s, log), u"ReturnUpdate"_s), log);
    EXPECT_TRUE(parseSoapBoolean(buildSoapResponse(u"RecebeSystemLog"_s, true), u"RecebeSystemLog"_s));
    EXPECT_FALSE(parseSoapBoolean(buildSoapResponse(u"RecebeSystemLog"_s, false), u"RecebeSystemLog"_s));

    const QByteArray fault = buildSoapFault(SoapFaultCode::Client, u"Chave de acesso inválida."_s);
    // parseSoapFault returns the fault when the document is one, and an empty optional for a
    // normal response or for text that is not SOAP, as the last two checks show.
    const std::optional<SoapFault> read = parseSoapFault(fault);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->code, u"SOAP-ENV:Client"_s);
    EXPECT_EQ(read->text, u"Chave de acesso inválida."_s);
    // The same fault document passed to parseSoapReturn raises SoapError instead of returning
    // text.
    EXPECT_THROW(parseSoapReturn(fault, u"ReturnUpdate"_s), SoapError);
    EXPECT_FALSE(parseSoapFault(buildSoapResponse(u"ReturnUpdate"_s, u"x"_s)).has_value());
    EXPECT_FALSE(parseSoapFault("<html/>").has_value());
}

TEST(SoapMessage, HalfOfASurrogatePairTravelsAsTheReplacementCharacter)
{
    const char16_t high = 0xD83D, low = 0xDE00; // together U+1F600
    struct Case
    {
        const char *what;
        std::u16string sent;
        std::u16string arrives;
    };
    // A lone surrogate half cannot be written as an XML character, so each one must arrive as
    // U+FFFD. A proper pair and the characters around a half must arrive unchanged, including the
    // CR LF after a lone high half.
    const Case cases[] = {
        {"a whole pair", {u'a', high, low, u'b'}, {u'a', high, low, u'b'}},
        {"a high half at the end", {u'a', high}, {u'a', 0xFFFD}},
        {"a low half alone", {low, u'b'}, {0xFFFD, u'b'}},
        {"the halves the wrong way round", {low, high}, {0xFFFD, 0xFFFD}},
        {"a high half before another character", {high, u'\r', u'\n'}, {0xFFFD, u'\r', u'\n'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sent = QString::fromStdU16String(c.sent);
        QByteArray request;
        // Building must not throw on a string with broken surrogates; any throw fails the test.
        ASSERT_NO_THROW(request = buildSoapRequest(u"RecebeSystemLog"_s, {{u"useractions"_s, sent}}));
        EXPECT_EQ(parseSoapRequest(request).argument(u"useractions"_s), QString::fromStdU16String(c.arrives));
    }
}

TEST(SoapMessage, MessagesCutShortOrOfAnotherKindAreRefused)
{
    // A correct one-line update list reply, which the loop below cuts short at three points.
    const QByteArray whole = buildSoapResponse(u"ReturnUpdate"_s, u"a.qelr,1001,0,"_s);
    // A reply cut inside or after its return element must not pass for the whole list.
    for (const qsizetype cut : {whole.indexOf("</return>"), whole.indexOf("</return>") + 9, whole.size() - 3})
        EXPECT_THROW(parseSoapReturn(whole.left(cut), u"ReturnUpdate"_s), SoapError) << cut;
    // Markup inside the return element is refused rather than flattened to its text.
    EXPECT_THROW(
        parseSoapReturn(reply("<ReturnUpdateResponse><return>a<b/>c</return></ReturnUpdateResponse>"),
                        u"ReturnUpdate"_s),
        SoapError);

    // parseSoapRequest must refuse every input here: empty text, a lone element, an operation in
    // another namespace, an argument with a child element, a DTD entity inside an argument, and a
    // real request with its last five bytes removed.
    const QByteArray requests[] = {
        "",
        "<a/>",
        reply("<ReturnUpdate xmlns=\"urn:other\"><Key>k</Key></ReturnUpdate>"),
        reply("<NS1:ReturnUpdate xmlns:NS1=\"urn:udmserver-Idmserver\"><Key>k<x/></Key></NS1:ReturnUpdate>"),
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY k \"chave\">]>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<NS1:ReturnUpdate xmlns:NS1=\"urn:udmserver-Idmserver\"><Key>&k;</Key></NS1:ReturnUpdate>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
        buildSoapRequest(u"ReturnUpdate"_s, {{u"Key"_s, u"k"_s}}).chopped(5),
    };
    for (const QByteArray &text : requests)
        EXPECT_THROW(parseSoapRequest(text), SoapError) << text.constData();
}
