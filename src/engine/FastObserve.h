// What the fast paths report to the observer in an observed run
// (FastObserve.cpp): the same hooks, in the same order and with the same
// names and values, as the frames call while reading the same records.
// Each caller tests Observe::Armed() first.
#pragma once
#include <string>

#include "support/Token.h"

namespace Engine {
// Records from..to (both included) of the current component all stand on
// one row: reading them the frames observe no record after the first.
bool RecordsOnOneRow(int from, int to);
// The same from record from to the end of its line (its line end included).
bool LineOnOneRow(int from);
// The variable reads the frames report while reading records from..to-1 as
// an expression the fast paths took whole (literals, operators, built-in
// calls, plain names and table reads): each name read with its value, a
// table read's key names and then the read itself (its dotted name), in the
// order of the records. Called where the fast path commits, before it
// changes anything, so the values are still those the expression read.
void ObserveReads(int from, int to);
// The reads of the names given as keys in "[ ]" among records from..to-1
// (the keys of a table write, read before its value).
void ObserveKeyReads(int from, int to);
// The write of name with value, as an assignment's reduction reports it.
void ObserveWrite(const std::wstring& name, const Token& value);
// The same for a computed number.
void ObserveNumberWrite(const std::wstring& name, long long number);
}  // namespace Engine
