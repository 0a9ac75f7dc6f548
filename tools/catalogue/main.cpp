// rq-catalogue <seed folder> <output folder>
// rq-catalogue --tool-archive <archive file> <folder in the archive> [<program>...]
//
// Run by the build: makes the two delivered databases from the seed SQL, encrypted with
// the build's database password, and the demo files that the catalogue points to on the
// build's download server (see builder.h for the layout); or one of the flashing-tool
// archives of that server, from the stand-ins that the build made.
#include "tools/catalogue/builder.h"

#include "platform/errors.h"
#include "platform/runtimefolder.h"
#include "rq_settings.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // The pictures are drawn without a screen, and a build has no session of its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rq::env::provideRuntimeFolder();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool toolArchive = args.value(1) == QLatin1String("--tool-archive");
    if (toolArchive ? args.size() < 4 : args.size() != 3) {
        std::fprintf(stderr, "usage: rq-catalogue <seed folder> <output folder>\n"
                             "       rq-catalogue --tool-archive <archive file> <folder> [<program>...]\n");
        return 2;
    }
    try {
        if (toolArchive)
            rq::catalogue::writeToolArchive(args.at(2), args.at(3), args.mid(4));
        else
            rq::catalogue::buildDelivery(args.at(1), args.at(2),
                                         QString::fromLatin1(rq::settings::downloadServer));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rq-catalogue: %s\n", e.what());
        return 1;
    }
    return 0;
}
