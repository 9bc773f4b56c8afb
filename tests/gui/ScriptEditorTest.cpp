// The IDE's "Script" pane in a real Form0: files keep their bytes, F5 runs
// through the prompt's worker, errors and breakpoints mark their rows, F6
// resumes a stopped run, and an inspection shows its covered rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "../unit/TestSupport.h"
#include "console/ConsoleState.h"
#include "console/WindowSettings.h"
#include "gui/Form0.h"
#include "gui/FrameBridge.h"
#include "gui/ScriptEditor.h"
#include "gui/TextBox2.h"
#include "support/Globals.h"
#include "support/KeyQueue.h"
#include "support/WindowBridge.h"
#include "tools/Tools.h"

namespace {

// Runs a nested event loop and tests pred from a 5 ms timer, so the GUI keeps handling events
// while a test waits. The result is true only if pred held; on timeout it is false. With a
// predicate that never holds it becomes a plain pause that pumps events, as in Loop([] { return
// false; }, 30).
bool Loop(const std::function<bool()>& pred, int timeoutMs = 15000) {
    if (pred()) return true;
    wxGUIEventLoop loop;
    wxTimer timer;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (pred()) {
            ok = true;
            loop.Exit();
        } else if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
            loop.Exit();
        }
    });
    timer.Start(5);
    loop.Run();
    timer.Stop();
    return ok;
}

// Reads in binary mode, so CR LF and encoding bytes arrive untranslated. A file that cannot be
// opened gives an empty string, just as an empty file does.
std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes on return, so the editor or a run can read
// the file straight afterwards.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Takes the text of a watch file, not its path. The prefix is 10 characters long, so the number
// starts at offset 10; atoi stops at the CR that getline leaves, and "Coverage:\t1\r" gives 1. The
// set folds repeated rows into one.
std::set<int> CoverageRows(const std::string& watchFile) {
    std::set<int> rows;
    std::istringstream in(watchFile);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Coverage:\t", 0) == 0) rows.insert(std::atoi(line.c_str() + 10));
    return rows;
}

// Each test gets its own scratch folder, fresh interpreter state and a real frame. The editor's
// messages and questions go to the sinks below instead of to dialogs, so a test can count them and
// choose the answer in advance.
class ScriptEditorTest : public ::testing::Test {
protected:
    // The order matters: the working folder changes first, because scripts, debug files,
    // editor.ini and the output folder are all reached by relative paths, and the globals are
    // reset before the frame exists. A failed ASSERT here skips the test body but TearDown still
    // runs, so TearDown has to cope with a half-done setup.
    void SetUp() override {
        ASSERT_TRUE(dir_.Ok());
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir_ = buf;
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
        Console::Reset();
        KeyQueue::Clear();
        consoleOnly = false;
        scriptRun = false;
        ResetProgram();
        mode = 1;
        CurrentWindowSettings() = WindowSettingsFile::Defaults();
        // Both sinks capture this, so TearDown clears them before the fixture goes away. They are
        // set before Open so that whatever the editor says while starting is caught too.
        ScriptEditor::SetMessageSink([this](const std::wstring& m) { messages_.push_back(m); });
        // answer_ is read when the question is asked, so a test can change it between two
        // questions.
        ScriptEditor::SetQuestionSink([this](const std::wstring&) {
            ++questions_;
            return answer_;
        });
        Open();
    }
    void TearDown() override {
        // A test may end with its script still running, for example after a failed assertion. The
        // run is asked to stop and waited for before the frame it reports to is destroyed.
        stopRequested = true;
        Loop([] { return !running.load(); });
        Shut();
        ScriptEditor::SetMessageSink(nullptr);
        ScriptEditor::SetQuestionSink(nullptr);
        ResetProgram();
        Console::Reset();
        // oldDir_ is empty if SetUp failed before it learned the folder.
        if (!oldDir_.empty()) EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    }
    // Also used in mid-test to stand for a second start of the IDE in the same folder. The bridge
    // belongs to the frame, so it can only be installed once the frame is built.
    void Open() {
        frame_ = new Form0(false, wxPoint(0, 0), wxSize(900, 600), false);
        frame_->Show();
        InstallWindowBridge(frame_->Bridge().get());
        editor_ = frame_->Editor();
        ASSERT_NE(editor_, nullptr);
    }
    // Closes without a veto. Destroy only queues a top-level window for deletion, so the short
    // pump afterwards lets it really go before the bridge is removed. Clearing frame_ makes a
    // second call do nothing, which TearDown relies on. answer_ stays wxNO afterwards, so a test
    // that reopens the frame must set it again if it needs another answer.
    void Shut() {
        if (!frame_) return;
        answer_ = wxNO;
        frame_->Close(true);
        frame_->Destroy();
        Loop([] { return false; }, 30);
        InstallWindowBridge(nullptr);
        frame_ = nullptr;
        editor_ = nullptr;
    }
    wxStyledTextCtrl* Text() { return editor_->Text(); }
    // Hands the event straight to the control's handlers and returns when they have finished, so
    // neither keyboard focus nor an event loop is needed. With control set, WXK_F5 stands for
    // Ctrl+F5, which inspects instead of just running.
    void Key(int code, bool control = false) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.m_controlDown = control;
        key.SetEventObject(Text());
        Text()->ProcessWindowEvent(key);
    }
    // row counts from 1 as in the editor's own interface, while Scintilla lines count from 0. The
    // event names margin 1 and the start of the row, which is how a real click would tell the
    // handler where it fell.
    void MarginClick(int row) {
        wxStyledTextEvent click(wxEVT_STC_MARGINCLICK, Text()->GetId());
        click.SetEventObject(Text());
        click.SetMargin(1);
        click.SetPosition(Text()->PositionFromLine(row - 1));
        Text()->ProcessWindowEvent(click);
    }
    // Waits until the run the editor started has ended and been looked at.
    void WaitForRun() {
        // A finished worker is not enough: the bridge must be idle as well, or output could still
        // be on its way to the box. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_TRUE(Loop([&] { return !running.load() && frame_->Bridge()->Idle(); }));
        Loop([] { return false; }, 60);  // the editor's own check of the ended run
    }
    wxString Output() const { return frame_->OutputBox()->GetValue(); }

    ScratchDir dir_;
    std::string oldDir_;
    Form0* frame_ = nullptr;
    ScriptEditor* editor_ = nullptr;
    std::vector<std::wstring> messages_;
    int questions_ = 0;
    int answer_ = wxNO;
};

