#include "platform/registry.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QFile>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using rq::Registry;
using rq::RegistryError;

namespace {

QByteArray hiveText()
{
    QFile file(Registry::currentUserHiveFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Registry, KeepsTypedValuesAcrossInstances)
{
    rq::test::TestWorld world;
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
        ASSERT_TRUE(reg.openKey(u"ClientData"_s, true));
        reg.writeString(u"Nome"_s, u"Zé d'Ávila \"Júnior\" C:\\x"_s);
        reg.writeInteger(u"Count"_s, -7);
        reg.writeBool(u"ishomologacao"_s, true);
        reg.writeString(u"Multi"_s, u"line one\r\nline two"_s);
    }
    Registry other;
    ASSERT_TRUE(other.openKey(u"software\\demo\\clientdata"_s, false)); // names ignore case
    EXPECT_EQ(other.readString(u"nome"_s), u"Zé d'Ávila \"Júnior\" C:\\x"_s);
    EXPECT_EQ(other.readInteger(u"Count"_s), -7);
    EXPECT_TRUE(other.readBool(u"ishomologacao"_s));
    EXPECT_EQ(other.readString(u"Multi"_s), u"line one\r\nline two"_s);
    EXPECT_EQ(other.valueNames(), (QStringList{u"Nome"_s, u"Count"_s, u"ishomologacao"_s, u"Multi"_s}));
}

TEST(Registry, ReadingTheWrongTypeOrAMissingIntegerFails)
{
    rq::test::TestWorld world;
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
    reg.writeString(u"text"_s, u"1"_s);
    reg.writeInteger(u"number"_s, 1);
    EXPECT_THROW(reg.readInteger(u"text"_s), RegistryError);
    EXPECT_THROW(reg.readBool(u"text"_s), RegistryError);
    EXPECT_THROW(reg.readString(u"number"_s), RegistryError);
    EXPECT_THROW(reg.readInteger(u"absent"_s), RegistryError);
    EXPECT_EQ(reg.readString(u"absent"_s), QString()); // a missing text reads as empty
}

TEST(Registry, OpeningCreatesKeysOnlyWhenAsked)
{
    rq::test::TestWorld world;
    Registry reg;
    EXPECT_FALSE(reg.openKey(u"SOFTWARE\\Demo\\Setup\\Drivers"_s, false));
    EXPECT_FALSE(reg.keyExists(u"SOFTWARE\\Demo"_s));
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
    ASSERT_TRUE(reg.openKey(u"Setup\\Drivers"_s, true)); // relative to the open key
    EXPECT_EQ(reg.currentPath(), u"SOFTWARE\\Demo\\Setup\\Drivers"_s);
    EXPECT_FALSE(reg.valueExists(u"V3"_s));
    Registry fresh;
    EXPECT_TRUE(fresh.keyExists(u"SOFTWARE\\Demo\\Setup"_s));
    EXPECT_TRUE(fresh.keyExists(u"SOFTWARE\\Demo\\Setup\\Drivers"_s));
}

TEST(Registry, DeletesValues)
{
    rq::test::TestWorld world;
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo"_s, true));
    reg.writeString(u"a"_s, u"1"_s);
    EXPECT_TRUE(reg.deleteValue(u"A"_s));
    EXPECT_FALSE(reg.deleteValue(u"a"_s));
    EXPECT_FALSE(reg.valueExists(u"a"_s));
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    rq::test::TestWorld world;
    constexpr int writers = 4;
    constexpr int valuesEach = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            Registry reg;
            reg.openKey(u"SOFTWARE\\Demo\\UpdateVersions"_s, true);
            for (int i = 0; i < valuesEach; ++i)
                reg.writeString(u"w%1-%2"_s.arg(w).arg(i), QString::number(i));
        });
    }
    for (auto &t : threads)
        t.join();
    Registry reg;
    ASSERT_TRUE(reg.openKey(u"SOFTWARE\\Demo\\UpdateVersions"_s, false));
    EXPECT_EQ(reg.valueNames().size(), writers * valuesEach);
    EXPECT_EQ(reg.readString(u"w3-24"_s), u"24"_s);
}

TEST(Registry, ADamagedHiveIsReportedAndKept)
{
    rq::test::TestWorld world;
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Demo]\n"
                               "\"Cpf\"=\"123\n";
    rq::test::TestWorld::writeFile(Registry::currentUserHiveFile(), damaged);
    Registry reg;
    EXPECT_THROW(reg.openKey(u"SOFTWARE\\Demo"_s, true), RegistryError);
    try {
        reg.keyExists(u"SOFTWARE"_s);
        FAIL() << "a damaged hive must raise";
    } catch (const RegistryError &e) {
        EXPECT_TRUE(e.message().contains(u"line 4"_s)) << e.message().toStdString();
    }
    EXPECT_EQ(hiveText(), damaged);
}

TEST(Registry, ListsUsbSerialPortsReadOnly)
{
    rq::test::TestWorld world;
    Registry machine(Registry::Root::LocalMachine, Registry::Access::Read);
    EXPECT_FALSE(machine.keyExists(u"hardware\\devicemap\\serialcomm"_s));
    world.addSerialPort(u"ttyUSB0"_s);
    world.addSerialPort(u"ttyACM0"_s);
    world.writeMachineFile(u"sys/class/tty/ttyS0/dev"_s, "4:64\n"); // not a USB port
    ASSERT_TRUE(machine.openKey(u"hardware\\devicemap\\serialcomm"_s, false));
    const QStringList names = machine.valueNames();
    ASSERT_EQ(names, (QStringList{u"\\Device\\ttyACM0"_s, u"\\Device\\ttyUSB0"_s}));
    EXPECT_EQ(machine.readString(names[1]), u"/dev/ttyUSB0"_s);
    EXPECT_THROW(machine.writeString(u"x"_s, u"y"_s), RegistryError);
    EXPECT_FALSE(machine.openKey(u"SOFTWARE\\Demo"_s, true));
    world.removeSerialPort(u"ttyUSB0"_s);
    EXPECT_EQ(machine.valueNames(), QStringList{u"\\Device\\ttyACM0"_s});
}
