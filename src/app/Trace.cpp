/*
 * Turns trace messages into tab-indented text: InitTraceThreshold takes the threshold from the
 * environment, and the writing functions return early when TraceOn refuses the level, otherwise
 * build the whole text and pass it to Output in one write.
 */
#include "app/Trace.h"

#include <cstdlib>
#include <string>

#include "app/Output.h"
#include "runtime/Field.h"

int traceThreshold = 3;

void InitTraceThreshold() {
    traceThreshold = 3;
    const char* env = std::getenv("QUENLOFT_TRACE");
    // An unset or empty variable keeps 3, but text with no leading number makes strtol return 0,
    // so the threshold becomes 0.
    if (env && *env) traceThreshold = static_cast<int>(std::strtol(env, nullptr, 10));
}

static const wchar_t* const kPrefixes[] = {L"■", L"□□", L"■■■", L"□□□□"};

void Trace(int level, int indent, const std::wstring& text) {
    if (!TraceOn(level)) return;
    std::wstring line(static_cast<size_t>(indent > 0 ? indent : 0), L'\t');
    if (level >= 0 && level <= 3) line += kPrefixes[level];
    line += text;
    line += L'\n';
    Output::Write(line);
}

void TraceDetail(int level, int indent, const std::wstring& text) {
    if (!TraceOn(level)) return;
    std::wstring line(static_cast<size_t>(indent > 0 ? indent : 0), L'\t');
    line += text;
    line += L'\n';
    Output::Write(line);
}

void TraceTokenDump(int level, int indent, const Token& t) {
    if (!TraceOn(level)) return;
    std::wstring pad(static_cast<size_t>(indent > 0 ? indent : 0), L'\t');
    std::wstring s;
    s.reserve(64 + t.text.size());
    s += pad + L"attribute: " + KindName(t.kind) + L"\n";
    s += pad + L"src: " + t.text + L"\n";
    s += pad + L"row: " + IntText(t.row) + L"\n";
    Output::Write(s);
}
