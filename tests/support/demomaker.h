#pragma once

#include "tests/support/virtualclock.h"

#include <QString>
#include <QStringList>

namespace rq::demo {
class DemoServer;
}

namespace rq::test {

// The demo maker server that every run of a test binary meets: made at its first use, on
// free ports, serving the demo catalogue's files as the build made them (downloads, web
// service with the demo's TV records, geolocation), its state in a temporary folder of
// its own. It stays until the binary ends, so that the report rows of all its runs land
// in one place; at the end every protocol number that a run expected must have arrived
// exactly once, and no other row.
class DemoMaker
{
  public:
    static rq::demo::DemoServer &server();

    // The protocol numbers of the rows stored so far, in the order they came.
    static QStringList protocols();
    static qsizetype rowsOf(const QString &protocol) { return protocols().count(protocol); }
    // A run's row that must arrive once by the binary's end.
    static void expectRow(const QString &protocol);

    // The protocol number is made of the clock's time, which is the same at the start of
    // every run on a virtual clock: this moves a run's clock on, before it starts, to a
    // second and millisecond of its own in this binary.
    static void separate(VirtualClock &clock);
};

} // namespace rq::test
