// The controller loop: the state machine over the run state that loads text
// into the current component and runs it on the worker thread.
#pragma once
#include <string>

namespace Controller {
// One run of the current component. resume: a parent continues after its child.
void WrapInterpreter(bool resume = false);
// Runs the loop until state 0 (the body of the worker thread).
void RunLoop();
// Where the last run failed with a script error: the path of the component
// that was running and the row of the error line. False when the last run
// had no script error. Read by the IDE once the worker has ended.
bool LastErrorPlace(std::wstring& path, int& row);
}  // namespace Controller

// Empties the component list, the load buffer and the variable store.
void ResetProgram();
// The path of the prompt's component.
inline constexpr const wchar_t* kPromptPath = L"[Prompt]";
// Sets up a prompt line to run (state 1 in the prompt's component, with its
// container); the caller then starts the worker. The prompt's component
// keeps the records of the lines before, and the scripts they ran stay
// loaded: functions defined by an earlier line stay callable.
void PreparePromptLine(const std::wstring& line);
// Deletes the files directly in the output folder, then makes it exist again.
void PrepareOutputFolder();

// Starts the worker thread for the current components; joinable so that the
// headless mode can wait for it.
class ControllerThreadHandle {
public:
    static void StartDetached();
    // Starts the worker and waits for it to end.
    static void RunAndWait();
};
