// The controller loop: the output folder prepared at every run and the run
// states (prompt text, component file, injected text). Each test runs in a
// scratch folder, because every run rebuilds "output" in the current folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <wx/filefn.h>

#include "TestSupport.h"
#include "engine/Engine.h"
#include "frontend/Tokenizer.h"
#include "support/Encoding.h"
#include "support/Globals.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class ControllerTest : public InScratchFolder {
protected:
    // A component "t.txt" with its container, holding the records of text (not run).
    void LoadedComponent(const std::wstring& text) {
        PushComponent(0, L"t.txt");
        ContainerControl::AddContainer(currentComponent);
        loadBuffer.Clear();
        loadRow = 0;
        Load(text);
        ReplaceRecords(std::move(loadBuffer));
        loadBuffer.Clear();
    }

    // Runs file from a fresh start under a step budget of budget steps; true
    // when the budget ended the run (its variables are then still there to
    // read, until the next ResetProgram).
    static bool RunWithinBudget(const std::wstring& file, long long budget) {
        ResetProgram();
        PushComponent(0, file);
        ContainerControl::AddContainer(currentComponent);
        mode = 2;
        Program::SetStepBudget(budget);
        Controller::RunLoop();
        const bool exhausted = Program::StepBudgetExhausted();
        Program::SetStepBudget(-1);
        return exhausted;
    }

    static std::wstring RecordsOf(const Component& c) {
        std::wstring out;
        for (const Token& t : c.records.Items())
            out += KindName(t.kind) + L":" + t.text + L"@" + std::to_wstring(t.row) + L" ";
        return out;
    }
};

TEST_F(ControllerTest, PrepareOutputFolderCreatesAMissingFolder) {
    ASSERT_FALSE(Exists("output"));
    PrepareOutputFolder();
    EXPECT_TRUE(wxDirExists("output"));
}

TEST_F(ControllerTest, PrepareOutputFolderEmptiesTheFolder) {
    ASSERT_EQ(mkdir("output", 0777), 0);
    WriteFile("output/inspectResult.txt", "old");
    WriteFile("output/capture_1.png", "png");
    WriteFile("keep.txt", "outside");
    PrepareOutputFolder();
    EXPECT_TRUE(wxDirExists("output"));
    EXPECT_FALSE(Exists("output/inspectResult.txt"));
    EXPECT_FALSE(Exists("output/capture_1.png"));
    EXPECT_TRUE(Exists("keep.txt"));
}

TEST_F(ControllerTest, PrepareOutputFolderLeavesSubfolders) {
    ASSERT_EQ(mkdir("output", 0777), 0);
    ASSERT_EQ(mkdir("output/sub", 0777), 0);
    WriteFile("output/sub/inner.txt", "x");
    WriteFile("output/top.txt", "x");
    PrepareOutputFolder();
    EXPECT_FALSE(Exists("output/top.txt"));
    EXPECT_TRUE(Exists("output/sub/inner.txt"));
}

TEST_F(ControllerTest, PrepareOutputFolderKeepsHiddenFilesAndTheFolder) {
    ASSERT_EQ(mkdir("output", 0777), 0);
    WriteFile("output/.keep", "x");
    WriteFile("output/top.txt", "x");
    PrepareOutputFolder();
    EXPECT_FALSE(Exists("output/top.txt"));
    EXPECT_TRUE(Exists("output/.keep"));
    EXPECT_TRUE(wxDirExists("output"));
}

TEST_F(ControllerTest, PromptTextRuns) {
    PushComponent(0, L"[Prompt]");
    ContainerControl::AddContainer(currentComponent);
    sourceText = L"Print(\"a\")\nPrint(1 + 2)";
    mode = 1;
    CapturedOutput out;
    Controller::RunLoop();
    EXPECT_EQ(out.Text(), "\"a\"\n3\n");
    EXPECT_EQ(mode.load(), 0);
    EXPECT_FALSE(running.load());
    EXPECT_FALSE(runFailed.load());
    EXPECT_EQ(sourceText, L"");
    EXPECT_TRUE(wxDirExists("output"));
}

TEST_F(ControllerTest, ComponentFileRuns) {
    WriteFile("s.txt", "local x = 4\nPrint(x * 2)\n");
    PushComponent(0, L"s.txt");
    ContainerControl::AddContainer(currentComponent);
    mode = 2;
    CapturedOutput out;
    Controller::RunLoop();
    EXPECT_EQ(out.Text(), "8\n");
    EXPECT_FALSE(runFailed.load());
}

TEST_F(ControllerTest, MissingComponentFileStopsSilently) {
    PushComponent(0, L"missing.txt");
    ContainerControl::AddContainer(currentComponent);
    mode = 2;
    CapturedOutput out;
    Controller::RunLoop();
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(mode.load(), 0);
    EXPECT_FALSE(running.load());
}

TEST_F(ControllerTest, InjectedTextRunsAndLeavesTheOldRecords) {
    LoadedComponent(L"x = 1\ny = 2");
    const std::wstring before = RecordsOf(Components::List()[0]);
    const int count = Components::List()[0].records.Count();
    sourceText = L"Print(1 + 2)";
    mode = 3;
    CapturedOutput out;
    Controller::RunLoop();
    EXPECT_EQ(out.Text(), "3\n");
    EXPECT_FALSE(runFailed.load());
    ASSERT_EQ(Components::List().size(), 1u);
    EXPECT_EQ(Components::List()[0].records.Count(), count);
    EXPECT_EQ(RecordsOf(Components::List()[0]), before);
}

