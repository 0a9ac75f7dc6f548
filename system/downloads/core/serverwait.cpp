/*
 * Tracks how long the received count has gone without growing, by the clock's tick count, and
 * turns a silence longer than ServerWaitAfterMs into a waiting text naming the try.
 */
#include "system/downloads/core/serverwait.h"

using namespace Qt::Literals::StringLiterals;

namespace rq::core {

ServerWait::ServerWait(Clock &clock, int tries)
    : m_clock(clock)
    , m_tries(tries)
{
    restart();
}

void ServerWait::restart()
{
    m_attempt = 1;
    m_received = 0;
    m_lastByte = m_clock.tickCount();
}

void ServerWait::observe(qint64 received, int attempt)
{
    // Only growth moves the last-byte time, but the count is always stored, so after a drop the
    // next growth is measured from the lower value.
    if (received > m_received)
        m_lastByte = m_clock.tickCount();
    m_attempt = attempt;
    m_received = received;
}

bool ServerWait::waiting()
{
    return ticksBetween(m_lastByte, m_clock.tickCount()) > ServerWaitAfterMs;
}

QString ServerWait::text()
{
    if (!waiting())
        return {};
    // A tries count of 0 leaves out " de N".
    const QString of = m_tries > 0 ? u" de %1"_s.arg(m_tries) : QString();
    return u"Aguardando resposta do servidor (tentativa %1%2)..."_s.arg(QString::number(m_attempt), of);
}

} // namespace rq::core
