#include "system/webservice/soapmessage.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

namespace {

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
    const QByteArray request = buildSoapRequest(
        u"RecebeSystemLog"_s, {{u"Key"_s, u"k"_s}, {u"macadress"_s, QString()}, {u"cd_nome"_s, u"João D'Ávila"_s}});
    QXmlStreamReader xml(request);
    QStringList names;
    QStringList texts;
    QString operationNs;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"RecebeSystemLog")
            operationNs = xml.namespaceUri().toString();
        if (xml.attributes().value(u"http://www.w3.org/2001/XMLSchema-instance"_s, u"type"_s) == u"xsd:string") {
            names << xml.name().toString();
            texts << xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(operationNs, u"urn:udmserver-Idmserver"_s);
    EXPECT_EQ(names, (QStringList{u"Key"_s, u"macadress"_s, u"cd_nome"_s}));
    EXPECT_EQ(texts, (QStringList{u"k"_s, QString(), u"João D'Ávila"_s}));
    EXPECT_TRUE(request.contains("Jo\xc3\xa3o")) << "accents travel as UTF-8";
    EXPECT_EQ(soapAction(u"ReturnUpdate"_s), QByteArray("\"urn:udmserver-Idmserver#ReturnUpdate\""));
}

TEST(SoapMessage, ReadsTheReturnElement)
{
    EXPECT_EQ(parseSoapReturn(reply("<NS1:ReturnUpdateResponse xmlns:NS1=\"urn:udmserver-Idmserver\">"
                                    "<return xsi:type=\"xsd:string\">a.qelr,1001,0,\r\n</return>"
                                    "</NS1:ReturnUpdateResponse>"),
                              u"ReturnUpdate"_s),
              u"a.qelr,1001,0,\n"_s);
    EXPECT_TRUE(parseSoapBoolean(reply("<m:RecebeSystemLogResponse xmlns:m=\"urn:x\"><return>true</return>"
                                       "</m:RecebeSystemLogResponse>"),
                                 u"RecebeSystemLog"_s));
    EXPECT_FALSE(parseSoapBoolean(reply("<RecebeSystemLogResponse><return>false</return></RecebeSystemLogResponse>"),
                                  u"RecebeSystemLog"_s));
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
        FAIL() << "a fault must raise";
    } catch (const SoapError &e) {
        EXPECT_TRUE(e.message().contains(u"Chave inválida"_s));
    }
    const QByteArray cases[] = {
        "",
        "<html><body>502 Bad Gateway</body></html>",
        reply("<OtherResponse><return>true</return></OtherResponse>"),
        reply("<RecebeSystemLogResponse></RecebeSystemLogResponse>"),
        reply("<RecebeSystemLogResponse><return>talvez</return></RecebeSystemLogResponse>"),
        // An entity would make this "true" if declarations were honoured.
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x \"true\">]>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<RecebeSystemLogResponse><return>&x;</return></RecebeSystemLogResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>",
    };
    for (const QByteArray &text : cases)
        EXPECT_THROW(parseSoapBoolean(text, u"RecebeSystemLog"_s), SoapError)
            << text.constData();
}
