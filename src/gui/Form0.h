// The main frame. IDE shape: panes "Prompt Input", "Prompt History",
// "Prompt Output" and the floating "Console"; console-only shape (-f): the
// console alone. The GUI thread owns every window; the worker reaches them
// through the frame's FrameBridge.
#pragma once
#include <memory>
#include <string>

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "gui/TextCanvas.h"

class FrameBridge;
class ScriptEditor;
class TextBox1;
class TextBox2;
class wxPanel;
class wxTextCtrl;
struct PaneRecord;

class Form0 : public wxFrame {
public:
    Form0(bool consoleOnlyShape, const wxPoint& position, const wxSize& size, bool withCaptureButton);
    ~Form0() override;

    std::shared_ptr<FrameBridge> Bridge() const { return bridge_; }
    TextCanvas* Canvas() const { return canvas_; }
    TextBox1* InputBox() const { return inputBox_; }
    TextBox2* HistoryBox() const { return historyBox_; }
    wxTextCtrl* OutputBox() const { return outputBox_; }
    wxAuiManager& Manager() { return manager_; }
    // The "Script" pane (IDE shape only; null in the console-only shape).
    ScriptEditor* Editor() const { return editor_; }

    // Runs the bridge's queue again shortly (a slice of it was left over).
    void DrainLater();
    // Brings the floating console above the frame (shown after it).
    void RaiseConsole();
    // Writes the welcome lines into the history.
    void Welcome();
    // Shows the IDE shape as it opens: the frame, the console above it, the
    // welcome lines, the focus in the prompt input.
    void OpenIde();
    // Runs the input line on a new worker (ignored while a script runs).
    void EnterPromptLine();
    // Runs line as if typed at the prompt; false (nothing done) while a
    // script runs.
    bool StartPromptLine(const std::wstring& line);
    // Gives the prompt input the keyboard focus.
    void FocusPrompt();
    // A run has ended: the prompt input takes the focus again, unless the
    // script gave it to the console's key button or the run was started
    // from the Script pane (the focus stays in the editor).
    void PromptRunEnded();
    // Saves the console as output/capture_N.png; the path, or "" on failure.
    std::wstring Capture();

    // Lines the output pane keeps (the oldest go first).
    static constexpr long kOutputLines = 100000;

    // Window operations, on the GUI thread.
    void AppendOutput(const std::wstring& text);
    void RefreshCanvas();
    void ShowConsolePane();
    void HideConsolePane();
    void SetConsoleSize(int w, int h);
    void MoveMainWindow(int x, int y);

    static wxAuiPaneInfo ToPaneInfo(const PaneRecord& r);
    static PaneRecord FromPaneInfo(const wxAuiPaneInfo& p);

private:
    void BuildIde(bool withCaptureButton);
    void BuildConsoleOnly();
    void OnClose(wxCloseEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    void OnCapture(wxCommandEvent& event);
    void OnPaneClose(wxAuiManagerEvent& event);

    bool consoleOnlyShape_;
    wxPanel* inputPanel_ = nullptr;
    TextBox2* historyBox_ = nullptr;
    TextBox1* inputBox_ = nullptr;
    wxTextCtrl* outputBox_ = nullptr;
    ScriptEditor* editor_ = nullptr;
    TextCanvas* canvas_ = nullptr;
    wxAuiManager manager_;
    wxTimer drainTimer_;
    std::shared_ptr<FrameBridge> bridge_;
};
