// The rules of the feature-phone flow: the tool's command line, its console output read
// piece by piece (fed here as a real tool hands it over), the instruction that fits
// the model, the countdown and the check on a tool that writes too little.
#include "platform/process.h"
#include "system/controller/core/devicefamilies.h"
#include "system/spreadtrum/core/featurephone.h"
#include "system/spreadtrum/core/flashing.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;
using R = ToolReaction;

namespace {

struct Piece
{
    QString text;
    QList<ToolReaction> reactions;
};

// Feeds the pieces in order, checking what each asks of the screen.
FeaturePhoneToolOutput follow(const QList<Piece> &pieces)
{
    FeaturePhoneToolOutput output;
    for (const Piece &piece : pieces)
        EXPECT_EQ(output.add(piece.text).reactions, piece.reactions) << piece.text.toStdString();
    return output;
}

} // namespace

TEST(FeaturePhoneOutput, MarkersAreFoundInTheWholeOutputAndTheFirstThreeReactOnce)
{
    const FeaturePhoneToolOutput output = follow({
        {u"CmdDloader 2.9\r\nDetecting download dev"_s, {}},
        {u"ice ...\r\n"_s, {R::DeviceAwaited}}, // split over two pieces
        {u"Loading pac file ...\r\n"_s, {R::PacLoading}},
        {u"Loading pac file ...\r\n"_s, {}}, // printed twice: the countdown started once
        {u"Downloading "_s, {}},
        {u"F"_s, {}},
        {u"D"_s, {}},
        {u"L1 ...\r\n"_s, {R::Writing}}, // and over three
        {u"FDL2 ...\r\n"_s, {}},
        {u"DownLoad Failed\r\n"_s, {R::Failed}},
        {u"Retrying\r\n"_s, {R::Failed}}, // on every piece from the one it first shows in
        {u"DownLoad Passed\r\n"_s, {R::Failed}},
    });
    EXPECT_TRUE(output.passed()) << "a pass anywhere in the output wins over a failure";
}

TEST(FeaturePhoneOutput, WithinOnePieceTheFailureReactsLastSoItsStatusStands)
{
    follow({{u"Detecting download device ...\nLoading pac file ...\nFDL\nDownLoad Failed\n"_s,
             {R::DeviceAwaited, R::PacLoading, R::Writing, R::Failed}}});
    // The markers keep their order of testing whatever the order of printing.
    follow({{u"DownLoad Failed FDL Loading pac file ..."_s, {R::PacLoading, R::Writing, R::Failed}}});
    EXPECT_EQ(reactionStatus(R::Failed), u"Falha na gravação..."_s);
    EXPECT_EQ(reactionStatus(R::PacLoading), u"Aguarde, verificando integridade do firmware... "_s);
}

