// Form0 driven with real events: the prompt runs lines on a worker and its
// output, history, Enter and Escape behave; the key button feeds Wait; a
// layout's text boxes are read and set through their variables; captures
// are numbered and show the text in its cells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "../unit/TestSupport.h"
#include "console/ConsoleState.h"
#include "console/WindowSettings.h"
#include "gui/Form0.h"
#include "gui/FrameBridge.h"
#include "gui/KeybordButton.h"
#include "gui/TextBox1.h"
#include "gui/TextBox2.h"
#include "support/Encoding.h"
#include "support/Globals.h"
#include "support/KeyQueue.h"
#include "support/WindowBridge.h"
#include "tools/Tools.h"

namespace {

// Runs the event loop until pred holds (checked every few milliseconds) or
// the time is up; the GUI thread keeps serving the worker meanwhile.
bool LoopUntil(const std::function<bool()>& pred, int timeoutMs = 15000) {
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

// Lets queued window work happen for a while (for checks that something did NOT happen).
void LoopFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    LoopUntil([&] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

// A fixture's start: the scratch folder made current (the one before kept
// in oldDir), the console and the key queue empty, the program reset for
// the given shape.
void EnterFreshProgram(const ScratchDir& dir, std::string& oldDir, bool consoleOnlyShape) {
    ASSERT_TRUE(dir.Ok());
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldDir = buf;
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    Console::Reset();
    KeyQueue::Clear();
    consoleOnly = consoleOnlyShape;
    scriptRun = consoleOnlyShape;
    ResetProgram();
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnterFreshProgram(dir_, oldDir_, false);
        if (HasFatalFailure()) return;
        mode = 1;
        CurrentWindowSettings() = WindowSettingsFile::Defaults();
        CurrentWindowSettings().capture = true;
        frame_ = new Form0(false, wxPoint(0, 0), wxSize(750, 500), true);
        frame_->OpenIde();
        InstallWindowBridge(frame_->Bridge().get());
        bridge_ = frame_->Bridge();
    }
    void TearDown() override {
        stopRequested = true;
        LoopUntil([] { return !running.load(); });
        if (frame_) {
            frame_->Close(true);
            frame_->Destroy();
            LoopFor(20);
        }
        InstallWindowBridge(nullptr);
        ResetProgram();
        Console::Reset();
        if (!oldDir_.empty()) EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    }

    // Types a line and presses Enter in the prompt input.
    void Enter(const wxString& line) {
        frame_->InputBox()->ChangeValue(line);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, frame_->InputBox()->GetId());
        enter.SetEventObject(frame_->InputBox());
        frame_->InputBox()->ProcessWindowEvent(enter);
    }
    // Enters a line and waits until its run has ended.
    void RunLine(const wxString& line) {
        Enter(line);
        ASSERT_TRUE(LoopUntil([&] { return !running.load() && bridge_->Idle(); }));
    }
    void Key(wxWindow* w, int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(w);
        w->ProcessWindowEvent(key);
    }
    wxString Output() const { return frame_->OutputBox()->GetValue(); }
    static void WriteFile(const char* name, const std::string& utf8) {
        std::ofstream f(name, std::ios::binary);
        f << utf8;
    }

    ScratchDir dir_;
    std::string oldDir_;
    Form0* frame_ = nullptr;
    std::shared_ptr<FrameBridge> bridge_;
};

TEST_F(FormTest, StartsWithTheWelcomeLinesAndThePanes) {
    EXPECT_EQ(frame_->GetTitle(), "Quenloft");
    EXPECT_EQ(frame_->HistoryBox()->GetValue(), "Welcome to\nQuenloft ver 0.70\nOK\n");
    for (const char* name : {"PromptHistory", "PromptInput", "PromptOutput", "Console"})
        EXPECT_TRUE(frame_->Manager().GetPane(name).IsShown()) << name;
    EXPECT_TRUE(frame_->Manager().GetPane("Console").IsFloating());
    EXPECT_EQ(frame_->Manager().GetPane("PromptOutput").dock_direction, wxAUI_DOCK_BOTTOM);
}

// History and output boxes have a tab stop every 16 dialog units.
TEST_F(FormTest, PromptBoxesHaveEvenTabStops) {
    const int pixels = frame_->OutputBox()->ConvertDialogToPixels(wxSize(16, 0)).x;
    for (wxTextCtrl* box : {frame_->OutputBox(), static_cast<wxTextCtrl*>(frame_->HistoryBox())}) {
        const wxArrayInt& tabs = box->GetDefaultStyle().GetTabs();
        ASSERT_GE(tabs.size(), 2u);
        EXPECT_EQ(tabs[1], 2 * tabs[0]);
        // Tenths of a millimetre back to pixels: within a pixel of 16 dialog units.
        EXPECT_NEAR(tabs[0] * box->GetDPI().x / 254.0, pixels, 1.0);
    }
}

TEST_F(FormTest, PromptLineRunsOnAWorkerAndKeepsGlobals) {
    RunLine("global g = 40");
    RunLine(wxString::FromUTF8("Print(\"答え\" .. ToString(g + 2))"));
    EXPECT_EQ(Output(), wxString::FromUTF8("\"答え42\"\n"));
    EXPECT_EQ(frame_->HistoryBox()->GetValue(),
              wxString::FromUTF8("Welcome to\nQuenloft ver 0.70\nOK\nglobal g = 40\nPrint(\"答え\" .. ToString(g + 2))\n"));
    EXPECT_EQ(frame_->InputBox()->GetValue(), "");
    RunLine("Print(1/0)");
    EXPECT_TRUE(Output().EndsWith(wxString::FromUTF8("エラー [1] ゼロで除算しました。\n")));
}

TEST_F(FormTest, EnterWhileRunningIsIgnoredAndEscapeStops) {
    Enter("while (true) do\nend");
    ASSERT_TRUE(running.load());
    Enter("Print(\"second\")");
    EXPECT_EQ(frame_->InputBox()->GetValue(), "Print(\"second\")");  // stays in the input
    LoopFor(100);
    EXPECT_TRUE(running.load());
    Key(frame_->InputBox(), WXK_ESCAPE);
    ASSERT_TRUE(LoopUntil([] { return !running.load(); }));
    EXPECT_EQ(Output(), "");
    RunLine("Print(\"after\")");
    EXPECT_EQ(Output(), "\"after\"\n");
}

// Escape pressed before the worker has started its run still stops it.
TEST_F(FormTest, EscapeRightAfterEnterStops) {
    for (int i = 0; i < 5; ++i) {
        Enter("while (true) do\nend");
        Key(frame_->InputBox(), WXK_ESCAPE);
        ASSERT_TRUE(LoopUntil([] { return !running.load(); })) << "pass " << i;
    }
    EXPECT_EQ(Output(), "");
}

TEST_F(FormTest, ManyPrintedLinesArriveInOrder) {
    RunLine("local i\nfor i = 1, 20000 do\nPrint(i)\nend");
    if (!Output().StartsWith("1")) ADD_FAILURE() << Output().Left(200);
    const wxString out = Output();
    EXPECT_TRUE(out.StartsWith("1\n2\n3\n"));
    EXPECT_TRUE(out.EndsWith("19999\n20000\n"));
    EXPECT_EQ(out.Freq('\n'), 20000u);
}

TEST_F(FormTest, UpAndDownMoveBetweenInputAndHistory) {
    frame_->InputBox()->SetFocus();
    Key(frame_->InputBox(), WXK_UP);
    LoopUntil([&] { return wxWindow::FindFocus() == frame_->HistoryBox(); }, 2000);
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(frame_->HistoryBox()));
    frame_->HistoryBox()->SetInsertionPointEnd();
    Key(frame_->HistoryBox(), WXK_DOWN);
    LoopUntil([&] { return wxWindow::FindFocus() == frame_->InputBox(); }, 2000);
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(frame_->InputBox()));
}

