/*
 * Creates a private CA and a server certificate that it signs with OpenSSL, keeps them as PEM
 * files in a folder and builds an httplib HTTPS server from them. Raw OpenSSL objects are held in
 * unique_ptrs whose deleters call the matching free functions, and a failing OpenSSL call goes
 * through fail, which raises rq::Error with OpenSSL's reason. keptCertificates reads the three
 * files, lets usable judge them, and otherwise calls makeCertificates and writes each result with
 * writeWhole. makeTlsServer parses the PEM text back into objects for the server.
 */
#include "tools/serving/certificates.h"

#include "platform/errors.h"

#include <httplib.h>

#include <QDir>
#include <QFile>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace rq::serving {
namespace {

// Deleter that calls the OpenSSL free function given as template argument, so each handle type
// below is released with its matching call when it leaves scope.
template<auto free> struct Free
{
    template<class T> void operator()(T *p) const { free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Free<X509_free>>;
using Bio = std::unique_ptr<BIO, Free<BIO_free>>;
using BigNum = std::unique_ptr<BIGNUM, Free<BN_free>>;

// Takes the first error off OpenSSL's queue; ERR_error_string_n cuts the text to fit the 256 bytes
// and terminates it.
[[noreturn]] void fail(const char *what)
{
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw rq::Error(u"certificates: %1: %2"_s.arg(QString::fromUtf8(what), QString::fromUtf8(reason)));
}

// Most OpenSSL setters report success as exactly 1; 0 or a negative value is raised as an error.
void check(int ok, const char *what)
{
    if (ok != 1)
        fail(what);
}

Key newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    if (!key)
        fail("key generation");
    return Key(key);
}

// issuer == nullptr: the extension of a self-signed certificate.
void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context gives OpenSSL the issuer and subject that the "hash" and "keyid" values are
    // computed from; for a self-signed certificate both are cert.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        fail("extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext keeps a copy, so the local extension is freed before the result is checked, on
    // success and failure alike.
    X509_EXTENSION_free(ext);
    check(added, "adding an extension");
}

Cert newCertificate(EVP_PKEY *key, const std::string &commonName, X509 *issuer, std::chrono::seconds validity)
{
    Cert cert(X509_new());
    if (!cert)
        fail("certificate");
    X509 *c = cert.get();
    check(X509_set_version(c, X509_VERSION_3), "version");

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial), "serial");
    // Clearing the top bit keeps the 16 random bytes positive when read as a big-endian integer; a
    // first byte 0xC3 becomes 0x43.
    serial[0] &= 0x7f; // a serial number is positive
    BigNum bn(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(c)))
        fail("serial");

    // notBefore is set an hour before now to tolerate clocks that lag by up to an hour; notAfter
    // is now plus validity.
    if (!X509_gmtime_adj(X509_getm_notBefore(c), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(c), long(validity.count())))
        fail("validity");
    check(X509_set_pubkey(c, key), "public key");
    X509_NAME *subject = X509_get_subject_name(c);
    check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0),
          "subject");
    // Without an issuer the certificate names itself, which makes it self-signed once signed with
    // its own key.
    check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : subject), "issuer");
    return cert;
}

// Runs one PEM writer into a memory BIO; the BIO owns the buffer and frees it on return, so the
// QByteArray copies the bytes out first.
QByteArray pem(const std::function<int(BIO *)> &write)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio)
        fail("memory buffer");
    check(write(bio.get()), "PEM");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

