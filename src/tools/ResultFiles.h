// The result and document files of the tools, kept in memory beside the
// files themselves. Appends are buffered and written at flush points, so a
// long observed run appends to its files instead of rewriting them; the
// memory copy is what a resumed run writes back after the output folder was
// rebuilt.
#pragma once
#include <map>
#include <string>

namespace ResultFiles {

struct Entry {
    std::wstring content;  // the whole text the file holds (LF line ends)
    size_t written = 0;    // how much of content is already in the file
    bool rewrite = false;  // the file must be written whole
};
using Snapshot = std::map<std::wstring, Entry>;

// Forgets every file (a new controller run rebuilt the output folder).
void Reset();
// Empties the file now.
void Start(const std::wstring& path);
bool Started(const std::wstring& path);
void Append(const std::wstring& path, const std::wstring& text);
// Writes every pending append.
void Flush();
// Writes text to path whole, now (through the shared helper, CR LF).
void WriteNow(const std::wstring& path, const std::wstring& text);

Snapshot Save();
// Takes the saved files back and writes each of them whole.
void Restore(const Snapshot& s);

}  // namespace ResultFiles
