// The tokenizer: cuts a script text into source records in loadBuffer.
#pragma once
#include <string>
#include <vector>

#include "frontend/Components.h"

// Cuts text into lines at CR LF or LF (a final separator gives no empty line).
std::vector<std::wstring> SplitText(const std::wstring& text,
                                    const std::vector<std::wstring>& separators);

// Tokenizes text, appending records to loadBuffer and advancing loadRow.
// Quote and bracket faults are reported and thrown (InterpreterSyntaxError).
void Load(const std::wstring& text);

// Raises error 15 when the line holds an odd number of unescaped double quotes.
void CheckQuotes(const std::wstring& line, int row);
// Raises error 14 when the KEYWORD records of loadBuffer in [first, end) do not pair.
void CheckBrackets(int first, int end, const wchar_t* opener, const wchar_t* closer);

// Whether name, written alone, reads back as one TOKEN record of that name
// (a word that is no number, keyword, built-in name, nil or truth value).
bool IsPlainName(const std::wstring& name);

// Processes the quoted literal at line[pos] (which holds a double quote):
// the text with escapes replaced, and the number of characters it takes in the
// line. Internal assertion 49 when it has no closing quote.
std::wstring ReadStringLiteral(const std::wstring& line, size_t pos, size_t& consumed);
