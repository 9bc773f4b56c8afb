// Process-wide start-up names and run-control flags.
#pragma once
#include <atomic>
#include <string>

extern const std::wstring productName;        // "Quenloft"
extern const std::wstring versionText;        // "ver 0.70"
extern const std::wstring outputFolder;       // "output"
extern const std::wstring inspectResultFile;
extern const std::wstring inspectWatchFile;
extern const std::wstring inspectArrowFile;
extern const std::wstring funcCallDocFile;
extern const std::wstring variableUseDocFile;
extern const std::wstring capturePrefix;

// Run states of the controller loop (the values of mode).
namespace RunState {
enum Value : int {
    Stop = 0,           // end the loop and the worker
    PromptText = 1,     // load sourceText into the current component, replacing its records, and run it
    ComponentFile = 2,  // read the current component's file, load it the same way and run it
    InjectedText = 3,   // load sourceText after the current component's records, run those, remove them
    Finished = 4,       // the current component finished: pop it and continue its parent
};
}  // namespace RunState

// The run state of the controller loop.
extern std::atomic<int> mode;
extern std::atomic<bool> consoleOnly;
extern std::atomic<bool> scriptRun;
extern std::atomic<bool> executePending;
extern std::atomic<bool> running;
extern std::atomic<bool> stopRequested;
// Set when a run ended with a script error or an assertion (exit status of -s/-f).
extern std::atomic<bool> runFailed;
