#pragma once

namespace rq::core {

// A test world's way to have a run of the real program end by itself, as the main
// window's close button ends it, once the wizard's first page is shown: the tests start
// the program where nobody clicks. Only a program that runs in a test world
// (env::testWorld()) and finds the variable set to "1" does it; on a user's machine the
// variable means nothing.
inline constexpr char EndAtWelcomeVariable[] = "RQ_TEST_END_AT_WELCOME";
bool worldEndsRunAtWelcome();

} // namespace rq::core
