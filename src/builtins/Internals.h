// The built-in table, the dispatcher and the argument check.
#pragma once
#include <initializer_list>

#include "runtime/Stack.h"

// Raises error 0 when the argument is missing, 1 when its kind is not accepted.
void CheckArgument(const StackArray& args, int index, std::initializer_list<int> kinds);
// True when the call has an entry for the argument (optional arguments).
inline bool HasArgument(const StackArray& args, int index) { return args.Count() > index; }

// Built-in ids, in the order of the table (Help's order).
enum BuiltinId {
    kPrint, kRun, kInspect, kExit, kQuit, kRequire, kResume, kGetType, kWindowClear,
    kWindowSize, kWindowMove, kWindow, kLayoutClear, kLayout, kTextoutClear, kTextout,
    kLocation, kWait, kFolderList, kFolderMove, kFolderCreate, kFolderDelete, kFileMove,
    kFileCopy, kFileDelete, kFileExist, kFileSize, kFileList, kFile, kGetCurrentDir, kCat,
    kCutFront, kCutEnd, kCut, kFind, kLen, kExecute, kClipCopy, kClipPaste, kGetDate, kGetTime,
    kTableSize, kTableDelete, kToNumber, kToString, kSleep, kRandom, kSpecification, kDebug,
    kList, kHelp, kOutInspectSetting, kOutSpecification, kCheckPremiseOut,
};

// Checks a call's arguments and runs the built-in; gets the whole frame
// (entry 0 names the built-in).
using BuiltinHandler = Token (*)(const StackArray& args);

enum BuiltinFlags : unsigned {
    kWord = 1,        // the tokenizer reads the name as a built-in name
    kFlushFirst = 2,  // looks at files, runs a program or waits: observation files are written first
};

// One row of the table: what the tokenizer, the dispatcher and Help know of
// a built-in. A row without a description has no catalogue entry.
struct BuiltinEntry {
    const wchar_t* name;
    int id;
    BuiltinHandler handler;
    unsigned flags;
    const wchar_t* description;
    const wchar_t* argumentTypes[3];  // documented kinds of arguments 1 to 3; null past the last
    const wchar_t* returnType;
};

namespace Internals {
// The rows, in order.
const BuiltinEntry* begin();
const BuiltinEntry* end();
// Sets the handler of the rows with this id (the tools install theirs).
void SetHandler(int id, BuiltinHandler handler);
// Gives the tokenizer the built-in names and the engine the dispatcher
// (once, at start-up).
void Install();
// Runs the built-in call frame a: its name, then its arguments.
Token InternalSwitch(const StackArray& a);
}  // namespace Internals
