// Built-in implementations, grouped by concern. Each takes the checked
// argument list and returns the result token.
#pragma once
#include <string>

#include "runtime/Stack.h"

namespace Builtins {
// Core (values, strings, tables, time, program).
Token Print(const StackArray& a);
[[noreturn]] void RunScript(const StackArray& a);
[[noreturn]] void Exit();
Token Quit();
Token GetType(const StackArray& a);
Token ToNumber(const StackArray& a);
Token ToString(const StackArray& a);
Token Cat(const StackArray& a);
Token Len(const StackArray& a);
Token Cut(const StackArray& a);
Token CutFront(const StackArray& a);
Token CutEnd(const StackArray& a);
Token Find(const StackArray& a);
Token TableSize(const StackArray& a);
Token TableDelete(const StackArray& a);
Token GetDate();
Token GetTime();
Token Sleep(const StackArray& a);
Token Random(const StackArray& a);
Token Wait();
Token List(const StackArray& a);
[[noreturn]] void OutTemplate(const StackArray& a, int runMode);

// The console: text layer, layouts and their text boxes.
Token Textout(const StackArray& a);
Token Location(const StackArray& a);
Token TextoutClear();
Token Layout(const StackArray& a);
Token LayoutClear();

// Files, folders, clipboard, programs.
Token File(const StackArray& a);
Token FileExist(const StackArray& a);
Token FileSize(const StackArray& a);
Token FileCopy(const StackArray& a);
Token FileMove(const StackArray& a);
Token FileDelete(const StackArray& a);
Token FileList(const StackArray& a);
Token FolderCreate(const StackArray& a);
Token FolderDelete(const StackArray& a);
Token FolderMove(const StackArray& a);
Token FolderList(const StackArray& a);
Token GetCurrentDir();
Token Execute(const StackArray& a);
Token ClipCopy(const StackArray& a);
Token ClipPaste();

// Help and the catalogue.
Token Help(const StackArray& a);

// Existence check shared by Run, Require, Debug, Specification: error 17 with the path.
void RequireFile(const Token& path);
}  // namespace Builtins

// Builds a TABLE in tempTables holding the texts under keys "1", "2", ...
Token MakeListTable(const std::vector<std::wstring>& items);
