// The module quenloft_base.so: the services of the toolkit's base library
// (see support/BaseLibrary.h), loaded by the core on first use.
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/crt.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "support/BaseLibrary.h"

namespace {

wxString Wx(const std::wstring& s) { return wxString(s.c_str()); }
std::wstring Std(const wxString& s) { return s.ToStdWstring(); }

// The services below need the toolkit initialised; the window, when there
// is one, has done it already. Otherwise the worker that first needs them
// initialises it and, at the end of its run, cleans it up again (see
// EndThreadLog), so that nothing the toolkit made is left behind. Only one
// worker runs at a time.
bool initialisedHere = false;

void EnsureInitialised() {
    if (initialisedHere || wxAppConsole::GetInstance()) return;
    initialisedHere = wxInitialize();
    wxLog::SetTimestamp(wxEmptyString);
}

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "f", nullptr, "input file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "s", nullptr, "input file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "version", "show the version and exit", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

bool AllAscii(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        for (const char* p = argv[i]; *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

int ParseCommandLine(int argc, char** argv, char* option, std::wstring* path, bool* exists) {
    *option = 0;
    *exists = false;
    // Initialised for the parse only: the window, if one follows, starts the
    // toolkit afresh with its own application object.
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
    wxLog::SetTimestamp(wxEmptyString);
    wxCmdLineParser parser(kCommandLine);
    // The parser reads char arguments in the environment's locale by
    // switching every locale category to it and back, which loads a dozen
    // locale files. Plain ASCII arguments read the same in every locale:
    // they are widened here instead, and the toolkit's note of whether the
    // locale is UTF-8, which that switch back refreshes, is refreshed the
    // same way.
    std::vector<std::wstring> wideArgs;
    std::vector<wchar_t*> wideArgv;
    if (AllAscii(argc, argv)) {
        for (int i = 0; i < argc; ++i) wideArgs.emplace_back(argv[i], argv[i] + std::strlen(argv[i]));
        for (std::wstring& a : wideArgs) wideArgv.push_back(&a[0]);
        wideArgv.push_back(nullptr);
        wxUpdateLocaleIsUtf8();
        parser.SetCmdLine(argc, wideArgv.data());
    } else {
        parser.SetCmdLine(argc, argv);
    }
    const int parsed = parser.Parse(true);
    if (parsed == -1) {
        wxLogMessage("Help was given, terminating.");
        wxLog::FlushActive();
        return -1;
    }
    if (parsed > 0) {
        wxLogMessage("Syntax error detected, aborting.");
        wxLog::FlushActive();
        return parsed;
    }
    wxString value;
    if (parser.Found("version")) {
        *option = 'v';
        wxLog::FlushActive();
        return 0;
    }
    if (parser.Found("f", &value)) {
        *option = 'f';
    } else if (parser.Found("s", &value)) {
        *option = 's';
    } else {
        return 0;
    }
    const wxFileName name(value);
    *exists = name.FileExists();
    *path = Std(name.GetFullPath());
    wxLog::FlushActive();
    return 0;
}

bool CopyFile(const std::wstring& from, const std::wstring& to) {
    EnsureInitialised();
    return wxCopyFile(Wx(from), Wx(to), true);
}
bool RenameFile(const std::wstring& from, const std::wstring& to) {
    EnsureInitialised();
    return wxRenameFile(Wx(from), Wx(to), true);
}
bool RemoveFile(const std::wstring& path) {
    EnsureInitialised();
    return wxRemoveFile(Wx(path));
}
bool MakeDir(const std::wstring& path) {
    EnsureInitialised();
    return wxMkdir(Wx(path), 0777);
}
bool RemoveDir(const std::wstring& path) {
    EnsureInitialised();
    return wxRmdir(Wx(path));
}

std::vector<std::wstring> AllFiles(const std::wstring& folder, const std::wstring& pattern) {
    EnsureInitialised();
    wxArrayString found;
    wxDir::GetAllFiles(Wx(folder), &found, Wx(pattern), wxDIR_FILES | wxDIR_HIDDEN);
    std::vector<std::wstring> items;
    for (const wxString& s : found) items.push_back(Std(s));
    return items;
}

// Collects the immediate sub-folders of a folder.
class SubFolderCollector : public wxDirTraverser {
public:
    explicit SubFolderCollector(std::vector<std::wstring>& out) : out_(out) {}
    wxDirTraverseResult OnFile(const wxString&) override { return wxDIR_CONTINUE; }
    wxDirTraverseResult OnDir(const wxString& dirname) override {
        out_.push_back(Std(dirname));
        return wxDIR_IGNORE;
    }

private:
    std::vector<std::wstring>& out_;
};

std::vector<std::wstring> SubFolders(const std::wstring& folder) {
    EnsureInitialised();
    std::vector<std::wstring> items;
    wxDir dir(Wx(folder));
    if (dir.IsOpened()) {
        SubFolderCollector collector(items);
        dir.Traverse(collector, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    }
    return items;
}

std::wstring CurrentDir() {
    EnsureInitialised();
    return Std(wxGetCwd());
}

std::vector<std::wstring> SplitCommand(const std::wstring& command) {
    EnsureInitialised();
    std::vector<std::wstring> out;
    for (const wxString& a : wxCmdLineParser::ConvertStringToArgs(Wx(command), wxCMD_LINE_SPLIT_UNIX))
        out.push_back(Std(a));
    return out;
}

bool FromCp932(const std::string& bytes, std::wstring& out) {
    EnsureInitialised();
    out.clear();
    if (bytes.empty()) return true;
    static wxCSConv conv(wxFONTENCODING_CP932);
    if (!conv.IsOk()) return false;
    size_t need = conv.ToWChar(nullptr, 0, bytes.data(), bytes.size());
    if (need == wxCONV_FAILED) return false;
    std::wstring buf(need, L'\0');
    size_t got = conv.ToWChar(&buf[0], need, bytes.data(), bytes.size());
    if (got == wxCONV_FAILED) return false;
    buf.resize(got);
    // wx may count a terminating NUL it appended itself.
    while (!buf.empty() && buf.back() == L'\0' && (bytes.empty() || bytes.back() != '\0'))
        buf.pop_back();
    out.swap(buf);
    return true;
}

thread_local wxLogStderr* threadLog = nullptr;

// A worker that initialised the toolkit itself is the toolkit's main thread:
// its messages go to the main target, standard error in a program without
// windows. Any other thread needs a target of its own, or its messages would
// wait for a main thread that never asks for them.
void LogToStderr() {
    EnsureInitialised();
    if (threadLog || wxThread::IsMain()) return;
    threadLog = new wxLogStderr();
    wxLog::SetThreadActiveTarget(threadLog);
}

void EndThreadLog() {
    if (threadLog) {
        threadLog->Flush();
        wxLog::SetThreadActiveTarget(nullptr);
        delete threadLog;
        threadLog = nullptr;
    } else {
        wxLog::FlushActive();
    }
    if (initialisedHere) {
        initialisedHere = false;
        wxUninitialize();
    }
}

const BaseServices kServices = {
    &ParseCommandLine, &CopyFile,   &RenameFile, &RemoveFile,   &MakeDir,   &RemoveDir,    &AllFiles,
    &SubFolders,       &CurrentDir, &SplitCommand, &FromCp932, &LogToStderr, &EndThreadLog};

}  // namespace

extern "C" __attribute__((visibility("default"))) const BaseServices* QuenloftBaseServices() {
    return &kServices;
}

// The loader looks the entry up by name and calls it as a BaseServicesEntry:
// this fails to compile if the two signatures part.
[[maybe_unused]] static constexpr BaseServicesEntry kEntryHasTheEntrySignature = &QuenloftBaseServices;
