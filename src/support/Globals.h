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

// Run state of the controller loop: 0 stop, 1 prompt text, 2 component file,
// 3 injected text, 4 component finished.
extern std::atomic<int> mode;
extern std::atomic<bool> consoleOnly;
extern std::atomic<bool> scriptRun;
extern std::atomic<bool> executePending;
extern std::atomic<bool> running;
extern std::atomic<bool> stopRequested;
// Set when a run ended with a script error or an assertion (exit status of -s/-f).
extern std::atomic<bool> runFailed;
