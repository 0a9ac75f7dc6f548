// The TV stick's rules: the disk tool's scripts for the chosen drive, the damaged-drive
// test, where the firmware goes, the texts with their line breaks, and the outcome table.
#include "system/tv/core/tvstick.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Then = rq::core::TvOutcome::Then;
using rq::core::TvInstructions;
using rq::core::TvOutcome;

namespace {

TEST(TvStick, WithEChosenEveryScriptSelectsVolumeEAndTheLastGivesItBack)
{
    // stickLetter drops the colon, so "E:" becomes "E", and that bare letter feeds both the
    // scripts and stickRoot.
    const QString letter = rq::core::stickLetter(u"E:"_s);
    EXPECT_EQ(letter, u"E"_s);
    const QList<rq::core::DiskPartStep> steps = rq::core::stickPreparation(letter);
    // There are four scripts, run in order: wipe, partition, format, then letter assignment.
    ASSERT_EQ(steps.size(), 4);
    const struct
    {
        QString file;
        QString command;
        int waitMs;
    } expected[] = {
        {u"DiskPartRest1.txt"_s, u"CLEAN"_s, 10000},
        {u"DiskPartRest2.txt"_s, u"CREATE PARTITION PRIMARY"_s, 10000},
        {u"DiskPartRest3.txt"_s, u" FORMAT FS=FAT32 QUICK"_s, 10000},
        {u"DiskPartRest4.txt"_s, u"ASSIGN LETTER E"_s, 5000},
    };
    int waited = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].fileName, expected[i].file);
        // Each script opens by selecting the volume on its own CRLF-ended line; the format command
        // keeps its leading space exactly as the table lists it.
        EXPECT_EQ(steps[i].script, u"SELECT VOLUME E\r\n"_s + expected[i].command);
        EXPECT_EQ(steps[i].waitMs, expected[i].waitMs);
        waited += steps[i].waitMs;
    }
    // The waits after the scripts add up to 10000 + 10000 + 10000 + 5000 = 35000 ms.
    EXPECT_EQ(waited, 35000);
    // diskPartParameters puts " /s: " in front of the script path, leading space included.
    EXPECT_EQ(rq::core::diskPartParameters(u"/w/DiskPartRest1.txt"_s), u" /s: /w/DiskPartRest1.txt"_s);
    EXPECT_EQ(rq::core::stickRoot(letter), u"E:\\"_s);
}

TEST(TvStick, OnlyTheChosenDriveWithoutAFileSystemCountsAsDamaged)
{
    // F: carries "D" in its file-system field and is the only drive reported as damaged; a letter
    // not in the list (H:) and an empty list both answer false.
    const QList<QStringList> drives = {{u"E:"_s, u"FAT32"_s}, {u"F:"_s, u"D"_s}, {u"G:"_s, u"NTFS"_s}};
    EXPECT_FALSE(rq::core::chosenStickDamaged(drives, u"E:"_s));
    EXPECT_TRUE(rq::core::chosenStickDamaged(drives, u"F:"_s));
    EXPECT_FALSE(rq::core::chosenStickDamaged(drives, u"G:"_s));
    EXPECT_FALSE(rq::core::chosenStickDamaged(drives, u"H:"_s));
    EXPECT_FALSE(rq::core::chosenStickDamaged({}, u"E:"_s));
}

TEST(TvStick, AnArchiveGoesOntoTheStickRootAndNothingElseIsCopied)
{
    // Only the archive extensions .zip and .rar get the root with a trailing backslash; any other
    // extension, or none, gets the bare "E:".
    EXPECT_EQ(rq::core::stickCopyTarget(u"E:"_s, u".zip"_s), u"E:\\"_s);
    EXPECT_EQ(rq::core::stickCopyTarget(u"E:"_s, u".rar"_s), u"E:\\"_s);
    EXPECT_EQ(rq::core::stickCopyTarget(u"E:"_s, u".bin"_s), u"E:"_s);
    EXPECT_EQ(rq::core::stickCopyTarget(u"E:"_s, QString()), u"E:"_s);
}

TEST(TvStick, TheTextsBreakTheirLinesAsTheirBoxesExpect)
{
    // The retry question breaks its lines with CRLF, while the terms and damaged-drive texts use
    // LF then CR; each text is compared exactly.
    EXPECT_EQ(
        rq::core::stickRetryQuestion(u"32"_s),
        u"Atenção\r\n\r\nÉ necessário ao menos um pendrive de 32 Gb\r\nPlugue o pendriver no computador e "
        u"clique em confirmar para tentar novamente ou cancelar para encerrar o sistema."_s);
    EXPECT_EQ(rq::core::stickTermsMessage(),
              u"É necessário aceitar o termo a seguir:\n\rTodos os arquivos contidos no seu pendrive serão "
              u"apagados.\n\r\n\rSe você concorda, clique em “Aceito os termos e quero continuar”"_s);
    EXPECT_EQ(
        rq::core::damagedStickQuestion(),
        u"Foi detectado que o pendrive em uso esta com a estrutura de arquivos danificados.\n\r\n\rClique "
        u"em CONFIRMAR para continuar com o mesmo pendrive\n\r\n\rOU troque o pendrive e clique em "
        u"cancelar para tentar novamente."_s);
    EXPECT_EQ(
        rq::core::tvNotUpdatedMessage(u"0800 1"_s, u"(11) 2"_s),
        u"Que pena que não foi possível realizar a atualização.\r\nEntre em contato pelos nossos canais "
        u"de\r\natendimento que iremos lhe ajudar.\r\n\r\nSAC Vexlan: 0800 1\r\n(11) 2"_s);
}

TEST(TvOutcomes, TheAnswersDecideTheReportAndWhatFollows)
{
    // Menu "no" and Forced "yes" report the same pair, 13/31, and differ only in what follows;
    // Forced "no" alone leads to the apology before the run ends.
    EXPECT_EQ(rq::core::tvOutcome(TvInstructions::Menu, true), (TvOutcome{u"12"_s, u"30"_s, Then::EndRun}));
    EXPECT_EQ(rq::core::tvOutcome(TvInstructions::Menu, false),
              (TvOutcome{u"13"_s, u"31"_s, Then::ForcedInstructions}));
    EXPECT_EQ(rq::core::tvOutcome(TvInstructions::Forced, true), (TvOutcome{u"13"_s, u"31"_s, Then::EndRun}));
    EXPECT_EQ(rq::core::tvOutcome(TvInstructions::Forced, false),
              (TvOutcome{u"14"_s, u"31"_s, Then::SorryThenEndRun}));
}

} // namespace
