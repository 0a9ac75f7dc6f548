#pragma once

#include "tools/serving/certificates.h"

#include <QFile>
#include <QString>

#include <chrono>

namespace rq::bench {

// The certificates of a loopback HTTPS server made for one run, and the file in `folder`
// that its clients are given to trust it.
struct RunCa
{
    serving::Certificates certs;
    QString file;
};

inline RunCa makeRunCa(const QString &folder)
{
    using namespace Qt::Literals::StringLiterals;
    RunCa ca{serving::makeCertificates({u"127.0.0.1"_s}, u"RQ bench"_s, std::chrono::hours(1)),
             folder + u"/ca.pem"_s};
    QFile out(ca.file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ca.certs.caPem) != ca.certs.caPem.size())
        qFatal("cannot write the CA");
    return ca;
}

} // namespace rq::bench
