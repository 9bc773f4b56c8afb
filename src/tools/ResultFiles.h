// The result and document files of the tools. Appends are buffered and
// written at flush points, so a long observed run appends to its files
// instead of rewriting them.
#pragma once
#include <map>
#include <string>

namespace ResultFiles {

// The whole texts of the files (as written, CR LF line ends), kept while a
// run is stopped at a breakpoint.
using Snapshot = std::map<std::wstring, std::wstring>;

// Forgets every file (a new controller run rebuilt the output folder).
void Reset();
// Empties the file now.
void Start(const std::wstring& path);
void Append(const std::wstring& path, const std::wstring& text);
// Writes every pending append.
void Flush();
// Writes text to path whole, now (through the shared helper, CR LF).
void WriteNow(const std::wstring& path, const std::wstring& text);

// Flushes and reads back every file written since the last Reset.
Snapshot Save();
// Writes the saved files again (the output folder was rebuilt since).
void Restore(const Snapshot& s);

}  // namespace ResultFiles
