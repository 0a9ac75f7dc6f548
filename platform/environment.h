#pragma once

#include "platform/worldmarker.h"

#include <QString>

namespace rq::env {

// Separator of the paths that the system builds; every folder path of the layout ends
// with one.
inline constexpr QChar PathDelim = QLatin1Char('/');

// Shell special folders that the system asks for.
enum SpecialFolder : int {
    LocalAppData = 28, // per-user application data
    Windows = 36,      // the folder whose system32 holds the system tools
};

// An environment variable's value; empty when it is not set. On this platform the
// Windows variables the system reads fall back to their Linux counterparts:
// "ProgramFiles" to the install prefix's program root, "temp" to the user's own folder
// "rq-temp-<uid>" in $TMPDIR or /tmp. Nothing is made here: the folders that the
// programs keep below "temp" are made and checked as the user's own (files.h).
QString variable(const QString &name);

// The special folder's path without a trailing separator, empty when unknown; the
// folder is not created.
QString specialFolder(int folder);

// The root through which the platform layer reads the machine (RQ_SYSROOT, default
// "/"); a test replaces it with a small world of its own.
QString sysroot();

// `relative` (such as "proc/meminfo") below the root.
QString sysPath(const QString &relative);

// The root below which the platform layer reads (and, for a model of them, writes) the
// machine's devices: the USB bus, the serial ports, the block devices with their udev
// records, the mount table of their volumes and the volumes' folders. It is
// RQ_DEVICE_ROOT, by default the machine's root, so a test world holds its devices
// beside the rest of its machine. A demo sets only this root to a folder of simulated
// devices: the survey (processor, memory, system, C:) still reads the real machine, and
// no real device or disk is seen or touched. Every program the assistant starts
// inherits the variable, so a stand-in tool finds the same devices (devicemodel.h).
inline constexpr char DeviceRootVariable[] = "RQ_DEVICE_ROOT";
QString deviceRoot();

// Whether the devices are simulated: the device root is a folder of its own, not the
// real machine's "/" (a test world's root counts as simulated).
bool simulatedDevices();

// Whether `root` is the real machine's "/", also by a link or a "..".
bool isMachineRoot(const QString &root);

// The id of the test world this program runs in; empty on the real machine.
QString testWorld();

// `path` with exactly one separator at its end.
QString withTrailingDelim(const QString &path);

// Local times come from the machine's zone file as it stands at the program's start.
// While TZ is unset the C library looks at /etc/localtime again at every conversion, and
// unpacking an archive converts every entry's time several times: a system call each,
// a sixth of the unpacking of many small files. A TZ the user set stays as it is. Call
// before any thread starts.
void readTimeZoneOnce();

} // namespace rq::env
