// Calls of user functions in one step (FastCalls.cpp).
#pragma once
#include "support/Token.h"

namespace Engine {
// At a name followed by "(": enters the callee with its parameters bound,
// where reading the call token by token provably ends in the same state;
// false (changing nothing) otherwise. Asked only when fast paths are allowed.
bool TryCallFastPath(const Token& t);
// At the ")" of a user call whose arguments the frames read (a call among
// them, say): the call and argument frames give the callee and its values,
// and the callee is entered as above; false (changing nothing) otherwise.
bool TryCallFromFrames();
// "return VALUE" with the value computed and nothing pending in the scopes
// down to the function's base frame: back in the caller with the value on its
// frame, as the return's reduction would leave it; false (changing nothing)
// otherwise.
// pending: frames of the return's own line on top of the current scope, left
// out of the search and removed with the return.
bool TryReturnFastPath(Token& value, int pending = 0);
// The end of a line whose frames are a return without a value or with its
// value, or a return with one complete binary operator frame on it: the
// value computed as the reduction would, then handed back as above (nothing
// for a return without one); false (changing nothing) otherwise.
bool TryLineEndReturn();
// A function body's "end" with the function's base frame on top of the
// current scope: back in the caller without a value, as the frames' end of
// the body returns; false (changing nothing) otherwise.
bool TryFunctionEnd();
// The word of a return frame ("return" at row), for a frame to copy (a
// frame's entries keep their storage, so the copy allocates nothing once
// the entry has held a word that long). Valid until the next call.
const Token& ReturnWord(int row);
}  // namespace Engine
