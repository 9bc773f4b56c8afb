// The services that come from the toolkit's base library: the command line's
// help and error texts, file and folder operations, folder listings, the
// current folder, splitting a command line, and Shift-JIS decoding.
//
// They live in a module of their own (quenloft_base.so beside the
// executable, or in the private folder of an installed copy), loaded the
// first time one of them is needed: a run that never needs them (an ordinary
// `-s` run) never loads the toolkit, and so starts in a fraction of the time.
// Both sides are built together from this header.
#pragma once
#include <string>
#include <vector>

struct BaseServices {
    // Parses the command line with the toolkit's parser: the usage and the
    // parser's messages on standard error, then "Help was given,
    // terminating." or "Syntax error detected, aborting." logged. Returns
    // the parser's result (-1 help, > 0 error, 0 parsed); on 0, *option is
    // 'v' (--version), 'f', 's' or 0; for 'f' and 's', *path is the
    // option's file as the toolkit's file name object gives it and *exists
    // whether that file exists.
    int (*parseCommandLine)(int argc, char** argv, char* option, std::wstring* path, bool* exists);
    bool (*copyFile)(const std::wstring& from, const std::wstring& to);
    bool (*renameFile)(const std::wstring& from, const std::wstring& to);
    bool (*removeFile)(const std::wstring& path);
    bool (*makeDir)(const std::wstring& path);
    bool (*removeDir)(const std::wstring& path);
    // Every file below the folder whose name matches the pattern, hidden ones too.
    std::vector<std::wstring> (*allFiles)(const std::wstring& folder, const std::wstring& pattern);
    // The folder's immediate sub-folders, hidden ones too.
    std::vector<std::wstring> (*subFolders)(const std::wstring& folder);
    std::wstring (*currentDir)();
    // A command line split into arguments the Unix shell's way.
    std::vector<std::wstring> (*splitCommand)(const std::wstring& command);
    bool (*fromCp932)(const std::string& bytes, std::wstring& out);
    // Sends this thread's toolkit messages straight to standard error, and
    // back (flushed) at the end of the thread's work.
    void (*logToStderr)();
    void (*endThreadLog)();
};

// The module's entry, looked up by name: returns its services.
inline constexpr const char kBaseModuleFile[] = "quenloft_base.so";
inline constexpr const char kBaseModuleEntry[] = "QuenloftBaseServices";
using BaseServicesEntry = const BaseServices* (*)();

// The services, the module loaded on first use; nullptr when it cannot be
// loaded (a line on standard error says why, once). On a worker thread
// without a window, the thread's toolkit messages go to standard error.
const BaseServices* Base();
// The services without touching the thread's messages (the command line,
// read on the main thread before anything runs).
const BaseServices* BaseModule();
// Called at the end of a worker's run: flushes that thread's messages if
// Base() sent them to standard error.
void EndBaseThread();
