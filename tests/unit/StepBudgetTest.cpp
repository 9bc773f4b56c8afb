// A run stopped by the step budget (as by a stop request) after every number
// of steps in turn passes through the same states with the expression
// shortcuts on and off: the lines printed so far, the variables in reach with
// their values, and the saved top levels. The scripts
// mix what the readings take differently: nested loops with break and
// continue, table reads in conditions and arguments, calls returning several
// values, recursion, a table argument, another script's functions and a
// group's variables.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "engine/Engine.h"
#include "runtime/Value.h"
#include "support/Globals.h"

namespace {

class StepBudgetTest : public InScratchFolder {
protected:
    void TearDown() override {
        Engine::AllowExpressionShortcut(true);
        Program::SetStepBudget(-1);
        InScratchFolder::TearDown();
    }

    static std::string Utf8(const std::wstring& w) { return std::string(w.begin(), w.end()); }

    static std::wstring Describe(const FieldArray& vars) {
        std::wstring out;
        for (int i = 0; i < vars.Count(); ++i) {
            const Token& v = vars[i].value;
            out += vars[i].name + L"=" + KindName(v.kind) + L":";
            out += v.kind == Kind::TABLE ? FormatLiteral(v, 0) : v.text;
            out += L"\n";
        }
        return out;
    }

    // Everything observable of a run of file stopped after budget steps;
    // empty when the run ended before the budget did.
    static std::string StateWithin(const std::wstring& file, long long budget, bool shortcut) {
        Engine::AllowExpressionShortcut(shortcut);
        ResetProgram();
        PushComponent(0, file);
        ContainerControl::AddContainer(currentComponent);
        mode = 2;
        CapturedOutput out;
        Program::SetStepBudget(budget);
        Controller::RunLoop();
        const bool exhausted = Program::StepBudgetExhausted();
        Program::SetStepBudget(-1);
        std::string state;
        if (exhausted) {
            std::wstring w = L"vars:\n" + Describe(ContainerControl::CollectVariables());
            for (const ScriptScope& ss : ContainerControl::ScriptScopes())
                w += L"saved " + ss.filePath + L":\n" + Describe(ss.scope.vars.get());
            state = "out:\n" + out.Text() + Utf8(w);
        }
        ResetProgram();
        return state;
    }

    // The states a reading passes through: the run stopped after every
    // budget from 1 until it ends within one, each state kept once (the
    // same state stopped in again, a step later, is not kept twice).
    static std::vector<std::string> StatesOf(const std::wstring& file, bool shortcut) {
        std::vector<std::string> states;
        for (long long budget = 1; budget < 20000; ++budget) {
            const std::string state = StateWithin(file, budget, shortcut);
            if (state.empty()) return states;
            if (states.empty() || states.back() != state) states.push_back(state);
        }
        ADD_FAILURE() << "no end within the budgets";
        return states;
    }

