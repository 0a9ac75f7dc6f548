// The self-updater's main block. The assistant starts it hidden when it has left newer
// archives of its own files in the work folder; it takes no arguments and ends with 0
// in every case. Nothing here needs an initialised component model as on Windows: the
// management service of this platform is in-process.

#include "updater/ufuncoes.h"

#include "platform/environment.h"
#include "platform/fileversion.h"

#include <QCoreApplication>

RQ_STAMP_FILE_VERSION(RQ_FILE_VERSION_TEXT)

int main(int argc, char **argv)
{
    // Every entry of an update archive has its time converted; read once, the zone
    // costs no look at its file for each of them.
    rq::env::readTimeZoneOnce();
    // Also gives the archive library the UTF-8 locale it needs for non-ASCII names.
    QCoreApplication app(argc, argv);
    rq::updater::RunRenvolt(rq::updater::RenvoltPass{});
    return 0;
}
