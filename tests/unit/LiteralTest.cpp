// FormatLiteral: the source-text form of values, and the way back through
// the tokenizer.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "frontend/Tokenizer.h"
#include "runtime/TableStore.h"
#include "runtime/Value.h"
#include "support/Errors.h"

namespace {

// The tests compare the source text that FormatLiteral produces for a value with exact expected
// strings. A table value carries only its id as text, so a test first creates that id in the
// shared table store and puts entries under it, and the formatter reads them from there. The depth
// argument sets the indentation of tables. String results are also passed through Load, which
// leaves its tokens in the shared loadBuffer, to show that they read back unchanged. Kinds that
// have no source form are expected to throw an InterpreterAssert with a given code.
class LiteralTest : public WithContainer {
protected:
    static Token Table(int id) { return Token(Kind::TABLE, std::to_wstring(id)); }
    static void Put(int id, const wchar_t* key, const Token& value) {
        Tables::SetEntry(id, Field(key, value));
    }
};

TEST_F(LiteralTest, StringsLoadBackUnchanged) {
    struct Case {
        const wchar_t* text;
        const wchar_t* literal;
    };
    // Quotes, backslashes, LF and CR are escaped and other characters stay as they are. The first
    // text has three characters (a, a quote, LF) and becomes seven: two enclosing quotes, the a
    // and two escapes of two characters each.
    const Case cases[] = {
        {L"a\"\n", L"\"a\\\"\\n\""},
        {L"back\\slash", L"\"back\\\\slash\""},
        {L"\\\"", L"\"\\\\\\\"\""},
        {L"cr\r lf\n", L"\"cr\\r lf\\n\""},
        {L"", L"\"\""},
        {L"\\n is not a line feed", L"\"\\\\n is not a line feed\""},
        {L"end\\", L"\"end\\\\\""},
        {L"日本語 -- not a comment", L"\"日本語 -- not a comment\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        const std::wstring literal = FormatLiteral(Token(Kind::STRING, c.text), 0);
        EXPECT_EQ(literal, c.literal);
        // The buffer and row are shared state, reset so that the count and positions below concern
        // this case alone.
        loadBuffer.Clear();
        loadRow = 0;
        Load(literal);
        // Exactly one string and the end of line may come out; a quote left unescaped would end
        // the string early, and the assertion also guards the indexing below.
        ASSERT_EQ(loadBuffer.Count(), 2);
        EXPECT_EQ(loadBuffer[0].kind, Kind::STRING);
        EXPECT_EQ(loadBuffer[0].text, c.text);
        EXPECT_EQ(loadBuffer[1].kind, Kind::EOL);
    }
}

TEST_F(LiteralTest, PlainValues) {
    EXPECT_EQ(FormatLiteral(Token(Kind::NUMBER, L"-12"), 0), L"-12");
    // Depth 3 adds no tabs, since it matters only for tables.
    EXPECT_EQ(FormatLiteral(Token(Kind::BOOL, true), 3), L"true");
    EXPECT_EQ(FormatLiteral(Token(), 0), L"nil");
}

TEST_F(LiteralTest, TableAtDepthZero) {
    Tables::CreateTempTable(0);
    Put(0, L"x", Token(Kind::NUMBER, L"1"));
    Put(0, L"y", Token(Kind::STRING, L"a"));
    // Entries are indented by depth + 1 tabs, and the last one has a comma too.
    EXPECT_EQ(FormatLiteral(Table(0), 0), L"{\n\tx = 1,\n\ty = \"a\",\n}");
}

TEST_F(LiteralTest, NestedEmptyAndMissingTables) {
    Tables::CreateTempTable(0);
    Tables::CreateTempTable(1);
    Tables::CreateTempTable(2);
    Put(0, L"inner", Table(1));
    Put(0, L"none", Table(2));
    Put(1, L"z", Token(Kind::NUMBER, L"1"));
    // The closing brace always gets the depth's tabs, so an empty nested table
    // keeps them between its braces.
    EXPECT_EQ(FormatLiteral(Table(0), 0), L"{\n\tinner = {\n\t\tz = 1,\n\t},\n\tnone = {\t},\n}");
    // At depth 2 entries get three tabs and the closing brace two; the opening brace gets none, as
    // it follows text already on the line.
    EXPECT_EQ(FormatLiteral(Table(1), 2), L"{\n\t\t\tz = 1,\n\t\t}");
    EXPECT_EQ(FormatLiteral(Table(2), 0), L"{}");
    // Id 99 was not created in this test, and it prints like an empty table.
    EXPECT_EQ(FormatLiteral(Table(99), 0), L"{}");
}

TEST_F(LiteralTest, TablesContainingThemselvesEnd) {
    Tables::CreateTempTable(0);
    Put(0, L"me", Table(0));
    Put(0, L"n", Token(Kind::NUMBER, L"1"));
    // A table met again inside itself prints as {...}, which ends the recursion.
    EXPECT_EQ(FormatLiteral(Table(0), 0), L"{\n\tme = {...},\n\tn = 1,\n}");

    // Through one another.
    Tables::CreateTempTable(1);
    Tables::CreateTempTable(2);
    Put(1, L"a", Table(2));
    Put(2, L"b", Table(1));
    // Table 1 opens table 2, whose entry b leads back to table 1, still open, so the cut comes at
    // the second level.
    EXPECT_EQ(FormatLiteral(Table(1), 0), L"{\n\ta = {\n\t\tb = {...},\n\t},\n}");
}

TEST_F(LiteralTest, SharedTableIsPrintedInFullEachTime) {
    // Only a table still being printed is cut short, not one seen before.
    Tables::CreateTempTable(0);
    Tables::CreateTempTable(1);
    Put(0, L"a", Table(1));
    Put(0, L"b", Table(1));
    Put(1, L"z", Token(Kind::NUMBER, L"1"));
    // Table 1 is finished before b is reached, so its mark as being printed has to be gone by
    // then.
    EXPECT_EQ(FormatLiteral(Table(0), 0),
              L"{\n\ta = {\n\t\tz = 1,\n\t},\n\tb = {\n\t\tz = 1,\n\t},\n}");
}

TEST_F(LiteralTest, KindsWithoutLiteralFormAssert) {
    struct Case {
        int kind;
        int code;
    };
    const Case cases[] = {{Kind::TOKEN, 8}, {Kind::FUNCTION, 9}, {Kind::GROUP, 9}, {Kind::EOL, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        try {
            FormatLiteral(Token(c.kind, L"x"), 0);
            // This is reached only when nothing was thrown; it records the failure without leaving
            // the loop, so the remaining kinds still run.
            ADD_FAILURE() << "no assertion";
        } catch (const InterpreterAssert& e) {
            EXPECT_EQ(e.code, c.code);
        }
    }
}

TEST_F(LiteralTest, TokenInsideATableAsserts) {
    Tables::CreateTempTable(0);
    // The unsupported value sits one level down, and the assertion has to pass out through the
    // table being printed with the same code, 8.
    Put(0, L"bad", Token(Kind::TOKEN, L"x"));
    try {
        FormatLiteral(Table(0), 0);
        ADD_FAILURE() << "no assertion";
    } catch (const InterpreterAssert& e) {
        EXPECT_EQ(e.code, 8);
    }
}

}  // namespace
