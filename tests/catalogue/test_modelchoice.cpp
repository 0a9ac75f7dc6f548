/*
 * Unit tests of the model-choice helpers on fixed inputs: the device statement per type, the
 * chipset text per family with its fallback, and the firmware folder derived from a file name.
 * They also cover the five-character serial suffix and the encoding of picture addresses. Each
 * expectation states the exact output, so any change to a helper's text shows up here.
 */
#include "system/catalogue/core/modelchoice.h"
#include "system/controller/core/rules.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace rq::core;

TEST(ModelChoice, EachDeviceTypeHasItsStatement)
{
    // Types 0 and 1 leave out master model 999; types 2 and 3 keep every row of their type.
    EXPECT_EQ(devicesSqlOfType(0),
              u"Select * from Devices where systemtype=0 and mastermodelid<>999 order by description"_s);
    EXPECT_EQ(devicesSqlOfType(1),
              u"Select * from Devices where systemtype=1 and mastermodelid<>999 order by description"_s);
    EXPECT_EQ(devicesSqlOfType(2), u"Select * from Devices where systemtype=2 order by description"_s);
    EXPECT_EQ(devicesSqlOfType(3), u"Select * from Devices where systemtype=3 order by description"_s);
}

TEST(ModelChoice, ChipsetTextOfEachFamilyAndNoneForTheFeaturePhones)
{
    // Families 5 and 0, and unknown ones such as 99, fall back to the text passed in.
    const QString before = u"Rockchip"_s; // what an earlier confirmation left
    const std::pair<int, QString> cases[] = {
        {1, u"spreadtrum"_s}, {2, u"mtk"_s},      {3, u"Rockchip"_s}, {4, u"Tvs"_s}, {5, before},
        {6, u"mtk"_s},        {7, u"Notebook"_s}, {0, before},        {99, before},
    };
    for (const auto &[family, text] : cases)
        EXPECT_EQ(chipsetText(family, before), text) << family;
    // With an empty fallback, a family without its own text yields an empty string.
    EXPECT_EQ(chipsetText(5, QString()), QString());
}

TEST(ModelChoice, FirmwareFolderIsTheFileNameWithoutItsExtension)
{
    const QString iso = u"/data/RaverizivaQuelmora/Firmwares/"_s;
    // Each case gives the name as it comes from a URL and the folder expected under the ISO
    // directory.
    const std::pair<QString, QString> cases[] = {
        {u"Kotor7_SPD_V4.1.zip"_s, iso + u"Kotor7_SPD_V4.1"_s},
        {u"VexlanTV32_V3.4.rar"_s, iso + u"VexlanTV32_V3.4"_s},
        {u"update"_s, iso + u"update"_s},           // no dot: taken whole
        {u"fw.zip.zip"_s, iso + u"fw"_s},           // every occurrence in the name
        {u"fw.zip?v=1.2"_s, iso + u"fw.zip?v=1"_s}, // a query string is part of the name
    };
    for (const auto &[name, folder] : cases)
        EXPECT_EQ(firmwareFolder(iso, name), folder) << name.toStdString();

    // The folder keeps what it holds, also text like the extension.
    EXPECT_EQ(firmwareFolder(u"/home/ana/.zip/Firmwares/"_s, u"a.zip"_s), u"/home/ana/.zip/Firmwares/a"_s);
    EXPECT_EQ(firmwareFolder(u"/home/ana/.local/Firmwares/"_s, u"abc."_s),
              u"/home/ana/.local/Firmwares/abc"_s);
}

TEST(ModelChoice, SuffixAndPictureAddress)
{
    // Nine characters give the last five; four are kept whole.
    EXPECT_EQ(radicalSuffix(u"1234K5L22"_s), u"K5L22"_s);
    EXPECT_EQ(radicalSuffix(u"AB12"_s), u"AB12"_s);
    // Backslashes become slashes and blanks become "%20".
    EXPECT_EQ(rq::core::RequestUrl(u"https://h/quelmora/images\\TV 43 Smart.jpg"_s),
              u"https://h/quelmora/images/TV%2043%20Smart.jpg"_s);
}