TEST_F(FormTest, WaitReadsKeysFromTheKeyButton) {
    // A while condition is evaluated once, so the script polls with a for
    // loop until the first key; both keys are pressed in one go, and the
    // script reads the rest only after a pause, whatever the machine's load.
    Enter("local n\nlocal k = nil\nfor n = 1, 3000 do\nk = Wait()\nif (k) then\nbreak\nend\nSleep(10)\nend\n"
          "Sleep(1000)\nPrint(k)\nPrint(Wait())\nPrint(Wait())");
    ASSERT_TRUE(running.load());
    KeybordButton* button = frame_->Canvas()->KeyButton();
    Key(button, 'A');
    Key(button, WXK_LEFT);
    ASSERT_TRUE(LoopUntil([&] { return !running.load() && bridge_->Idle(); }));
    EXPECT_EQ(Output(), "65\n37\nnil\n");
    // Keys pressed while nothing runs are not queued.
    Key(button, 'B');
    int code = 0;
    EXPECT_FALSE(KeyQueue::Take(code));
}

TEST_F(FormTest, LayoutTextBoxIsReadAndSetThroughItsVariable) {
    WriteFile("form.txt",
              "┏━━━━━━━━┓\n"
              "┃{T}(name)┃\n"
              "┗━━━━━━━━┛\n");
    RunLine("Layout(\"form.txt\")\nname = \"set by script\"");
    EXPECT_EQ(Output(), "");
    wxWindow* box = frame_->Canvas()->FindTextBox(L"name[0]");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetPosition(), wxPoint(16, 16 + 32));
    auto* text = dynamic_cast<wxTextCtrl*>(box);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), "set by script");
    text->ChangeValue(wxString::FromUTF8("打った"));
    RunLine("Print(name .. \"!\")");
    EXPECT_EQ(Output(), wxString::FromUTF8("\"打った!\"\n"));
    RunLine("LayoutClear()");
    EXPECT_EQ(frame_->Canvas()->FindTextBox(L"name[0]"), nullptr);
    EXPECT_NE(frame_->Canvas()->FindWindow(7002), nullptr);
}

