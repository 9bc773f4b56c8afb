#include "support/Trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Encoding.h"
#include "support/Output.h"
#include <cwchar>

int traceThreshold = 3;

bool ParseTraceThreshold(const char* text, int& threshold) {
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '\0') return false;
    // Whole number, saturated: every level below -1 is as silent as -1 and
    // every level above 3 writes everything, so the digits need not fit.
    long long magnitude = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        if (magnitude < 100) magnitude = magnitude * 10 + (*p - '0');
    }
    const long long value = negative ? -magnitude : magnitude;
    threshold = value < -1 ? -1 : value > 3 ? 3 : static_cast<int>(value);
    return true;
}

void InitTraceThreshold() {
    traceThreshold = 3;
    const char* env = std::getenv("QUENLOFT_TRACE");
    if (!env || !*env) return;
    if (!ParseTraceThreshold(env, traceThreshold))
        std::fprintf(stderr, "QUENLOFT_TRACE=%s は整数ではないため無視します（既定の 3 で実行します）\n", env);
}

static const wchar_t* const kPrefixes[] = {L"■", L"□□", L"■■■", L"□□□□"};

namespace {
// Lines are encoded straight into one scratch buffer and handed to the
// writer in one piece.
thread_local std::string scratch;

void Put(const std::wstring& s) { Encoding::AppendUtf8(scratch, s.data(), s.size()); }
void Put(const wchar_t* s) { Encoding::AppendUtf8(scratch, s, std::wcslen(s)); }
void Indent(int indent) {
    if (indent > 0) scratch.append(static_cast<size_t>(indent), '\t');
}
void Flush() {
    Output::WriteRaw(scratch);
    scratch.clear();
}
}  // namespace

static void TraceLine(int level, int indent, const wchar_t* text, size_t length) {
    if (!TraceOn(level)) return;
    scratch.clear();
    Indent(indent);
    if (level >= 0 && level <= 3) Put(kPrefixes[level]);
    Encoding::AppendUtf8(scratch, text, length);
    scratch.push_back('\n');
    Flush();
}

void Trace(int level, int indent, const std::wstring& text) {
    TraceLine(level, indent, text.data(), text.size());
}

void TraceFixed(int level, int indent, const wchar_t* text, size_t length) {
    if (!TraceOn(level)) return;
    // A small direct-mapped cache of encoded lines, keyed by the text's
    // address and checked against the text itself.
    struct Entry {
        const wchar_t* key = nullptr;
        int level = 0;
        int indent = 0;
        std::wstring text;
        std::string line;
    };
    static thread_local Entry cache[256];
    const size_t slot = (reinterpret_cast<uintptr_t>(text) >> 2) % 256;
    Entry& e = cache[slot];
    if (e.key != text || e.level != level || e.indent != indent || e.text.size() != length ||
        std::wmemcmp(e.text.data(), text, length) != 0) {
        e.key = text;
        e.level = level;
        e.indent = indent;
        e.text.assign(text, length);
        scratch.clear();
        Indent(indent);
        if (level >= 0 && level <= 3) Put(kPrefixes[level]);
        Encoding::AppendUtf8(scratch, text, length);
        scratch.push_back('\n');
        e.line = scratch;
    }
    Output::WriteRaw(e.line);
}

void TraceDetail(int level, int indent, const std::wstring& text) {
    if (!TraceOn(level)) return;
    scratch.clear();
    Indent(indent);
    Put(text);
    scratch.push_back('\n');
    Flush();
}

const std::string& KindNameUtf8(int kind) {
    static const auto kinds = [] {
        std::vector<std::string> v;
        for (int k = 0; k < Kind::COUNT; ++k) v.push_back(Encoding::ToUtf8(KindName(k)));
        return v;
    }();
    static const std::string empty;
    return kind >= 0 && kind < Kind::COUNT ? kinds[static_cast<size_t>(kind)] : empty;
}

void TraceTokenDump(int level, int indent, const Token& t) {
    if (!TraceOn(level)) return;
    scratch.clear();
    Indent(indent);
    scratch += "attribute: ";
    scratch += KindNameUtf8(t.kind);
    scratch.push_back('\n');
    Indent(indent);
    scratch += "src: ";
    Put(t.text);
    scratch.push_back('\n');
    Indent(indent);
    scratch += "row: ";
    scratch += std::to_string(t.row);
    scratch.push_back('\n');
    Flush();
}

namespace TraceText {
void Begin(int indent) {
    scratch.clear();
    Indent(indent);
}
void Put(const std::wstring& s) { ::Put(s); }
void Put(const wchar_t* s) { ::Put(s); }
void PutInt(long long v) { scratch += std::to_string(v); }
void PutUtf8(const char* s, size_t length) { scratch.append(s, length); }
void End() {
    scratch.push_back('\n');
    Flush();
}
}  // namespace TraceText
