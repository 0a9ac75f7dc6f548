#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <random>

namespace rq::test {

// The seed of a test's random moments: RQ_TEST_SEED when set, so that a failure seen
// once can be run again exactly, otherwise a new one. Printed either way.
inline std::uint32_t testSeed()
{
    bool ok = false;
    std::uint32_t seed = qEnvironmentVariable("RQ_TEST_SEED").toUInt(&ok);
    if (!ok)
        seed = std::random_device()();
    std::printf("RQ_TEST_SEED=%u\n", seed);
    std::fflush(stdout);
    return seed;
}

} // namespace rq::test
