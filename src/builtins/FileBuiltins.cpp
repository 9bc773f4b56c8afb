// File, folder, clipboard and program built-ins. Paths are used exactly as the
// script gives them.
#include <algorithm>
#include <climits>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

#include "builtins/Builtins.h"
#include "frontend/Components.h"
#include "runtime/Field.h"
#include "runtime/TextFile.h"
#include "support/BaseLibrary.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/FileSystem.h"
#include "support/Output.h"
#include "support/WindowBridge.h"

namespace {
const std::wstring& Text(const StackArray& a, int i) { return a[i].token.text; }
Token Bool(bool b) { return Token(Kind::BOOL, b); }
Token Num(long long v) { return Token(Kind::NUMBER, IntText(v)); }

// Runs a command line on this thread, split into arguments the way the
// framework splits them, and waits for it: its exit status, or -1 when it
// could not be started.
long RunCommandHere(const std::wstring& command) {
    const BaseServices* base = Base();
    if (!base) return -1;
    const std::vector<std::wstring> args = base->splitCommand(command);
    if (args.empty()) return -1;
    std::vector<std::string> storage;
    for (const std::wstring& a : args) storage.push_back(Encoding::ToUtf8(a));
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

// Error 16 with the path on its own line when the folder does not exist.
void RequireFolder(const Token& path) {
    if (FileSystem::DirExists(path.text)) return;
    ReportErrorAtCurrent(16);
    WriteConsoleLine(path.text);
    throw InterpreterSyntaxError{};
}
}  // namespace

namespace Builtins {

Token File(const StackArray& a) { return Token(Kind::FILE, Text(a, 1)); }

Token FileExist(const StackArray& a) {
    const std::wstring& p = Text(a, 1);
    if (FileSystem::FileExists(p)) return Num(1);
    if (FileSystem::DirExists(p)) return Num(2);
    return Num(0);
}

Token FileSize(const StackArray& a) {
    const std::wstring& path = Text(a, 1);
    if (!FileSystem::FileExists(path)) return Num(0);
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f) return Num(0);
    long long size = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size < 0) size = 0;
    if (size > INT32_MAX) size = INT32_MAX;
    return Num(size);
}

// The file and folder operations come from the base module; without it they
// fail. A failed copy or move leaves every file as it was, quietly; the
// other operations' failures are reported by the toolkit's messages.
Token FileCopy(const StackArray& a) {
    const BaseServices* base = Base();
    return Bool(base && base->copyFile(Text(a, 1), Text(a, 2)));
}
Token FileMove(const StackArray& a) {
    const BaseServices* base = Base();
    return Bool(base && base->renameFile(Text(a, 1), Text(a, 2)));
}
Token FileDelete(const StackArray& a) {
    const BaseServices* base = Base();
    return Bool(base && base->removeFile(Text(a, 1)));
}
Token FolderCreate(const StackArray& a) {
    // A folder that is there already is not created: false, but no failure
    // to report.
    if (FileSystem::DirExists(Text(a, 1))) return Bool(false);
    const BaseServices* base = Base();
    return Bool(base && base->makeDir(Text(a, 1)));
}
Token FolderDelete(const StackArray& a) {
    const BaseServices* base = Base();
    return Bool(base && base->removeDir(Text(a, 1)));
}
Token FolderMove(const StackArray& a) {
    const BaseServices* base = Base();
    return Bool(base && base->renameFile(Text(a, 1), Text(a, 2)));
}

Token FileList(const StackArray& a) {
    RequireFolder(a[1].token);
    const BaseServices* base = Base();
    std::vector<std::wstring> items;
    if (base) items = base->allFiles(Text(a, 1), Text(a, 2));
    // Directory enumeration order differs between file systems; a sorted list
    // gives scripts the same result everywhere.
    std::sort(items.begin(), items.end());
    return MakeListTable(items);
}

Token FolderList(const StackArray& a) {
    RequireFolder(a[1].token);
    const BaseServices* base = Base();
    std::vector<std::wstring> items;
    if (base) items = base->subFolders(Text(a, 1));
    std::sort(items.begin(), items.end());
    return MakeListTable(items);
}

Token GetCurrentDir() {
    const BaseServices* base = Base();
    return Token(Kind::STRING, base ? base->currentDir() : std::wstring());
}

Token Execute(const StackArray& a) {
    const std::wstring params = a.Count() > 2 ? Text(a, 2) : std::wstring();
    const std::wstring command = Text(a, 1) + L" " + params;
    Output::Flush();
    if (WindowBridge* w = Window()) return Num(w->ExecuteOnGuiThread(command));
    // Without a window the worker runs the command itself and waits for it.
    return Num(RunCommandHere(command));
}

Token ClipCopy(const StackArray& a) {
    if (WindowBridge* w = Window()) w->ClipCopy(Text(a, 1));
    return Token();
}

Token ClipPaste() {
    if (WindowBridge* w = Window()) return Token(Kind::STRING, w->ClipPaste());
    return Token(Kind::STRING, std::wstring());
}

}  // namespace Builtins
