// Calls of user functions in one step (FastCalls.cpp).
#pragma once
#include "frontend/Token.h"

namespace Engine {
// At a name followed by "(": enters the callee with its parameters bound,
// where reading the call token by token provably ends in the same state;
// false (changing nothing) otherwise. Asked only when fast paths are allowed.
bool TryCallFastPath(const Token& t);
// "return VALUE" with the value computed and nothing pending in the scopes
// down to the function's base frame: back in the caller with the value on its
// frame, as the return's reduction would leave it; false (changing nothing)
// otherwise.
bool TryReturnFastPath(Token& value);
}  // namespace Engine
