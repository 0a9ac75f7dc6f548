#pragma once

#include <functional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rq::test {

// Runs `body` in a forked child of the test and kills it with SIGKILL as soon as the
// child calls the `ready` it is given: the moment of a kill is the child's own event,
// not a wait. The child never returns. False when the child ended before it was ready.
inline bool killOnceReady(const std::function<void(const std::function<void()> &ready)> &body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(channel[0]);
        body([&] {
            if (::write(channel[1], "r", 1) != 1)
                ::_exit(1);
        });
        ::_exit(1);
    }
    ::close(channel[1]);
    char ready = 0;
    const bool said = ::read(channel[0], &ready, 1) == 1;
    ::close(channel[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && said;
}

} // namespace rq::test
