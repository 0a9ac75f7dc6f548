/*
 * Generates a fresh test CA and server certificate for the given names, valid forty-eight hours,
 * and returns their PEM bytes.
 */
#include "tests/support/testcert.h"

#include "tools/serving/certificates.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

TestCertificates makeTestCertificates(const QStringList &names)
{
    const rq::serving::Certificates made =
        rq::serving::makeCertificates(names, u"RaverizivaQuelmora test"_s, std::chrono::hours(48));
    return {made.caPem, made.serverCertPem, made.serverKeyPem};
}

} // namespace rq::test
