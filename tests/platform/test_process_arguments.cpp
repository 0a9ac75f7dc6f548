#include "platform/process.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Split
{
    QString text;
    QStringList expected;
};

void PrintTo(const Split &split, std::ostream *os)
{
    *os << split.text.toStdString();
}

class SplitArguments : public ::testing::TestWithParam<Split>
{
};

TEST_P(SplitArguments, AsTheWindowsRuntime)
{
    EXPECT_EQ(rq::splitArguments(GetParam().text), GetParam().expected);
}

// Raw strings: every backslash below is one backslash of the parameter text.
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitArguments,
    ::testing::Values(
        Split{u""_s, {}}, Split{u"   \t "_s, {}},
        Split{u"/T /F  /IM\tFactoryTool.exe "_s, {u"/T"_s, u"/F"_s, u"/IM"_s, u"FactoryTool.exe"_s}},
        Split{uR"(-C -pac "/tmp/Meus Firmwares/a.pac")"_s,
              {u"-C"_s, u"-pac"_s, u"/tmp/Meus Firmwares/a.pac"_s}},
        Split{uR"(a"b c"d e)"_s, {u"ab cd"_s, u"e"_s}},                    // quotes group within a word
        Split{uR"("" x)"_s, {QString(), u"x"_s}},                          // an empty quoted argument counts
        Split{uR"(a""b)"_s, {u"ab"_s}},                                    // "" outside quotes is nothing
        Split{uR"("a""b" c)"_s, {uR"(a"b)"_s, u"c"_s}},                    // "" inside quotes is a quote
        Split{uR"(a"b"" c d)"_s, {uR"(ab" c d)"_s}},                       // ... and the quoted part goes on
        Split{uR"(a\\b d"e f"g h)"_s, {uR"(a\\b)"_s, u"de fg"_s, u"h"_s}}, // not before a quote: literal
        Split{uR"(a\\\"b c d)"_s, {uR"(a\"b)"_s, u"c"_s, u"d"_s}},         // 2n+1: n and a literal quote
        Split{uR"(a\\\\"b c" d e)"_s, {uR"(a\\b c)"_s, u"d"_s, u"e"_s}},   // 2n: n and the quote groups
        Split{uR"(\"x\")"_s, {uR"("x")"_s}},
        Split{uR"(C:\dir\ "C:\Program Files\")"_s, {uR"(C:\dir\)"_s, uR"(C:\Program Files")"_s}},
        Split{uR"("C:\Program Files\\" next)"_s, {uR"(C:\Program Files\)"_s, u"next"_s}},
        Split{uR"(a & b > c | d %PATH%)"_s,
              {u"a"_s, u"&"_s, u"b"_s, u">"_s, u"c"_s, u"|"_s, u"d"_s, u"%PATH%"_s}},
        Split{uR"("unterminated quote)"_s, {u"unterminated quote"_s}}));

TEST(SplitCommandLine, TheProgramNameTakesQuotesButNoEscapes)
{
    EXPECT_EQ(rq::splitCommandLine(uR"(  Diskpart.exe /s: DiskPart.txt)"_s),
              (QStringList{u"Diskpart.exe"_s, u"/s:"_s, u"DiskPart.txt"_s}));
    EXPECT_EQ(rq::splitCommandLine(uR"("C:\Tools\x\" "a\"b")"_s),
              (QStringList{uR"(C:\Tools\x\)"_s, uR"(a"b)"_s}));
    EXPECT_EQ(rq::splitCommandLine(uR"("/opt/My Tools/pnputil.exe" -a "/x/a b.inf")"_s),
              (QStringList{u"/opt/My Tools/pnputil.exe"_s, u"-a"_s, u"/x/a b.inf"_s}));
    EXPECT_EQ(rq::splitCommandLine(u"   "_s), QStringList());
}

TEST(QuoteArgument, IsReadBackAsExactlyOneArgument)
{
    for (const QString &text : {u"/x/a b.pac"_s, uR"(a"b)"_s, uR"(C:\Program Files\)"_s, uR"(\\"\)"_s,
                                QString(), u"two  blanks"_s}) {
        EXPECT_EQ(rq::splitArguments(rq::quoteArgument(text)), QStringList{text}) << text.toStdString();
    }
    // A plain path is only enclosed, as a batch line written by hand would hold it.
    EXPECT_EQ(rq::quoteArgument(u"/x/a b.pac"_s), u"\"/x/a b.pac\""_s);
}

} // namespace
