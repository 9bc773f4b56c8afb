// FieldArray and the integer conversions of values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/Field.h"

namespace {

// The tests check an array of named fields that is searched by name, then the conversions between
// integers and wide text. The helper builds a field holding a number, and most array tests use it
// to fill an array, change it by name or position, and compare the result with positions worked
// out by hand. Because a removal or append moves positions, the expected numbers depend on the
// order of the calls. Several tests run at a small and a large size, as lookup may take a
// different path in each. Copies are changed after copying to show that neither side sees the
// other's edits.
Field Number(const std::wstring& name, int n, int row = 0) {
    return Field(name, Token(Kind::NUMBER, std::to_wstring(n), row));
}

// The fields before and after put the match at position 1 of 3, so a Set that hit the first or
// last field, or appended a fourth, would fail.
TEST(FieldArrayTest, SetReplacesKindAndTextOnly) {
    FieldArray a;
    // Row, aux and source differ between the stored field and the update, so each expectation
    // below shows which side a member came from.
    Field stored(L"v", Token(Kind::NUMBER, L"1", 3), L"a.txt");
    stored.value.aux = 7;
    a.Set(Number(L"before", 0));
    a.Set(stored);
    a.Set(Number(L"after", 0));

    Field update(L"v", Token(Kind::STRING, L"new", 10), L"b.txt");
    update.value.aux = 2;
    // Set returns the position it wrote, here that of the existing field.
    EXPECT_EQ(a.Set(update), 1);

    ASSERT_EQ(a.Count(), 3);
    const Field& f = a[1];
    EXPECT_EQ(f.name, L"v");
    EXPECT_EQ(f.value.kind, Kind::STRING);
    EXPECT_EQ(f.value.text, L"new");
    EXPECT_EQ(f.value.row, 3);
    EXPECT_EQ(f.value.aux, 7);
    EXPECT_EQ(f.source, L"a.txt");
}

TEST(FieldArrayTest, SetAppendsANewNameAsGiven) {
    FieldArray a;
    a.Set(Number(L"x", 1));
    Field f(L"y", Token(Kind::STRING, L"s", 4), L"src.txt");
    // No field is named y, so Set appends the whole field, row and source included, and returns
    // the old count, 1.
    EXPECT_EQ(a.Set(f), 1);
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a[1].value.row, 4);
    EXPECT_EQ(a[1].source, L"src.txt");
}

TEST(FieldArrayTest, SetWholeAlsoReplacesRow) {
    FieldArray a;
    a.Set(Number(L"k", 1, 3));
    // SetWhole takes the new row 9, where Set would have kept the stored 3.
    a.SetWhole(Number(L"k", 2, 9));
    ASSERT_EQ(a.Count(), 1);
    EXPECT_EQ(a[0].value.text, L"2");
    EXPECT_EQ(a[0].value.row, 9);
}

TEST(FieldArrayTest, FindIsExactAndCaseSensitive) {
    // Small and large arrays (the large one is searched through its index).
    for (int extra : {0, 40}) {
        SCOPED_TRACE(extra);
        FieldArray a;
        // The padding names are unique and fill positions 0 to extra - 1, so Name lands at extra
        // itself: 0 or 40.
        for (int i = 0; i < extra; ++i) a.Set(Number(L"pad" + std::to_wstring(i), i));
        a.Set(Number(L"Name", 1));
        EXPECT_EQ(a.Find(L"Name"), extra);
        // Near misses by case, by a missing letter, by a trailing space and by an empty name all
        // give -1, the result for an absent name.
        EXPECT_EQ(a.Find(L"name"), -1);
        EXPECT_EQ(a.Find(L"NAME"), -1);
        EXPECT_EQ(a.Find(L"Nam"), -1);
        EXPECT_EQ(a.Find(L"Name "), -1);
        EXPECT_EQ(a.Find(L""), -1);
    }
}

