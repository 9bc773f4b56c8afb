/*
 * Collects the bytes appended to each file in memory and writes them in larger pieces, so a run
 * opens its files rarely. Appends find their buffer through BufferOf, add to the shared count
 * pending, and cause a Flush of all buffers once that count reaches kFlushAt. The functions ending
 * in Now write straight to disk, and AppendPiecesNow first writes what is pending for its file.
 * Reset drops the buffers and makes remembered handles stale. Save flushes before it reads the
 * files back, and Restore starts from a Reset.
 */
#include "tools/ResultFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "runtime/TextFile.h"
#include "support/Encoding.h"

namespace ResultFiles {
namespace Detail {
size_t pending = 0;
// A handle from before the last reset is stale.
unsigned long long generation = 1;
}  // namespace Detail

namespace {
// Every file written since the last reset, with its appends not yet written.
std::map<std::wstring, ByteLine> pendingByFile;
using Detail::pending;
using Detail::generation;
// The file appended to last (map nodes do not move): a run appends to the
// same few files over and over, and usually through the same path object.
const std::wstring* lastPath = nullptr;
ByteLine* lastBuffer = nullptr;

// Creates an empty buffer on first use. That entry also makes the path known to Save, even if
// nothing is ever appended.
ByteLine& BufferOf(const std::wstring& path) {
    if (lastPath && (lastPath == &path || *lastPath == path)) return *lastBuffer;
    auto it = pendingByFile.try_emplace(path).first;
    lastPath = &it->first;
    lastBuffer = &it->second;
    return it->second;
}
using Detail::kFlushAt;

// Writes bytes to the file (appending or replacing), reporting failures with
// the texts of the shared helpers.
void WriteBytes(const std::wstring& path, const char* bytes, size_t n, bool append) {
    // Binary mode matters: the bytes already hold CR LF, and a text mode could translate the line
    // ends again.
    FILE* f = std::fopen(NativePath(path).c_str(), append ? "ab" : "wb");
    if (!f) {
        ReportFileProblem(L"ファイルオープン失敗");
        return;
    }
    // Start passes a null pointer with n 0; opening with "wb" has then already emptied the file.
    if (n > 0 && std::fwrite(bytes, 1, n, f) != n) ReportFileProblem(L"書き込み失敗");
    // Buffered bytes may reach the disk only at the close, so its result is checked too.
    if (std::fclose(f) != 0) ReportFileProblem(L"書き込み失敗");
}
}  // namespace

void AppendFileText(std::string& out, const wchar_t* text, size_t n) {
    size_t k = 0;
    while (k < n) {
        size_t e = k;
        if (static_cast<uint32_t>(text[k]) < 0x80) {
            // The writer's destructor empties it at the end of this block, so these bytes land in
            // out before the next run's.
            LineWriter w(out);
            while (e < n && static_cast<uint32_t>(text[e]) < 0x80) ++e;
            w.Text(text + k, e - k);
        } else {
            // A run of other characters goes through the shared encoder, which
            // decides what an unencodable one becomes.
            while (e < n && static_cast<uint32_t>(text[e]) >= 0x80) ++e;
            Encoding::AppendUtf8(out, text + k, e - k);
        }
        k = e;
    }
}

void AppendDecimal(std::string& out, long long value) {
    LineWriter w(out);
    w.Decimal(value);
}

void Reset() {
    // Handles keep pointers into the map cleared next; the new number stops RememberedBytes and
    // PendingBytes from using them.
    ++generation;
    pendingByFile.clear();
    pending = 0;
    lastPath = nullptr;
    lastBuffer = nullptr;
}

void Start(const std::wstring& path) {
    ByteLine& buffer = BufferOf(path);
    // Must come before Truncate, which zeroes the size. The min keeps the unsigned count from
    // wrapping when bytes were put in the buffer but not yet counted through Appended.
    pending -= std::min(pending, buffer.size());
    buffer.Truncate(0);
    WriteBytes(path, nullptr, 0, false);
}

void Append(const std::wstring& path, const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() + 8);
    AppendFileText(bytes, text);
    AppendBytes(path, bytes.data(), bytes.size());
}