bool isIpAddress(const std::string &text)
{
    unsigned char address[16];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::string alternativeNames(const QStringList &names)
{
    std::string list;
    for (const QString &name : names) {
        if (!list.empty())
            list += ',';
        const std::string text = name.toStdString();
        list += (isIpAddress(text) ? "IP:" : "DNS:") + text;
    }
    return list;
}

Cert readCertificate(const QByteArray &pemText)
{
    Bio bio(BIO_new_mem_buf(pemText.constData(), int(pemText.size())));
    return Cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Key readKey(const QByteArray &pemText)
{
    Bio bio(BIO_new_mem_buf(pemText.constData(), int(pemText.size())));
    return Key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Whether the three belong together and will do for at least another day.
bool usable(const Certificates &kept, const QStringList &names)
{
    const Cert ca = readCertificate(kept.caPem);
    const Cert server = readCertificate(kept.serverCertPem);
    const Key key = readKey(kept.serverKeyPem);
    // A file that is missing, empty or not valid PEM reads as null here, which makes the set
    // unusable and has a new one made.
    if (!ca || !server || !key)
        return false;
    // The server certificate must carry this CA's signature and match the kept private key; a CA
    // left from another run fails the first check.
    EVP_PKEY *caKey = X509_get0_pubkey(ca.get());
    if (!caKey || X509_verify(server.get(), caKey) != 1 ||
        X509_check_private_key(server.get(), key.get()) != 1)
        return false;
    // X509_cmp_time returns 0 or less when notAfter is at or before that moment or cannot be read,
    // so either case rejects the set.
    time_t tomorrow = std::time(nullptr) + 24 * 3600;
    for (X509 *cert : {ca.get(), server.get()}) {
        if (X509_cmp_time(X509_get0_notAfter(cert), &tomorrow) <= 0)
            return false;
    }
    // Every requested name must be covered, so adding a host name to the list forces new
    // certificates on the next call.
    for (const QString &name : names) {
        const std::string text = name.toStdString();
        const int covered = isIpAddress(text)
                                ? X509_check_ip_asc(server.get(), text.c_str(), 0)
                                : X509_check_host(server.get(), text.c_str(), text.size(), 0, nullptr);
        if (covered != 1)
            return false;
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Written beside and renamed into place, so that a file is either the old one or the
// whole new one; the key is never readable by anyone else, not even for a moment.
void writeWhole(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    const QString temporary = path + u".new"_s;
    // Removes a leftover from an interrupted write so that NewOnly can create the file with the
    // given permissions from its first byte.
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) ||
        file.write(content) != content.size() || !file.flush()) {
        file.remove();
        throw rq::Error(u"cannot write %1: %2"_s.arg(path, file.errorString()));
    }
    file.close();
    // std::rename replaces an existing target in one step on POSIX systems, which is what lets
    // readers see only the old or the whole new file.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw rq::Error(u"cannot write %1"_s.arg(path));
    }
}

} // namespace

Certificates makeCertificates(const QStringList &names, const QString &label, std::chrono::seconds validity)
{
    // The CA key exists only in this function: it signs the CA and then the server certificate and
    // is freed on return.
    const Key caKey = newKey();
    const Cert ca = newCertificate(caKey.get(), label.toStdString() + " CA", nullptr, validity);
    addExtension(ca.get(), nullptr, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), nullptr, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), nullptr, NID_subject_key_identifier, "hash");
    // Signing must come after all extensions are added, since the signature covers them.
    if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0)
        fail("signing the CA");

    const Key serverKey = newKey();
    const Cert server = newCertificate(serverKey.get(), label.toStdString() + " server", ca.get(), validity);
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    // keyid:always takes the key identifier from the CA's subject key identifier, added to the CA
    // above.
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (!names.isEmpty())
        addExtension(server.get(), ca.get(), NID_subject_alt_name, alternativeNames(names));
    if (X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0)
        fail("signing the server certificate");

    Certificates result;
    result.caPem = pem([&](BIO *bio) { return PEM_write_bio_X509(bio, ca.get()); });
    result.serverCertPem = pem([&](BIO *bio) { return PEM_write_bio_X509(bio, server.get()); });
    result.serverKeyPem = pem([&](BIO *bio) {
        return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return result;
}

Certificates keptCertificates(const QString &folder, const QStringList &names, const QString &label)
{
    // cleanPath drops any trailing slash, so exactly one separator is added back before the file
    // names.
    const QString dir = QDir::cleanPath(folder) + u'/';
    const QString caPath = dir + QString::fromUtf16(CaFileName);
    const QString certPath = dir + u"server.pem"_s;
    const QString keyPath = dir + u"server.key"_s;
    Certificates kept{readAll(caPath), readAll(certPath), readAll(keyPath)};
    if (usable(kept, names))
        return kept;

    // Long enough that a demo installation does not see it end; a new pair only means
    // copying the new CA to the installation again.
    constexpr std::chrono::seconds validity{825LL * 24 * 3600};
    kept = makeCertificates(names, label, validity);
    if (!QDir().mkpath(dir))
        throw rq::Error(u"cannot create the folder %1"_s.arg(dir));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto readable = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The key gets owner read and write only; the certificates are also readable by group and
    // others.
    writeWhole(keyPath, kept.serverKeyPem, ownerOnly);
    writeWhole(certPath, kept.serverCertPem, readable);
    writeWhole(caPath, kept.caPem, readable);
    return kept;
}

std::unique_ptr<httplib::SSLServer> makeTlsServer(const Certificates &certificates)
{
    const Cert cert = readCertificate(certificates.serverCertPem);
    const Key key = readKey(certificates.serverKeyPem);
    if (!cert || !key)
        throw rq::Error(u"certificates: the server's certificate or key cannot be read"_s);
    // The server's context takes references of its own.
    auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    // is_valid is false when httplib could not build its TLS context from the given certificate
    // and key.
    if (!server->is_valid())
        throw rq::Error(u"certificates: the TLS server cannot be set up"_s);
    return server;
}

} // namespace rq::serving
