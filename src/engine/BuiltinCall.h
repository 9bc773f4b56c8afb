// How the engine runs a built-in: the built-ins install their dispatcher at
// start-up, and the reduction hands it each completed built-in frame (entry 0
// names the built-in, the others hold its arguments).
#pragma once
#include "runtime/Stack.h"

using BuiltinDispatcher = Token (*)(const StackArray& args);

namespace Engine {
namespace Detail {
extern BuiltinDispatcher builtinDispatcher;
}
void InstallBuiltinDispatcher(BuiltinDispatcher dispatcher);
inline Token RunBuiltin(const StackArray& args) { return Detail::builtinDispatcher(args); }
}  // namespace Engine
