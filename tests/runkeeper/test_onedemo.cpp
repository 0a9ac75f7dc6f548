// One demo per stage: a second ./run of a stage whose demo runs says so and ends before
// it touches anything. The commands run in a checkout of the test world's own, whose
// steps after the lock (installing, building, staging) only note that they ran.
#include "tests/support/eventwait.h"
#include "tests/support/testworld.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class OneDemo : public ::testing::Test
{
  protected:
    OneDemo()
    {
        for (const QString &command : {u"run"_s, u"scripts/run"_s}) {
            const QString copy = checkout + u'/' + command;
            QDir().mkpath(QFileInfo(copy).path());
            EXPECT_TRUE(QFile::copy(QStringLiteral(RQ_SOURCE_DIR) + u'/' + command, copy));
        }
        // Each step notes its name; the installation then holds its run until `go` exists,
        // and ends it with a failure, so that nothing after it runs.
        for (const QString &step : {u"install-deps"_s, u"build"_s, u"stage"_s}) {
            rq::test::TestWorld::writeFile(
                checkout + u"/scripts/"_s + step,
                u"#!/usr/bin/env bash\necho %1 >>'%2'\nfor _ in $(seq 600); do [[ -e '%3' ]] && exit 1; "
                u"sleep 0.1; done\nexit 1\n"_s.arg(step, steps, go)
                    .toUtf8());
        }
        for (const QString &script : QDir(checkout + u"/scripts"_s).entryList(QDir::Files))
            QFile::setPermissions(checkout + u"/scripts/"_s + script,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(checkout + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Any display will do: none is reached before the installation.
        world.env().set("DISPLAY", u":rq-test"_s);
        world.env().unset("RQ_BUILD_DIR");
        world.env().unset("RQ_STAGE_DIR");
    }

    ~OneDemo() override
    {
        rq::test::TestWorld::writeFile(go, "");
        for (QProcess *run : {&first, &second})
            run->waitForFinished(rq::test::EventWaitMs);
    }

    void start(QProcess &run)
    {
        run.start(checkout + u"/run"_s, {});
        ASSERT_TRUE(run.waitForStarted(rq::test::EventWaitMs)) << run.errorString().toStdString();
    }

    QStringList stepsRun() const
    {
        return QString::fromUtf8(readAll(steps)).split(u'\n', Qt::SkipEmptyParts);
    }

    rq::test::TestWorld world;
    const QString checkout = world.folder() + u"/checkout"_s;
    const QString steps = world.folder() + u"/steps"_s;
    const QString go = world.folder() + u"/go"_s;
    QProcess first, second;
};

} // namespace

TEST_F(OneDemo, ASecondRunOfTheStageSaysItsDemoRunsAndEndsBeforeTouchingAnything)
{
    start(first);
    // The first run holds the stage once it has gone on to the installation.
    const QDeadlineTimer deadline(rq::test::EventWaitMs);
    while (stepsRun().isEmpty() && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_EQ(stepsRun(), QStringList{u"install-deps"_s}) << first.readAllStandardError().toStdString();

    start(second);
    ASSERT_TRUE(second.waitForFinished(rq::test::EventWaitMs));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(second.readAllStandardError(), "run: the demo of build/stage is already running; end it first "
                                             "(or stage another with RQ_STAGE_DIR)\n");
    EXPECT_EQ(second.readAllStandardOutput(), "");
    EXPECT_EQ(stepsRun(), QStringList{u"install-deps"_s}) << "the second run installed nothing";
    EXPECT_EQ(QDir(checkout + u"/build/stage"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"run.lock"_s});
    EXPECT_EQ(first.state(), QProcess::Running) << "the first run goes on";

    // Once the first run has ended, the stage is free for the next.
    rq::test::TestWorld::writeFile(go, "");
    ASSERT_TRUE(first.waitForFinished(rq::test::EventWaitMs));
    start(second);
    ASSERT_TRUE(second.waitForFinished(rq::test::EventWaitMs));
    EXPECT_EQ(stepsRun(), (QStringList{u"install-deps"_s, u"install-deps"_s}));
}
