// The built program, installed as the installer puts it: Renvolt.exe and the archive
// library in the program folder, started hidden by the assistant with that folder as
// its working folder.

#include "tests/updater/updaterworld.h"

#include "platform/fileversion.h"
#include "platform/process.h"
#include "tests/support/fakeprocess.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using rq::test::FakeTool;
using rq::test::UpdaterWorld;

namespace {

QString install(const QString &from, const QString &folder)
{
    const QString to = folder + QFileInfo(from).fileName();
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot install " + from.toStdString());
    return to;
}

} // namespace

TEST(RenvoltProgram, ReplacesTheAssistantAndStartsItAgain)
{
    UpdaterWorld w;
    const QString renvolt = install(QStringLiteral(RQ_RENVOLT_PROGRAM), w.programFolder());
    install(QStringLiteral(RQ_UNRAR_LIBRARY), w.programFolder());
    FakeTool assistant(w.programFolder(), u"RaverizivaQuelmora.exe"_s);
    // The assistant that handed over is still there, and asking it to end is not enough.
    const qint64 handedOver = UpdaterWorld::startStubbornAssistant(assistant);
    ASSERT_NE(handedOver, 0);
    w.writeArchive(u"RaverizivaQuelmora.qelr"_s, "fonts\\New.ttf", "font");
    w.writeList("RaverizivaQuelmora.qelr,0,,1001\r\n");

    rq::Process updater = rq::Process::startWithOutput(rq::StartInfo(renvolt, {}, w.programFolder(), false));
    ASSERT_TRUE(updater.started()) << updater.startError().toStdString();
    QString output;
    EXPECT_EQ(updater.readOutput([&](const QString &piece) { output += piece; }), 0u);
    EXPECT_EQ(output, QString());

    EXPECT_TRUE(rq::test::waitUntilGone(handedOver));
    EXPECT_EQ(UpdaterWorld::contents(w.programFolder() + u"fonts/New.ttf"_s), "font");
    EXPECT_EQ(UpdaterWorld::recordedVersions(),
              (QMap<QString, QString>{{u"RaverizivaQuelmora"_s, u"1001"_s}}));

    const QList<FakeTool::Run> runs = UpdaterWorld::runsOnceStarted(assistant, 2);
    ASSERT_EQ(runs.size(), 2);
    w.expectStartedFromTheProgramFolder(runs[1]);
}

TEST(RenvoltProgram, EndsWithZeroWhenThereIsNothingToDo)
{
    UpdaterWorld w;
    const QString renvolt = install(QStringLiteral(RQ_RENVOLT_PROGRAM), w.programFolder());
    // No library, no list, no assistant to start, no management service.
    w.world.stopWmiService();
    rq::Process updater = rq::Process::startWithOutput(rq::StartInfo(renvolt, {}, w.programFolder(), false));
    ASSERT_TRUE(updater.started());
    QString output;
    EXPECT_EQ(updater.readOutput([&](const QString &piece) { output += piece; }), 0u);
    EXPECT_EQ(output, QString());
    w.world.startWmiService();
}

TEST(RenvoltProgram, CarriesTheFileVersionAndNoWidgets)
{
    const QString renvolt = QStringLiteral(RQ_RENVOLT_PROGRAM);
    EXPECT_EQ(QFileInfo(renvolt).fileName(), u"Renvolt.exe"_s);
    EXPECT_EQ(rq::fileVersion(renvolt), QStringLiteral(RQ_EXPECTED_FILE_VERSION));
    // The console program links the shared helpers and Qt Core only.
    QFile file(renvolt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray binary = file.readAll();
    EXPECT_FALSE(binary.contains("libQt6Widgets"));
    EXPECT_FALSE(binary.contains("libQt6Gui"));
    EXPECT_TRUE(binary.contains("libQt6Core"));
}
