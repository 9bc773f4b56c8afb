// The tokenizer: records made from script text (kinds, texts, rows, aux) and
// the quote and bracket checks made while loading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "frontend/Tokenizer.h"
#include "frontend/WordTables.h"
#include "support/Errors.h"
#include "support/Trace.h"

namespace {

// One record as "KIND text@row"; a record with an empty text is "KIND@row".
std::wstring Render(const Token& t) {
    std::wstring s = KindName(t.kind);
    // Without this, a record with no text would leave a stray blank. NIL and the empty literal
    // both rely on the short form, as in "STRING@1".
    if (!t.text.empty()) s += L" " + t.text;
    return s + L"@" + std::to_wstring(t.row);
}

// The whole buffer becomes one string, so a missing, extra or misplaced record fails the same
// comparison as a wrong text.
std::wstring RenderBuffer(int from = 0) {
    std::wstring out;
    for (int i = from; i < loadBuffer.Count(); ++i) {
        if (i > from) out += L" | ";
        out += Render(loadBuffer[i]);
    }
    return out;
}

struct LoadCase {
    const wchar_t* name;
    const wchar_t* text;
    const wchar_t* records;
};

// A record carries the row where it starts: a long string opened on row 1 and closed on row 2 is
// @1, and the word after it is @2. Operators are matched from the left, longest first, so "..."
// gives ".." and ".", while "=<" is two operators. A minus directly before a digit belongs to the
// number even after a name, so "x-1" has no operator record. A long comment spanning lines still
// yields one EOL, with the row before its closing line.
const LoadCase kLoadCases[] = {
    {L"minus binds to a following digit", L"x-1", L"TOKEN x@1 | NUMBER -1@1 | EOL@1"},
    {L"minus with blanks is an operator", L"x - 1", L"TOKEN x@1 | OPERATOR -@1 | NUMBER 1@1 | EOL@1"},
    {L"minus after an operator", L"x=-1", L"TOKEN x@1 | OPERATOR =@1 | NUMBER -1@1 | EOL@1"},
    {L"number then negative number", L"1-2", L"NUMBER 1@1 | NUMBER -2@1 | EOL@1"},
    {L"no fractions", L"3.14", L"NUMBER 3@1 | KEYWORD .@1 | NUMBER 14@1 | EOL@1"},
    {L"three points", L"...", L"KEYWORD ..@1 | KEYWORD .@1 | EOL@1"},
    {L"less or equal", L"a<=b", L"TOKEN a@1 | OPERATOR <=@1 | TOKEN b@1 | EOL@1"},
    {L"equals then less", L"a=<b", L"TOKEN a@1 | OPERATOR =@1 | OPERATOR <@1 | TOKEN b@1 | EOL@1"},
    {L"two-character operators", L"a==b~=c>=d",
     L"TOKEN a@1 | OPERATOR ==@1 | TOKEN b@1 | OPERATOR ~=@1 | TOKEN c@1 | OPERATOR >=@1 | TOKEN d@1 | EOL@1"},
    {L"group separator", L"g::v", L"TOKEN g@1 | KEYWORD ::@1 | TOKEN v@1 | EOL@1"},
    {L"keyword prefix is a plain word", L"endx end", L"TOKEN endx@1 | STATEMENT end@1 | EOL@1"},
    {L"capitalised keywords are words", L"End Nil True",
     L"TOKEN End@1 | TOKEN Nil@1 | TOKEN True@1 | EOL@1"},
    {L"nil has an empty text", L"nil", L"NIL@1 | EOL@1"},
    {L"truth words", L"true false", L"BOOL true@1 | BOOL false@1 | EOL@1"},
    {L"logical words", L"not a or b", L"OPERATOR not@1 | TOKEN a@1 | OPERATOR or@1 | TOKEN b@1 | EOL@1"},
    {L"built-in call", L"Print(x)",
     L"INTERNALS Print@1 | KEYWORD (@1 | TOKEN x@1 | KEYWORD )@1 | EOL@1"},
    {L"unknown function name is a word", L"CheckPremiseOut", L"TOKEN CheckPremiseOut@1 | EOL@1"},
    {L"line comment dropped", L"x = 1 -- note (", L"TOKEN x@1 | OPERATOR =@1 | NUMBER 1@1 | EOL@1"},
    {L"double minus starts a comment", L"x--1", L"TOKEN x@1 | EOL@1"},
    {L"escape line feed", L"\"a\\nb\"", L"STRING a\nb@1 | EOL@1"},
    {L"escapes keep their order", L"\"\\nz\\n\"", L"STRING \nz\n@1 | EOL@1"},
    {L"escaped quote does not end the literal", L"\"a\\\"b\" c", L"STRING a\"b@1 | TOKEN c@1 | EOL@1"},
    {L"escaped backslash", L"\"a\\\\\" b", L"STRING a\\@1 | TOKEN b@1 | EOL@1"},
    {L"carriage return escape", L"\"\\r\"", L"STRING \r@1 | EOL@1"},
    {L"backslash before another character", L"\"\\q\"", L"STRING q@1 | EOL@1"},
    {L"two literals on a line", L"\"a\" .. \"b\"", L"STRING a@1 | KEYWORD ..@1 | STRING b@1 | EOL@1"},
    {L"empty literal", L"\"\"", L"STRING@1 | EOL@1"},
    {L"unknown character takes the rest of the line", L"#abc def", L"OTHER #abc def@1 | EOL@1"},
    {L"unknown character after tokens", L"x # y",
     L"TOKEN x@1 | OTHER # y@1 | EOL@1"},
    {L"long string on one line", L"[[a b]] c", L"STRING a b@1 | TOKEN c@1 | EOL@1"},
    {L"long string over two lines", L"s = [[ab\ncd]] t",
     L"TOKEN s@1 | OPERATOR =@1 | STRING ab\ncd@1 | TOKEN t@2 | EOL@2"},
    {L"long string keeps quotes and escapes raw", L"[[a\\n\n\"\"]]", L"STRING a\\n\n\"\"@1 | EOL@2"},
    {L"long string ends at the last closer of its line", L"[[a]]b]]", L"STRING a]]b@1 | EOL@1"},
    {L"long comment over three lines", L"--[[ a\nb\nc ]] x", L"EOL@2 | TOKEN x@3 | EOL@3"},
    {L"long comment with blanks before the brackets", L"-- \t[[ a\n]]", L"EOL@2"},
    {L"long comment inside a line", L"x --[[ c ]] y", L"TOKEN x@1 | TOKEN y@1 | EOL@1"},
    {L"empty text", L"", L""},
    {L"one empty line", L"\n", L"EOL@1"},
    {L"final separator gives no empty line", L"a\n", L"TOKEN a@1 | EOL@1"},
    {L"CR LF and LF separators", L"a\r\nb\nc",
     L"TOKEN a@1 | EOL@1 | TOKEN b@2 | EOL@2 | TOKEN c@3 | EOL@3"},
    {L"empty line between", L"a\n\r\nb", L"TOKEN a@1 | EOL@1 | EOL@2 | TOKEN b@3 | EOL@3"},
    {L"lone CR stays in its line", L"a\rb", L"TOKEN a@1 | OTHER \rb@1 | EOL@1"},
};

class TokenizerTest : public FreshState {};

TEST_F(TokenizerTest, RecordsOfEdgeCases) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        // The fixture resets the buffer and the row once per test, not per case, so without these
        // two lines rows and indices would run on from the previous case.
        loadBuffer.Clear();
        loadRow = 0;
        Load(c.text);
        EXPECT_EQ(RenderBuffer(), c.records);
        // aux is the record's own index in the buffer.
        for (int i = 0; i < loadBuffer.Count(); ++i) EXPECT_EQ(loadBuffer[i].aux, i);
    }
}

