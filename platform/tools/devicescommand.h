#pragma once

#include "platform/clock.h"
#include "platform/devicemodel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The commands of rq-devices, which plugs and unplugs simulated devices for a demo run of
// the assistant (devicemodel.h):
//
//   plug <family|VVVV:PPPP>       a USB device by family or by vendor and product id (hex);
//                                 a spreadtrum device brings its serial port a moment after
//   unplug <family|VVVV[:PPPP]|1-N>   every device of the family, of the ids, or at the port
//   stick <size> [FAT32|NTFS|exFAT|none] [label]   a USB stick ("8G", "512M"), one partition
//   unstick [sdX]                 the stick, or every stick
//   port add|remove <ttyACMn|ttyUSBn>   a serial port of no USB device
//   list                          what is plugged in
//
// Apart from the program, so that the commands are tested on a model of their own.
namespace rq::devices {

struct Family
{
    QString name; // "spreadtrum"
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialPortKind; // "ttyACM": the device brings a port of that kind; empty: none
    QString what;           // for the help text
};

// spreadtrum, mediatek, rockchip, phone.
const QList<Family> &families();
std::optional<Family> family(const QString &name);

// How long after a device a serial port that comes with it appears.
constexpr quint32 SerialPortDelayMs = 1500;

// The vendor and product id of a stick, of a maker that the assistant does not look for.
constexpr quint16 StickVendorId = 0x0781;
constexpr quint16 StickProductId = 0x5581;

struct Result
{
    int exitCode = 0; // 0 done, 1 a wrong command line, 2 the command failed
    QString output;   // what it printed, one line each
    QString errors;   // why it failed, or the usage
};

// Runs one command on the model; its waits go through the clock. `print` gets every line of
// output as it is written, so that a user sees the device before its port comes.
Result run(const QStringList &arguments, devicemodel::DeviceModel &model, Clock &clock,
           const std::function<void(const QString &line)> &print = {});

// The usage text.
QString usage();

} // namespace rq::devices