TEST_F(ControllerTest, InjectedTextRowsFollowTheComponentsLastRow) {
    LoadedComponent(L"x = 1\ny = 2");
    sourceText = L"Print(5)\nundefinedName = 1";
    mode = 3;
    CapturedOutput out;
    Controller::RunLoop();
    EXPECT_EQ(out.Text(), "5\nエラー [4] 未定義の変数です。\n");
    EXPECT_TRUE(runFailed.load());
    EXPECT_EQ(mode.load(), 0);
}

TEST_F(ControllerTest, LoadFaultStopsTheLoop) {
    PushComponent(0, L"[Prompt]");
    ContainerControl::AddContainer(currentComponent);
    sourceText = L"Print(\"a\")\nPrint(";
    mode = 1;
    CapturedOutput out;
    Controller::RunLoop();
    EXPECT_EQ(out.Text(), "エラー [-] 括弧の相関が取れていません。\n");
    EXPECT_EQ(mode.load(), 0);
    EXPECT_FALSE(running.load());
}

// A step budget ends a loop whose statements run one after another without
// the interpreter in between exactly where it ends it step by step: every
// three steps more make one pass more (the assignment, the if header and the
// loop's end).
TEST_F(ControllerTest, StepBudgetCountsEachStatementOfAFastLoop) {
    WriteFile("s.txt", "local i = 0\nwhile (true) do\n  i = i + 1\n  if (i == 100000) then\n    break\n  end\nend\n");
    const auto passesWithin = [](long long budget) {
        const bool exhausted = RunWithinBudget(L"s.txt", budget);
        const Token i = ContainerControl::ReadVariable(L"i");
        ResetProgram();
        return exhausted ? TextToInt(i.text) : -1;
    };
    CapturedOutput out;
    const int first = passesWithin(40);
    ASSERT_GT(first, 5);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(passesWithin(40 + 3 * k), first + k) << k;
}

// A pass of two counters stopped by the step budget after each of its four
// statements in turn (i's assignment, j's, the if header, the loop's end):
// each step adds exactly what its statement writes, and the top level saved
// when the pass opened (at the previous end) holds the values it had then.
TEST_F(ControllerTest, StepBudgetStopsAFastPassAfterEachStatement) {
    WriteFile("p.txt",
              "local i = 0\nlocal j = 0\nwhile (true) do\n  i = i + 1\n  j = j + 2\n"
              "  if (i == 100000) then\n    break\n  end\nend\n");
    struct State {
        int i = -1, j = -1, savedI = -1, savedJ = -1;
    };
    const auto stateWithin = [](long long budget) {
        State st;
        if (RunWithinBudget(L"p.txt", budget)) {
            st.i = TextToInt(ContainerControl::ReadVariable(L"i").text);
            st.j = TextToInt(ContainerControl::ReadVariable(L"j").text);
            for (const ScriptScope& ss : ContainerControl::ScriptScopes()) {
                const FieldArray& vars = ss.scope.vars.get();
                const int a = vars.Find(L"i"), b = vars.Find(L"j");
                if (a < 0 || b < 0) continue;
                st.savedI = TextToInt(vars[a].value.text);
                st.savedJ = TextToInt(vars[b].value.text);
            }
        }
        ResetProgram();
        return st;
    };
    CapturedOutput out;
    State prev = stateWithin(40);
    ASSERT_GT(prev.i, 5);
    bool prevStill = false;
    for (long long budget = 41; budget <= 52; ++budget) {
        const State st = stateWithin(budget);
        const int di = st.i - prev.i, dj = st.j - prev.j;
        const bool still = di == 0 && dj == 0;
        EXPECT_TRUE((di == 1 && dj == 0) || (di == 0 && dj == 2) || still) << budget;
        EXPECT_TRUE(st.j == 2 * st.i || st.j == 2 * st.i - 2) << budget;
        // Two steps in a row writing nothing: the if header, then the end
        // that saved the top level as it stands.
        EXPECT_EQ(st.savedI, still && prevStill ? st.i : st.i - 1) << budget;
        EXPECT_EQ(st.savedJ, 2 * st.savedI) << budget;
        prev = st;
        prevStill = still;
    }
}

// A recursion whose calls, returns and first statements run one after
// another without the interpreter in between stops under a step budget
// exactly where the interpreter stops it step by step: on the way down every
// four steps more enter one call more (a statement's line end is passed
// within its step, in a function body as at the top level), on the way back
// every four steps more finish one level more.
TEST_F(ControllerTest, StepBudgetCountsEachStepOfFastCalls) {
    WriteFile("c.txt",
              "global calls = 0\nglobal back = 0\nlocal function down(n)\n  calls = calls + 1\n"
              "  if (n == 0) then\n    return 0\n  end\n  local r = down(n - 1)\n  back = back + 1\n"
              "  return r + 1\nend\nglobal got = down(40)\n");
    // calls and back as the budget left them (-1, -1 once the run ended).
    const auto stateWithin = [](long long budget) {
        const bool exhausted = RunWithinBudget(L"c.txt", budget);
        std::pair<int, int> state{-1, -1};
        if (exhausted)
            state = {TextToInt(ContainerControl::ReadVariable(L"calls").text),
                     TextToInt(ContainerControl::ReadVariable(L"back").text)};
        ResetProgram();
        return state;
    };
    CapturedOutput out;
    const std::pair<int, int> down = stateWithin(100);
    ASSERT_GT(down.first, 5);
    ASSERT_EQ(down.second, 0);
    const std::pair<int, int> up = stateWithin(260);
    ASSERT_EQ(up.first, 41);
    ASSERT_GT(up.second, 5);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(stateWithin(100 + 4 * k), std::make_pair(down.first + k, 0)) << k;
        EXPECT_EQ(stateWithin(260 + 4 * k), std::make_pair(41, up.second + k)) << k;
    }
}

}  // namespace
