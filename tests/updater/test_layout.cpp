/*
 * Pins the names and folder rules that the assistant and the updater share. These are the fixed
 * program and registry names, and how folders() joins each base folder with the program name and a
 * trailing separator. The last test checks how machineFolders() takes its bases from the test
 * world's environment and serial number.
 */
#include "shared/layout.h"

#include "platform/wmierror.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(Layout, TheNamesBothProgramsUse)
{
    EXPECT_EQ(rq::layout::systemName(), u"RaverizivaQuelmora"_s);
    EXPECT_EQ(rq::layout::assistantExeName(), u"RaverizivaQuelmora.exe"_s);
    EXPECT_EQ(rq::layout::registryHive(), u"SOFTWARE\\RaverizivaQuelmora"_s);
    EXPECT_EQ(rq::layout::registryHiveDrivers(), u"Setup\\Drivers"_s);
    EXPECT_EQ(rq::layout::registryHiveClientData(), u"ClientData"_s);
    EXPECT_EQ(rq::layout::registryHiveUpdates(), u"UpdateVersions"_s);
    EXPECT_EQ(rq::layout::registryHiveDownload(), u"UpdateDownloads"_s);
}

TEST(Layout, FoldersAreFormedFromTheirSourcesAndEndWithASeparator)
{
    // The arguments are the temp, program-files and local-data bases and the serial number.
    // tempDir and imgDir hang off the first base, execPath off the second, and dataDir, isoDir,
    // updatePath and driverDir off the third.
    const rq::layout::Folders f = rq::layout::folders(u"/t"_s, u"/pf"_s, u"/home/u/.local/share"_s, u"SN1"_s);
    EXPECT_EQ(f.tempDir, u"/t/RaverizivaQuelmora/"_s);
    EXPECT_EQ(f.imgDir, u"/t/RaverizivaQuelmora/ImageCache/"_s);
    EXPECT_EQ(f.execPath, u"/pf/RaverizivaQuelmora/"_s);
    EXPECT_EQ(f.dataDir, u"/home/u/.local/share/RaverizivaQuelmora/"_s);
    EXPECT_EQ(f.isoDir, u"/home/u/.local/share/RaverizivaQuelmora/Firmwares/"_s);
    EXPECT_EQ(f.updatePath, u"/home/u/.local/share/RaverizivaQuelmora/SoftwareUpdate/"_s);
    EXPECT_EQ(f.driverDir, u"/home/u/.local/share/RaverizivaQuelmora/SoftwareDrivers/"_s);
    // The work folder sits directly under temp and is named by the serial alone, not placed inside
    // the program's temp folder.
    EXPECT_EQ(f.hiddenDir, u"/t/SN1/"_s);
    EXPECT_EQ(f.softRewritersDir, u"/t/SN1/SoftRewriters/"_s);
}

TEST(Layout, WithoutASerialNumberThereIsNoWorkFolder)
{
    // An empty serial empties only the work folder and its subfolder. The folders built from the
    // other bases are still formed, as tempDir shows.
    const rq::layout::Folders f = rq::layout::folders(u"/t"_s, u"/pf"_s, u"/d"_s, QString());
    EXPECT_EQ(f.hiddenDir, QString());
    EXPECT_EQ(f.softRewritersDir, QString());
    EXPECT_EQ(rq::layout::workFolder(u"/t"_s, QString()), QString());
    EXPECT_EQ(f.tempDir, u"/t/RaverizivaQuelmora/"_s);
}

TEST(Layout, TheMachinesFoldersComeFromItsEnvironmentAndSerialNumber)
{
    rq::test::TestWorld world;
    world.setSerialNumber(u"00331-10000-00001-AA520"_s);
    const rq::layout::Folders f = rq::layout::machineFolders();
    EXPECT_EQ(f.execPath, world.programFiles() + u"/RaverizivaQuelmora/"_s);
    EXPECT_EQ(f.dataDir, world.localAppData() + u"/RaverizivaQuelmora/"_s);
    EXPECT_EQ(f.hiddenDir, world.temp() + u"/00331-10000-00001-AA520/"_s);

    world.setSerialNumber(QString());
    EXPECT_EQ(rq::layout::machineFolders().hiddenDir, QString());

    // With the management service stopped, machineFolders throws OleError rather than returning
    // empty folders. Restarting the service undoes the test's change to the world.
    world.stopWmiService();
    EXPECT_THROW(rq::layout::machineFolders(), rq::OleError);
    world.startWmiService();
}
