#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace httplib {
class SSLServer;
} // namespace httplib

// A certificate authority of its own and one server certificate that it signed (P-256
// keys, SHA-256), so that a client can be told to trust exactly that server and
// nothing else: the demo maker server's and the test servers'. The CA's key is not
// kept: nothing else can ever be signed with it.
namespace rq::serving {

struct Certificates
{
    QByteArray caPem;         // the CA's certificate: what a client is told to trust
    QByteArray serverCertPem; // the server's certificate
    QByteArray serverKeyPem;  // the server's private key
};

// `names` become the server certificate's subject alternative names: an entry that
// reads as an IP address is an IP name, any other a DNS name. Both certificates are
// valid from an hour ago for `validity`; `label` starts both common names. Raises
// rq::Error when OpenSSL fails.
Certificates makeCertificates(const QStringList &names, const QString &label, std::chrono::seconds validity);

// The certificates kept in `folder` ("ca.pem", "server.pem", "server.key"), made and
// written there when they are missing, do not belong together, do not cover every
// one of `names` or end within a day. Raises rq::Error when they cannot be written.
Certificates keptCertificates(const QString &folder, const QStringList &names, const QString &label);

inline constexpr char16_t CaFileName[] = u"ca.pem";

// An HTTPS server (not yet bound) that shows the server certificate of `certificates`.
// Raises rq::Error when they cannot be read.
std::unique_ptr<httplib::SSLServer> makeTlsServer(const Certificates &certificates);

} // namespace rq::serving
