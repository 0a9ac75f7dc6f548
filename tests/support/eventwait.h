#pragma once

namespace rq::test {

// How long a test waits for an event of a real program (a start, a record, an end, a
// window) before it counts as not coming. A passing run never waits it out, and a loaded
// machine may hold a program back for seconds, so it is long; a wait that is meant to
// see nothing happen gives its own short bound.
inline constexpr int EventWaitMs = 60000;

} // namespace rq::test
