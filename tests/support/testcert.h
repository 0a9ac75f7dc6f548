#pragma once

#include <QByteArray>
#include <QStringList>

namespace rq::test {

// A certificate authority of its own and a server certificate that it signed, made
// afresh (P-256 keys, valid from an hour ago for two days), so that no test depends
// on the machine's trust store or on a certificate that expires.
struct TestCertificates
{
    QByteArray caPem;         // the CA's certificate: what a client is told to trust
    QByteArray serverCertPem; // the server's certificate
    QByteArray serverKeyPem;  // the server's private key
};

// `names` become the server certificate's subject alternative names: an entry that
// reads as an IP address is an IP name, any other a DNS name.
TestCertificates makeTestCertificates(const QStringList &names = {QStringLiteral("127.0.0.1"),
                                                                  QStringLiteral("localhost")});

} // namespace rq::test
