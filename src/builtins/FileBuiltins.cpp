// File, folder, clipboard and program built-ins. Paths are used exactly as the
// script gives them.
#include <algorithm>
#include <climits>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <wx/cmdline.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/utils.h>

extern char** environ;

#include "builtins/Builtins.h"
#include "frontend/Components.h"
#include "runtime/Field.h"
#include "runtime/TextFile.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/Output.h"
#include "support/WindowBridge.h"

namespace {
wxString Wx(const std::wstring& s) { return wxString(s.c_str()); }
std::wstring Std(const wxString& s) { return s.ToStdWstring(); }
const std::wstring& Text(const StackArray& a, int i) { return a[i].token.text; }
Token Bool(bool b) { return Token(Kind::BOOL, b); }
Token Num(long long v) { return Token(Kind::NUMBER, IntText(v)); }

// Collects the immediate sub-folders of a folder.
class DirectoryTraverser : public wxDirTraverser {
public:
    explicit DirectoryTraverser(std::vector<std::wstring>& out) : out_(out) {}
    wxDirTraverseResult OnFile(const wxString&) override { return wxDIR_CONTINUE; }
    wxDirTraverseResult OnDir(const wxString& dirname) override {
        out_.push_back(Std(dirname));
        return wxDIR_IGNORE;
    }

private:
    std::vector<std::wstring>& out_;
};

// Runs a command line on this thread, split into arguments the way the
// framework splits them, and waits for it: its exit status, or -1 when it
// could not be started.
long RunCommandHere(const std::wstring& command) {
    wxArrayString args = wxCmdLineParser::ConvertStringToArgs(Wx(command), wxCMD_LINE_SPLIT_UNIX);
    if (args.empty()) return -1;
    std::vector<std::string> storage;
    for (const wxString& a : args) storage.push_back(Encoding::ToUtf8(a.ToStdWstring()));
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
    if (wxDirExists(Wx(path.text))) return;
    ReportErrorAtCurrent(16);
    WriteConsoleLine(path.text);
    throw InterpreterSyntaxError{};
}
}  // namespace

namespace Builtins {

Token File(const StackArray& a) { return Token(Kind::FILE, Text(a, 1)); }

Token FileExist(const StackArray& a) {
    const wxString p = Wx(Text(a, 1));
    if (wxFileExists(p)) return Num(1);
    if (wxDirExists(p)) return Num(2);
    return Num(0);
}

Token FileSize(const StackArray& a) {
    const std::wstring& path = Text(a, 1);
    if (!wxFileExists(Wx(path))) return Num(0);
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f) return Num(0);
    long long size = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    if (size < 0) size = 0;
    if (size > INT32_MAX) size = INT32_MAX;
    return Num(size);
}

Token FileCopy(const StackArray& a) { return Bool(wxCopyFile(Wx(Text(a, 1)), Wx(Text(a, 2)), true)); }
Token FileMove(const StackArray& a) { return Bool(wxRenameFile(Wx(Text(a, 1)), Wx(Text(a, 2)), true)); }
Token FileDelete(const StackArray& a) { return Bool(wxRemoveFile(Wx(Text(a, 1)))); }
Token FolderCreate(const StackArray& a) { return Bool(wxMkdir(Wx(Text(a, 1)), 0777)); }
Token FolderDelete(const StackArray& a) { return Bool(wxRmdir(Wx(Text(a, 1)))); }
Token FolderMove(const StackArray& a) { return Bool(wxRenameFile(Wx(Text(a, 1)), Wx(Text(a, 2)), true)); }

Token FileList(const StackArray& a) {
    RequireFolder(a[1].token);
    wxArrayString found;
    wxDir::GetAllFiles(Wx(Text(a, 1)), &found, Wx(Text(a, 2)), wxDIR_FILES | wxDIR_HIDDEN);
    std::vector<std::wstring> items;
    for (const wxString& s : found) items.push_back(Std(s));
    // Directory enumeration order differs between file systems; a sorted list
    // gives scripts the same result everywhere.
    std::sort(items.begin(), items.end());
    return MakeListTable(items);
}

Token FolderList(const StackArray& a) {
    RequireFolder(a[1].token);
    std::vector<std::wstring> items;
    wxDir dir(Wx(Text(a, 1)));
    if (dir.IsOpened()) {
        DirectoryTraverser traverser(items);
        dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    }
    std::sort(items.begin(), items.end());
    return MakeListTable(items);
}

Token GetCurrentDir() { return Token(Kind::STRING, Std(wxGetCwd())); }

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
