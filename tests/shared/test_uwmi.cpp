/*
 * Tests TWMI against a TestWorld that supplies processors, USB devices and the state of the WMI
 * service. GetOSInfo fills its fields from the last row each query returns. CreateQuery gives a
 * cursor whose Next only moves forward: iValue is 1 while it sits on a row, and it is 0 with an
 * empty object before the first row and after the last. Failures raise OleError with a code: bad
 * query text raises at CreateQuery, a property that was not selected raises at the read, and a
 * stopped service raises at construction.
 */
#include "shared/UWMI.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::OleError;

TEST(UWMI, GetOSInfoKeepsTheLastRowOfEachQuery)
{
    rq::test::TestWorld world;
    world.setProcessors({{u"CPU one"_s, 32}, {u"CPU two"_s, 64}});
    TWMI wmi;
    // Before GetOSInfo every field is zero or empty.
    EXPECT_EQ(wmi.AddressWidth(), 0);
    EXPECT_EQ(wmi.Caption(), QString());
    EXPECT_EQ(wmi.OSType(), QString());
    EXPECT_EQ(wmi.Version(), QString());
    wmi.GetOSInfo();
    EXPECT_EQ(wmi.AddressWidth(), 64);
    EXPECT_EQ(wmi.Caption(), u"Debian GNU/Linux 12 (bookworm)"_s);
    EXPECT_EQ(wmi.OSType(), u"36"_s);
    EXPECT_EQ(wmi.Version(), u"6.1.0-18-amd64"_s);

    // With the processor order reversed the width becomes 32, so the last row wins, not the
    // widest.
    world.setProcessors({{u"CPU one"_s, 64}, {u"CPU two"_s, 32}});
    TWMI other;
    other.GetOSInfo();
    EXPECT_EQ(other.AddressWidth(), 32);
}

TEST(UWMI, NextWalksForwardOnlyAndStaysAtTheEnd)
{
    rq::test::TestWorld world;
    world.plugUsbDevice(0x1782, 0x4d00, u"first"_s);
    world.plugUsbDevice(0x2207, 0x320a, u"second"_s);
    TWMI wmi;
    const auto query = wmi.CreateQuery(u"SELECT deviceid FROM Win32_PnPEntity"_s);
    EXPECT_TRUE(query->WbemObject().isEmpty());
    EXPECT_EQ(query->iValue(), 0u);
    QStringList ids;
    while (query->Next()) {
        EXPECT_EQ(query->iValue(), 1u);
        ids.append(query->WbemObject().property(u"DeviceID"_s).toString());
    }
    EXPECT_EQ(ids, (QStringList{u"USB\\VID_1782&PID_4D00\\first"_s, u"USB\\VID_2207&PID_320A\\second"_s}));
    // Once past the end, Next keeps returning false and the object stays empty.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(query->Next());
        EXPECT_TRUE(query->WbemObject().isEmpty());
        EXPECT_EQ(query->iValue(), 0u);
    }
}

TEST(UWMI, AQueryWithoutRows)
{
    rq::test::TestWorld world;
    TWMI wmi;
    const auto query =
        wmi.CreateQuery(u"SELECT DriveType,FileSystem,Name,Size FROM Win32_LogicalDisk Where DriveType=2"_s);
    EXPECT_FALSE(query->Next());
    EXPECT_TRUE(query->WbemObject().isEmpty());
    EXPECT_EQ(query->iValue(), 0u);
    // Reading a property from the empty object raises rather than returning an empty value.
    EXPECT_THROW(query->WbemObject().property(u"Name"_s), OleError);
}

TEST(UWMI, FailuresRaiseWhereTheCallerExpectsThem)
{
    rq::test::TestWorld world;
    auto wmi = std::make_unique<TWMI>();
    // Bad texts raise from CreateQuery, never later.
    for (const QString &wql : {u"SELECT FROM Win32_Process"_s, u"SELECT Caption FROM Win32_Proces"_s,
                               u"SELECT Caption FROM Win32_Process WHERE"_s}) {
        EXPECT_THROW(wmi->CreateQuery(wql), OleError) << wql.toStdString();
    }
    // A property that was not selected raises at the read.
    const auto query = wmi->CreateQuery(u"SELECT Caption FROM Win32_OperatingSystem"_s);
    // The TWMI is destroyed before Next, and the query must still run and read its rows.
    wmi.reset(); // the query holds no reference to its TWMI
    ASSERT_TRUE(query->Next());
    EXPECT_EQ(query->WbemObject().property(u"Caption"_s).toString(), u"Debian GNU/Linux 12 (bookworm)"_s);
    try {
        query->WbemObject().property(u"SerialNumber"_s);
        ADD_FAILURE() << "no error";
    } catch (const OleError &e) {
        EXPECT_EQ(e.code(), rq::wbem::UnknownName);
    }

    world.stopWmiService();
    try {
        // Constructing a TWMI against the stopped service throws, with the ServiceDisabled code.
        TWMI stopped;
        ADD_FAILURE() << "connected to a stopped service";
    } catch (const OleError &e) {
        EXPECT_EQ(e.code(), rq::wbem::ServiceDisabled);
    }
}
