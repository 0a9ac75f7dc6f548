/*
 * Turns byte counts, seconds and speeds into the download screens' texts with Brazilian Portuguese
 * number formatting, whatever the system locale, and gives the bar's position with halves rounded
 * to even.
 */
#include "system/downloads/core/transfertexts.h"

#include "system/controller/core/rules.h"

#include <QLocale>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace rq::core {
namespace {

QLocale brazil()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

QString twoDigits(qint64 value)
{
    // Width 2 is a minimum with '0' fill: 5 gives "05", while 123 stays "123".
    return u"%1"_s.arg(value, 2, 10, QChar(u'0'));
}

} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes <= 0)
        return u"0"_s; // the logarithm of 0 has no whole part
    static const char16_t units[] = u" KMGTPEZY";
    // The whole part of the logarithm to the base 1024, counted exactly.
    int k = 0;
    // 1536 leaves the loop with k = 1, and 1536 / 1024 = 1.5 prints as "1,50 KB"; below 1024 k
    // stays 0 and no unit letter is added.
    for (qint64 rest = bytes; rest >= 1024; rest /= 1024)
        ++k;
    QLocale locale = brazil();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString number = locale.toString(double(bytes) / std::pow(1024.0, k), 'f', 2);
    return number + u' ' + (k > 0 ? QString(QChar(units[k])) : QString()) + u'B';
}

QString timeText(qint64 seconds)
{
    const qint64 t = std::max<qint64>(0, seconds);
    return twoDigits(t / 3600) + u':' + twoDigits(t / 60 % 60) + u':' + twoDigits(t % 60);
}

QString speedText(double bytesPerSecond)
{
    // The locale's default options keep group separators: 150 MiB/s gives 1335 and "1.335,00 MB".
    return brazil().toString(bytesPerSecond / 1048576.0 * 8.9, 'f', 2) + u" MB"_s;
}

qint64 roundHalfToEven(double value)
{
    const double whole = std::floor(value);
    const double fraction = value - whole;
    // -2.5: floor -3, fraction 0.5, odd whole part, so the result is -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        return qint64(whole) + 1;
    return qint64(whole);
}

int progressPercent(qint64 total, qint64 done)
{
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Counted from what is left: total 3 and done 1 give 200 over 3, which rounds to 67, so the
    // bar shows 33.
    return 100 - int(roundHalfEven(quint64(total - done) * 100, quint64(total)));
}

} // namespace rq::core
