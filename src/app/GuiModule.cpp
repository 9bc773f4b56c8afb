#include "app/GuiModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/Startup.h"

namespace {

// The folder of the running executable. Only the executable's own location
// counts: neither the current folder nor an environment path may decide
// which code the window runs.
std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return std::string();
    path.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

int Fail(const char* why) {
    std::fprintf(stderr, "Quenloft: ウィンドウの部品 %s を読み込めません: %s\n", kGuiModuleFile,
                 why ? why : "");
    return 2;
}

}  // namespace

int RunGuiModule(int argc, char** argv, const std::wstring& file) {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return Fail("/proc/self/exe を読めません");
    const std::string path = folder + "/" + kGuiModuleFile;
    // Bound now, so a module that does not fit this executable fails here
    // with the loader's reason instead of in the middle of the run.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return Fail(dlerror());
    auto entry = reinterpret_cast<GuiEntry>(dlsym(module, kGuiModuleEntry));
    if (!entry) return Fail(dlerror());
    // The module stays loaded to the end of the process: the toolkit's
    // clean-up runs from it at exit.
    return entry(argc, argv, file);
}
