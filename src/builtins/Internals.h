// The built-in dispatcher and the argument check.
#pragma once
#include <initializer_list>

#include "runtime/Stack.h"

// Raises error 0 when the argument is missing, 1 when its kind is not accepted.
void CheckArgument(const StackArray& args, int index, std::initializer_list<int> kinds);
// True when the call has an entry for the argument (optional arguments).
inline bool HasArgument(const StackArray& args, int index) { return args.Count() > index; }
