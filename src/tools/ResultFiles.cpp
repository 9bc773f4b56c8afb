#include "tools/ResultFiles.h"

#include "runtime/TextFile.h"

namespace ResultFiles {
namespace {
Snapshot files;
size_t pending = 0;
// Past this many pending characters the appends are written at once.
constexpr size_t kFlushAt = 1u << 20;
}  // namespace

void Reset() {
    files.clear();
    pending = 0;
}

void Start(const std::wstring& path) {
    Entry& e = files[path];
    e.content.clear();
    e.written = 0;
    e.rewrite = false;
    WriteTextFile(path, std::wstring(), true);
}

bool Started(const std::wstring& path) { return files.count(path) != 0; }

void Append(const std::wstring& path, const std::wstring& text) {
    Entry& e = files[path];
    e.content += text;
    pending += text.size();
    if (pending >= kFlushAt) Flush();
}

void Flush() {
    for (auto& kv : files) {
        Entry& e = kv.second;
        if (e.rewrite) {
            WriteTextFile(kv.first, e.content, true);
            e.rewrite = false;
        } else if (e.written < e.content.size()) {
            AppendTextFile(kv.first, e.content.substr(e.written), true);
        }
        e.written = e.content.size();
    }
    pending = 0;
}

void WriteNow(const std::wstring& path, const std::wstring& text) {
    WriteTextFile(path, text, true);
}

Snapshot Save() {
    Flush();
    return files;
}

void Restore(const Snapshot& s) {
    files = s;
    for (auto& kv : files) kv.second.rewrite = true;
    Flush();
}

}  // namespace ResultFiles
