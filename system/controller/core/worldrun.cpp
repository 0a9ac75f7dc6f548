/*
 * True only in a test world whose end-at-welcome variable is exactly "1".
 */
#include "system/controller/core/worldrun.h"

#include "platform/environment.h"

#include <QString>

namespace rq::core {

bool worldEndsRunAtWelcome()
{
    return !rq::env::testWorld().isEmpty() &&
           qEnvironmentVariable(EndAtWelcomeVariable) == QLatin1String("1");
}

} // namespace rq::core
