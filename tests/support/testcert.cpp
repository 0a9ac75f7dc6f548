#include "testcert.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace rq::test {
namespace {

template<auto free> struct Free
{
    template<class T> void operator()(T *p) const { free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Free<X509_free>>;
using Bio = std::unique_ptr<BIO, Free<BIO_free>>;
using BigNum = std::unique_ptr<BIGNUM, Free<BN_free>>;

[[noreturn]] void fail(const char *what)
{
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error(std::string("test certificates: ") + what + ": " + reason);
}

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
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        fail("extension");
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(added, "adding an extension");
}

Cert newCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer)
{
    Cert cert(X509_new());
    if (!cert)
        fail("certificate");
    X509 *c = cert.get();
    check(X509_set_version(c, X509_VERSION_3), "version");

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial), "serial");
    serial[0] &= 0x7f; // a serial number is positive
    BigNum bn(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(c)))
        fail("serial");

    if (!X509_gmtime_adj(X509_getm_notBefore(c), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(c), 2 * 24 * 3600))
        fail("validity");
    check(X509_set_pubkey(c, key), "public key");
    X509_NAME *subject = X509_get_subject_name(c);
    check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0),
          "subject");
    check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : subject), "issuer");
    return cert;
}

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

std::string alternativeNames(const QStringList &names)
{
    std::string list;
    for (const QString &name : names) {
        if (!list.empty())
            list += ',';
        const std::string text = name.toStdString();
        unsigned char address[16];
        const bool ip =
            inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
        list += (ip ? "IP:" : "DNS:") + text;
    }
    return list;
}

} // namespace

TestCertificates makeTestCertificates(const QStringList &names)
{
    const Key caKey = newKey();
    const Cert ca = newCertificate(caKey.get(), "RaverizivaQuelmora test CA", nullptr);
    addExtension(ca.get(), nullptr, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), nullptr, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), nullptr, NID_subject_key_identifier, "hash");
    if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0)
        fail("signing the CA");

    const Key serverKey = newKey();
    const Cert server = newCertificate(serverKey.get(), "RaverizivaQuelmora test server", ca.get());
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (!names.isEmpty())
        addExtension(server.get(), ca.get(), NID_subject_alt_name, alternativeNames(names));
    if (X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0)
        fail("signing the server certificate");

    TestCertificates result;
    result.caPem = pem([&](BIO *bio) { return PEM_write_bio_X509(bio, ca.get()); });
    result.serverCertPem = pem([&](BIO *bio) { return PEM_write_bio_X509(bio, server.get()); });
    result.serverKeyPem = pem([&](BIO *bio) {
        return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return result;
}

} // namespace rq::test