    // The frames take one token a step, the shortcuts a whole statement (or
    // a whole call's entry) a step, so the shortcuts pass through fewer
    // states; each of theirs must be one the frames pass through, in the
    // same order. Returns how many states the shortcuts showed.
    static size_t CompareReadings(const std::wstring& file) {
        const std::vector<std::string> fast = StatesOf(file, true);
        const std::vector<std::string> frames = StatesOf(file, false);
        size_t at = 0;
        for (size_t i = 0; i < fast.size(); ++i) {
            while (at < frames.size() && frames[at] != fast[i]) ++at;
            if (at == frames.size()) {
                ADD_FAILURE() << "state " << i << " of the shortcuts never met in the frames:\n"
                              << fast[i] << "\nafter the shortcuts' state:\n"
                              << (i ? fast[i - 1] : std::string("(start)"));
                return i;
            }
            ++at;
        }
        EXPECT_EQ(fast.empty() ? std::string() : fast.back(), frames.empty() ? std::string() : frames.back());
        return fast.size();
    }
};

TEST_F(StepBudgetTest, NestedLoopsAndTableReadsStopAlikeInBothReadings) {
    WriteFile("loops.txt",
              "local grid = { { 1, 2, 3, }, { 4, 5, 6, }, }\n"
              "local i\nlocal j\nlocal k\nlocal v\nlocal sum = 0\nlocal n = 0\n"
              "for i = 1, 2 do\n"
              "  for j = 1, 3 do\n"
              "    if (grid[i][j] % 2 == 0) then\n      continue\n    end\n"
              "    n = 0\n"
              "    while (true) do\n      n = n + 1\n"
              "      if (n > grid[i][j]) then\n        break\n      elseif (n == 2) then\n        continue\n"
              "      else\n        sum = sum + n * grid[i][j]\n      end\n    end\n"
              "  end\n"
              "end\n"
              "local row = grid[2]\n"
              "foreach k, v in row do\n  if (v > 4) then\n    break\n  end\n  sum = sum + Len(ToString(v))\nend\n"
              "Print(sum)\n");
    EXPECT_GT(CompareReadings(L"loops.txt"), 40u);
}

TEST_F(StepBudgetTest, CallsReturnsAndRecursionStopAlikeInBothReadings) {
    WriteFile("calls.txt",
              "local function divmod(a, b)\n  return a / b, a % b\nend\n"
              "local function add(a, b)\n  return a + b\nend\n"
              "local function fib(n)\n  if (n < 2) then\n    return n\n  end\n"
              "  return fib(n - 1) + fib(n - 2)\nend\n"
              "local function bump(t)\n  t.n = t.n + 1\n  return t\nend\n"
              "local function find(t, want)\n  local i\n  local j\n"
              "  for i = 1, 3 do\n    for j = 1, 3 do\n"
              "      if (t[i] * j == want) then\n        return i, j\n      end\n    end\n  end\n"
              "  return 0, 0\nend\n"
              "local c = { n = 0, }\nlocal back = bump(c)\nlocal q = divmod(17, 5)\n"
              "local r = add(divmod(17, 5))\nlocal f = fib(6)\nlocal data = { 2, 3, 5, }\n"
              "local s = add(find(data, 10))\n"
              "Print(q + r + f + s + back.n + c.n)\n");
    EXPECT_GT(CompareReadings(L"calls.txt"), 80u);
}

TEST_F(StepBudgetTest, CrossScriptCallsAndGroupsStopAlikeInBothReadings) {
    WriteFile("lib.txt",
              "global function twice(n)\n  return n * 2\nend\n"
              "[Acc]\nlocal total = 0\nlocal function add(v)\n  total = total + v\n  return total\nend\n[Acc]-\n");
    WriteFile("main.txt",
              "Require(\"lib.txt\")\nlocal i\nlocal got = 0\n"
              "for i = 1, 4 do\n  if (twice(i) > 5) then\n    Acc::add(twice(i))\n  else\n"
              "    Acc::total = Acc::total + i\n  end\n  got = got + Acc::total\nend\n"
              "Print(got)\n");
    EXPECT_GT(CompareReadings(L"main.txt"), 40u);
}

// A stop request from another thread (as Escape sends it) ends a loop
// between two statements in both readings: the pass's variables are then
// exactly those of a whole number of statements (j and k follow i by at
// most the one pass under way), whatever moment the request came.
TEST_F(StepBudgetTest, StopRequestEndsALoopBetweenStatementsInBothReadings) {
    // The script makes a folder just before its loop: the stop request is
    // timed from then, not from the run's start (which a loaded machine
    // can delay beyond the shortest wait).
    WriteFile("stop.txt",
              "local i = 0\nlocal j = 0\nlocal k = 0\nlocal t = { 0, }\nFolderCreate(\"looping\")\n"
              "local function three(v)\n  return v + 3\nend\n"
              "while (true) do\n  i = i + 1\n  j = j + 2\n  k = three(k)\n  t[1] = t[1] + 1\n"
              "  if (i == 2000000000) then\n    break\n  end\nend\n");
    for (const bool shortcut : {true, false}) {
        for (const int afterMs : {5, 20, 40}) {
            Engine::AllowExpressionShortcut(shortcut);
            ResetProgram();
            PushComponent(0, L"stop.txt");
            ContainerControl::AddContainer(currentComponent);
            mode = 2;
            stopRequested.store(false);
            // A backstop, should the request be lost: the budget then ends the run.
            Program::SetStepBudget(400000000);
            std::thread stopper([afterMs] {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!std::filesystem::exists("looping") && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::filesystem::remove("looping");
                std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
                stopRequested.store(true);
            });
            {
                CapturedOutput out;
                Controller::RunLoop();
            }
            stopper.join();
            EXPECT_FALSE(Program::StepBudgetExhausted()) << shortcut;
            Program::SetStepBudget(-1);
            stopRequested.store(false);
            const int i = TextToInt(ContainerControl::ReadVariable(L"i").text);
            const int j = TextToInt(ContainerControl::ReadVariable(L"j").text);
            const int k = TextToInt(ContainerControl::ReadVariable(L"k").text);
            EXPECT_GT(i, 0) << shortcut << " " << afterMs;
            // After i's statement, after j's, after k's (or inside its call).
            const bool whole = (j == 2 * i - 2 && k == 3 * i - 3) || (j == 2 * i && k == 3 * i - 3) ||
                               (j == 2 * i && k == 3 * i);
            EXPECT_TRUE(whole) << shortcut << " i=" << i << " j=" << j << " k=" << k;
            ResetProgram();
        }
    }
}

}  // namespace
