#include "app/GuiModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "app/Startup.h"
#include "support/FileSystem.h"

namespace {

int Fail(const char* why) {
    std::fprintf(stderr, "Quenloft: ウィンドウの部品 %s を読み込めません: %s\n", kGuiModuleFile,
                 why ? why : "");
    return 2;
}

}  // namespace

int RunGuiModule(int argc, char** argv, const std::wstring& file) {
    const std::string path = FileSystem::ModulePath(kGuiModuleFile);
    if (path.empty()) return Fail("/proc/self/exe を読めません");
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
