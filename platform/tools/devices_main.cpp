// rq-devices <command>: plugs and unplugs the simulated devices that a demo run of the
// assistant sees (devicescommand.h lists the commands). It works only below a device root
// of simulated devices, RQ_DEVICE_ROOT, and refuses the real machine's.
//
// Exit code: 0 done, 1 a wrong command line, 2 the command failed, 3 no simulated devices.
#include "platform/clock.h"
#include "platform/devicemodel.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/tools/devicescommand.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void write(std::FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (!rq::env::simulatedDevices()) {
        write(stderr,
              u"rq-devices: RQ_DEVICE_ROOT names no folder of simulated devices, and the real machine's "
              "devices are never written. Start the demo with RQ_DEMO_DEVICES=1 ./run and use "
              "scripts/devices from a second terminal.\n"_s);
        return 3;
    }
    try {
        rq::devicemodel::DeviceModel model(rq::env::deviceRoot());
        const rq::devices::Result result = rq::devices::run(
            arguments, model, rq::Clock::system(), [](const QString &line) { write(stdout, line + u'\n'); });
        if (!result.errors.isEmpty())
            write(stderr, u"rq-devices: "_s + result.errors);
        return result.exitCode;
    } catch (const rq::Error &error) {
        write(stderr, u"rq-devices: "_s + error.message() + u'\n');
        return 2;
    }
}
