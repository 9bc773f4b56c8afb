#include "engine/BuiltinCall.h"

#include "support/Errors.h"

namespace {
// Until the built-ins are installed no name is known.
Token NoBuiltins(const StackArray&) { Assert(4); }
}  // namespace

namespace Engine {
namespace Detail {
BuiltinDispatcher builtinDispatcher = NoBuiltins;
}
void InstallBuiltinDispatcher(BuiltinDispatcher dispatcher) {
    Detail::builtinDispatcher = dispatcher ? dispatcher : NoBuiltins;
}
}  // namespace Engine
