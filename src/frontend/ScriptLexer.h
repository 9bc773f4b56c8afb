// Highlighting of script text, line by line: the style of every character,
// cut the way the tokenizer cuts a line (same word tables, same patterns),
// plus the state a line leaves open for the next (a long comment or a long
// string). No toolkit dependency: the editor pane maps the styles to colours.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ScriptLexer {

// ORDER STYLE: the editor's style numbers are these values.
enum Style : uint8_t {
    Default = 0,     // blanks, names, anything else the tokenizer keeps as a word
    Comment,         // "--" to the end of the line
    BlockComment,    // "--[[" up to the last "]]" of its closing line
    String,          // a quoted literal
    StringEscape,    // a backslash and the character it escapes
    LongString,      // "[[" up to the last "]]" of its closing line
    Number,
    Statement,       // local, if, end, ...
    Builtin,         // the 53 built-in names
    Operator,        // operators and the logical words
    Constant,        // nil, true, false
    Separator,       // , ( ) { } [ ] .. .
    Group,           // a group section line: [Name], [Name]+, [Name]-
    Qualified,       // names joined by "::" and the "::" itself
    Other,           // the rest of a line no rule recognises
    StyleCount
};

// What a line leaves open for the next one.
enum class State : int { Normal = 0, InBlockComment = 1, InLongString = 2 };

// Styles one line (without its line end): out gets one style per character.
// Returns the state at the end of the line.
State StyleLine(const std::wstring& line, State in, std::vector<Style>& out);

}  // namespace ScriptLexer
