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
// Lines are encoded straight into the writer's pending buffer of this
// thread. Trace texts are mostly ASCII: those bytes are copied here, the
// rest is left to the encoder.
void Put(const wchar_t* s, size_t n) {
    char* out = Output::Reserve(n * Encoding::kMaxUtf8PerChar);
    size_t k = 0;
    for (; k < n; ++k) {
        const uint32_t c = static_cast<uint32_t>(s[k]);
        if (c >= 0x80) break;
        out[k] = static_cast<char>(c);
    }
    if (k < n) k = static_cast<size_t>(Encoding::EncodeUtf8(out + k, s + k, n - k) - out);
    Output::pending.size += k;
}
void Put(const std::wstring& s) { Put(s.data(), s.size()); }
void Put(const wchar_t* s) { Put(s, std::wcslen(s)); }
void Indent(int indent) {
    if (indent > 0) Output::AppendRepeated('\t', static_cast<size_t>(indent));
}
void PutDecimal(long long v) {
    if (v >= 0 && v < 10) {
        *Output::Reserve(1) = static_cast<char>('0' + v);
        ++Output::pending.size;
        return;
    }
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    unsigned long long m = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (v < 0) *--p = '-';
    Output::Append(p, static_cast<size_t>(end - p));
}
}  // namespace

static void TraceLine(int level, int indent, const wchar_t* text, size_t length) {
    if (!TraceOn(level)) return;
    Output::BeginLine();
    Indent(indent);
    if (level >= 0 && level <= 3) Put(kPrefixes[level]);
    Put(text, length);
    Output::EndLine();
}

void Trace(int level, int indent, const std::wstring& text) {
    TraceLine(level, indent, text.data(), text.size());
}

void TraceFixed(int level, int indent, const wchar_t* text, size_t length) {
    if (!TraceOn(level)) return;
    // A small direct-mapped cache of encoded lines (without their line feed),
    // keyed by the text's address. Texts come here only as arrays of known
    // length, which in practice are literals: what an address holds never
    // changes, so the address, the length, the level and the indent name the
    // line.
    struct Entry {
        const wchar_t* key = nullptr;
        int level = 0;
        int indent = 0;
        size_t length = 0;
        std::string line;
    };
    static thread_local Entry cache[256];
    const size_t slot = (reinterpret_cast<uintptr_t>(text) >> 2) % 256;
    Entry& e = cache[slot];
    if (e.key != text || e.level != level || e.indent != indent || e.length != length) {
        e.key = text;
        e.level = level;
        e.indent = indent;
        e.length = length;
        e.line.assign(static_cast<size_t>(indent > 0 ? indent : 0), '\t');
        if (level >= 0 && level <= 3) Encoding::AppendUtf8(e.line, kPrefixes[level], std::wcslen(kPrefixes[level]));
        Encoding::AppendUtf8(e.line, text, length);
    }
    Output::BeginLine();
    Output::Append(e.line.data(), e.line.size());
    Output::EndLine();
}

void TraceDetail(int level, int indent, const std::wstring& text) {
    if (!TraceOn(level)) return;
    Output::BeginLine();
    Indent(indent);
    Put(text);
    Output::EndLine();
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
    // The fixed parts of the three lines, encoded once per indent and kind:
    // "attribute: KIND", "src: " before the text, "row: " before the row.
    constexpr int kIndents = 4;
    static thread_local std::string heads[kIndents][Kind::COUNT];
    static thread_local std::string rows[kIndents];
    const bool cached = indent >= 0 && indent < kIndents && t.kind >= 0 && t.kind < Kind::COUNT;
    Output::BeginLine();
    if (cached) {
        std::string& head = heads[indent][t.kind];
        if (head.empty()) {
            head.assign(static_cast<size_t>(indent), '\t');
            head += "attribute: ";
            head += KindNameUtf8(t.kind);
            head += '\n';
            head.append(static_cast<size_t>(indent), '\t');
            head += "src: ";
        }
        Output::Append(head.data(), head.size());
    } else {
        Indent(indent);
        TraceText::PutUtf8("attribute: ");
        const std::string& kind = KindNameUtf8(t.kind);
        Output::Append(kind.data(), kind.size());
        // The three lines go to the writer as one piece, as one event.
        TraceText::PutUtf8("\n");
        Indent(indent);
        TraceText::PutUtf8("src: ");
    }
    Put(t.text);
    if (cached) {
        std::string& row = rows[indent];
        if (row.empty()) {
            row = "\n";
            row.append(static_cast<size_t>(indent), '\t');
            row += "row: ";
        }
        Output::Append(row.data(), row.size());
    } else {
        TraceText::PutUtf8("\n");
        Indent(indent);
        TraceText::PutUtf8("row: ");
    }
    PutDecimal(t.row);
    Output::EndLine();
}

namespace TraceText {
void PutNameValue(const std::wstring& name, const std::wstring& value) {
    // One reservation for the whole piece; ASCII bytes copied directly.
    char* out = Output::Reserve(2 + (name.size() + value.size()) * Encoding::kMaxUtf8PerChar);
    char* b = out;
    *b++ = ' ';
    auto put = [&b](const std::wstring& text) {
        const wchar_t* d = text.data();
        const size_t n = text.size();
        size_t k = 0;
        for (; k < n && static_cast<uint32_t>(d[k]) < 0x80; ++k) b[k] = static_cast<char>(d[k]);
        b = k < n ? Encoding::EncodeUtf8(b + k, d + k, n - k) : b + k;
    };
    put(name);
    *b++ = '=';
    put(value);
    Output::pending.size += static_cast<size_t>(b - out);
}
void Put(const std::wstring& s) { ::Put(s); }
void Put(const wchar_t* s) { ::Put(s); }
void PutInt(long long v) { PutDecimal(v); }
}  // namespace TraceText
