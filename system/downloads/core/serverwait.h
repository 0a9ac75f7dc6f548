#pragma once

#include "platform/clock.h"

#include <QString>
#include <QtGlobal>

// A server that stops sending looks like a slow one to a screen that only divides bytes
// by seconds: its speed falls and its time left climbs for minutes while the
// downloader waits out its time-outs and tries again. After a few seconds without a
// byte the download screens say instead that they wait for the server, on which try,
// and guess no figure until the bytes come back.
namespace rq::core {

// No byte for longer than this, and the screen stops showing the transfer as slow: a
// slow line has gaps of a second or two between its bursts, a silent server has them
// of a minute.
inline constexpr quint32 ServerWaitAfterMs = 5000;

// What the time left reads while it cannot be told.
inline constexpr char16_t UnknownTimeLeft[] = u"--:--:--";

// Whether a transfer is waiting for its server, from what it has received, by the
// clock's tick count.
class ServerWait
{
  public:
    // `tries`: how many tries the downloader makes in all; 0 for one that tries again
    // until the user stops it.
    ServerWait(Clock &clock, int tries);

    // A new transfer: its silence counts from now, on its first try.
    void restart();
    // What the transfer has received so far, in a count that grows with every byte, on
    // try `attempt` (from 1). Only a count that grew is a byte that arrived: one that
    // went back (a new try that counts afresh, a piece fetched again from its start)
    // or stayed (a new try that goes on from the bytes already here) is not.
    void observe(qint64 received, int attempt);
    // True while no byte has arrived for more than ServerWaitAfterMs.
    bool waiting();
    // "Aguardando resposta do servidor (tentativa 2 de 5)...", without " de ..." for a
    // downloader that tries without a limit; empty while bytes arrive.
    QString text();

  private:
    Clock &m_clock;
    int m_tries;
    int m_attempt = 1;
    qint64 m_received = 0;
    quint32 m_lastByte = 0;
};

} // namespace rq::core
