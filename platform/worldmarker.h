#pragma once

// Apart from environment.h, for the stand-ins that carry no Qt.
namespace rq::env {

// The variable that marks every program of one test world: a test sets it to an id of
// its world's own, and every program started from there inherits it. A program that
// carries it sees, and ends, only the processes of its world (see processes.h) and may
// be pointed at the world's own servers; a program without it is on the real machine.
inline constexpr char TestWorldVariable[] = "RQ_TEST_WORLD";

} // namespace rq::env
