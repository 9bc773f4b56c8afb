// Layout processing: box geometry from the frame around a marker, window
// names, blanked markers, and the errors of a marker without bars or name.
#include <gtest/gtest.h>

#include "console/LayoutText.h"

namespace {

// Line 4 holds a single-line box whose left bar is at column 2.
const wchar_t* kForm =
    L"title\n"
    L"  ┏━━━━━━━━━━┓\n"
    L"  ┃ name     ┃\n"
    L"  ┣━━━━━━━━━━┫\n"
    L"  ┃{T}(a)    ┃\n"
    L"  ┣━━━━━━━━━━┫\n"
    L"  ┃{TA}(memo)┃\n"
    L"  ┃          ┃\n"
    L"  ┃          ┃\n"
    L"  ┗━━━━━━━━━━┛\n";

TEST(LayoutTextTest, SingleLineBoxGeometryAndName) {
    LayoutResult r = LayoutText::Process(kForm);
    ASSERT_EQ(r.errorCode, 0);
    ASSERT_EQ(r.boxes.size(), 2u);
    // The multi-line marker is on a later line, so the single-line box comes first.
    const LayoutBox& a = r.boxes[0];
    EXPECT_EQ(a.name, L"a");
    EXPECT_EQ(a.windowName, L"a[0]");
    EXPECT_FALSE(a.multiLine);
    EXPECT_EQ(a.x, 32);       // column 4 (after the two-column bar at 2)
    EXPECT_EQ(a.y, 4 * 16);   // the canvas adds the 32-pixel offset: 96
    EXPECT_EQ(a.width, 10 * 8);
    EXPECT_EQ(a.height, 16);
}

TEST(LayoutTextTest, MultiLineBoxSpansToTheFrameBelow) {
    LayoutResult r = LayoutText::Process(kForm);
    ASSERT_EQ(r.boxes.size(), 2u);
    const LayoutBox& m = r.boxes[1];
    EXPECT_EQ(m.windowName, L"memo[0]");
    EXPECT_TRUE(m.multiLine);
    EXPECT_EQ(m.x, 32);
    EXPECT_EQ(m.y, 6 * 16);          // first row under the ┣ line 5
    EXPECT_EQ(m.height, 3 * 16);     // rows 6, 7, 8 up to the ┗ line 9
    EXPECT_EQ(m.width, 80);
}

TEST(LayoutTextTest, MarkersAreBlankedWithTheirNames) {
    LayoutResult r = LayoutText::Process(kForm);
    EXPECT_NE(r.text.find(L"  ┃          ┃\n  ┣"), std::wstring::npos);
    EXPECT_EQ(r.text.find(L"{T"), std::wstring::npos);
    EXPECT_EQ(r.text.back(), L'\n');
}

TEST(LayoutTextTest, BoxesOfOneNameAreNumbered) {
    LayoutResult r = LayoutText::Process(L"│{T}(v)│{T}(v)│\n│{T}(w)│\n│{TA}(v)│\n");
    ASSERT_EQ(r.errorCode, 0);
    ASSERT_EQ(r.boxes.size(), 4u);
    EXPECT_EQ(r.boxes[0].windowName, L"v[0]");
    EXPECT_EQ(r.boxes[1].windowName, L"v[1]");
    EXPECT_EQ(r.boxes[2].windowName, L"w[0]");
    EXPECT_EQ(r.boxes[3].windowName, L"v[2]");
    // A bar is two columns wide, like every box-drawing character of code page 932.
    EXPECT_EQ(r.boxes[1].x, r.boxes[0].x + r.boxes[0].width + 2 * 8);
}

TEST(LayoutTextTest, NameIsTheShortestParenthesisedText) {
    LayoutResult r = LayoutText::Process(L"┃{T}(a)(b)┃\n");
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].name, L"a");
}

TEST(LayoutTextTest, MissingBarsAreError13) {
    for (const wchar_t* text : {L"{T}(a)┃\n", L"┃{T}(a)\n", L"┃ ok ┃\n┃{TA}(a)\n", L"│{T}(a)(b)\n"}) {
        EXPECT_EQ(LayoutText::Process(text).errorCode, 13) << static_cast<const void*>(text);
    }
}

// A marker without its name is reported as that, with or without its bars.
TEST(LayoutTextTest, MissingNameIsError42) {
    for (const wchar_t* text : {L"┃{T}    ┃\n", L"┃{T}┃\n", L"┃{T}()┃\n", L"┃{TA}(abc┃\n", L"{T}()\n", L"{T}(abc\n",
                                L"┃{T}(a)┃\n│{TA} (b)│\n", L"┃{T}(\n"}) {
        EXPECT_EQ(LayoutText::Process(text).errorCode, 42) << static_cast<const void*>(text);
    }
}

TEST(LayoutTextTest, PlainTextPassesThrough) {
    LayoutResult r = LayoutText::Process(L"a\r\n\r\nb");
    EXPECT_EQ(r.text, L"a\n\nb\n");
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(LayoutText::Process(L"").text, L"");
}

}  // namespace
