// The editor's highlighting: the style of every character of a line, and the
// state a line leaves for the next (block comments and long strings that span
// lines). Styles are written one letter per character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/ScriptLexer.h"

namespace {

using ScriptLexer::State;

// D default, C comment, B block comment, S string, E escape, L long string,
// N number, K statement, F built-in, O operator, V constant, P separator,
// G group line, Q qualified name, X other.
wchar_t Letter(ScriptLexer::Style s) {
    static const wchar_t kLetters[] = L"DCBSELNKFOVPGQX";
    return kLetters[s];
}

std::wstring Styles(const std::wstring& line, State in, State* outState) {
    std::vector<ScriptLexer::Style> styles;
    *outState = ScriptLexer::StyleLine(line, in, styles);
    std::wstring letters;
    for (ScriptLexer::Style s : styles) letters += Letter(s);
    return letters;
}

struct Case {
    const char* name;
    std::vector<std::wstring> lines;
    std::vector<std::wstring> styles;  // one entry per line
};

const std::vector<Case> kCases = {
    {"statement words, built-in, number, string",
     {L"local x = Print(12)"},
     {L"KKKKKDDDOD" L"FFFFFPNNP"}},
    {"assignment and line comment", {L"x = 1 -- note"}, {L"DDODNDCCCCCCC"}},
    {"a minus before a digit belongs to the number", {L"x-1", L"x - 1"}, {L"DNN", L"DDODN"}},
    {"string with an escaped quote and a backslash escape",
     {LR"(s = "a\"b\\c")"},
     {L"DDODSSEESEESS"}},
    {"an unclosed string runs to the end of the line", {L"\"ab"}, {L"SSS"}},
    {"constants and logical words", {L"if not a and true then b = nil end"},
     {L"KKDOOODDDOOODVVVVDKKKKDDDODVVVDKKK"}},
    {"words that only begin with a keyword are names; capitals are names", {L"endx End Nil"},
     {L"DDDDDDDDDDDD"}},
    {"full-width text inside a string and a comment",
     {L"Print(\"日本語\") -- 注記"},
     {L"FFFFFPSSSSSPDCCCCC"}},
    {"full-width letters are a name", {L"変数 = 1"}, {L"DDDODN"}},
    {"a character no rule knows makes the rest other", {L"x # y"}, {L"DDXXX"}},
    {"group section lines", {L"[Shapes]", L"  [Shapes]+ -- open", L"[Shapes]-", L"t[1] = 2"},
     {L"GGGGGGGG", L"DDGGGGGGGGGDCCCCCCC", L"GGGGGGGGG", L"DPNPDODN"}},
    {"qualified names", {L"Shapes::area(2, 3)", L"A::B::c = 1"}, {L"QQQQQQQQQQQQPNPDNP", L"QQQQQQQDODN"}},
    {"blanks between -- and [[ still open a block comment", {L"--  [[ x", L"]]"}, {L"BBBBBBBB", L"BB"}},
    {"separators and concatenation", {L"a .. {b, c}"}, {L"DDPPDPDPDDP"}},
    {"block comment on one line, code after it", {L"--[[ x ]]-- y", L"--[[ a ]] b = 1"},
     {L"BBBBBBBBBCCCC", L"BBBBBBBBBDDDODN"}},
    {"block comment spanning lines closes at the last ]] of its line",
     {L"a = 1 --[[ open", L"still \"quote", L"x ]] y ]]-- z", L"b"},
     {L"DDODNDBBBBBBBBB", L"BBBBBBBBBBBB", L"BBBBBBBBBCCCC", L"D"}},
    {"long string spanning lines", {L"s = [[one", L"two]] .. t"},
     {L"DDODLLLLL", L"LLLLLDPPDD"}},
    {"empty lines keep an open comment open", {L"--[[", L"", L"]]"}, {L"BBBB", L"", L"BB"}},
};

TEST(ScriptLexerTest, StylesEveryCharacterOfEachLine) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.lines.size(), c.styles.size());
        State state = State::Normal;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            State next;
            EXPECT_EQ(Styles(c.lines[i], state, &next), c.styles[i]) << "line " << i + 1;
            state = next;
        }
        EXPECT_EQ(state, State::Normal);
    }
}

TEST(ScriptLexerTest, OpenStatesCarryToTheNextLine) {
    State s;
    Styles(L"x = 1 --[[ no closer", State::Normal, &s);
    EXPECT_EQ(s, State::InBlockComment);
    Styles(L"print [[ text", State::Normal, &s);
    EXPECT_EQ(s, State::InLongString);
    Styles(L"-- a line comment with --[[ inside", State::Normal, &s);
    EXPECT_EQ(s, State::Normal);
    Styles(L"\"--[[ in a string\"", State::Normal, &s);
    EXPECT_EQ(s, State::Normal);
}

TEST(ScriptLexerTest, EveryBuiltInNameIsStyledAsOne) {
    for (const wchar_t* name : {L"Print", L"OutSpecification", L"ClipPaste", L"TableDelete", L"Debug", L"Resume"}) {
        State s;
        const std::wstring line = name;
        EXPECT_EQ(Styles(line, State::Normal, &s), std::wstring(line.size(), L'F')) << std::wstring(name).size();
    }
    State s;
    // Not in the catalogue: a plain name.
    EXPECT_EQ(Styles(L"CheckPremiseOut", State::Normal, &s), std::wstring(15, L'D'));
}

}  // namespace
