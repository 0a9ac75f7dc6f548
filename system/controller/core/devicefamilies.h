#pragma once

#include <QString>
#include <QStringList>

// The device families, one row each: what the run does differently for a family is
// read from its row, so a new family is a row here and the screens of its flow.
namespace rq::core {

// The catalogue's family numbers (`chipsetId`), for the few places that name one.
inline constexpr int SpreadtrumFamily = 1;
inline constexpr int MediaTekDownloadFamily = 2; // fetched, never flashed
inline constexpr int RockchipFamily = 3;
inline constexpr int TvFamily = 4;
inline constexpr int FeaturePhoneFamily = 5;
inline constexpr int MediaTekFamily = 6;
inline constexpr int NotebookFamily = 7;
// No delivered catalogue row carries it; its firmware comes over plain HTTP.
inline constexpr int PlainHttpFamily = 40;

// The screens that take a family's devices once their firmware is in.
enum class FamilyFlow {
    None,          // the blank page stays until the window is closed
    SerialPort,    // the port screen, the unpacking, then the Spreadtrum flashing screen
    FeaturePhone,  // the unpacking, then the screen that follows the tool's output
    MediaTek,      // the unpacking, then the screen that follows the device on USB
    Rockchip,      // the unpacking, then the screen that drives the factory tool's window
    TvStick,       // the TV's USB stick pages
    NotebookStick, // the notebook's recovery stick pages
};

struct DeviceFamily
{
    int number = 0;              // 0 for a number without a row of its own
    QString chipset{};           // the report's chipset text; empty: the text stays as it was
    QString toolArchive{};       // on the maker's server; empty: none, the name stays as it was
    QString tool{};              // the flashing program in that archive; empty: none
    QString toolHelper{};        // the program the tool starts to flash; empty: none
    QString toolParameters{};    // what the tool is started with (toolParametersOf)
    bool installsDrivers = true; // the USB drivers and the tool come before the firmware
    // Whether every end of a run ends the tool (and its helper) should it still run.
    // A screen that ends its tool at each of its own ends leaves it out.
    bool toolEndedWithRun = false;
    bool plainHttpDownload = false; // the firmware's download screen of plain HTTP
    QStringList vendorIds{};        // the USB vendor ids its flashing screen sees the device by
    QString firmwareMask{};         // the file of the unpacked firmware that the tool is given
    FamilyFlow flow = FamilyFlow::None;
};

// The row of family `number`; a number without one gets the row of no flow, which
// installs the drivers and leaves every name as it was.
const DeviceFamily &deviceFamily(int number);

// What `family`'s tool is started with; for MediaTek around `downloadAgent`, the
// download agent's argument found in the unpacked firmware.
QString toolParametersOf(const DeviceFamily &family, const QString &downloadAgent = {});

// The vendor ids of every device of the maker's, whatever its family.
const QStringList &makerVendorIds();

// The programs that every end of a run ends, with the work folder, should they still
// run: the families' tools that no screen of theirs ends, and one that no family runs.
const QStringList &toolsEndedWithRun();

} // namespace rq::core