TEST_F(TokenizerTest, LoadContinuesRowsAndIndicesOfTheBuffer) {
    Load(L"a");
    Load(L"b\nc");
    EXPECT_EQ(RenderBuffer(), L"TOKEN a@1 | EOL@1 | TOKEN b@2 | EOL@2 | TOKEN c@3 | EOL@3");
    // The index runs on across loads: the second call starts at 2, after the two records of the
    // first, and does not restart at 0.
    for (int i = 0; i < loadBuffer.Count(); ++i) EXPECT_EQ(loadBuffer[i].aux, i);
    EXPECT_EQ(loadRow, 3);
}

TEST_F(TokenizerTest, LoadStartsAtTheGivenRow) {
    // loadRow is the last row already used, so the first new line is row 8.
    loadRow = 7;
    Load(L"x\ny");
    EXPECT_EQ(RenderBuffer(), L"TOKEN x@8 | EOL@8 | TOKEN y@9 | EOL@9");
}

TEST_F(TokenizerTest, EchoesEachLineUnlessSilenced) {
    // The threshold is a global, so the old value is put back at the end for the tests that
    // follow.
    const int saved = traceThreshold;
    for (int threshold : {0, -1}) {
        traceThreshold = threshold;
        CapturedOutput out;
        Load(L"a = 1\r\n\n-- c");
        // Lines are echoed without their separators and before comments are dropped, so the empty
        // line and the comment line appear too. Threshold 0 still echoes; a negative one is
        // silent.
        EXPECT_EQ(out.Text(), threshold < 0 ? "" : "lines = a = 1\nlines = \nlines = -- c\n");
    }
    traceThreshold = saved;
}

