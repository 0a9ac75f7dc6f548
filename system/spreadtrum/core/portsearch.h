#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The rules of the serial-port search: which port of a later reading is the device's,
// and the number the flashing tool is given for it.
namespace rq::core {

// The port that showed up between two readings of the machine's serial ports: the first
// entry of `after` that `before` lacks, compared without regard to case. Readings of
// the same length give none, so a port that vanished while another appeared is no
// find; so is a reading that only lost ports.
QString newSerialPort(const QStringList &before, const QStringList &after);

// The port as the flashing tool takes it: every "COM" removed, in any case ("com12"
// gives "12"). A device path, as ports are listed on this platform, has none.
QString portNumber(const QString &port);

// The port wait asks whether to go on once more than this many whole seconds have
// passed without a find, that is from the 3001st second on.
inline constexpr quint32 PortWaitSeconds = 3000;
constexpr bool portWaitAsks(quint32 elapsedMs)
{
    return elapsedMs / 1000 > PortWaitSeconds;
}

// How often the waits of the serial-port flow look again, handling the window's events
// in between: often enough that no find, no click and no second of a countdown waits
// noticeably, and seldom enough that a wait of fifty minutes does not keep a processor
// busy.
inline constexpr quint32 SerialFlowPassMs = 250;

} // namespace rq::core
