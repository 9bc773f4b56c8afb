/*
 * Answers existence tests through stat and finds modules relative to the running executable. Both
 * tests read the mode from ModeOf, where 0 matches neither a file nor a folder; ModulePath builds
 * on ExecutableFolder and passes its empty result on.
 */
#include "support/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/BuildInfo.h"
#include "support/Encoding.h"

std::string NativePath(const std::wstring& path) { return Encoding::ToUtf8(path); }

namespace FileSystem {
namespace {

// The mode of what the path names, or 0 when nothing is there.
mode_t ModeOf(const std::wstring& path) {
    std::wstring p = path;
    // "dir/" names "dir"; a lone "/" and a drive-like "x:/" stay as they are.
    while (p.size() > 1 && p.back() == L'/' && !(p.size() == 3 && p[1] == L':')) p.pop_back();
    if (p.empty()) return 0;
    struct stat st;
    // Any failure counts as absent, including a dangling link or a parent folder that may not be
    // searched.
    if (stat(NativePath(p).c_str(), &st) != 0) return 0;
    return st.st_mode;
}

}  // namespace

bool FileExists(const std::wstring& path) { return S_ISREG(ModeOf(path)); }
bool DirExists(const std::wstring& path) { return S_ISDIR(ModeOf(path)); }

std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    // readlink cuts a long path without an error, so a result filling all 4096 bytes may be
    // incomplete and is rejected.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return std::string();
    path.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ModulePath(const char* file) {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return std::string();
    const std::string beside = folder + "/" + file;
    const std::string installed = folder + "/" QUENLOFT_INSTALLED_MODULE_DIR "/" + file;
    struct stat st;
    if (stat(beside.c_str(), &st) != 0 && stat(installed.c_str(), &st) == 0) return installed;
    return beside;
}

}  // namespace FileSystem
