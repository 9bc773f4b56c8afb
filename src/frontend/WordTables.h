// The word tables and token patterns of the language. Built once at start-up,
// read only afterwards.
#pragma once
#include <string>
#include <vector>

namespace Words {
extern const std::vector<std::wstring> lineSeparators;
extern const std::vector<std::wstring> escapeSources;
extern const std::vector<std::wstring> escapeReplacements;
extern const std::vector<std::wstring> operators;
extern const std::vector<std::wstring> logicals;
extern const std::vector<std::wstring> separators;
extern const std::vector<std::wstring> statements;
extern const std::vector<std::wstring> truths;
extern const std::vector<std::wstring> nils;
extern const std::vector<int> inspectedRunModes;     // the observed run modes

// The built-in names, given by the built-in table once at start-up, before
// anything is loaded.
const std::vector<std::wstring>& Internals();
void SetInternals(std::vector<std::wstring> names);
}

// The ten anchored token patterns. They are matched by hand-written code that
// gives the same results as the regular expressions they stand for:
//   Quote ^(")   StringLiteral ^(".*?")   LongStringOpener ^(\[\[)
//   LongStringBody ^((.|\n)*\]\])   LongCommentOpener ^(\-\-[[:blank:]]*\[\[)
//   LongCommentCloser ^(.*\]\])   LineComment ^(\-\-.*)   Word ^(\w+)
//   Blank ^([[:blank:]]+)   Number ^(\-?\d+)
// ("." matches a line feed too.)
enum class Pattern {
    Quote, StringLiteral, LongStringOpener, LongStringBody, LongCommentOpener,
    LongCommentCloser, LineComment, Word, Blank, Number
};

// Length of the match of the pattern at text[pos...]; 0 when it does not match
// (no pattern can match the empty text).
size_t MatchLength(Pattern p, const std::wstring& text, size_t pos = 0);
// The whole match, or an empty text.
std::wstring MatchPattern(Pattern p, const std::wstring& text);

bool IsWordChar(wchar_t c);

// Index of the first entry that is a prefix of text (from pos), or -1.
int PrefixLookup(const std::vector<std::wstring>& table, const std::wstring& text, size_t pos = 0);
// Index of the first entry equal to text, or -1.
int ExactLookup(const std::vector<std::wstring>& table, const std::wstring& text);
