// The "Script" pane of the IDE shape: an editor for one script file with
// line numbers and the language's highlighting; Open/New/Save/Save As that
// keep the file's encoding and line ends; F5 runs the script as Run at the
// prompt would, Ctrl+F5 inspects it, F6 resumes a run stopped at a
// breakpoint; breakpoints and watches live in the script's debug file
// (NAMEDebug.txt beside it); after a run, error and stop rows are marked and
// an inspection of this script is shown on the source. Its own settings go
// to "editor.ini".
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

#include "gui/InspectionReport.h"
#include "gui/ScriptFile.h"

class Form0;
class wxStaticText;
class wxStyledTextCtrl;
class wxStyledTextEvent;

class ScriptEditor : public wxPanel {
public:
    explicit ScriptEditor(Form0* frame);
    ~ScriptEditor() override;

    wxStyledTextCtrl* Text() const { return text_; }
    const std::wstring& Path() const { return path_; }
    bool IsModified() const;
    ScriptFile::Encoding FileEncoding() const { return encoding_; }
    // The pane's caption: "Script", the file's name, "*" while unsaved.
    wxString Caption() const;
    wxString StatusText() const;

    // Files. Each failure is told to the user; the editor keeps what it had.
    bool OpenFile(const std::wstring& path);
    void NewFile();
    void NewAfterAsking();  // Ctrl+N: asks first when there are unsaved changes
    bool Save();  // asks for a name when the script has none
    bool SaveAs(const std::wstring& path);
    void OpenWithDialog();
    bool SaveAsWithDialog();

    // Runs, all started as prompt lines (ignored while a script runs).
    bool RunScript();                                         // F5
    bool InspectScript(const std::wstring& settings = L"");  // Ctrl+F5
    bool ResumeRun();                                         // F6
    // The frame started a run (prompt line or editor): the markers of the
    // last run go, and its end is awaited.
    void RunStarted();

    // Breakpoints and watches (rows from 1).
    bool ToggleBreakpoint(int row);
    bool SetWatches(int row, const std::vector<std::wstring>& names);
    std::vector<int> Breakpoints() const;
    std::map<int, std::vector<std::wstring>> Watches() const;
    std::wstring DebugFilePath() const;

    // What the last run left on the source (rows from 1; 0 when none).
    int ErrorRow() const;
    int StoppedRow() const;
    std::vector<int> ShadedRows() const;
    std::vector<int> FailedRows() const;
    std::wstring FailedText(int row) const;
    std::wstring ArrowText(int row) const;
    // Reads the output folder's inspection files again.
    void ShowInspection();

    // Closing the IDE: asks once about unsaved changes. False: stay open.
    bool ConfirmClose(bool canVeto);
    // "editor.ini": the open file, the pane's placement, the font size.
    static std::wstring SettingsPath();
    std::wstring StoredPaneInfo() const { return storedPane_; }
    void WriteSettings(const std::wstring& paneInfo);

    // Messages for the user go here (a message box unless a test replaces it).
    using MessageSink = std::function<void(const std::wstring&)>;
    static void SetMessageSink(MessageSink sink);
    // Answers for the unsaved-changes question (wxYES, wxNO, wxCANCEL).
    using QuestionSink = std::function<int(const std::wstring&)>;
    static void SetQuestionSink(QuestionSink sink);

private:
    void BuildText();
    void ReadSettings();
    void Tell(const std::wstring& message);
    void UpdateCaption();
    void UpdateStatus();
    void UpdateLineNumberWidth();
    bool StartLine(const std::wstring& line);
    // The script's path as Run and Inspect are given it (relative to the
    // working folder when the file is inside it).
    std::wstring ScriptArgument() const;
    bool SameScript(const std::wstring& path) const;
    bool SaveForRun();
    void AfterRun();
    void ClearRunMarkers();
    void ClearInspection();
    void ReadDebugFile();
    bool WriteDebugFile();
    bool HasMarks() const;
    void GotoRow(int row);
    bool RowExists(int row) const;

    void OnStyleNeeded(wxStyledTextEvent& event);
    void OnMarginClick(wxStyledTextEvent& event);
    void OnDwellStart(wxStyledTextEvent& event);
    void OnDwellEnd(wxStyledTextEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnRunTimer(wxTimerEvent& event);

    Form0* frame_;
    wxStyledTextCtrl* text_ = nullptr;
    wxStaticText* status_ = nullptr;
    std::wstring path_;
    ScriptFile::Encoding encoding_ = ScriptFile::Encoding::Utf8;
    int fontSize_ = 10;
    std::wstring storedPane_;
    // Debug-file lines past the end of the script, written back as they were.
    std::map<int, std::wstring> marksPastEnd_;
    std::map<int, std::vector<std::wstring>> watchNames_;  // marker handle -> names
    InspectionReport report_;
    std::wstring runMessage_;
    wxTimer runTimer_;
    bool awaitingRun_ = false;
    int lineNumberDigits_ = 0;
};
