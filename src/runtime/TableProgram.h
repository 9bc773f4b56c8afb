// Executes a table access program: a base entry, key steps, and at most one
// final set, get or append.
#pragma once
#include <vector>

#include "runtime/Stack.h"

struct TableProgramResult {
    int code = 0;        // 0 empty, 1 navigation only, 2 set, 3 get, 4 append
    Token value;         // the read value (code 3)
    int consumedFrom = -1;  // first entry the final operation used
    int consumedCount = 0;  // entries it used (set: key and value; append: the value)
};

TableProgramResult RunTableProgram(const std::vector<StackEntry>& program);
// The same; an assignment's name and value are moved out of the two entries
// it consumes, which the caller then deletes.
TableProgramResult RunTableProgramTaking(EntryList& program);