TEST_F(FormTest, ListAndPrintShowATextBoxByItsCurrentText) {
    WriteFile("form.txt",
              "┏━━━━━━━━┓\n"
              "┃{T}(name)┃\n"
              "┗━━━━━━━━┛\n");
    RunLine("Layout(\"form.txt\")");
    auto* text = dynamic_cast<wxTextCtrl*>(frame_->Canvas()->FindTextBox(L"name[0]"));
    ASSERT_NE(text, nullptr);
    text->ChangeValue(wxString::FromUTF8("打った"));
    RunLine("List()\nPrint(List(true))\nPrint(\"goes on\")");
    EXPECT_EQ(Output(), wxString::FromUTF8("name = \"打った\"\n{\n\tname = \"打った\",\n}\n\"goes on\"\n"));
}

TEST_F(FormTest, CapturesAreNumberedAndReuseAFreedNumber) {
    RunLine("Print(1)");  // the run makes the output folder
    EXPECT_EQ(frame_->Capture(), L"output/capture_1.png");
    EXPECT_EQ(frame_->Capture(), L"output/capture_2.png");
    EXPECT_EQ(frame_->Capture(), L"output/capture_3.png");
    ASSERT_EQ(unlink("output/capture_1.png"), 0);
    EXPECT_EQ(frame_->Capture(), L"output/capture_1.png");
    wxImage image("output/capture_2.png", wxBITMAP_TYPE_PNG);
    EXPECT_EQ(image.GetSize(), wxSize(392, 373));
}

TEST_F(FormTest, CaptureWithoutTheOutputFolderSaysSo) {
    EXPECT_EQ(frame_->Capture(), L"");
    EXPECT_TRUE(Output().Contains(wxString::FromUTF8("キャプチャを保存できません")));
}

// Whether any pixel of the cell block is lit.
bool Lit(const wxImage& img, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (img.GetRed(x, y) > 80 || img.GetGreen(x, y) > 80 || img.GetBlue(x, y) > 80) return true;
    return false;
}