TEST(FieldArrayTest, RemoveAtBadIndexChangesNothing) {
    FieldArray a;
    a.Set(Number(L"a", 1));
    a.Set(Number(L"b", 2));
    // With two fields, 2 is the first position past the end; -1 is also what Find returns for a
    // missing name.
    for (int bad : {-1, 2, 100}) {
        a.RemoveAt(bad);
        ASSERT_EQ(a.Count(), 2);
        EXPECT_EQ(a[0].name, L"a");
        EXPECT_EQ(a[1].name, L"b");
    }
    a.RemoveAt(0);
    ASSERT_EQ(a.Count(), 1);
    // Removing position 0 moves b down from 1, and the lookup has to follow.
    EXPECT_EQ(a.Find(L"b"), 0);
}

TEST(FieldArrayTest, FindStaysRightWhileGrowingAndShrinking) {
    FieldArray a;
    std::vector<std::wstring> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back(L"v" + std::to_wstring(i));
        a.Set(Number(names.back(), i));
        // Every name added so far is looked up again after each append, 5050 lookups in all, so a
        // fault at the moment the index is built or enlarged shows at that very size, which the
        // message prints.
        for (int k = 0; k <= i; ++k) ASSERT_EQ(a.Find(names[static_cast<size_t>(k)]), k) << i;
    }
    // Remove the first, one in the middle and the last, then a few more.
    for (const wchar_t* gone : {L"v0", L"v50", L"v99", L"v7", L"v8"}) a.RemoveAt(a.Find(gone));
    // Each name was looked up just before its removal because earlier removals shift the rest:
    // once v0 is gone, v50 sits at 49. Five of 100 are gone.
    ASSERT_EQ(a.Count(), 95);
    // Names are unique here, so each must be found at its own position.
    for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.Find(a[i].name), i) << a[i].name;
    for (const wchar_t* gone : {L"v0", L"v50", L"v99", L"v7", L"v8"}) EXPECT_EQ(a.Find(gone), -1);

    // Set after the removals updates the right field and appends new names at the end.
    a.Set(Number(L"v60", 600));
    EXPECT_EQ(a[a.Find(L"v60")].value.text, L"600");
    // v50 was removed above, so this Set appends it at 95 instead of reviving its old place.
    EXPECT_EQ(a.Set(Number(L"v50", 5)), 95);
    EXPECT_EQ(a.Find(L"v50"), 95);

    // Shrink back below the indexing size.
    while (a.Count() > 3) a.RemoveAt(0);
    // The removals took fields from the front, so v97, v98 and the re-added v50 remain, at 0, 1
    // and 2.
    for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.Find(a[i].name), i);
    EXPECT_EQ(a.Find(L"v1"), -1);
}

TEST(FieldArrayTest, DuplicateNamesFindTheFirst) {
    for (int extra : {0, 30}) {
        SCOPED_TRACE(extra);
        FieldArray a;
        for (int i = 0; i < extra; ++i) a.Set(Number(L"pad" + std::to_wstring(i), i));
        // Add appends three copies without matching names, which is how duplicates arise; Set
        // would have updated the first one.
        a.Add(Number(L"d", 1), 3);
        EXPECT_EQ(a.Count(), extra + 3);
        EXPECT_EQ(a.Find(L"d"), extra);
        a.RemoveAt(extra);
        // The second duplicate slides into the removed one's position, so the answer stays the
        // same although the field is another one.
        EXPECT_EQ(a.Find(L"d"), extra);
        a.Set(Number(L"d", 9));
        EXPECT_EQ(a[extra].value.text, L"9");
        // Set changes only the first match; the next duplicate keeps its text.
        EXPECT_EQ(a[extra + 1].value.text, L"1");
    }
}

