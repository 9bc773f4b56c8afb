// The result and document files of the tools. Appends are kept as the bytes
// the file will hold (UTF-8, a CR before every LF) and written at flush
// points, so a long observed run appends to its files instead of rewriting
// them, and each text is encoded once.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ResultFiles {

// The whole texts of the files (as written, CR LF line ends), kept while a
// run is stopped at a breakpoint.
using Snapshot = std::map<std::wstring, std::wstring>;

// Forgets every file (a new controller run rebuilt the output folder).
void Reset();
// Empties the file now.
void Start(const std::wstring& path);
void Append(const std::wstring& path, const std::wstring& text);
// Appends bytes already in the file's form (see AppendFileText).
void AppendBytes(const std::wstring& path, const char* bytes, size_t n);
inline void AppendBytes(const std::wstring& path, const std::string& bytes) {
    AppendBytes(path, bytes.data(), bytes.size());
}
// For appends made in place, many times a run: the pending bytes of path, to
// be extended in the file's form; Appended(n) must follow each extension.
std::string& PendingBytes(const std::wstring& path);
void Appended(size_t n);
// Writes every pending append.
void Flush();
// Writes bytes in the file's form to path whole, now.
void WriteBytesNow(const std::wstring& path, const std::string& bytes);
// Writes lines in the file's form to path whole, now, joined by CR LF.
void WriteLinesNow(const std::wstring& path, const std::vector<std::string>& lines);

// Flushes and reads back every file written since the last Reset.
Snapshot Save();
// Writes the saved files again (the output folder was rebuilt since).
void Restore(const Snapshot& s);

// The file form of a text, appended to out: UTF-8 with a CR before every LF,
// byte for byte what the shared text-file helpers write with CR LF asked.
void AppendFileText(std::string& out, const wchar_t* text, size_t n);
inline void AppendFileText(std::string& out, const std::wstring& text) {
    AppendFileText(out, text.data(), text.size());
}
// A number in decimal, as IntText writes it.
void AppendDecimal(std::string& out, long long value);

}  // namespace ResultFiles
