// Existence tests for files and folders, answered by the system directly so
// that the core needs no toolkit for them. They answer as the toolkit's own
// tests do: trailing separators are ignored, links are followed, a file is a
// regular file and a folder a directory (devices and pipes are neither).
#pragma once
#include <string>

// Path conversion for the C library (UTF-8 on this platform).
std::string NativePath(const std::wstring& path);

namespace FileSystem {
bool FileExists(const std::wstring& path);
bool DirExists(const std::wstring& path);
// Folder of the running executable ("" when it cannot be read). Only the
// executable's own location counts for the modules loaded beside it: neither
// the current folder nor an environment path may decide which code runs.
std::string ExecutableFolder();
}  // namespace FileSystem
