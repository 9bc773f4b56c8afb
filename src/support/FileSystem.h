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
// Full path of a module (quenloft_gui.so, quenloft_base.so): beside the
// executable, as in the build folder, or else in the private folder of an
// installed copy, found relative to the executable's folder. When neither
// holds it, the path beside the executable, so that loading it fails with
// the loader's reason; "" when the executable's folder cannot be read.
std::string ModulePath(const char* file);
}  // namespace FileSystem