TEST_F(ScriptEditorTest, PaneSitsBesideThePromptPanesWithItsCaption) {
    // GetPane returns a shared invalid pane for an unknown name instead of failing, so IsOk has to
    // be checked before the other fields mean anything.
    const wxAuiPaneInfo& pane = frame_->Manager().GetPane("Script");
    ASSERT_TRUE(pane.IsOk());
    EXPECT_TRUE(pane.IsShown());
    EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_CENTRE);
    EXPECT_EQ(frame_->GetTitle(), "Quenloft");
    for (const char* name : {"PromptHistory", "PromptInput", "PromptOutput", "Console"})
        EXPECT_TRUE(frame_->Manager().GetPane(name).IsShown()) << name;
}

// Untouched files are written back byte for byte; an edit is written in the
// file's own encoding and line ends.
TEST_F(ScriptEditorTest, SavesInTheEncodingAndLineEndsItRead) {
    struct FileCase {
        const char* name;
        std::string bytes;
        ScriptFile::Encoding encoding;
        std::string added;  // bytes of the line the edit adds at the end
    };
    // The last case mixes line ends: two rows end in CR LF and one in LF. The lone LF must survive
    // the save, while the added row gets CR LF.
    const std::vector<FileCase> cases = {
        // "Print(\"日本語\")" in Shift-JIS, CR LF.
        {"sjis.txt", "-- \x93\xfa\x96\x7b\x8c\xea\r\nPrint(\"\x93\xfa\x96\x7b\x8c\xea\")\r\n", ScriptFile::Encoding::ShiftJis,
         "Print(\"\x92\xc7\x89\xc1\")\r\n"},
        {"utf8.txt", "Print(\"\xe6\x97\xa5\xe6\x9c\xac\")\nPrint(1)\n", ScriptFile::Encoding::Utf8,
         "Print(\"\xe8\xbf\xbd\xe5\x8a\xa0\")\n"},
        {"bom.txt", "\xef\xbb\xbfPrint(\"\xe6\x97\xa5\")\r\n", ScriptFile::Encoding::Utf8Bom,
         "Print(\"\xe8\xbf\xbd\xe5\x8a\xa0\")\r\n"},
        {"mixed.txt", "a = 1\r\nb = 2\nPrint(a)\r\n", ScriptFile::Encoding::Utf8, "Print(\"\xe8\xbf\xbd\xe5\x8a\xa0\")\r\n"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        ASSERT_TRUE(editor_->OpenFile(wxString(c.name).ToStdWstring()));
        EXPECT_EQ(editor_->FileEncoding(), c.encoding);
        EXPECT_EQ(editor_->Caption(), wxString("Script - ") + c.name);
        // Saves before any edit, so a change in the bytes could only come from reading and writing
        // the file.
        ASSERT_TRUE(editor_->Save());
        EXPECT_EQ(Bytes(c.name), c.bytes);

        // AddText writes at the caret, so the caret must be at the end first. NewLine then uses
        // the control's line end mode, which is what puts CR LF or LF after the added row.
        Text()->DocumentEnd();
        Text()->AddText(wxString::FromUTF8("Print(\"追加\")"));
        Text()->NewLine();
        EXPECT_EQ(editor_->Caption(), wxString("Script - ") + c.name + " *");
        ASSERT_TRUE(editor_->Save());
        EXPECT_EQ(editor_->Caption(), wxString("Script - ") + c.name);
        EXPECT_EQ(Bytes(c.name), c.bytes + c.added);

        // Reads the edited file back and saves it again, to show that the added bytes are still
        // recognised as the same encoding.
        ASSERT_TRUE(editor_->OpenFile(wxString(c.name).ToStdWstring()));
        ASSERT_TRUE(editor_->Save());
        EXPECT_EQ(Bytes(c.name), c.bytes + c.added);
        // No breakpoints, no debug file.
        EXPECT_FALSE(wxFileExists(wxFileName(c.name).GetName() + "Debug.txt"));
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ScriptEditorTest, BadFilesAreRefusedWithAMessageAndTheEditorKeepsItsText) {
    Write("good.txt", "Print(1)\n");
    ASSERT_TRUE(editor_->OpenFile(L"good.txt"));
    // The unsaved row makes a lost text visible: an OpenFile that cleared or reloaded the control
    // before refusing would fail the checks below.
    Text()->AppendText("-- unsaved");
    ASSERT_EQ(mkdir("folder.txt", 0755), 0);
    // The length is given because the text holds NUL bytes; without it the string would end after
    // four bytes and no longer look binary.
    Write("binary.txt", std::string("PK\x03\x04\0\0data", 10));
    // In UTF-8 the byte E9 needs continuation bytes, and in Shift-JIS it needs a trail byte of at
    // least 40 hex. The space after it is neither, so both readings fail.
    Write("latin.txt", "caf\xe9 \x81\x20 \xff\xfe");
    struct BadCase {
        const wchar_t* path;
        const wchar_t* words;
    };
    const std::vector<BadCase> cases = {
        {L"missing.txt", L"が見つかりません"},
        {L"folder.txt", L"はフォルダです"},
        {L"binary.txt", L"バイナリファイル"},
        {L"latin.txt", L"UTF-8 でも Shift-JIS でもない"},
    };
    for (const BadCase& c : cases) {
        messages_.clear();
        EXPECT_FALSE(editor_->OpenFile(c.path));
        ASSERT_EQ(messages_.size(), 1u) << c.path;
        EXPECT_NE(messages_[0].find(c.words), std::wstring::npos) << messages_[0];
        EXPECT_EQ(editor_->Path(), L"good.txt");
        EXPECT_EQ(Text()->GetText(), "Print(1)\n-- unsaved");
        EXPECT_TRUE(editor_->IsModified());
    }
    // A folder that does not exist cannot take the file; the text stays.
    messages_.clear();
    EXPECT_FALSE(editor_->SaveAs(L"no/such/folder/x.txt"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(L"保存できません"), std::wstring::npos);
    // A failed SaveAs must not adopt the new path or clear the modified flag, or the next Save
    // would go to a place that cannot take it.
    EXPECT_EQ(editor_->Path(), L"good.txt");
    EXPECT_TRUE(editor_->IsModified());
    EXPECT_EQ(Bytes("good.txt"), "Print(1)\n");
    // Saving over a folder is refused too.
    messages_.clear();
    EXPECT_FALSE(editor_->SaveAs(L"folder.txt"));
    EXPECT_EQ(messages_.size(), 1u);

    // A character Shift-JIS cannot hold: the file stays as it was.
    const std::string sjis = "Print(\"\x93\xfa\")\r\n";
    Write("sjis.txt", sjis);
    ASSERT_TRUE(editor_->OpenFile(L"sjis.txt"));
    // The appended character is an emoji outside the Shift-JIS set. The file is compared
    // afterwards, so a save that emptied it before converting the text would be caught.
    Text()->AppendText(wxString::FromUTF8("-- \xf0\x9f\x98\x80"));
    messages_.clear();
    EXPECT_FALSE(editor_->Save());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(L"Shift-JIS で書けない文字"), std::wstring::npos);
    EXPECT_EQ(Bytes("sjis.txt"), sjis);
    EXPECT_TRUE(editor_->IsModified());
}

TEST_F(ScriptEditorTest, F5RunsTheScriptThroughThePromptAndIgnoresARepeat) {
    // The Sleep keeps the run alive long enough for the second F5 to arrive while it is still
    // going.
    Write("hello.txt", "Print(\"from the editor\")\nSleep(200)\nPrint(1 + 2)\n");
    ASSERT_TRUE(editor_->OpenFile(L"hello.txt"));
    Key(WXK_F5);
    // No event loop runs between the key and this check, so the F5 handler itself must have set
    // running before it returned.
    ASSERT_TRUE(running.load());
    Key(WXK_F5);  // ignored while the run goes on
    WaitForRun();
    EXPECT_EQ(Output(), "\"from the editor\"\n3\n");
    EXPECT_TRUE(frame_->HistoryBox()->GetValue().EndsWith("Run(\"hello.txt\")\n"));
    // One line end means one history entry; a second accepted F5 would have added another Run
    // line.
    EXPECT_EQ(frame_->HistoryBox()->GetValue().Freq('\n'), 1u) << frame_->HistoryBox()->GetValue();
}

TEST_F(ScriptEditorTest, F5SavesFirstAndAnErrorMarksItsRow) {
    Write("err.txt", "Print(\"before\")\n");
    ASSERT_TRUE(editor_->OpenFile(L"err.txt"));
    Text()->DocumentEnd();
    // These rows exist only in the control. The error on row 3 can appear only if F5 writes the
    // file before running it.
    Text()->AddText("local x = 0\nPrint(1 / x)\nPrint(\"never\")\n");
    Key(WXK_F5);
    WaitForRun();
    EXPECT_EQ(Bytes("err.txt"), "Print(\"before\")\nlocal x = 0\nPrint(1 / x)\nPrint(\"never\")\n");
    EXPECT_TRUE(Output().EndsWith(wxString::FromUTF8("\"before\"\nエラー [3] ゼロで除算しました。\n"))) << Output();
    EXPECT_EQ(editor_->ErrorRow(), 3);
    EXPECT_EQ(Text()->GetCurrentLine(), 2);
    // Mended, the next run leaves no marker.
    Text()->GotoLine(1);
    Text()->LineDelete();
    Text()->InsertText(Text()->PositionFromLine(1), "local x = 1\n");
    Key(WXK_F5);
    WaitForRun();
    EXPECT_EQ(editor_->ErrorRow(), 0);
    EXPECT_TRUE(Output().EndsWith("1\n\"never\"\n")) << Output();
}

// An error in a script that this one runs belongs to that script.
TEST_F(ScriptEditorTest, AnErrorOfAnotherScriptIsNotMarkedHere) {
    // The error is on row 1 of inner.txt, and outer.txt has a row 1 too. An editor that went by
    // the number alone would mark the innocent Print("outer").
    Write("inner.txt", "Print(1 / 0)\n");
    Write("outer.txt", "Print(\"outer\")\nRun(\"inner.txt\")\n");
    ASSERT_TRUE(editor_->OpenFile(L"outer.txt"));
    Key(WXK_F5);
    WaitForRun();
    EXPECT_TRUE(Output().Contains(wxString::FromUTF8("エラー [1]"))) << Output();
    EXPECT_EQ(editor_->ErrorRow(), 0);
}

TEST_F(ScriptEditorTest, MarginBreakpointStopsTheRunAndF6FinishesItAsIfUninterrupted) {
    Write("calc.txt",
          "local a = 1\nlocal b = 2\nPrint(a)\nlocal k\nfor k = 1, 3 do\n  a = a + b\nend\nPrint(a)\n");
    ASSERT_TRUE(editor_->OpenFile(L"calc.txt"));
    MarginClick(6);
    EXPECT_EQ(editor_->Breakpoints(), std::vector<int>{6});
    // The debug file matches the script row by row: five empty rows, then the circle on row 6.
    // Adding watches on row 8 leaves row 7 empty and puts the names after the wide arrow.
    EXPECT_EQ(Bytes("calcDebug.txt"), "\r\n\r\n\r\n\r\n\r\n\xe2\x97\x8b\r\n");
    ASSERT_TRUE(editor_->SetWatches(8, {L"a", L"b"}));
    EXPECT_EQ(Bytes("calcDebug.txt"), "\r\n\r\n\r\n\r\n\r\n\xe2\x97\x8b\r\n\r\n\xef\xbc\x9e a, b\r\n");

    Key(WXK_F5);
    WaitForRun();
    // Only the Print on row 3 has run. The stop comes before row 6 is carried out, so a is still
    // 1.
    EXPECT_EQ(Output(), "1\n");
    EXPECT_EQ(editor_->StoppedRow(), 6);
    EXPECT_EQ(Text()->GetCurrentLine(), 5);
    EXPECT_TRUE(Tools::HasStoppedRun());
    EXPECT_TRUE(editor_->StatusText().Contains(wxString::FromUTF8("停止中"))) << editor_->StatusText();

    // The breakpoint is in a loop: each pass stops before row 6 again.
    int stops = 1;
    while (Tools::HasStoppedRun() && stops < 10) {
        EXPECT_EQ(Output(), "1\n");
        Key(WXK_F6);
        WaitForRun();
        if (Tools::HasStoppedRun()) {
            ++stops;
            EXPECT_EQ(editor_->StoppedRow(), 6);
        }
    }
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(Output(), "1\n7\n");
    EXPECT_EQ(editor_->StoppedRow(), 0);
    // Kept from the interrupted run, to be compared byte for byte with an uninterrupted one below.
    const std::string watch = Bytes("output/inspectWatch.txt");
    const std::string arrow = Bytes("output/inspectArrow.txt");
    EXPECT_NE(watch.find("Row8:[a]\t7\r\n"), std::string::npos) << watch;

    // The same inspection without the breakpoint writes the same files.
    MarginClick(6);
    EXPECT_TRUE(editor_->Breakpoints().empty());
    Key(WXK_F5, true);
    WaitForRun();
    // The output box keeps adding text, so the second run's 1 and 7 follow the first run's.
    EXPECT_EQ(Output(), "1\n7\n1\n7\n");
    EXPECT_EQ(Bytes("output/inspectWatch.txt"), watch);
    EXPECT_EQ(Bytes("output/inspectArrow.txt"), arrow);
}

TEST_F(ScriptEditorTest, InspectionShadesExactlyTheCoveredRowsOfThisScript) {
    Write("flow.txt",
          "local n = 0\nlocal i\nfor i = 1, 3 do\n  if i == 5 then\n    Print(\"never\")\n  end\n  n = n + i\nend\n"
          "-- done\nPrint(n)\n");
    Write("other.txt", "Print(\"other\")\n");
    ASSERT_TRUE(editor_->OpenFile(L"flow.txt"));
    Key(WXK_F5, true);
    WaitForRun();
    EXPECT_TRUE(Output().EndsWith("6\n")) << Output();
    // The expected rows come from the watch file itself, so the test compares the shading with
    // what the inspection recorded. Row 5 must be missing, since i only takes the values 1 to 3
    // and never equals 5.
    const std::set<int> covered = CoverageRows(Bytes("output/inspectWatch.txt"));
    ASSERT_FALSE(covered.empty());
    EXPECT_EQ(covered.count(5), 0u);
    const std::vector<int> shaded = editor_->ShadedRows();
    EXPECT_EQ(std::set<int>(shaded.begin(), shaded.end()), covered);
    // The arrow picture's lines sit beside their rows.
    std::istringstream arrows(Bytes("output/inspectArrow.txt"));
    std::string first;
    std::getline(arrows, first);
    // Bytes keeps CR LF and getline removes only the LF, so the CR must go before the comparison.
    if (!first.empty() && first.back() == '\r') first.pop_back();
    EXPECT_EQ(editor_->ArrowText(1), wxString::FromUTF8(first.c_str()).ToStdWstring());
    EXPECT_FALSE(editor_->ArrowText(4).empty());
    EXPECT_TRUE(editor_->StatusText().Contains(wxString::FromUTF8("検証: 通過 "))) << editor_->StatusText();

    // An inspection of another script is not shown on this one.
    frame_->StartPromptLine(L"Inspect(\"other.txt\")");
    WaitForRun();
    EXPECT_TRUE(Output().EndsWith("\"other\"\n"));
    EXPECT_TRUE(editor_->ShadedRows().empty());
    EXPECT_TRUE(editor_->ArrowText(1).empty());

    // Both in one run: this script's coverage shows, the arrow picture (which
    // runs on across both) does not.
    Write("both.txt", "Inspect(\"flow.txt\")\nInspect(\"other.txt\")\n");
    frame_->StartPromptLine(L"Run(\"both.txt\")");
    WaitForRun();
    const std::string watch = Bytes("output/inspectWatch.txt");
    // Makes sure the second script really is in the watch file; otherwise the checks below would
    // hold even with flow.txt inspected alone.
    ASSERT_NE(watch.find("other.txt()"), std::string::npos) << watch;
    const std::vector<int> again = editor_->ShadedRows();
    EXPECT_EQ(std::set<int>(again.begin(), again.end()), covered);
    EXPECT_TRUE(editor_->ArrowText(1).empty());
}

TEST_F(ScriptEditorTest, HoveringAFailedRowShowsTheCheck) {
    // Only main may use x, but f returns it on row 4 of use.txt, so that row fails the check.
    Write("spec.txt", "x = { main }\n");
    Write("use.txt", "Specification(\"spec.txt\")\nglobal x = 1\nglobal function f()\n  return x\nend\nPrint(f())\n");
    ASSERT_TRUE(editor_->OpenFile(L"use.txt"));
    Key(WXK_F5, true);
    WaitForRun();
    ASSERT_EQ(editor_->FailedRows(), std::vector<int>{4});
    // Sends the event Scintilla raises when the mouse rests, placed two characters into the row.
    // Row 2 has no failed check and must show no tip; row 4 must show one.
    auto dwell = [&](int row) {
        wxStyledTextEvent e(wxEVT_STC_DWELLSTART, Text()->GetId());
        e.SetEventObject(Text());
        e.SetPosition(Text()->PositionFromLine(row - 1) + 2);
        Text()->ProcessWindowEvent(e);
    };
    dwell(2);
    EXPECT_FALSE(Text()->CallTipActive());
    dwell(4);
    EXPECT_TRUE(Text()->CallTipActive());
    wxStyledTextEvent end(wxEVT_STC_DWELLEND, Text()->GetId());
    end.SetEventObject(Text());
    Text()->ProcessWindowEvent(end);
    EXPECT_FALSE(Text()->CallTipActive());
}

TEST_F(ScriptEditorTest, FailedChecksMarkTheirRowsAndUnitVerdictsShow) {
    Write("bank.txt",
          "global balance = 0\nglobal function deposit(n)\n  balance = balance + n\n  return balance\nend\n"
          "deposit(5)\nPrint(balance)\n");
    // Only "main" may use balance: the use inside deposit is a failed check.
    Write("bankSpec.txt", "balance = { main }\n");
    // Calls deposit with 3 and expects 3 back, which is right for a balance of 0.
    Write("unit.txt",
          "INSPECT_mode = \"unit\"\nINSPECT_funcName = \"deposit\"\nINSPECT_args = { 3 }\nINSPECT_ret = 3\n");
    ASSERT_TRUE(editor_->OpenFile(L"bank.txt"));
    // The new first row moves everything down by one, so the uses of balance inside deposit go
    // from rows 3 and 4 to rows 4 and 5. It is not on disk yet, so Ctrl+F5 has to save before it
    // inspects.
    Text()->InsertText(0, "Specification(\"bankSpec.txt\")\n");
    Key(WXK_F5, true);
    WaitForRun();
    const std::string watch = Bytes("output/inspectWatch.txt");
    ASSERT_NE(watch.find("CheckVariableUse[\xe2\x96\xa0NG]"), std::string::npos) << watch;
    EXPECT_EQ(editor_->FailedRows(), (std::vector<int>{4, 5}));
    EXPECT_NE(editor_->FailedText(4).find(L"CheckVariableUse[■NG]\tbalance X deposit"), std::wstring::npos)
        << editor_->FailedText(4);

    EXPECT_TRUE(editor_->InspectScript(L"unit.txt"));
    WaitForRun();
    EXPECT_TRUE(editor_->StatusText().Contains(wxString::FromUTF8("単体: 3 = deposit()  OK"))) << editor_->StatusText();
}

TEST_F(ScriptEditorTest, ClosingWithUnsavedChangesAsksOnceAndSettingsGoToEditorIni) {
    Write("keep.txt", "Print(1)\n");
    Write("config.ini", "");
    ASSERT_TRUE(editor_->OpenFile(L"keep.txt"));
    Text()->AppendText("Print(2)\n");
    // Cancel vetoes the close, so Close returns false and the frame lives on. The later Yes saves
    // the text and lets the close go through, which makes the second question.
    answer_ = wxCANCEL;
    EXPECT_FALSE(frame_->Close(false));  // stays open
    EXPECT_EQ(questions_, 1);
    answer_ = wxYES;
    Loop([] { return false; }, 20);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, frame_->GetId());
    close.SetCanVeto(true);
    close.SetEventObject(frame_);
    frame_->ProcessWindowEvent(close);
    EXPECT_EQ(questions_, 2);
    EXPECT_EQ(Bytes("keep.txt"), "Print(1)\nPrint(2)\n");
    // The frame has already handled its close event, so it is destroyed here without Shut, which
    // would send another one. The pump lets the deletion happen before frame_ is cleared.
    frame_->Destroy();
    Loop([] { return false; }, 30);
    InstallWindowBridge(nullptr);
    frame_ = nullptr;
    const std::string ini = Bytes("editor.ini");
    // The script was opened by a relative name, but the entry holds the full path.
    EXPECT_NE(ini.find("file=" + dir_.Path() + "/keep.txt\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("pane="), std::string::npos);
    EXPECT_EQ(Bytes("config.ini"), "");  // the editor never writes the window settings file

    // The next IDE opens the same file again.
    Open();
    EXPECT_EQ(Text()->GetText(), "Print(1)\nPrint(2)\n");
    EXPECT_FALSE(editor_->IsModified());
    EXPECT_EQ(questions_, 2);

    // The pane's placement and the font size come back from editor.ini.
    frame_->Manager().GetPane("Script").Float().FloatingSize(500, 300);
    // Changes to a pane take effect only when the manager updates; Shut then closes the frame with
    // the pane floating.
    frame_->Manager().Update();
    Shut();
    std::string edited = Bytes("editor.ini");
    const size_t font = edited.find("font=");
    ASSERT_NE(font, std::string::npos);
    // Replaces the entry from its name up to the line end and leaves the rest of the file alone,
    // so the size seen after Open can only come from the file.
    edited.replace(font, edited.find('\n', font) - font, "font=15");
    Write("editor.ini", edited);
    Open();
    EXPECT_TRUE(frame_->Manager().GetPane("Script").IsFloating());
    EXPECT_EQ(Text()->StyleGetSize(wxSTC_STYLE_DEFAULT), 15);
    EXPECT_EQ(frame_->Manager().GetPane("Script").caption, wxString("Script - keep.txt"));
}

// A large script opens whole and is styled wherever it is shown.
TEST_F(ScriptEditorTest, AMegabyteScriptOpensAndIsStyledAtItsEnd) {
    std::string big;
    while (big.size() < (1u << 20)) big += "local value = Print(\"text\") -- comment\n";
    big += "--[[ last\nlines ]]\n";
    Write("big.txt", big);
    ASSERT_TRUE(editor_->OpenFile(L"big.txt"));
    // GetLength counts bytes, and the script is plain ASCII, so it must equal the size written.
    EXPECT_EQ(static_cast<size_t>(Text()->GetLength()), big.size());
    // The text ends in a line end, so the very last line is empty. Two below the count is "lines
    // ]]", the line before it opens the comment, and last - 2 is an ordinary "local" row.
    const int last = Text()->GetLineCount() - 2;
    Text()->GotoLine(last);
    // Styling normally follows what is shown, so it is forced here for the tail before the styles
    // are read. Row "lines ]]" has the comment style only if the lexer carries the open block over
    // the line end.
    Text()->Colourise(Text()->PositionFromLine(last - 2), Text()->GetLength());
    EXPECT_EQ(Text()->GetStyleAt(Text()->PositionFromLine(last - 2)), 7);  // "local"
    EXPECT_EQ(Text()->GetStyleAt(Text()->PositionFromLine(last)), 2);      // inside the block comment
}

}  // namespace

namespace {

// A debug file written by hand: its marks show on their rows, marks past the
// end of the script are kept when the editor writes the file again, and a
// run is not disturbed by them.
TEST_F(ScriptEditorTest, AHandWrittenDebugFileKeepsMarksPastTheEnd) {
    Write("short.txt", "local a = 1\nPrint(a)\nPrint(a + 1)\n");
    // Line 3's mark is inside a block comment and does nothing.
    Write("shortDebug.txt", "-- by hand\n\xe2\x97\x8b --[[ a\n\xe2\x97\x8b ]]\n\n\xef\xbc\x9e a\n");
    ASSERT_TRUE(editor_->OpenFile(L"short.txt"));
    EXPECT_EQ(editor_->Breakpoints(), std::vector<int>{2});
    EXPECT_TRUE(editor_->Watches().empty());
    MarginClick(2);
    // The click took away the mark on row 2. The rewrite drops the hand-written comments and uses
    // CR LF, but the watch stays on row 5 behind four empty rows.
    EXPECT_EQ(Bytes("shortDebug.txt"), "\r\n\r\n\r\n\r\n\xef\xbc\x9e a\r\n");
    MarginClick(3);
    Key(WXK_F5);
    WaitForRun();
    EXPECT_EQ(Output(), "1\n");
    EXPECT_EQ(editor_->StoppedRow(), 3);
    // A breakpoint and a watch cannot share a row: refused with a message.
    messages_.clear();
    EXPECT_FALSE(editor_->SetWatches(3, {L"a"}));
    EXPECT_EQ(messages_.size(), 1u);
    // Row 1 carries no breakpoint, so here it is the name "a.b" that is refused, not the row.
    EXPECT_FALSE(editor_->SetWatches(1, {L"a.b"}));
    EXPECT_EQ(messages_.size(), 2u);
}

}  // namespace

namespace {

TEST_F(ScriptEditorTest, EscapeInTheEditorStopsTheRun) {
    Write("forever.txt", "Print(\"start\")\nwhile (true) do\nend\n");
    ASSERT_TRUE(editor_->OpenFile(L"forever.txt"));
    Key(WXK_F5);
    // The script never ends by itself. Waiting for its first output makes sure Escape meets a run
    // that is really under way.
    ASSERT_TRUE(Loop([&] { return Output().Contains("start"); }));
    EXPECT_TRUE(running.load());
    Key(WXK_ESCAPE);
    ASSERT_TRUE(Loop([] { return !running.load(); }));
    EXPECT_EQ(Output(), "\"start\"\n");
}

}  // namespace

namespace {

TEST_F(ScriptEditorTest, CtrlNAsksBeforeDroppingChanges) {
    Write("a.txt", "Print(1)\n");
    ASSERT_TRUE(editor_->OpenFile(L"a.txt"));
    Text()->AppendText("x = 2\n");
    // Here No keeps the text and Yes drops it without saving, so a.txt still holds its old row at
    // the end. That differs from closing the frame, where Yes saves.
    answer_ = wxNO;
    Key('N', true);
    EXPECT_EQ(questions_, 1);
    EXPECT_EQ(Text()->GetText(), "Print(1)\nx = 2\n");
    answer_ = wxYES;
    Key('N', true);
    EXPECT_EQ(questions_, 2);
    EXPECT_EQ(Text()->GetText(), "");
    EXPECT_EQ(editor_->Path(), L"");
    EXPECT_EQ(editor_->Caption(), wxString::FromUTF8("Script - （無題）"));
    EXPECT_EQ(Bytes("a.txt"), "Print(1)\n");
}

}  // namespace

namespace {

// A watch file too large to read on the GUI thread is left alone, and said so.
TEST_F(ScriptEditorTest, AnOversizedWatchFileIsNotRead) {
    Write("s.txt", "Print(1)\n");
    ASSERT_TRUE(editor_->OpenFile(L"s.txt"));
    ASSERT_EQ(mkdir("output", 0755), 0);
    // Written by hand, so ShowInspection can be tested without a run: an empty row, the script's
    // name with parentheses, then one covered row.
    Write("output/inspectWatch.txt", "\r\ns.txt()\r\nCoverage:\t1\r\n");
    editor_->ShowInspection();
    EXPECT_EQ(editor_->ShadedRows(), std::vector<int>{1});
    // Growing the file leaves its beginning as it was, so row 1 is still listed as covered. The
    // shading can vanish only because of the size, and the old shading must be cleared too.
    ASSERT_EQ(truncate("output/inspectWatch.txt", 65 * 1024 * 1024), 0);  // sparse
    editor_->ShowInspection();
    EXPECT_TRUE(editor_->ShadedRows().empty());
    EXPECT_TRUE(editor_->StatusText().Contains(wxString::FromUTF8("大きすぎる"))) << editor_->StatusText();
}

}  // namespace

namespace {

// Not a test: bench/gui_editor.sh runs it with QUENLOFT_EDITOR_BENCH set to
// a size in bytes; it reports the milliseconds to open a script of that size,
// to show its last page, to style all of it, and to take an edit at its top.
TEST_F(ScriptEditorTest, OpenBenchmark) {
    // Without the variable the test skips itself, so an ordinary test run does not pay for it.
    const char* size = std::getenv("QUENLOFT_EDITOR_BENCH");
    if (!size) GTEST_SKIP() << "QUENLOFT_EDITOR_BENCH not set";
    std::string big;
    const size_t bytes = std::strtoul(size, nullptr, 10);
    // Numbers every row so that no two are alike, and stops at the first whole row that reaches
    // the wanted size.
    for (int i = 0; big.size() < bytes; ++i)
        big += "local v" + std::to_string(i) + " = Print(\"\xe6\x96\x87\xe5\xad\x97\" .. ToString(" + std::to_string(i) +
               ")) -- comment\n";
    Write("big.txt", big);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a) {
        return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    auto t = Clock::now();
    ASSERT_TRUE(editor_->OpenFile(L"big.txt"));
    // Update paints at once instead of waiting for the event loop, so the drawing falls inside the
    // measured time. The later steps do the same.
    Text()->Update();
    const double open = ms(t);
    t = Clock::now();
    Text()->DocumentEnd();
    Text()->Refresh();
    Text()->Update();
    const double lastPage = ms(t);
    t = Clock::now();
    Text()->Colourise(0, -1);
    const double styleAll = ms(t);
    t = Clock::now();
    // Opens a block comment that nothing below closes, so this one small edit changes the styling
    // of the whole script, the costliest case for an edit at the top.
    Text()->InsertText(0, "--[[ ");
    Text()->DocumentStart();
    Text()->Refresh();
    Text()->Update();
    const double edit = ms(t);
    std::printf("editor_bytes=%zu lines=%d open_ms=%.1f last_page_ms=%.1f style_all_ms=%.1f edit_ms=%.1f\n", big.size(),
                Text()->GetLineCount(), open, lastPage, styleAll, edit);
}

}  // namespace
