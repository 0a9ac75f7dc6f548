#include "system/resources/art.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initArtResource()
{
    Q_INIT_RESOURCE(art);
    Q_INIT_RESOURCE(animations);
    Q_INIT_RESOURCE(rendered);
}

namespace rq::art {

void registerPictures()
{
    static const bool once = (initArtResource(), true);
    (void)once;
}

} // namespace rq::art