ByteLine& PendingBytes(const std::wstring& path, Handle& handle) {
    // A new handle has generation 0 while the count starts at 1, so its first use always looks the
    // buffer up.
    if (handle.generation != generation || !handle.buffer) {
        handle.buffer = &BufferOf(path);
        handle.generation = generation;
    }
    return *handle.buffer;
}


namespace {
template <typename Line>
void WriteLines(const std::wstring& path, const std::vector<Line>& lines) {
    FILE* f = std::fopen(NativePath(path).c_str(), "wb");
    if (!f) {
        ReportFileProblem(L"ファイルオープン失敗");
        return;
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; ++i) {
        // The separator goes before each line but the first: "a", "b" gives a CR LF b, with no
        // line end after b.
        if (i) ok = std::fwrite("\r\n", 1, 2, f) == 2;
        const Line& l = lines[i];
        if (ok && !l.empty()) ok = std::fwrite(l.data(), 1, l.size(), f) == l.size();
    }
    if (!ok) ReportFileProblem(L"書き込み失敗");
    if (std::fclose(f) != 0) ReportFileProblem(L"書き込み失敗");
}
}  // namespace

void WriteLinesNow(const std::wstring& path, const std::vector<std::string>& lines) { WriteLines(path, lines); }
void WriteByteLinesNow(const std::wstring& path, const std::vector<ByteLine>& lines) { WriteLines(path, lines); }

void AppendBytes(const std::wstring& path, const char* bytes, size_t n) {
    ByteLine& buffer = BufferOf(path);
    // Only with an empty buffer; otherwise the large piece would overtake bytes appended earlier.
    if (buffer.empty() && n >= kFlushAt) {
        // A large piece goes straight to the file.
        WriteBytes(path, bytes, n, true);
        return;
    }
    buffer.Append(bytes, n);
    pending += n;
    if (pending >= kFlushAt) Flush();
}

void ByteLine::Grow(size_t n) {
    // An empty line asked for 10 bytes gets 42; once those are full, one more byte gives max(84,
    // 75) = 84.
    const size_t capacity = std::max(capacity_ * 2, used_ + n + 32);
    std::unique_ptr<char[]> grown(new char[capacity]);  // not cleared: only used_ bytes are read
    if (used_) std::memcpy(grown.get(), buf_.get(), used_);
    buf_ = std::move(grown);
    capacity_ = capacity;
}

void ByteLine::AppendWide(const wchar_t* text, size_t n) {
    std::string bytes;
    AppendFileText(bytes, text, n);
    Append(bytes.data(), bytes.size());
}

namespace {
template <typename Piece>
void AppendPieces(const std::wstring& path, const std::vector<Piece>& pieces) {
    ByteLine& buffer = BufferOf(path);
    FILE* f = std::fopen(NativePath(path).c_str(), "ab");
    if (!f) {
        ReportFileProblem(L"ファイルオープン失敗");
        return;
    }
    bool ok = true;
    // Older appends go first, so the file keeps the order of the calls.
    if (!buffer.empty()) {
        ok = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
        pending -= std::min(pending, buffer.size());
        buffer.Truncate(0);
    }
    for (const Piece& p : pieces)
        if (ok && !p.empty()) ok = std::fwrite(p.data(), 1, p.size(), f) == p.size();
    if (!ok) ReportFileProblem(L"書き込み失敗");
    if (std::fclose(f) != 0) ReportFileProblem(L"書き込み失敗");
}
}  // namespace

void AppendPiecesNow(const std::wstring& path, const std::vector<std::string>& pieces) { AppendPieces(path, pieces); }
void AppendPiecesNow(const std::wstring& path, const std::vector<ByteLine>& pieces) { AppendPieces(path, pieces); }

void Flush() {
    // Relies on Appended having counted the bytes extended in place; uncounted ones alone do not
    // cause a write.
    if (pending == 0) return;
    for (auto& kv : pendingByFile) {
        if (kv.second.empty()) continue;
        WriteBytes(kv.first, kv.second.data(), kv.second.size(), true);
        // The entry and its storage stay, so handles remain valid and Save still finds the file.
        kv.second.Truncate(0);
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
        // Registers the path again after the Reset, so a later Save includes it.
        BufferOf(kv.first);
        WriteTextFile(kv.first, kv.second, false);
    }
}

}  // namespace ResultFiles
