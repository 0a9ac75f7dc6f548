// Two programs write the registry file at the same time, each many keys and values of
// its own and values of one key they share: every write of both is there at the end.

#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(RegistryWriters, TwoProcessesWritingAtOnceLoseNoKey)
{
    rq::test::TestWorld world;
    constexpr int count = 60;
    const QString child = QStringLiteral(RQ_RELIABILITY_CHILD);
    // Both at once: each write reads the file, changes it and puts it back, so without
    // the lock around all three one writer's change would be lost to the other's.
    rq::Process a = rq::Process::start(
        rq::StartInfo::withArguments(child, {u"registry"_s, u"a"_s, QString::number(count)}));
    rq::Process b = rq::Process::start(
        rq::StartInfo::withArguments(child, {u"registry"_s, u"b"_s, QString::number(count)}));
    ASSERT_TRUE(a.started() && b.started()) << a.startError().toStdString() << b.startError().toStdString();
    EXPECT_EQ(a.waitForExit(), 0u);
    EXPECT_EQ(b.waitForExit(), 0u);

    rq::Registry shared;
    ASSERT_TRUE(shared.openKey(u"SOFTWARE\\RqReliability\\Shared"_s, false));
    EXPECT_EQ(shared.valueNames().size(), 2 * count);
    QStringList lost;
    for (const QString &prefix : {u"a"_s, u"b"_s}) {
        for (int n = 0; n < count; ++n) {
            const QString name = u"%1-%2"_s.arg(prefix).arg(n);
            rq::Registry own;
            if (!own.openKey(u"SOFTWARE\\RqReliability\\"_s + name, false) ||
                own.readString(u"Valor"_s) != name || shared.readString(name) != name)
                lost << name;
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u' ').toStdString();
}