TEST(FeaturePhoneOutput, OnlyTheExactSuccessMarkerPasses)
{
    const struct
    {
        QStringList pieces;
        bool passed;
    } cases[] = {
        {{u"DownLoad Passed"_s}, true},
        {{u"...DownLoad Pa"_s, u"ssed\r\n"_s}, true},
        {{u"DownLoad P"_s, u"as"_s, u"sed"_s}, true},
        {{u"D"_s, u"o"_s, u"w"_s, u"n"_s, u"L"_s, u"o"_s, u"a"_s, u"d"_s, u" "_s, u"P"_s, u"a"_s, u"s"_s,
          u"s"_s, u"e"_s, u"d"_s},
         true},
        {{u"DownLoad Passe"_s, QString(), u"d"_s}, true},
        {{u"Download Passed"_s}, false},
        {{u"DOWNLOAD PASSED"_s}, false},
        {{u"DownLoad  Passed"_s}, false},
        {{u"DownLoad Failed"_s}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        FeaturePhoneToolOutput output;
        for (const QString &piece : c.pieces)
            output.add(piece);
        EXPECT_EQ(output.passed(), c.passed) << c.pieces.join(u'|').toStdString();
    }
    FeaturePhoneToolOutput lowerCase;
    EXPECT_TRUE(
        lowerCase.add(u"detecting download device ... loading pac file ... fdl"_s).reactions.isEmpty());
}

TEST(FeaturePhoneOutput, TheMemoLosesTheBackspacesTheLogKeepsThem)
{
    FeaturePhoneToolOutput output;
    EXPECT_EQ(output.add(u"Progress 10%\b\b\b20%"_s).memoText, u"Progress 10%20%\r\n"_s);
    EXPECT_EQ(output.add(u"\b\b\b"_s).memoText, u"\r\n"_s);
    EXPECT_EQ(output.add(u"ok\r\n"_s).memoText, u"ok\r\n\r\n"_s);
    EXPECT_EQ(output.log(), u"Progress 10%\b\b\b20%\b\b\bok\r\n"_s);
    // A marker broken by a backspace is not the marker, even where the memo shows it.
    FeaturePhoneToolOutput broken;
    const ToolOutputPiece piece = broken.add(u"FD\bDL"_s);
    EXPECT_EQ(piece.memoText, u"FDDL\r\n"_s);
    EXPECT_TRUE(piece.reactions.isEmpty());
}

TEST(FeaturePhoneCommandLine, PathsWithBlanksReachTheToolWhole)
{
    const struct
    {
        QString rewritePath, pac;
        QString line;
        QStringList words;
    } cases[] = {
        {u"/tmp/hid/SpreadstrumTool/"_s,
         u"/fw/21/k.pac"_s,
         u"\"/tmp/hid/SpreadstrumTool/CmdDloader.exe\" -C -pac \"/fw/21/k.pac\""_s,
         {u"/tmp/hid/SpreadstrumTool/CmdDloader.exe"_s, u"-C"_s, u"-pac"_s, u"/fw/21/k.pac"_s}},
        {u"/tmp/Meus Arquivos/spd tool/"_s,
         u"/fw/21/Kotor 7 V4.1.pac"_s,
         u"\"/tmp/Meus Arquivos/spd tool/CmdDloader.exe\" -C -pac \"/fw/21/Kotor 7 V4.1.pac\""_s,
         {u"/tmp/Meus Arquivos/spd tool/CmdDloader.exe"_s, u"-C"_s, u"-pac"_s, u"/fw/21/Kotor 7 V4.1.pac"_s}},
        {u"/t/"_s,
         QString(),
         u"\"/t/CmdDloader.exe\" -C -pac \"\""_s,
         {u"/t/CmdDloader.exe"_s, u"-C"_s, u"-pac"_s, QString()}},
        // A name from the firmware archive cannot add arguments of its own.
        {u"/t/"_s,
         u"/fw/a\" -port \"7.pac"_s,
         u"\"/t/CmdDloader.exe\" -C -pac \"/fw/a\\\" -port \\\"7.pac\""_s,
         {u"/t/CmdDloader.exe"_s, u"-C"_s, u"-pac"_s, u"/fw/a\" -port \"7.pac"_s}},
    };
    for (const auto &c : cases) {
        const QString line = featurePhoneCommandLine(deviceFamily(FeaturePhoneFamily), c.rewritePath, c.pac);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(rq::splitCommandLine(line), c.words) << line.toStdString();
    }

    // A family that flashes as the feature phones do runs its own tool with its own
    // parameters.
    const DeviceFamily other{.tool = u"NovoDloader.exe"_s, .toolParameters = u" -N -pac"_s};
    EXPECT_EQ(featurePhoneCommandLine(other, u"/t/"_s, u"/fw/k.pac"_s),
              u"\"/t/NovoDloader.exe\" -N -pac \"/fw/k.pac\""_s);
}

TEST(FeaturePhoneScreenRules, InstructionCountdownAndShortOutput)
{
    EXPECT_TRUE(usesThreeDotsInstruction(u"1"_s));
    for (const QString &other : {u"10"_s, u"01"_s, u" 1"_s, u"2"_s, QString()})
        EXPECT_FALSE(usesThreeDotsInstruction(other)) << other.toStdString();

    EXPECT_EQ(timeLengthSeconds(FeaturePhoneCountdownLength), 180) << "hours and minutes: three minutes";
    EXPECT_FALSE(countdownEndsDownloader(179));
    EXPECT_TRUE(countdownEndsDownloader(180));
    EXPECT_TRUE(countdownEndsDownloader(181));

    // The memo as the output handler fills it: each piece with CR LF after it.
    EXPECT_EQ(memoTextLength(QString()), 0);
    EXPECT_EQ(memoTextLength(u"FDL\n"_s), 5);
    EXPECT_EQ(memoTextLength(u"a\nb\n\n"_s), 8);
    EXPECT_TRUE(toolOutputTooShort(699));
    EXPECT_FALSE(toolOutputTooShort(700));
}
