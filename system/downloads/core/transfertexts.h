#pragma once

#include <QString>
#include <QtGlobal>

// The figures of the resumable download screen as texts, with the Brazilian separators
// the assistant is written for, whatever the machine's own locale.
namespace rq::core {

// `bytes` in the largest unit of 1024 it reaches, two decimals and no thousands
// separator: 512 -> "512,00 B", 1536 -> "1,50 KB", 7864320 -> "7,50 MB"; 0 -> "0".
QString sizeText(qint64 bytes);

// Hours, minutes and seconds of `seconds`, each of at least two digits: 3725 ->
// "01:02:05", 360000 -> "100:00:00".
QString timeText(qint64 seconds);

// The speed shown for `bytesPerSecond`: the megabytes a second times 8.9, with
// thousands separators and two decimals, then " MB": 1048576 -> "8,90 MB".
QString speedText(double bytesPerSecond);

// `value` rounded to the nearest whole number, a half going to the even one.
qint64 roundHalfToEven(double value);

// The bar's position, 0 to 100, for `done` of `total` bytes: 0 when either is 0,
// otherwise 100 minus the rounded (halves to even) percentage still to do.
int progressPercent(qint64 total, qint64 done);

} // namespace rq::core
