// Textout rows on the character grid: padding, overwriting, tab fill and
// full-width characters (two columns each).
#include <gtest/gtest.h>

#include "console/ConsoleState.h"
#include "console/ConsoleText.h"

namespace {

struct WriteCase {
    const wchar_t* layer;
    int column, row;
    const wchar_t* text;
    const wchar_t* expected;
};

class WriteAtTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAtTest, BuildsRows) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(ConsoleText::WriteAt(c.layer, c.column, c.row, c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAtTest,
    ::testing::Values(
        // An empty row above, then the text after three spaces.
        WriteCase{L"", 3, 1, L"ab", L"\n   ab"},
        // Overwrite inside a row, and past its end.
        WriteCase{L"abcdefgh", 2, 0, L"XY", L"abXYefgh"},
        WriteCase{L"abcdefgh", 2, 0, L"XYZWVUT", L"abXYZWVUT"},
        // A tab fills up to the next multiple of four columns.
        WriteCase{L"", 0, 0, L"a\tb", L"a   b"},
        WriteCase{L"", 0, 0, L"abcd\tb", L"abcd    b"},
        WriteCase{L"", 0, 0, L"あ\tb", L"あ  b"},
        // Two lines beyond the end of two short rows: each padded up to the column.
        WriteCase{L"a\nbc", 5, 0, L"X\nY", L"a    X\nbc   Y"},
        // A full-width character is two columns wide.
        WriteCase{L"あいう", 2, 0, L"XY", L"あXYう"},
        // A column inside a full-width character keeps whole characters:
        // the cut halves become spaces and the rest stays in its columns.
        WriteCase{L"あいう", 1, 0, L"X", L" Xいう"},
        WriteCase{L"あいう", 1, 0, L"XY", L" XY う"},
        WriteCase{L"あいう", 2, 0, L"X", L"あX う"},
        // CR LF separates lines too; a final separator adds no row.
        WriteCase{L"", 0, 0, L"a\r\nb\n", L"a\nb"},
        // Rows below the text stay.
        WriteCase{L"111\n222\n333", 1, 1, L"x", L"111\n2x2\n333"},
        // Nothing to write leaves the layer as it is.
        WriteCase{L"abc", 0, 5, L"", L"abc"}));

TEST(ConsoleTextTest, SplitLines) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(ConsoleText::SplitLines(L""), V{});
    EXPECT_EQ(ConsoleText::SplitLines(L"a\n"), V{L"a"});
    EXPECT_EQ(ConsoleText::SplitLines(L"a\n\nb"), (V{L"a", L"", L"b"}));
    EXPECT_EQ(ConsoleText::SplitLines(L"\n"), V{L""});
}

TEST(ConsoleTextTest, HugePositionsAreClampedInsteadOfExhaustingMemory) {
    const std::wstring out = ConsoleText::WriteAt(L"", 2000000000, 2000000000, L"x");
    EXPECT_EQ(ConsoleText::SplitLines(out).size(), static_cast<size_t>(ConsoleText::kMaxPosition) + 1);
    EXPECT_EQ(out.back(), L'x');
}

TEST(ConsoleStateTest, TextoutStartsAgainAtTheLocation) {
    Console::Reset();
    Console::Location(1, 0);
    Console::Textout(L"ab");
    Console::Textout(L"X");
    EXPECT_EQ(Console::TextoutText(), L" Xb");
    Console::ClearTextout();
    EXPECT_EQ(Console::TextoutText(), L"");
    Console::Reset();
}

}  // namespace
