// The console built-ins as scripts call them: Textout and Location on the
// textout layer, Layout making TEXTBOX variables and asking for text boxes,
// LayoutClear removing them, and the errors of a bad layout file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <vector>

#include "TestSupport.h"
#include "console/ConsoleState.h"
#include "frontend/Tokenizer.h"
#include "support/Globals.h"
#include "support/WindowBridge.h"

namespace {

// Records what the worker asks of the window; text boxes hold values.
class RecordingBridge : public WindowBridge {
public:
    // Requests in the order they arrive, kept across Run calls; a test that wants only the later
    // ones clears the list itself.
    std::vector<std::wstring> calls;
    // Keyed by the full box name, index included, such as "n[0]".
    std::map<std::wstring, std::wstring> boxes;

    bool FrameAlive() override { return true; }
    // Pieces are joined in output, so the text compares the same however it was split, while
    // appends tells how many pieces came.
    void AppendPromptOutput(const std::wstring& text) override {
        output += text;
        ++appends;
    }
    void ShowConsole() override {}
    void HideConsole() override {}
    void SetConsoleSize(int, int) override {}
    void MoveMainWindow(int, int) override {}
    void CloseMainWindow() override {}
    int ExecuteOnGuiThread(const std::wstring&) override { return 0; }
    void RefreshConsole() override { calls.push_back(L"refresh"); }
    // Logged as name, then x,y,w,h, with " multi" at the end for a multi-line box; the new box
    // starts empty.
    void CreateTextBox(const std::wstring& name, int x, int y, int w, int h, bool multi) override {
        calls.push_back(L"create " + name + L" " + std::to_wstring(x) + L"," + std::to_wstring(y) + L"," +
                        std::to_wstring(w) + L"," + std::to_wstring(h) + (multi ? L" multi" : L""));
        boxes[name] = L"";
    }
    void RemoveTextBoxes() override {
        calls.push_back(L"remove");
        boxes.clear();
    }
    std::wstring GetTextBoxValue(const std::wstring& name) override {
        auto it = boxes.find(name);
        return it == boxes.end() ? std::wstring() : it->second;
    }
    // An unknown name is ignored, so a box exists only after CreateTextBox.
    void SetTextBoxValue(const std::wstring& name, const std::wstring& value) override {
        auto it = boxes.find(name);
        if (it != boxes.end()) it->second = value;
    }
    bool HasFrame() override { return true; }
    void ClipCopy(const std::wstring&) override {}
    std::wstring ClipPaste() override { return std::wstring(); }

    std::wstring output;
    // Run does not reset this count.
    int appends = 0;
};

class ConsoleBuiltinsTest : public InScratchFolder {
protected:
    void SetUp() override {
        InScratchFolder::SetUp();
        Console::Reset();
        InstallWindowBridge(&bridge_);
    }
    // The bridge is a member of the fixture, so it is uninstalled here, before it is destroyed.
    void TearDown() override {
        InstallWindowBridge(nullptr);
        Console::Reset();
        InScratchFolder::TearDown();
    }
    // Runs text as a prompt line; returns what it printed.
    std::wstring Run(const std::wstring& text) {
        // Only the output starts afresh; a variable made by Layout in one Run can still be read in
        // the next.
        bridge_.output.clear();
        ResetComponents();
        PushComponent(0, L"[Prompt]");
        ContainerControl::AddContainer(currentComponent);
        sourceText = text;
        mode = 1;
        Controller::RunLoop();
        return bridge_.output;
    }

