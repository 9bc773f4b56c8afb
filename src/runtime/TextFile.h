// Whole-file text helpers. Files are read as UTF-8, else as Shift-JIS (code
// page 932), and written as UTF-8. Failures print a fixed text to standard
// output and never stop a script.
#pragma once
#include <string>

#include "support/FileSystem.h"  // NativePath

std::wstring ReadTextFile(const std::wstring& path);
// The same; *unreadable is set when the file cannot be opened (nothing is
// printed for that then) or has bytes that are neither UTF-8 nor Shift-JIS;
// the text is then empty, as for ReadTextFile.
std::wstring ReadTextFile(const std::wstring& path, bool* unreadable);
void WriteTextFile(const std::wstring& path, const std::wstring& text, bool lfToCrLf);
void AppendTextFile(const std::wstring& path, const std::wstring& text, bool lfToCrLf);
void ReportFileProblem(const std::wstring& message);
