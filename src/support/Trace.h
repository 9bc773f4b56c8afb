// Trace output: level prefixes, entry lines and token dumps, written to
// standard output through the shared writer when the level is not above the
// threshold. QUENLOFT_TRACE sets the threshold; a negative one silences both
// the trace and the tokenizer's "lines = " echo.
#pragma once
#include <string>

#include "support/Output.h"
#include "support/Token.h"

extern int traceThreshold;

// Reads QUENLOFT_TRACE (unset or empty: 3). A value that is not a whole
// number is ignored with a warning on standard error.
void InitTraceThreshold();
// A whole number (optional sign, digits), saturated to -1..3; false for
// anything else.
bool ParseTraceThreshold(const char* text, int& threshold);

inline bool TraceOn(int level) { return level <= traceThreshold; }
inline bool EchoOn() { return traceThreshold >= 0; }

// indent tabs, the level's prefix, the text and a line feed.
void Trace(int level, int indent, const std::wstring& text);
// Fixed texts (the entry lines of the engine's functions) are encoded once
// and the encoded line is reused.
void TraceFixed(int level, int indent, const wchar_t* text, size_t length);
template <size_t N>
inline void Trace(int level, int indent, const wchar_t (&text)[N]) {
    if (TraceOn(level)) TraceFixed(level, indent, text, N - 1);
}
// The three token dump lines ("attribute: ", "src: ", "row: "), each indented.
void TraceTokenDump(int level, int indent, const Token& t);
// A detail line without prefix: indent tabs, text, line feed.
void TraceDetail(int level, int indent, const std::wstring& text);

// A detail line assembled in pieces and encoded as it goes (the dumps of
// frames and scopes would otherwise build a wide string per line). Use only
// when TraceOn(level): Begin writes the indent, End the line feed.
// KindName encoded as UTF-8 (empty for unknown kinds).
const std::string& KindNameUtf8(int kind);

namespace TraceText {
inline void Begin(int indent) {
    Output::BeginLine();
    if (indent > 0) Output::AppendRepeated('\t', static_cast<size_t>(indent));
}
void Put(const std::wstring& s);
void Put(const wchar_t* s);
// " name=value" (a variable in a scope dump).
void PutNameValue(const std::wstring& name, const std::wstring& value);
void PutInt(long long v);
// ASCII or already encoded text.
inline void PutUtf8(const char* s, size_t length) { Output::Append(s, length); }
template <size_t N>
inline void PutUtf8(const char (&s)[N]) { Output::Append(s, N - 1); }
inline void End() { Output::EndLine(); }
}  // namespace TraceText
