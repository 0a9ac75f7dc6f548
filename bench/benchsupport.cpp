#include "bench/benchsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace rq::bench {

qint64 peakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

QByteArray generate(const QString &file, qint64 mib)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file));
    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<quint64> words(1024 * 1024 / sizeof(quint64));
    const QByteArrayView block(reinterpret_cast<const char *>(words.data()), qsizetype(words.size() * 8));
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qint64 i = 0; i < mib; ++i) {
        for (quint64 &word : words) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        hash.addData(block);
        if (out.write(block.data(), block.size()) != block.size())
            qFatal("cannot write %s", qPrintable(file));
    }
    return hash.result();
}

QByteArray md5Of(const QString &file)
{
    QFile in(file);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!in.open(QIODevice::ReadOnly) || !hash.addData(&in))
        return {};
    return hash.result();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Run runOrDie(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = std::chrono::steady_clock::now();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed (exit %d)", qPrintable(program), process.exitCode());
    Run run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.output = process.readAllStandardOutput();
    return run;
}

} // namespace rq::bench