TEST_F(TokenizerTest, UnclosedLongConstructsAreDropped) {
    Load(L"a [[never\nclosed");
    // The open string takes the rest of the text with it, including the end of its own line, so
    // not even an EOL follows a.
    EXPECT_EQ(RenderBuffer(), L"TOKEN a@1");
    loadBuffer.Clear();
    loadRow = 0;
    Load(L"b --[[ never\nclosed");
    // An unclosed comment differs from an unclosed string: the record for b is still followed by
    // an EOL, with the row of the last line.
    EXPECT_EQ(RenderBuffer(), L"TOKEN b@1 | EOL@2");
}

struct FaultCase {
    const char* name;
    const wchar_t* text;
    const char* message;
};

// Quotes are counted line by line on the raw text, so one in a comment or a long string counts,
// while one behind a backslash does not. A closer without an opener is reported at its own row. An
// opener that is never closed is noticed only when the text has ended, so "-" stands in place of a
// row.
const FaultCase kFaultCases[] = {
    {"odd quotes", L"x = \"abc", "エラー [1] 「\"」の相関が取れていません。\n"},
    {"odd quotes on a later line", L"a\nb\n\"c", "エラー [3] 「\"」の相関が取れていません。\n"},
    {"quote in a comment", L"x = 1\n-- it\"s", "エラー [2] 「\"」の相関が取れていません。\n"},
    {"escaped quote does not count", L"\"a\\\"", "エラー [1] 「\"」の相関が取れていません。\n"},
    {"quote inside a long string", L"[[ \" ]]", "エラー [1] 「\"」の相関が取れていません。\n"},
    {"closer before opener", L"x\n) (", "エラー [2] 括弧の相関が取れていません。\n"},
    {"unclosed parenthesis", L"Print(\n1", "エラー [-] 括弧の相関が取れていません。\n"},
    {"unclosed brace", L"t = {", "エラー [-] 括弧の相関が取れていません。\n"},
    {"stray square bracket", L"a\nb\nt]", "エラー [3] 括弧の相関が取れていません。\n"},
};

TEST_F(TokenizerTest, QuoteAndBracketFaults) {
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        loadBuffer.Clear();
        loadRow = 0;
        CapturedOutput out;
        // The message is printed before the exception leaves Load, so the capture must already be
        // open here.
        EXPECT_THROW(Load(c.text), InterpreterSyntaxError);
        EXPECT_EQ(out.Text(), c.message);
    }
}

TEST_F(TokenizerTest, BracketsInsideStringsAndBalancedTextsPass) {
    // Brackets inside literals are part of a STRING record and so do not count as brackets. In the
    // last text the escaped quote is left out, which leaves an even count of two.
    const wchar_t* texts[] = {L"Print(\"(\")", L"t = { [[ ) ]] }", L"f((a)[b]{c})", L"x = \"a\\\"b\""};
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        loadBuffer.Clear();
        loadRow = 0;
        CapturedOutput out;
        EXPECT_NO_THROW(Load(text));
        EXPECT_EQ(out.Text(), "");
    }
}

TEST_F(TokenizerTest, BracketCheckCoversOnlyTheNewRecords) {
    // This opener is never closed. If the check started at index 0, the harmless load below would
    // fail.
    loadBuffer.Append(Token(Kind::KEYWORD, L"(", 1));  // left over from an earlier load
    loadRow = 1;
    EXPECT_NO_THROW(Load(L"x"));
    // The old bracket plus the two new records, x and its EOL.
    EXPECT_EQ(loadBuffer.Count(), 3);
}

TEST(SplitTextTest, SeparatorsAndEmptyLines) {
    const std::vector<std::wstring>& seps = Words::lineSeparators;
    // Empty input gives no lines at all, not one empty line, which matches Load making no records
    // from an empty text.
    EXPECT_EQ(SplitText(L"", seps), std::vector<std::wstring>{});
    EXPECT_EQ(SplitText(L"a\r\n\nb\n", seps), (std::vector<std::wstring>{L"a", L"", L"b"}));
    // A lone CR is not a separator and stays in its line. The LF and the following CR LF enclose
    // one empty line, and the final separator does not open another.
    EXPECT_EQ(SplitText(L"a\rb\n\r\n", seps), (std::vector<std::wstring>{L"a\rb", L""}));
}

}  // namespace