    RecordingBridge bridge_;
};

// A printed line of several MB (a chain of 1 500 nested tables, one tab per
// level on every line) reaches the pane in pieces, exactly as one line.
TEST_F(ConsoleBuiltinsTest, PrintWritesALongLineToThePaneInPieces) {
    const int depth = 1500;
    std::wstring want;
    // With a depth of 2 the loops give "{\n\tnext = {\n\t\tnext = {\t\t},\n\t},\n}": the innermost
    // table is empty, so its braces share a line with the tabs between them. At 1500 the tabs
    // alone come to 2,250,000 characters.
    for (int k = 0; k < depth; ++k) want += L"{\n" + std::wstring(static_cast<size_t>(k + 1), L'\t') + L"next = ";
    want += L"{" + std::wstring(depth, L'\t') + L"}";
    for (int k = depth - 1; k >= 0; --k) want += L",\n" + std::wstring(static_cast<size_t>(k), L'\t') + L"}";
    want += L"\n\"end\"\n";
    bridge_.appends = 0;
    EXPECT_EQ(Run(L"local root = {}\nlocal cur = root\nlocal i\nfor i = 1, " + std::to_wstring(depth) +
                  L" do\n  local n = {}\n  cur.next = n\n  cur = n\nend\nPrint(root)\nPrint(\"end\")"),
              want);
    // Two Print calls sent whole would make two appends; more than that shows the long line was
    // divided.
    EXPECT_GT(bridge_.appends, 2);
}

TEST_F(ConsoleBuiltinsTest, TextoutWritesAtTheLocationAndRefreshes) {
    EXPECT_EQ(Run(L"Location(3, 1)\nTextout(\"ab\")"), L"");
    EXPECT_EQ(Console::TextoutText(), L"\n   ab");
    // Location and Textout together ask for a single refresh.
    EXPECT_EQ(bridge_.calls, std::vector<std::wstring>{L"refresh"});
    Run(L"TextoutClear()");
    EXPECT_EQ(Console::TextoutText(), L"");
}

TEST_F(ConsoleBuiltinsTest, LayoutBoxesBecomeVariablesAndTables) {
    WriteFile("form.txt",
              "┏━━━━━━┓\n"
              "┃{T}(v)┃\n"
              "┣━━━━━━┫\n"
              "┃{T}(v)┃\n"
              "┃{T}(n)┃\n"
              "┗━━━━━━┛\n");
    // The name v stands in two boxes and becomes a table; n stands in one and reads as a string.
    EXPECT_EQ(Run(L"Layout(\"form.txt\")\nPrint(GetType(v))\nPrint(GetType(n))"), L"\"TABLE\"\n\"STRING\"\n");
    // Old boxes go first, and the refresh comes last. A column is 8 wide and a row 16 high: the
    // full-width border puts x at 16, the six characters of "{T}(v)" give a width of 48, and row 3
    // gives y = 48.
    EXPECT_EQ(bridge_.calls, (std::vector<std::wstring>{L"remove", L"create v[0] 16,16,48,16",
                                                         L"create v[1] 16,48,48,16", L"create n[0] 16,64,48,16",
                                                         L"refresh"}));
    // Two rows of eight characters and a newline each make 18; the box's marker is blanked with
    // six spaces.
    EXPECT_EQ(Console::LayoutText().substr(0, 18), L"┏━━━━━━┓\n┃      ┃\n");

    // The variable reads and sets the box.
    EXPECT_EQ(Run(L"n = \"typed\"\nPrint(n)\nPrint(Len(n))"), L"\"typed\"\n5\n");
    EXPECT_EQ(bridge_.boxes[L"n[0]"], L"typed");
    // Changed behind the script's back, as typing in the window would, to show that a read fetches
    // the box's present value.
    bridge_.boxes[L"n[0]"] = L"from the box";
    EXPECT_EQ(Run(L"Print(n)"), L"\"from the box\"\n");

    // LayoutClear removes the boxes, the layer and every TEXTBOX variable.
    bridge_.calls.clear();
    EXPECT_EQ(Run(L"LayoutClear()\nPrint(n)"), L"nil\n");
    EXPECT_EQ(bridge_.calls, (std::vector<std::wstring>{L"remove", L"refresh"}));
    EXPECT_EQ(Console::LayoutText(), L"");
    EXPECT_EQ(Run(L"Print(v)"), L"nil\n");
}

TEST_F(ConsoleBuiltinsTest, LayoutClearWithoutLayoutStillRemovesTextBoxVariables) {
    WriteFile("one.txt", "┃{TA}(memo)┃\n");
    Run(L"Layout(\"one.txt\")");
    // Entry 0 is the "remove" that precedes the boxes. "{TA}(memo)" has ten characters, hence the
    // width of 80.
    EXPECT_EQ(bridge_.calls[1], L"create memo[0] 16,0,80,0 multi");
    // The second LayoutClear finds no layout; the ordinary global keep must survive both.
    EXPECT_EQ(Run(L"global keep = 1\nLayoutClear()\nLayoutClear()\nPrint(keep)\nPrint(memo)"),
              L"1\nnil\n");
}

TEST_F(ConsoleBuiltinsTest, BadLayoutFilesAreErrors) {
    // The leading newline puts the call on row 2, which the error reports along with the file
    // name.
    EXPECT_EQ(Run(L"\nLayout(\"missing.txt\")"), L"エラー [2] ファイルが存在しません。\nmissing.txt\n");
    WriteFile("bad.txt", "┃{T}(a)\n");
    // The row opens with a border that has no partner on its right.
    EXPECT_EQ(Run(L"Layout(\"bad.txt\")"), L"エラー [1] 「┃」の相関が取れていません。\n");
    EXPECT_TRUE(runFailed.load());
}

}  // namespace
