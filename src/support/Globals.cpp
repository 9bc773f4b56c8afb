/*
 * Holds the fixed names and the run-control flags shared across the process. Each flag is atomic
 * on its own, so changing two of them is not one indivisible step.
 */
#include "support/Globals.h"

#include "support/BuildInfo.h"

const std::wstring productName = L"Quenloft";
const std::wstring versionText = L"ver " QUENLOFT_VERSION;
const std::wstring outputFolder = L"output";
const std::wstring inspectResultFile = L"inspectResult.txt";
const std::wstring inspectWatchFile = L"inspectWatch.txt";
const std::wstring inspectArrowFile = L"inspectArrow.txt";
const std::wstring funcCallDocFile = L"documentFuncCallStack.txt";
const std::wstring variableUseDocFile = L"documentVariableUse.txt";
const std::wstring capturePrefix = L"capture_";

// 0 is RunState::Stop, so no run is requested at start-up.
std::atomic<int> mode{0};
std::atomic<bool> consoleOnly{false};
std::atomic<bool> scriptRun{false};
std::atomic<bool> executePending{false};
std::atomic<bool> running{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> runFailed{false};
