// The only way the worker reaches windows. The GUI installs its frame-backed
// implementation; without one (the -s mode and the tests) the headless
// behaviour applies.
#pragma once
#include <string>

class WindowBridge {
public:
    virtual ~WindowBridge() = default;
    virtual bool FrameAlive() = 0;               // false while the frame is being destroyed
    virtual void AppendPromptOutput(const std::wstring& text) = 0;
    virtual void ShowConsole() = 0;
    virtual void HideConsole() = 0;
    virtual void SetConsoleSize(int w, int h) = 0;
    virtual void MoveMainWindow(int x, int y) = 0;
    virtual void CloseMainWindow() = 0;
    virtual int ExecuteOnGuiThread(const std::wstring& command) = 0;
    virtual void RefreshConsole() = 0;
    // A text box on the console at (x, y + 32): y is relative to the text area.
    virtual void CreateTextBox(const std::wstring& name, int x, int y, int w, int h, bool multiLine) = 0;
    // Destroys every text box of the console.
    virtual void RemoveTextBoxes() = 0;
    virtual std::wstring GetTextBoxValue(const std::wstring& name) = 0;
    virtual void SetTextBoxValue(const std::wstring& name, const std::wstring& value) = 0;
    virtual bool HasFrame() = 0;
    virtual void ClipCopy(const std::wstring& text) = 0;
    virtual std::wstring ClipPaste() = 0;
    // The controller loop has ended (queued after everything the run asked for).
    virtual void RunEnded() {}
};

// The installed bridge, or nullptr in the headless mode.
WindowBridge* Window();
void InstallWindowBridge(WindowBridge* bridge);