// Storage given back by arrays that ended (or were cleared) is reused by
// new arrays: nothing of the old fields may show through.
TEST(FieldArrayTest, NewArraysStartEmptyAfterOthersEnded) {
    for (int round = 0; round < 3; ++round) {
        {
            FieldArray old;
            for (int i = 0; i < 70; ++i) old.Set(Number(L"o" + std::to_wstring(i), i));
            FieldArray cleared = old;
            cleared.Clear();
            // Clearing the copy must leave the source's fields and lookup intact. Both arrays end
            // with this block, before the next one is made.
            EXPECT_EQ(old.Find(L"o69"), 69);
        }
        FieldArray a;
        a.Set(Number(L"n", 1));
        EXPECT_EQ(a.Count(), 1);
        EXPECT_EQ(a[0].name, L"n");
        // A hit here would mean that a lookup entry of an ended array had survived.
        EXPECT_EQ(a.Find(L"o0"), -1);
        for (int i = 0; i < 70; ++i) a.Set(Number(L"p" + std::to_wstring(i), i));
        EXPECT_EQ(a.Count(), 71);
        // The field n holds position 0, so each p name sits one past its number: p63 is at 64.
        EXPECT_EQ(a[64].name, L"p63");
    }
}

// Many fields of one name crowd one part of the index: it must grow there
// without growing without bound, and still find the first of them.
TEST(FieldArrayTest, ManyFieldsOfOneName) {
    FieldArray a;
    a.Add(Number(L"d", 1), 3000);
    for (int i = 0; i < 500; ++i) a.Set(Number(L"v" + std::to_wstring(i), i));
    // The layout is now 3000 fields d, then v0 to v499 at 3000 to 3499, then ten more d, 3510 in
    // all.
    a.Add(Number(L"d", 2), 10);
    FieldArray b = a;
    b.Add(Number(L"d", 3), 10);
    EXPECT_EQ(a.Find(L"d"), 0);
    EXPECT_EQ(b.Find(L"d"), 0);
    for (int i = 0; i < 500; i += 7) ASSERT_EQ(a.Find(L"v" + std::to_wstring(i)), 3000 + i);
    b.RemoveAt(0);
    EXPECT_EQ(b.Find(L"d"), 0);
    // Dropping the first d moves everything in b down by one, so v0 goes from 3000 to 2999 while a
    // keeps its own positions.
    EXPECT_EQ(b.Find(L"v0"), 2999);
    EXPECT_EQ(a.Find(L"v0"), 3000);
    EXPECT_EQ(a.Count(), 3510);
    // The copy began with 3510 fields, gained ten and lost one.
    EXPECT_EQ(b.Count(), 3519);
}

TEST(FieldArrayTest, CopiesAreDeepAndKeepTheirIndex) {
    FieldArray a;
    for (int i = 0; i < 30; ++i) a.Set(Number(L"v" + std::to_wstring(i), i));
    FieldArray b = a;
    b.Set(Number(L"v3", 33));
    b.RemoveAt(0);
    EXPECT_EQ(a[3].value.text, L"3");
    EXPECT_EQ(a.Find(L"v0"), 0);
    // In b, removing v0 moved v3 from 3 to 2, and its new text 33 must not reach a.
    EXPECT_EQ(b.Find(L"v3"), 2);
    EXPECT_EQ(b[2].value.text, L"33");
    a.Clear();
    EXPECT_EQ(a.Find(L"v1"), -1);
    // Clearing the source after the copy was made shows that b does not depend on a's lookup data.
    EXPECT_EQ(b.Find(L"v1"), 0);
}

TEST(FieldArrayTest, LargeArraysAndTheirCopiesStayApart) {
    FieldArray a;
    for (int i = 0; i < 1100; ++i) a.Set(Number(L"v" + std::to_wstring(i), i));
    for (int i = 0; i < 1100; ++i) ASSERT_EQ(a.Find(L"v" + std::to_wstring(i)), i);

    FieldArray b = a;
    b.Set(Number(L"v700", -1));
    // At gives a writable reference, so this edit goes around Set and must still reach b only.
    b.At(3).value.text = L"changed";
    b.Set(Number(L"extra", 1));
    b.RemoveAt(5);
    EXPECT_EQ(a[700].value.text, L"700");
    EXPECT_EQ(a[3].value.text, L"3");
    EXPECT_EQ(a.Find(L"extra"), -1);
    EXPECT_EQ(a.Find(L"v700"), 700);
    EXPECT_EQ(a.Count(), 1100);
    // Removing position 5 shifts what lies behind it: v700 goes to 699 and extra from 1100 to
    // 1099, while position 3 stays put.
    EXPECT_EQ(b.Find(L"v700"), 699);
    EXPECT_EQ(b[699].value.text, L"-1");
    EXPECT_EQ(b[3].value.text, L"changed");
    EXPECT_EQ(b.Find(L"extra"), 1099);
    EXPECT_EQ(b.Find(L"v5"), -1);
}

