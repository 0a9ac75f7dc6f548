#pragma once

#include "platform/environment.h"

#include <QLocale>
#include <QtGlobal>

// What the benchmarks of the assistant's own pages share: the pages run in a test world
// as the screen tests run them.
namespace rq::bench {

// Before the application is made: the time zone as the assistant's start takes it, the
// offscreen platform when there is no display, the delivered databases of this build for
// the test world (RQ_BUILD_TREE), and the Brazilian locale that the pages' texts and
// numbers are written for.
inline void preparePages()
{
    rq::env::readTimeZoneOnce();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RQ_BUILD_DIR", RQ_BUILD_TREE);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

} // namespace rq::bench
