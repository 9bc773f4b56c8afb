#include "support/BaseLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "support/FileSystem.h"
#include "support/WindowBridge.h"

namespace {

const BaseServices* Load() {
    const std::string path = FileSystem::ModulePath(kBaseModuleFile);
    const char* why = nullptr;
    const BaseServices* services = nullptr;
    if (path.empty()) {
        why = "/proc/self/exe を読めません";
    } else if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        // Stays loaded to the end of the process: the toolkit cleans up from it.
        auto entry = reinterpret_cast<BaseServicesEntry>(dlsym(module, kBaseModuleEntry));
        if (entry) services = entry();
        if (!services) why = dlerror();
    } else {
        why = dlerror();
    }
    if (!services)
        std::fprintf(stderr, "Quenloft: 部品 %s を読み込めません: %s\n", kBaseModuleFile, why ? why : "");
    return services;
}

// Whether this thread's toolkit messages were sent to standard error.
thread_local bool threadLogAttached = false;

}  // namespace

const BaseServices* BaseModule() {
    static std::once_flag once;
    static const BaseServices* services = nullptr;
    std::call_once(once, [] { services = Load(); });
    return services;
}

const BaseServices* Base() {
    const BaseServices* services = BaseModule();
    // Without a window the toolkit's messages (a file that could not be
    // copied and the like) go straight to standard error from the worker;
    // the window's own log takes them otherwise.
    if (services && !threadLogAttached && !Window()) {
        services->logToStderr();
        threadLogAttached = true;
    }
    return services;
}

void EndBaseThread() {
    if (!threadLogAttached) return;
    threadLogAttached = false;
    BaseModule()->endThreadLog();
}