TEST(IntegerTextTest, TextToInt) {
    struct Case {
        const wchar_t* text;
        int32_t value;
    };
    // The rule is leading blanks, one optional sign, then digits up to the first other character.
    // No digits give 0, so "- 1" is 0 because the blank ends the number. Values out of range stop
    // at the nearest limit: 2147483648 gives INT32_MAX. The characters ':' and '/' stand directly
    // beside the digits in ASCII, so they catch a digit test that is off by one.
    const Case cases[] = {
        {L"42", 42},       {L"  -7", -7},       {L"+5", 5},         {L"007", 7},
        {L"12abc", 12},    {L"abc", 0},         {L"", 0},           {L"- 1", 0},
        {L"\t\n 3", 3},    {L"2147483647", INT32_MAX},               {L"-2147483648", INT32_MIN},
        {L"2147483648", INT32_MAX},             {L"-2147483649", INT32_MIN},
        {L"99999999999999999999", INT32_MAX},   {L"-99999999999999999999", INT32_MIN},
        {L"-", 0},         {L"-0", 0},          {L"999999999", 999999999}, {L"-999999999", -999999999},
        {L"1000000000", 1000000000},            {L"-12a", -12},      {L"1-2", 1},
        // Each length of the short forms, and a non-digit at either end of them.
        {L"7", 7},         {L"4x", 4},          {L":5", 0},         {L"5:", 5},
        {L"98765", 98765}, {L"-1234567", -1234567},                 {L"123456789", 123456789},
        {L"12345678x", 12345678},               {L"1x3456789", 1},  {L"-8/", -8},
    };
    // PrintToString is used because the failure message is a narrow stream and cannot take wide
    // text directly.
    for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << testing::PrintToString(std::wstring(c.text));
}

TEST(IntegerTextTest, IntText) {
    EXPECT_EQ(IntText(0), L"0");
    EXPECT_EQ(IntText(-7), L"-7");
    EXPECT_EQ(IntText(INT32_MAX), L"2147483647");
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first in that
    // width would overflow.
    EXPECT_EQ(IntText(INT32_MIN), L"-2147483648");
}

// Written over texts of other lengths (a variable's old value): the result is
// the whole new text, whatever was there before.
TEST(IntegerTextTest, IntTextIntoOverOldText) {
    // The values sit on both sides of a change in digit count, such as 9 and 10, and on both sides
    // of the 32-bit range.
    const long long values[] = {0,         7,          -7,         9,           10,          -10,
                                99,        100,        -100,       999,         1000,        9999,
                                10000,     99999,      100000,     1000003,     -1000003,    123456789,
                                999999999, 1000000000, INT32_MAX,  INT32_MIN,   4294967295LL, 4294967296LL,
                                -4294967296LL,         LLONG_MAX,  LLONG_MIN + 1};
    // The last old text, with 26 letters, is longer than any result (at most 20 characters), so
    // the string has to shrink as well as grow.
    const wchar_t* olds[] = {L"", L"5", L"-12", L"123456", L"abcdefghijklmnopqrstuvwxyz"};
    for (long long v : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", v);
        const std::wstring want(expected, expected + std::strlen(expected));
        for (const wchar_t* old : olds) {
            // Each run needs a fresh copy, since the call overwrites its argument.
            std::wstring out = old;
            IntTextInto(v, out);
            EXPECT_EQ(out, want) << v << " over " << testing::PrintToString(std::wstring(old));
        }
    }
}

}  // namespace