TEST_F(FormTest, PictureHasTextOnlyInItsCells) {
    WriteFile("box.txt", "┃{T}(a)┃\n");
    RunLine("Layout(\"box.txt\")\nLocation(3, 4)\nTextout(\"AB\")\nLocation(10, 6)\nTextout(\"漢\")");
    const std::wstring path = frame_->Capture();
    ASSERT_FALSE(path.empty());
    wxImage img(wxString(path.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(img.IsOk());
    const int top = 32;
    // Row 0: the two bars, at columns 0-1 and 9-10 (the box text is blanked).
    EXPECT_TRUE(Lit(img, 0, top, 16, 16));
    EXPECT_TRUE(Lit(img, 9 * 8, top, 16, 16));
    EXPECT_FALSE(Lit(img, 2 * 8 + 2, top, 7 * 8 - 4, 16));
    // "AB" at columns 3 and 4 of row 4; the full-width character at columns 10-11 of row 6.
    EXPECT_TRUE(Lit(img, 3 * 8, top + 4 * 16, 8, 16));
    EXPECT_TRUE(Lit(img, 4 * 8, top + 4 * 16, 8, 16));
    EXPECT_TRUE(Lit(img, 10 * 8, top + 6 * 16, 16, 16));
    // Nothing anywhere else: above the text area, the other rows, beside the text.
    EXPECT_FALSE(Lit(img, 0, 0, img.GetWidth(), top));
    EXPECT_FALSE(Lit(img, 0, top + 16, img.GetWidth(), 3 * 16));
    EXPECT_FALSE(Lit(img, 0, top + 4 * 16, 3 * 8 - 1, 16));
    EXPECT_FALSE(Lit(img, 5 * 8 + 1, top + 4 * 16, img.GetWidth() - 5 * 8 - 1, 16));
    EXPECT_FALSE(Lit(img, 0, top + 5 * 16, img.GetWidth(), 16));
    EXPECT_FALSE(Lit(img, 0, top + 6 * 16, 10 * 8 - 1, 16));
    EXPECT_FALSE(Lit(img, 12 * 8 + 1, top + 6 * 16, img.GetWidth() - 12 * 8 - 1, 16));
    EXPECT_FALSE(Lit(img, 0, top + 7 * 16 + 1, img.GetWidth(), img.GetHeight() - top - 7 * 16 - 1));
    if (HasFailure()) img.SaveFile("/tmp/q10/picture_check_failed.png", wxBITMAP_TYPE_PNG);
}

TEST_F(FormTest, WindowOperationsWithBadNumbersDoNotBreakTheFrame) {
    RunLine("WindowSize(-5, -7)\nWindowSize(2000000000, 2000000000)\nWindowSize(400, 300)\nWindowMove(-99999, 5)");
    EXPECT_EQ(Output(), "");
    // The floating frame reports each resize back to the pane when the X
    // server's answer arrives; the last one asked is the one that stays.
    EXPECT_TRUE(LoopUntil([&] { return frame_->Manager().GetPane("Console").floating_size == wxSize(400, 300); }))
        << frame_->Manager().GetPane("Console").floating_size.x << "x"
        << frame_->Manager().GetPane("Console").floating_size.y;
    RunLine("WindowClear()");
    EXPECT_FALSE(frame_->Manager().GetPane("Console").IsShown());
    RunLine("Window()");
    EXPECT_TRUE(frame_->Manager().GetPane("Console").IsShown());
    RunLine("Print(Execute(\"true\"))\nPrint(Execute(\"false\"))");
    EXPECT_EQ(Output(), "0\n1\n");
}

TEST_F(FormTest, ClipboardRoundTrip) {
    RunLine(wxString::FromUTF8("ClipCopy(\"クリップ\")\nPrint(ClipPaste())"));
    EXPECT_EQ(Output(), wxString::FromUTF8("\"クリップ\"\n"));
}

TEST_F(FormTest, ClosingTheFrameWhileAScriptRunsEndsIt) {
    Enter("while (true) do\nPrint(1)\nend");
    LoopFor(100);
    frame_->Close(true);
    frame_->Destroy();
    frame_ = nullptr;
    EXPECT_TRUE(LoopUntil([] { return !running.load(); }));
    EXPECT_FALSE(bridge_->FrameAlive());
}

TEST_F(FormTest, ClosingAPaneStopsTheScript) {
    Enter("while (true) do\nend");
    ASSERT_TRUE(running.load());
    LoopFor(200);  // the loop is running (a run clears earlier stop requests as it starts)
    wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
    close.SetPane(&frame_->Manager().GetPane("PromptOutput"));
    close.SetManager(&frame_->Manager());
    // The manager hands its events to the frame first, as for a click on the close button.
    frame_->GetEventHandler()->ProcessEvent(close);
    EXPECT_TRUE(LoopUntil([] { return !running.load(); }));
}

TEST_F(FormTest, ClosingStoresTheGeometryForTheSettingsFile) {
    frame_->SetSize(wxRect(20, 30, 640, 480));
    LoopFor(50);
    frame_->Close(true);
    frame_->Destroy();
    frame_ = nullptr;
    LoopFor(20);
    const WindowSettings& s = CurrentWindowSettings();
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 480);
    EXPECT_EQ(s.output.d, wxAUI_DOCK_BOTTOM);
    EXPECT_GT(s.output.rw, 0);
}

// Resident memory of this process in kB.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string ReadAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies a file of examples/ into the current folder.
void CopyExample(const char* name) {
    std::ifstream in(std::string(QUENLOFT_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ofstream out(name, std::ios::binary);
    out << in.rdbuf();
}

// A function defined by one prompt line (directly or by a script it ran)
// runs its own body when a later line calls it; memory stays where it was.
TEST_F(FormTest, FunctionOfAnEarlierLineRunsItsOwnBody) {
    WriteFile("lib.txt", "global function fromLib(text)\n  local f = File(\"lib_made.txt\")\n  f = text\nend\n");
    RunLine("global function f(a) Print(a) end");
    RunLine("global function w(text)\nlocal f = File(\"made.txt\")\nf = text\nend");
    RunLine("Run(\"lib.txt\")");
    const long before = ResidentKb();
    Enter("Print(\"a\") Print(\"b\") f(1)");
    const bool ended = LoopUntil([&] { return !running.load() && bridge_->Idle(); }, 5000);
    stopRequested = true;  // ends a call that went astray
    ASSERT_TRUE(ended);
    RunLine("w(\"written\")");
    RunLine("fromLib(\"by lib\")");
    EXPECT_EQ(Output(), "\"a\"\n\"b\"\n1\n");
    EXPECT_EQ(ReadAll("made.txt"), "written");
    EXPECT_EQ(ReadAll("lib_made.txt"), "by lib");
    EXPECT_LT(ResidentKb() - before, 20 * 1024);
}

// Keys typed right after the IDE opens go to the prompt input and run as a
// prompt line; after a run the input has the focus again.
TEST_F(FormTest, PromptInputHasTheFocusAtStartAndAfterARun) {
    ASSERT_TRUE(LoopUntil([&] { return wxWindow::FindFocus() == frame_->InputBox(); }, 3000));
    wxUIActionSimulator sim;
    sim.Text("Print(7)");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(LoopUntil([&] { return !Output().empty() && !running.load(); }, 5000)) << frame_->InputBox()->GetValue();
    EXPECT_EQ(Output(), "7\n");
    EXPECT_TRUE(frame_->HistoryBox()->GetValue().EndsWith("OK\nPrint(7)\n"));

    Enter("Sleep(300)");
    frame_->HistoryBox()->SetFocus();
    ASSERT_TRUE(LoopUntil([&] { return wxWindow::FindFocus() == frame_->HistoryBox(); }, 2000));
    ASSERT_TRUE(LoopUntil([&] { return !running.load() && bridge_->Idle(); }));
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(frame_->InputBox()));
}

// A script that gives the key button the focus keeps it there after its run.
TEST_F(FormTest, FocusStaysOnTheKeyButtonAScriptGaveItTo) {
    KeybordButton* button = frame_->Canvas()->KeyButton();
    Enter("Window()\nSleep(300)");
    ASSERT_TRUE(LoopUntil([&] { return wxWindow::FindFocus() == button; }, 3000));
    ASSERT_TRUE(LoopUntil([&] { return !running.load() && bridge_->Idle(); }));
    LoopFor(50);
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(button));
}

// The output pane keeps the last lines only; appends arrive in order.
TEST_F(FormTest, OutputPaneKeepsTheLastHundredThousandLines) {
    ASSERT_EQ(Form0::kOutputLines, 100000);
    RunLine("local i\nfor i = 1, 100007 do\nPrint(i)\nend");
    const wxString out = Output();
    EXPECT_TRUE(out.StartsWith("8\n9\n10\n")) << out.Left(20);
    EXPECT_TRUE(out.EndsWith("100006\n100007\n"));
    EXPECT_EQ(out.Freq('\n'), 100000u);
    RunLine("Print(\"more\")");
    EXPECT_TRUE(Output().StartsWith("9\n10\n"));
    EXPECT_TRUE(Output().EndsWith("100007\n\"more\"\n"));
}

// Execute leaves the GUI free: the frame can be closed meanwhile, and the
// run ends at once instead of when the command returns.
TEST_F(FormTest, ClosingTheFrameDuringExecuteEndsTheRun) {
    Enter("Print(Execute(\"sleep\", \"3\"))\nPrint(\"after\")");
    LoopFor(500);
    ASSERT_TRUE(running.load());
    EXPECT_TRUE(frame_->IsEnabled());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(frame_->Close());
    frame_ = nullptr;
    EXPECT_TRUE(LoopUntil([] { return !running.load(); }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// examples/keys_demo.txt lists the keys pressed on the key button and ends with Q.
TEST_F(FormTest, KeysDemoListsTheKeys) {
    CopyExample("keys_demo.txt");
    Enter("Run(\"keys_demo.txt\")");
    KeybordButton* button = frame_->Canvas()->KeyButton();
    auto shows = [](const wchar_t* text) { return Console::TextoutText().find(text) != std::wstring::npos; };
    ASSERT_TRUE(LoopUntil([&] { return shows(L"Keybord"); }));
    Key(button, 'A');
    ASSERT_TRUE(LoopUntil([&] { return shows(L"key 65"); }, 5000)) << Output();
    Key(button, WXK_LEFT);
    Key(button, 'Q');
    ASSERT_TRUE(LoopUntil([&] { return !running.load() && bridge_->Idle(); }));
    EXPECT_EQ(Output(), "\"done\"\n");
    EXPECT_EQ(Console::TextoutText(),
              L"Keybord を押してからキーを打ってください (Q で終了)\nkey 65\nkey 37");
}

// examples/layout_demo.txt shows its form and echoes what the box holds until Escape.
TEST_F(FormTest, LayoutDemoEchoesItsBox) {
    CopyExample("layout_demo.txt");
    CopyExample("layout_form.txt");
    Enter("Run(\"layout_demo.txt\")");
    wxTextCtrl* box = nullptr;
    ASSERT_TRUE(LoopUntil([&] {
        box = dynamic_cast<wxTextCtrl*>(frame_->Canvas()->FindTextBox(L"name[0]"));
        return box != nullptr && Console::TextoutText().find(L"入力: ここに入力") != std::wstring::npos;
    })) << Output();
    box->ChangeValue(wxString::FromUTF8("打った"));
    EXPECT_TRUE(LoopUntil([] { return Console::TextoutText().find(L"入力: 打った") != std::wstring::npos; }));
    Key(frame_->InputBox(), WXK_ESCAPE);
    ASSERT_TRUE(LoopUntil([] { return !running.load(); }));
    EXPECT_EQ(Output(), "");
}

}  // namespace

namespace {

// Not a test: the window print benchmark (bench/gui_print.sh) runs it with
// QUENLOFT_GUI_BENCH naming a script; it reports the milliseconds from Enter
// until the output pane holds every line the script printed.
TEST_F(FormTest, PrintBenchmark) {
    const char* script = std::getenv("QUENLOFT_GUI_BENCH");
    if (!script) GTEST_SKIP() << "QUENLOFT_GUI_BENCH not set";
    const auto start = std::chrono::steady_clock::now();
    Enter(wxString::Format("Run(\"%s\")", script));
    ASSERT_TRUE(LoopUntil([&] { return !running.load() && bridge_->Idle(); }, 600000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("gui_print_ms=%lld lines=%zu\n", static_cast<long long>(ms.count()), Output().Freq('\n'));
}

}  // namespace

// A run stopped at a breakpoint goes on with Resume() typed at the prompt and
// writes the same files as a run that never stopped.
TEST_F(FormTest, ResumeAtThePromptFinishesAStoppedInspection) {
    WriteFile("s.txt",
              "Debug(\"d.txt\")\nglobal function Add(a, b)\n  return a + b\nend\nlocal total = 0\n"
              "local i\nfor i = 1, 3 do\n  total = Add(total, i)\nend\nPrint(total)\n");
    auto readAll = [] {
        std::string all;
        for (const char* f : {"output/inspectWatch.txt", "output/inspectArrow.txt",
                              "output/documentFuncCallStack.txt", "output/documentVariableUse.txt"}) {
            std::ifstream in(f, std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "|";
        }
        return all;
    };
    WriteFile("d.txt", "\n\n\n\n\n\n＞ total, i\n");
    RunLine("Inspect(\"s.txt\")");
    const std::string plain = readAll();
    EXPECT_TRUE(Output().EndsWith("6\n"));

    WriteFile("d.txt", "\n\n\n\n\n\n＞ total, i\n\n\n○\n");
    RunLine("Inspect(\"s.txt\")");
    EXPECT_TRUE(Tools::HasStoppedRun());
    EXPECT_FALSE(Output().EndsWith("6\n6\n"));
    RunLine("Resume()");
    EXPECT_FALSE(Tools::HasStoppedRun());
    EXPECT_TRUE(Output().EndsWith("6\n6\n"));
    EXPECT_EQ(readAll(), plain);
}

namespace {

// The frame of a -f run, built as start-up builds it (console-only shape,
// the window record all zeros) and running a script file on the worker.
// The end of the run closes the frame, as it ends the program.
class ConsoleOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnterFreshProgram(dir_, oldDir_, true);
        if (HasFatalFailure()) return;
        frame_ = new Form0(true, wxPoint(0, 0), wxSize(1, 1), false);
        frame_->Show();
        InstallWindowBridge(frame_->Bridge().get());
    }
    void TearDown() override {
        stopRequested = true;
        LoopUntil([] { return !running.load(); });
        LoopUntil([&] { return !frame_; }, 2000);
        if (frame_) {
            frame_->Close(true);
            frame_->Destroy();
        }
        LoopFor(20);
        InstallWindowBridge(nullptr);
        consoleOnly = false;
        scriptRun = false;
        ResetProgram();
        Console::Reset();
        if (!oldDir_.empty()) EXPECT_EQ(chdir(oldDir_.c_str()), 0);
    }

    void RunFile(const std::wstring& path) {
        mode = RunState::ComponentFile;
        PushComponent(RunMode::Plain, path);
        ContainerControl::AddContainer(currentComponent);
        runFailed = false;
        ControllerThreadHandle::StartDetached();
    }
    static void Key(wxWindow* w, int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(w);
        w->ProcessWindowEvent(key);
    }
    static bool Shows(const wchar_t* text) { return Console::TextoutText().find(text) != std::wstring::npos; }
    static bool Covers(const wxSize& have, const wxSize& need) {
        return have.x >= need.x && have.y >= need.y;
    }
    static std::string Text(const wxSize& s) { return std::to_string(s.x) + "x" + std::to_string(s.y); }

    // The canvas area the console's two layers take: the 32-pixel band of
    // the buttons, then 8 x 16 pixel cells (a full-width character two).
    static wxSize TextArea() {
        int columns = 0;
        size_t rows = 0;
        for (const std::wstring& layer : {Console::LayoutText(), Console::TextoutText()}) {
            size_t n = 0;
            for (size_t start = 0; start < layer.size();) {
                size_t end = layer.find(L'\n', start);
                if (end == std::wstring::npos) end = layer.size();
                columns = std::max(columns, ByteLength(layer.substr(start, end - start)));
                ++n;
                start = end + 1;
            }
            rows = std::max(rows, n);
        }
        return wxSize(columns * 8, 32 + static_cast<int>(rows) * 16);
    }

    ScratchDir dir_;
    std::string oldDir_;
    wxWeakRef<Form0> frame_;
};

// Each window example run with -f shows its whole text: the window takes a
// size that holds every cell the script writes, and the canvas fills it.
TEST_F(ConsoleOnlyTest, KeysDemoWindowHoldsItsText) {
    CopyExample("keys_demo.txt");
    CapturedOutput out;
    RunFile(L"keys_demo.txt");
    ASSERT_TRUE(LoopUntil([] { return Shows(L"Keybord"); }));
    KeybordButton* button = frame_->Canvas()->KeyButton();
    Key(button, 'A');
    ASSERT_TRUE(LoopUntil([] { return Shows(L"key 65"); }, 5000));
    Key(button, WXK_LEFT);
    ASSERT_TRUE(LoopUntil([] { return Shows(L"key 37"); }, 5000));
    const wxSize need = TextArea();
    EXPECT_EQ(Text(need), Text(wxSize(51 * 8, 32 + 3 * 16)));
    EXPECT_TRUE(LoopUntil([&] { return Covers(frame_->GetClientSize(), need); }, 3000))
        << "frame " << Text(frame_->GetClientSize()) << ", text " << Text(need);
    EXPECT_TRUE(Covers(frame_->Canvas()->GetClientSize(), need)) << Text(frame_->Canvas()->GetClientSize());
    EXPECT_TRUE(frame_->Canvas()->IsShownOnScreen());
    Key(button, 'Q');
    EXPECT_TRUE(LoopUntil([&] { return !frame_; }));
    EXPECT_EQ(out.Text(), "\"done\"\n");
}

TEST_F(ConsoleOnlyTest, LayoutDemoWindowHoldsItsForm) {
    CopyExample("layout_demo.txt");
    CopyExample("layout_form.txt");
    RunFile(L"layout_demo.txt");
    wxWindow* box = nullptr;
    ASSERT_TRUE(LoopUntil([&] {
        box = frame_->Canvas()->FindTextBox(L"memo[0]");
        return box != nullptr && Shows(L"入力: ここに入力");
    }));
    const wxSize need = TextArea();
    EXPECT_EQ(Text(need), Text(wxSize(42 * 8, 32 + 13 * 16)));
    EXPECT_TRUE(LoopUntil([&] { return Covers(frame_->Canvas()->GetClientSize(), need); }, 3000))
        << "canvas " << Text(frame_->Canvas()->GetClientSize()) << ", text " << Text(need);
    // The last box of the form lies inside the canvas.
    const wxRect canvas(wxPoint(0, 0), frame_->Canvas()->GetClientSize());
    EXPECT_TRUE(canvas.Contains(box->GetRect())) << box->GetRect().GetBottom();
}

// Script window operations on the console-only frame: WindowSize sets the
// frame's size, Window() centres it as a 392 x 373 console would be, and
// WindowMove moves it; each keeps what the others set.
struct WindowCase {
    const char* script;
    bool centred;  // else at (10, 20)
    wxSize size;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.script; }

class ConsoleOnlyWindowTest : public ConsoleOnlyTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ConsoleOnlyWindowTest, SizeAndPlace) {
    const WindowCase& c = GetParam();
    std::ofstream(dir_.Path() + "/w.txt") << c.script << "\nwhile (true) do\n  Sleep(20)\nend\n";
    RunFile(L"w.txt");
    const wxRect screen = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
    const wxPoint at = c.centred ? wxPoint(screen.width / 2 - 196, screen.height / 2 - 186) : wxPoint(10, 20);
    EXPECT_TRUE(LoopUntil([&] { return frame_->GetPosition() == at && frame_->GetSize() == c.size; }, 3000))
        << c.script << ": at " << frame_->GetPosition().x << "," << frame_->GetPosition().y << " size "
        << Text(frame_->GetSize());
    // The canvas fills the frame inside the pane's border.
    EXPECT_EQ(Text(frame_->Canvas()->GetClientSize()), Text(c.size - wxSize(2, 2)));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ConsoleOnlyWindowTest,
                         ::testing::Values(WindowCase{"WindowSize(300, 200)\nWindow()", true, wxSize(300, 200)},
                                           WindowCase{"Window()\nWindowSize(300, 200)", true, wxSize(300, 200)},
                                           WindowCase{"WindowSize(300, 200)\nWindow()\nWindowMove(10, 20)", false,
                                                      wxSize(300, 200)},
                                           WindowCase{"WindowMove(10, 20)\nWindowSize(420, 320)", false,
                                                      wxSize(420, 320)}));

}  // namespace
