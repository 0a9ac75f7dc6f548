/*
 * Runs a pnputil.exe installed into a test world the way the driver screen runs it: as one line of
 * a batch file, started hidden, with the batch's exit code taken as pnputil's own. After each run
 * the tests inspect the driver store under system32 to see what was added. The fixture's `world`
 * must be built before `system32`, whose initializer installs the system tools into it.
 */
#include "platform/process.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

class PnputilTest : public ::testing::Test
{
  protected:
    QString drivers() const
    {
        // Driver packages sit in this folder under the world's local app data, and the tests place
        // their .inf files here.
        return world.localAppData() + u"/RaverizivaQuelmora/SoftwareDrivers/Drivers"_s;
    }

    // As the driver screen runs it: one line of "installdriver.bat".
    quint32 pnputil(const QString &parameters)
    {
        const QString batch = world.localAppData() + u"/RaverizivaQuelmora/installdriver.bat"_s;
        // The parameters are pasted into the line as they stand, so their own quoting decides how
        // pnputil splits them; the unquoted case below depends on this.
        rq::test::TestWorld::writeFile(batch,
                                       (system32 + u"/pnputil.exe "_s + parameters + u"\r\n"_s).toUtf8());
        rq::Process process = rq::Process::start(rq::StartInfo(batch, {}, {}, true));
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        // The exit code of the batch is the code the tests compare.
        return process.waitForExit();
    }

    // The driver store's packages: file name -> content.
    QMultiMap<QString, QByteArray> stored() const
    {
        QMultiMap<QString, QByteArray> result;
        // Subfolders are walked, so packages stored in separate folders are all found. Because
        // results are keyed by file name in a multimap, two packages with the same name count as
        // two entries.
        QDirIterator it(system32 + u"/DriverStore"_s, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                result.insert(it.fileName(), file.readAll());
        }
        return result;
    }

    rq::test::TestWorld world;
    // Declared after `world`, so it is initialized after it.
    const QString system32 = rq::test::installSystemTools(world);
};

TEST_F(PnputilTest, AddsACopyOfEachPackageEvenWhenTwoShareAName)
{
    const QString win7 = drivers() + u"/Android USB/win7/android winusb.inf"_s;
    const QString win10 = drivers() + u"/Android USB/win10/android winusb.inf"_s;
    rq::test::TestWorld::writeFile(win7, "[Version]\r\nSignature=\"$Windows NT$\"\r\n; 7\r\n");
    rq::test::TestWorld::writeFile(win10, "[Version]\r\nSignature=\"$Windows NT$\"\r\n; 10\r\n");

    EXPECT_EQ(pnputil(u"-a \""_s + win7 + u'"'), 0u);
    EXPECT_EQ(pnputil(u"-a \""_s + win10 + u'"'), 0u);
    // Adding the same package a third time leaves the store at two packages, as the size check
    // below shows.
    EXPECT_EQ(pnputil(u"-a \""_s + win7 + u'"'), 0u); // again: nothing new
    const QMultiMap<QString, QByteArray> store = stored();
    EXPECT_EQ(store.size(), 2);
    EXPECT_EQ(store.values(u"android winusb.inf"_s).size(), 2);
    EXPECT_TRUE(store.values().contains("[Version]\r\nSignature=\"$Windows NT$\"\r\n; 10\r\n"));
}

TEST_F(PnputilTest, RefusesWhatIsNoDriverPackage)
{
    rq::test::TestWorld::writeFile(drivers() + u"/leia-me.txt"_s, "not a driver");
    // Each case gives the expected exit code. A path that is no file, whether missing or a folder,
    // gives 2. A file that is no package, a missing path, a path split by blanks, or an unknown
    // option gives 1.
    const struct
    {
        QString parameters;
        quint32 code;
    } cases[] = {
        {u"-a \""_s + drivers() + u"/missing.inf\""_s, 2},
        {u"-a \""_s + drivers() + u"\""_s, 2}, // a folder
        {u"-a \""_s + drivers() + u"/leia-me.txt\""_s, 1},
        {u"-a"_s, 1},
        {QString(), 1},
        {u"-a "_s + drivers() + u"/usb driver.inf"_s, 1}, // unquoted, it is two arguments
        {u"-d x.inf"_s, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parameters.toStdString());
        EXPECT_EQ(pnputil(c.parameters), c.code);
    }
    // None of the refused calls leaves anything in the store.
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
