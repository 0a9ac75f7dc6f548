// The rules of the Spreadtrum serial-port flow: which port is the device's, what the tool
// is started with, and the verdict on the flashing.
#include "platform/process.h"
#include "system/spreadtrum/core/flashing.h"
#include "system/spreadtrum/core/portsearch.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

TEST(PortSearch, TheNewPortIsTheFirstOfALongerOrShorterReadingThatWasNotThere)
{
    struct Case
    {
        const char *name;
        QStringList before, after;
        QString found;
    };
    // Port names are compared without regard to case (com1 counts as COM1). If any old port is
    // missing from the new reading, the result is empty even when a new port also appeared. Of two
    // new ports, the first in reading order wins.
    const Case cases[] = {
        {"the first port of the machine", {}, {u"COM3"_s}, u"COM3"_s},
        {"a port beside the old ones", {u"COM1"_s, u"COM3"_s}, {u"com1"_s, u"COM3"_s, u"COM7"_s}, u"COM7"_s},
        {"the first new one of two",
         {u"/dev/ttyUSB0"_s},
         {u"/dev/ttyACM0"_s, u"/dev/ttyACM1"_s},
         u"/dev/ttyACM0"_s},
        {"the same ports in another case", {u"COM1"_s}, {u"com1"_s, u"COM1"_s}, QString()},
        {"a port vanished while another appeared", {u"COM1"_s, u"COM2"_s}, {u"COM1"_s, u"COM5"_s}, QString()},
        {"a port vanished", {u"COM1"_s, u"COM2"_s}, {u"COM2"_s}, QString()},
        {"the key went away", {u"COM1"_s}, {}, QString()},
        {"nothing changed", {u"COM1"_s}, {u"COM1"_s}, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(newSerialPort(c.before, c.after), c.found) << c.name;
}

TEST(PortSearch, ThePortNumberHasEveryComRemoved)
{
    // Every COM is removed in any case and at any place, so CoM3COM gives 3; a device path has
    // none and comes back whole.
    const std::pair<QString, QString> cases[] = {
        {u"COM7"_s, u"7"_s},
        {u"com12"_s, u"12"_s},
        {u"CoM3COM"_s, u"3"_s},
        {u"/dev/ttyACM0"_s, u"/dev/ttyACM0"_s},
    };
    for (const auto &[port, number] : cases)
        EXPECT_EQ(portNumber(port), number) << port.toStdString();
}

TEST(PortSearch, TheQuestionComesFromThe3001stSecondOn)
{
    // The argument is in milliseconds: 3000999 still lies within the 3000th second, and the
    // question starts at 3001000.
    EXPECT_FALSE(portWaitAsks(0));
    EXPECT_FALSE(portWaitAsks(3000999));
    EXPECT_TRUE(portWaitAsks(3001000));
}

TEST(Flashing, TheToolGetsTheQuotedPacFileAndThePort)
{
    // Layout: the given parameters, a space, the pac path in double quotes, then -port and the
    // port; an empty pac still gives an empty pair of quotes.
    EXPECT_EQ(rewriterArguments(u" -C -pac"_s, u"/tmp/w/Firmwares/21/Kotor 7/k7.pac"_s, u"/dev/ttyACM0"_s),
              u" -C -pac \"/tmp/w/Firmwares/21/Kotor 7/k7.pac\" -port /dev/ttyACM0"_s);
    EXPECT_EQ(rewriterArguments(u" -C -pac"_s, QString(), u"7"_s), u" -C -pac \"\" -port 7"_s);

    // Whatever a name inside the firmware's archive holds, the tool reads it back as the
    // one path it is: no quote in it ends the argument or adds another.
    for (const QString &pac :
         {u"/f/a\"b.pac"_s, u"/f/x\\\" -port 99 \"y.pac"_s, u"/f/dir\\"_s, u"/f/a\\b.pac"_s, QString()}) {
        // Round trip: splitting the result must give back exactly five arguments with the pac
        // unchanged, whether it holds a quote, an escaped quote with fake flags, a trailing
        // backslash, a plain backslash or nothing.
        EXPECT_EQ(rq::splitArguments(rewriterArguments(u" -C -pac"_s, pac, u"/dev/ttyACM0"_s)),
                  (QStringList{u"-C"_s, u"-pac"_s, pac, u"-port"_s, u"/dev/ttyACM0"_s}))
            << pac.toStdString();
    }
}

TEST(Flashing, OnlyKtr07PlaysTheVolumeUpInstruction)
{
    EXPECT_TRUE(usesVolumeUpAnimation(u"KTR07"_s));
    // The match is exact and case-sensitive: lower case, an empty code, another model and a
    // trailing space are all refused.
    for (const QString &code : {u"ktr07"_s, QString(), u"KTR05"_s, u"KTR07 "_s})
        EXPECT_FALSE(usesVolumeUpAnimation(code)) << code.toStdString();
}

TEST(Flashing, TheVerdictOnTheToolBySecondsSinceTheDeviceWasSeen)
{
    struct Case
    {
        quint32 seconds;
        bool alive;
        FlashVerdict verdict;
    };
    // While alive, the tool is Running up to 720 s. Gone before 90 s means Failed, gone from 90 to
    // 720 s means Succeeded, and from 721 s on it is Failed whether or not it is alive.
    const Case cases[] = {
        {0, true, FlashVerdict::Running},      {89, true, FlashVerdict::Running},
        {89, false, FlashVerdict::Failed},     {90, false, FlashVerdict::Succeeded},
        {720, false, FlashVerdict::Succeeded}, {720, true, FlashVerdict::Running},
        {721, true, FlashVerdict::Failed},     {721, false, FlashVerdict::Failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(superviseFlashing(c.seconds, c.alive), c.verdict)
            << c.seconds << (c.alive ? " alive" : " gone");
}

TEST(Flashing, CountdownsAreTimeTextsAndShowTheWholeSecondsLeft)
{
    EXPECT_EQ(timeLengthSeconds(FlashingLength), 720);
    EXPECT_EQ(timeLengthSeconds(PreparationLength), 300);
    // Rejected: empty, a single field, 60 in the seconds field, non-digits and four fields.
    for (const QString &bad : {QString(), u"12"_s, u"00:60"_s, u"a:b"_s, u"1:2:3:4"_s})
        EXPECT_EQ(timeLengthSeconds(bad), -1) << bad.toStdString();

    // The 400 ms offset checks that only whole seconds count: 1 ms after the start, 719.999 s
    // remain and 00:11:59 is shown; past the end the text stays at zero.
    const QDateTime start(QDate(2026, 3, 9), QTime(23, 55, 30, 400));
    const QDateTime end = start.addSecs(timeLengthSeconds(FlashingLength));
    EXPECT_EQ(timeLeftText(start, end), u"00:12:00"_s);
    EXPECT_EQ(timeLeftText(start.addMSecs(1), end), u"00:11:59"_s);
    EXPECT_EQ(timeLeftText(start.addSecs(719), end), u"00:00:01"_s);
    EXPECT_EQ(timeLeftText(end, end), u"00:00:00"_s);
    EXPECT_EQ(timeLeftText(end.addSecs(5), end), u"00:00:00"_s);
}
