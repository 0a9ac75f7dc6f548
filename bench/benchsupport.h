#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

// What every benchmark here needs: input that does not compress, its digest, the
// median of a few rounds, a child process timed from outside, and the peak memory a
// process had.
namespace rq::bench {

// The high-water mark of this process's resident size, in KiB.
qint64 peakRssKib();

// Writes `mib` MiB of bytes that do not compress into `file`; gives their MD5.
QByteArray generate(const QString &file, qint64 mib);

// The MD5 of `file`; empty when it cannot be read.
QByteArray md5Of(const QString &file);

double median(std::vector<double> values);

struct Run
{
    QByteArray output;
    double wall = 0; // seconds
};

// Runs `program` to its end and gives what it printed on its standard output, and how
// long it took from its start to its end as seen from here; exits on failure.
Run runOrDie(const QString &program, const QStringList &args);

} // namespace rq::bench
