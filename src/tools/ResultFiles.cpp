#include "tools/ResultFiles.h"

#include "runtime/TextFile.h"

namespace ResultFiles {
namespace {
// Every file written since the last reset, with its appends not yet written.
std::map<std::wstring, std::wstring> pendingByFile;
size_t pending = 0;
// The file appended to last (map nodes do not move): a run appends to the
// same few files over and over.
const std::wstring* lastPath = nullptr;
std::wstring* lastBuffer = nullptr;

std::wstring& BufferOf(const std::wstring& path) {
    if (lastPath && (lastPath == &path || *lastPath == path)) return *lastBuffer;
    auto it = pendingByFile.try_emplace(path).first;
    lastPath = &it->first;
    lastBuffer = &it->second;
    return it->second;
}
// Past this many pending characters the appends are written at once.
constexpr size_t kFlushAt = 1u << 18;
}  // namespace

void Reset() {
    pendingByFile.clear();
    pending = 0;
    lastPath = nullptr;
    lastBuffer = nullptr;
}

void Start(const std::wstring& path) {
    BufferOf(path).clear();
    WriteTextFile(path, std::wstring(), true);
}

void Append(const std::wstring& path, const std::wstring& text) {
    std::wstring& buffer = BufferOf(path);
    if (buffer.empty() && text.size() >= kFlushAt) {
        // A large piece goes straight to the file.
        AppendTextFile(path, text, true);
        return;
    }
    buffer += text;
    pending += text.size();
    if (pending >= kFlushAt) Flush();
}

void Flush() {
    if (pending == 0) return;
    for (auto& kv : pendingByFile) {
        if (kv.second.empty()) continue;
        AppendTextFile(kv.first, kv.second, true);
        kv.second.clear();
    }
    pending = 0;
}

void WriteNow(const std::wstring& path, const std::wstring& text) {
    WriteTextFile(path, text, true);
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
