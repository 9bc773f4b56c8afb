// The module quenloft_base.so: the services of the toolkit's base library
// (see support/BaseLibrary.h), loaded by the core on first use.
#include <clocale>
#include <cerrno>
#include <cstdlib>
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/BaseLibrary.h"

namespace {

wxString Wx(const std::wstring& s) { return wxString(s.c_str()); }
std::wstring Std(const wxString& s) { return s.ToStdWstring(); }
// A path as the system takes it: UTF-8.
std::string Native(const std::wstring& path) { return std::string(Wx(path).utf8_str()); }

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

// The arguments as wide texts read as UTF-8, the encoding of file names on
// this platform whatever the locale; false when one is not UTF-8.
bool WidenUtf8(int argc, char** argv, std::vector<std::wstring>& out) {
    for (int i = 0; i < argc; ++i) {
        const wxString wide = wxString::FromUTF8(argv[i]);
        if (wide.empty() && argv[i][0] != '\0') return false;
        out.push_back(Std(wide));
    }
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
    // locale files, and outside a UTF-8 locale it cannot read a file name
    // that is not ASCII. Arguments are UTF-8 here (as file names are): they
    // are widened as such instead, and the toolkit's note of whether the
    // locale is UTF-8, which that switch back refreshes, is refreshed the
    // same way. Only arguments that are not UTF-8 go the parser's way.
    std::vector<std::wstring> wideArgs;
    std::vector<wchar_t*> wideArgv;
    if (WidenUtf8(argc, argv, wideArgs)) {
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
    *path = Std(name.GetFullPath());
    // Tested by its UTF-8 bytes, as the core opens it.
    struct stat info;
    *exists = stat(Native(*path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    wxLog::FlushActive();
    return 0;
}

// Copies and moves are done with the system calls directly: the toolkit's
// wxCopyFile truncates the destination before it knows that the source can
// be read (a folder as the source left an existing destination empty), gives
// the copy the source's permission bits, and logs every failure. Here a
// failed copy or move leaves every file as it was, and says nothing: the
// script gets false.

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyContents(int in, int out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) return false;
    }
}

// The folder a path names its file in ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the destination, created exclusively with the usual
// permissions (0666 less the umask); -1 when none can be made there.
int CreateBeside(const std::string& target, std::string& name) {
    static unsigned counter = 0;
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = FolderOf(target) + "/." + base + ".quenloft-" + std::to_string(getpid()) + "-" +
               std::to_string(++counter);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Copies a regular file: the source is opened and checked first, the copy is
// written to a new file in the destination's folder and renamed over the
// destination only when it is complete. An existing destination keeps its
// permission bits; a new one gets 0666 less the umask. A destination that is
// a link to a file is written through the link.
bool CopyRegularFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat source;
    if (fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        close(in);
        return false;
    }
    std::string target = to;
    struct stat link;
    if (lstat(to.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        if (char* resolved = realpath(to.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        close(in);
        return false;
    }
    if (exists && existing.st_dev == source.st_dev && existing.st_ino == source.st_ino) {
        close(in);  // a file copied onto itself stays as it is
        return true;
    }
    std::string temporary;
    const int out = CreateBeside(target, temporary);
    if (out < 0) {
        // No new file can be made in that folder; an existing destination
        // that may be written is overwritten in place, the source being
        // known readable.
        bool done = false;
        if (exists) {
            const int direct = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (direct >= 0) {
                done = CopyContents(in, direct);
                done = (close(direct) == 0) && done;
            }
        }
        close(in);
        return done;
    }
    bool done = CopyContents(in, out);
    close(in);
    if (done && exists) done = fchmod(out, existing.st_mode & 07777) == 0;
    done = (close(out) == 0) && done;
    if (done) done = rename(temporary.c_str(), target.c_str()) == 0;
    if (!done) unlink(temporary.c_str());
    return done;
}

bool CopyFile(const std::wstring& from, const std::wstring& to) { return CopyRegularFile(Native(from), Native(to)); }

// A rename, overwriting what the system lets it overwrite (a file, an empty
// folder for a folder); across file systems a regular file is copied and the
// source removed.
bool RenameFile(const std::wstring& from, const std::wstring& to) {
    const std::string source = Native(from);
    const std::string target = Native(to);
    struct stat info;
    if (lstat(source.c_str(), &info) != 0) return false;
    if (rename(source.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV || !S_ISREG(info.st_mode)) return false;
    if (!CopyRegularFile(source, target)) return false;
    return unlink(source.c_str()) == 0;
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
