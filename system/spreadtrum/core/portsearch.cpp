/*
 * Finds a newly added serial port and trims it to the tool's number.
 */
#include "system/spreadtrum/core/portsearch.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

QString newSerialPort(const QStringList &before, const QStringList &after)
{
    if (before.size() == after.size())
        return {};
    for (const QString &port : after) {
        if (!before.contains(port, Qt::CaseInsensitive))
            return port;
    }
    return {};
}

QString portNumber(const QString &port)
{
    // Copied first, since remove() changes its string and port is const.
    return QString(port).remove(u"COM"_s, Qt::CaseInsensitive);
}

} // namespace rq::core
