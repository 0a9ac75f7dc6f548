/*
 * Tests the rq::window calls against the window FactoryToolStandIn opens on the X server named by
 * DISPLAY: finding a top-level window by its title, hiding it, walking its children, reading each
 * child's control id and enabled state, and clicking a child. The fixture starts the tool, waits
 * for its window and keeps the process, so a test can read the tool's record of events by pid or
 * kill it. Two tests check that every call ends in 0, false or an empty list, once for a window
 * that is gone and once with no display at all.
 */
#include "platform/window.h"

#include "tests/support/factorytool.h"
#include "tests/support/fakeprocess.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QSet>

#include <csignal>
#include <ostream>

// Lets gtest print a QString as quoted text in failure messages instead of as raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace Qt::Literals::StringLiterals;
using rq::test::FactoryToolStandIn;

namespace {

// One control as the tests compare it; the defaulted == lets whole QList<Control> values go
// through EXPECT_EQ.
struct Control
{
    quint32 id;
    bool enabled;
    bool operator==(const Control &) const = default;
};

// The stand-in's window on this test's own X server (the test runs under xvfb-run).
class WindowTest : public ::testing::Test
{
  protected:
    // Stops each test at once with a clear message when there is no X server to talk to.
    void SetUp() override { ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server"; }

    // Starts the tool, shown or hidden, and returns its top-level window found by title. A failed
    // start or a missing window is only recorded, so the handle can be 0 and callers ASSERT_NE
    // before using it.
    rq::window::Handle startTool(bool hidden = false)
    {
        process = tool.start(hidden);
        EXPECT_TRUE(process.started()) << process.startError().toStdString();
        const rq::window::Handle window = rq::test::waitForWindow(FactoryToolStandIn::title());
        EXPECT_NE(window, 0u);
        return window;
    }

    // Keeps only children with a non-zero controlId, in the order childWindows gives them; a child
    // without an identifier, such as the panel, is dropped.
    QList<Control> controlsOf(rq::window::Handle window)
    {
        QList<Control> result;
        for (const rq::window::Handle child : rq::window::childWindows(window)) {
            if (const quint32 id = rq::window::controlId(child))
                result.append({id, rq::window::isEnabled(child)});
        }
        return result;
    }

    // world is declared before tool because tool's folder is built from world.folder(), and
    // members are initialized in declaration order.
    rq::test::TestWorld world;
    FactoryToolStandIn tool{world.folder() + u"/Rockchip"_s};
    rq::Process process;
};

TEST_F(WindowTest, FindsTheWindowByItsExactTitleOnly)
{
    const rq::window::Handle window = startTool();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(rq::window::findWindow(FactoryToolStandIn::title()), window);
    // A different title, one with a trailing space, the lower-cased title and an empty string all
    // give 0, so only an exact, case-sensitive match counts.
    for (const QString &other : {u"FactoryTool(Release Vesion)"_s, FactoryToolStandIn::title() + u" "_s,
                                 FactoryToolStandIn::title().toLower(), QString()})
        EXPECT_EQ(rq::window::findWindow(other), 0u) << other.toStdString();
}

TEST_F(WindowTest, HidingTellsWhetherTheWindowWasShown)
{
    const rq::window::Handle window = startTool();
    // Waiting for "shown" makes sure the window is on screen first; the first hide then returns
    // true and the second false, because it was already hidden.
    ASSERT_TRUE(tool.waitForRecord(u"shown"_s));
    EXPECT_TRUE(rq::window::hideWindow(window));
    EXPECT_FALSE(rq::window::hideWindow(window));
    // Hidden, it is still there to be found, as on Windows.
    EXPECT_EQ(rq::window::findWindow(FactoryToolStandIn::title()), window);
}

TEST_F(WindowTest, AWindowNeverShownIsFoundAndWasNotVisible)
{
    const rq::window::Handle window = startTool(true);
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(rq::window::hideWindow(window));
    // Started hidden, the tool never records "shown" for this pid.
    EXPECT_EQ(tool.recordOf(process.pid()).filter(u"shown"_s).size(), 0);
}

TEST_F(WindowTest, ChildrenAtEveryDepthWithTheirIdsAndEnabledState)
{
    const rq::window::Handle window = startTool();
    const QList<rq::window::Handle> children = rq::window::childWindows(window);
    // Three controls and the panel that holds the start control.
    EXPECT_EQ(children.size(), 4);
    // A set of the handles must be as large as the list, so walking every depth yields no child
    // twice.
    EXPECT_EQ(QSet<rq::window::Handle>(children.cbegin(), children.cend()).size(), children.size());
    // Id 1001 appears twice, disabled and enabled; the click test below picks the enabled one.
    EXPECT_EQ(controlsOf(window), (QList<Control>{{1001, false}, {1002, true}, {1001, true}}));
    EXPECT_EQ(rq::window::controlId(window), 0u); // no property: no identifier, and enabled
    EXPECT_TRUE(rq::window::isEnabled(window));
}

TEST_F(WindowTest, AClickIsAPressAndAReleaseAtTheControlsCentre)
{
    rq::test::ScopedEnv env;
    env.set("RQ_FACTORYTOOL_EXIT_AFTER_CLICK", u"1"_s);
    const rq::window::Handle window = startTool();
    rq::window::Handle start = 0;
    for (const rq::window::Handle child : rq::window::childWindows(window)) {
        // If several enabled children had id 1001, the last one found would be used.
        if (rq::window::controlId(child) == 1001 && rq::window::isEnabled(child))
            start = child;
    }
    ASSERT_NE(start, 0u);
    // Also while hidden: the flow presses the control of a hidden window.
    rq::window::hideWindow(window);
    ASSERT_TRUE(rq::window::sendLeftClick(start));
    // The record is read only after the process has ended, so both press and release are in it; 90
    // 18 is the centre of a 180 x 36 control, 180 / 2 and 36 / 2.
    ASSERT_TRUE(rq::test::waitUntilGone(process.pid()));
    // The stand-in's controls are 180 x 36.
    EXPECT_EQ(tool.recordOf(process.pid()).filter(u"press"_s) +
                  tool.recordOf(process.pid()).filter(u"release"_s),
              (QStringList{u"press 1001 enabled 90 18"_s, u"release 1001 enabled 90 18"_s}));
}

TEST_F(WindowTest, AWindowThatIsGoneFailsEveryCallQuietly)
{
    const rq::window::Handle window = startTool();
    const QList<rq::window::Handle> children = rq::window::childWindows(window);
    ASSERT_FALSE(children.isEmpty());
    ::kill(pid_t(process.pid()), SIGKILL);
    process.waitForExit();
    ASSERT_TRUE(rq::test::waitUntilNoWindow(FactoryToolStandIn::title()));

    // The top window, one of its children and handle 0 must each give false, empty or 0 without
    // throwing.
    for (const rq::window::Handle gone : {window, children.last(), rq::window::Handle(0)}) {
        EXPECT_FALSE(rq::window::hideWindow(gone));
        EXPECT_TRUE(rq::window::childWindows(gone).isEmpty());
        EXPECT_EQ(rq::window::controlId(gone), 0u);
        EXPECT_FALSE(rq::window::isEnabled(gone));
        EXPECT_FALSE(rq::window::sendLeftClick(gone));
    }
}

TEST(WindowWithoutDisplay, EveryCallFailsCleanly)
{
    rq::test::ScopedEnv env;
    // A non-zero handle 1 is passed so the failures come from the missing display and not from a
    // zero handle.
    env.unset("DISPLAY");
    EXPECT_EQ(rq::window::findWindow(FactoryToolStandIn::title()), 0u);
    EXPECT_FALSE(rq::window::hideWindow(1));
    EXPECT_TRUE(rq::window::childWindows(1).isEmpty());
    EXPECT_EQ(rq::window::controlId(1), 0u);
    EXPECT_FALSE(rq::window::isEnabled(1));
    EXPECT_FALSE(rq::window::sendLeftClick(1));
}

} // namespace
