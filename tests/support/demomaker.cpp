/*
 * Holds one shared demo server for the whole test binary, made lazily on the first call to any
 * DemoMaker function and kept in g_maker until the binary ends. Each run registers the protocols
 * it expects through expectRow and separates its virtual clock through separate. At the binary's
 * end the RowsArrived environment compares the stored rows with the expected ones and then
 * destroys the server.
 */
#include "tests/support/demomaker.h"

#include "rq_settings.h"
#include "tools/demoserver/demoserver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace rq::test {

namespace {

struct Maker
{
    // The server's state folder comes from `state`, which is declared before `server` and so is
    // built first; swapping the two fields would hand the server the path of a folder not yet
    // made.
    Maker()
        : server({qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/www"_s, state.path()})
    {
        // The demo's TV records name the build's download server; here they name this one.
        QFile built(qEnvironmentVariable("RQ_BUILD_DIR") + u"/catalogue/UpdateDbTvs.txt"_s);
        QFile records(state.path() + u"/UpdateDbTvs.txt"_s);
        // The rewritten file can only be written once the server exists, because server.url()
        // supplies the replacement text; any failure to read or write throws out of maker().
        if (!built.open(QIODevice::ReadOnly) || !records.open(QIODevice::WriteOnly))
            throw std::runtime_error("the demo's TV records are not built");
        records.write(QString::fromUtf8(built.readAll())
                          .replace(QString::fromUtf8(rq::settings::downloadServer), server.url(QString()))
                          .toUtf8());
    }

    QTemporaryDir state;
    rq::demo::DemoServer server;
    QStringList expected;
    int runs = 0;
};

// This is null until the first maker() call, and null again after TearDown resets it.
std::unique_ptr<Maker> g_maker;

Maker &maker()
{
    if (!g_maker)
        g_maker = std::make_unique<Maker>();
    return *g_maker;
}

// At the binary's end, after the last run: every row expected, once, and nothing else.
class RowsArrived : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        if (!g_maker)
            return;
        // A protocol listed twice in `expected` fails its count check unless it really arrived
        // twice, and then the size check still matches.
        const QStringList stored = DemoMaker::protocols();
        for (const QString &protocol : std::as_const(g_maker->expected))
            EXPECT_EQ(stored.count(protocol), 1) << protocol.toStdString();
        EXPECT_EQ(stored.size(), g_maker->expected.size()) << stored.join(u' ').toStdString();
        g_maker.reset();
    }
};

// The registration runs during static initialisation, before any test; gtest takes ownership of
// the environment.
const auto *const g_rowsArrived = ::testing::AddGlobalTestEnvironment(new RowsArrived);

} // namespace

rq::demo::DemoServer &DemoMaker::server()
{
    return maker().server;
}

QStringList DemoMaker::protocols()
{
    QStringList protocols;
    for (const rq::core::RecebeSystemLogArgs &row : maker().server.storedRows())
        protocols << row.protocol;
    return protocols;
}

void DemoMaker::expectRow(const QString &protocol)
{
    maker().expected << protocol;
}

void DemoMaker::separate(VirtualClock &clock)
{
    // `runs` only grows, so the first call advances 1001, the second 2002 and the third 3003, and
    // no two runs start at the same clock value.
    const int run = ++maker().runs;
    clock.advance(quint32(run * 1001));
}

} // namespace rq::test
