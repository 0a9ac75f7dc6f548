/*
 * Holds the pure decisions and figures of the pass-based firmware screen: how a pass ends, how a
 * success closes the screen, where the next pass resumes, and the size, speed and time-left texts.
 * Speeds and sizes shown are rounded half to even, and speed uses Brazilian Portuguese number
 * formatting.
 */
#include "system/downloads/core/isodownload.h"

#include "system/downloads/core/serverwait.h"
#include "system/downloads/core/transfertexts.h"

#include <QLocale>
#include <QTime>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 SecondsPerDay = 24 * 60 * 60;

} // namespace

// Continuing later wins even over a verified file. A verified file ends in Success with 1 retry
// and in Restart with 2.
IsoPassEnd IsoDecidePass(bool later, bool verified, qint64 retries)
{
    if (later)
        return IsoPassEnd::ContinueLater;
    if (!verified)
        return IsoPassEnd::ForcedRetry;
    // A file that needed two or more forced retries came over a connection that cannot
    // be trusted: the assistant starts again and checks it before going on.
    return retries < 2 ? IsoPassEnd::Success : IsoPassEnd::Restart;
}

IsoSuccessClose IsoSuccessCloses(qint64 retries, bool lastFile)
{
    // A first-pass success closes at once whether or not it is the last file.
    if (retries == 0)
        return IsoSuccessClose::AtOnce;
    return lastFile ? IsoSuccessClose::OnButton : IsoSuccessClose::AfterPause;
}

qint64 IsoNextPosition(qint64 reached, qint64 size)
{
    // Reaching 500 of 1000 bytes resumes at 500, and reaching 1000 of 1000 restarts at 0; a
    // position past `size` is kept as it is.
    return reached == size ? 0 : reached;
}

QString IsoSizeInMiB(qint64 size)
{
    // Integer division truncates, so one byte short of 15 MiB gives "14".
    return QString::number(size / MiB);
}

double IsoAverageSpeed(qint64 position, qint64 elapsedMs, double previous)
{
    // Zero or negative time would divide by zero. For example, 2 MiB in 4000 ms gives 2097152 /
    // 1024 / 4 = 512 KB/s.
    if (elapsedMs <= 0)
        return previous;
    return double(position) / 1024.0 / (double(elapsedMs) / 1000.0);
}

double IsoSecondsLeft(qint64 size, qint64 position, qint64 elapsedMs)
{
    // Seconds are truncated, with at least 1, so 1500 ms counts as 1 s. For example, size 10000,
    // position 2000 and 4000 ms give 500 B/s and 16 s left.
    const qint64 wholeSeconds = std::max<qint64>(1, elapsedMs / 1000);
    const double rate = double(position) / double(wholeSeconds);
    // Before the first byte the rate is 0, and this returns 0 rather than dividing by zero.
    if (rate <= 0)
        return 0;
    return double(size - position) / rate;
}

QString IsoSpeedText(double kbPerSecond)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return u"Velocidade Média: "_s + brazil.toString(roundHalfToEven(kbPerSecond)) + u" Kb/s"_s;
}

QString IsoTimeLeftText(double seconds)
{
    // Past the file's announced end (or without one) nothing is left to wait for.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    // The modulo wraps at a day, so 90000 s shows as 01:00:00.
    const QTime time = QTime(0, 0).addSecs(int(whole % SecondsPerDay));
    return u"Tempo Estimado: "_s + time.toString(u"HH:mm:ss"_s);
}

IsoFigureTexts IsoFigures(double kbPerSecond, double secondsLeft, const QString &waiting)
{
    // While a waiting text is set, the given speed and seconds are ignored.
    if (!waiting.isEmpty())
        return {IsoSpeedText(0), u"Tempo Estimado: "_s + QString::fromUtf16(UnknownTimeLeft), waiting};
    return {IsoSpeedText(kbPerSecond), IsoTimeLeftText(secondsLeft), QString()};
}

QString IsoTransferText(qint64 completed, qint64 total)
{
    // Rounding is half to even, so 2.5 MiB shows as 2 and 3.5 MiB as 4.
    const auto mib = [](qint64 bytes) {
        return QString::number(roundHalfToEven(double(bytes) / double(MiB)));
    };
    return u"Transferindo: "_s + mib(completed) + u" Mb de "_s + mib(total) + u" Mb"_s;
}

} // namespace rq::core
