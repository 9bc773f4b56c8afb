#include "tools/ResultFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "runtime/TextFile.h"
#include "support/Encoding.h"

namespace ResultFiles {
namespace {
// Every file written since the last reset, with its appends not yet written.
std::map<std::wstring, std::string> pendingByFile;
size_t pending = 0;
// The file appended to last (map nodes do not move): a run appends to the
// same few files over and over, and usually through the same path object.
const std::wstring* lastPath = nullptr;
std::string* lastBuffer = nullptr;

std::string& BufferOf(const std::wstring& path) {
    if (lastPath && (lastPath == &path || *lastPath == path)) return *lastBuffer;
    auto it = pendingByFile.try_emplace(path).first;
    lastPath = &it->first;
    lastBuffer = &it->second;
    return it->second;
}
// Past this many pending bytes the appends are written at once.
constexpr size_t kFlushAt = 1u << 20;

// Writes bytes to the file (appending or replacing), reporting failures with
// the texts of the shared helpers.
void WriteBytes(const std::wstring& path, const char* bytes, size_t n, bool append) {
    FILE* f = std::fopen(NativePath(path).c_str(), append ? "ab" : "wb");
    if (!f) {
        ReportFileProblem(L"ファイルオープン失敗");
        return;
    }
    if (n > 0 && std::fwrite(bytes, 1, n, f) != n) ReportFileProblem(L"書き込み失敗");
    if (std::fclose(f) != 0) ReportFileProblem(L"書き込み失敗");
}
}  // namespace

void AppendFileText(std::string& out, const wchar_t* text, size_t n) {
    size_t k = 0;
    while (k < n) {
        // A run of plain ASCII is copied as it is.
        size_t e = k;
        while (e < n && static_cast<uint32_t>(text[e]) < 0x80 && text[e] != L'\n') ++e;
        while (k < e) {
            char buf[128];
            size_t b = 0;
            while (k < e && b < sizeof buf) buf[b++] = static_cast<char>(text[k++]);
            out.append(buf, b);
        }
        if (k == n) break;
        if (text[k] == L'\n') {
            out.append("\r\n", 2);
            ++k;
            continue;
        }
        // A run of other characters goes through the shared encoder, which
        // decides what an unencodable one becomes.
        while (e < n && static_cast<uint32_t>(text[e]) >= 0x80) ++e;
        Encoding::AppendUtf8(out, text + k, e - k);
        k = e;
    }
}

void AppendDecimal(std::string& out, long long value) {
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (value < 0) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

void Reset() {
    pendingByFile.clear();
    pending = 0;
    lastPath = nullptr;
    lastBuffer = nullptr;
}

void Start(const std::wstring& path) {
    std::string& buffer = BufferOf(path);
    pending -= std::min(pending, buffer.size());
    buffer.clear();
    WriteBytes(path, nullptr, 0, false);
}

void Append(const std::wstring& path, const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() + 8);
    AppendFileText(bytes, text);
    AppendBytes(path, bytes.data(), bytes.size());
}

std::string& PendingBytes(const std::wstring& path) { return BufferOf(path); }

void Appended(size_t n) {
    pending += n;
    if (pending >= kFlushAt) Flush();
}

void WriteLinesNow(const std::wstring& path, const std::vector<std::string>& lines) {
    FILE* f = std::fopen(NativePath(path).c_str(), "wb");
    if (!f) {
        ReportFileProblem(L"ファイルオープン失敗");
        return;
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; ++i) {
        if (i) ok = std::fwrite("\r\n", 1, 2, f) == 2;
        const std::string& l = lines[i];
        if (ok && !l.empty()) ok = std::fwrite(l.data(), 1, l.size(), f) == l.size();
    }
    if (!ok) ReportFileProblem(L"書き込み失敗");
    if (std::fclose(f) != 0) ReportFileProblem(L"書き込み失敗");
}

void AppendBytes(const std::wstring& path, const char* bytes, size_t n) {
    std::string& buffer = BufferOf(path);
    if (buffer.empty() && n >= kFlushAt) {
        // A large piece goes straight to the file.
        WriteBytes(path, bytes, n, true);
        return;
    }
    buffer.append(bytes, n);
    pending += n;
    if (pending >= kFlushAt) Flush();
}

void Flush() {
    if (pending == 0) return;
    for (auto& kv : pendingByFile) {
        if (kv.second.empty()) continue;
        WriteBytes(kv.first, kv.second.data(), kv.second.size(), true);
        kv.second.clear();
    }
    pending = 0;
}

void WriteBytesNow(const std::wstring& path, const std::string& bytes) {
    WriteBytes(path, bytes.data(), bytes.size(), false);
}

Snapshot Save() {
    Flush();
    Snapshot s;
    for (const auto& kv : pendingByFile) s[kv.first] = ReadTextFile(kv.first);
    return s;
}

void Restore(const Snapshot& s) {
    Reset();
    for (const auto& kv : s) {
        BufferOf(kv.first);
        WriteTextFile(kv.first, kv.second, false);
    }
}

}  // namespace ResultFiles
