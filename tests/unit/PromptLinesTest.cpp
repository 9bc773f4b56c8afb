// Lines run one after another as the IDE's prompt runs them: globals and
// functions an earlier line defined (directly or in a script it ran) stay,
// and a call runs its function's own body.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/Engine.h"

namespace {

class PromptLinesTest : public InScratchFolder {
protected:
    // One prompt line, run to its end (a step budget ends a run that would
    // not end: a call jumping into other records loops forever).
    std::string Line(const std::wstring& text) {
        CapturedOutput out;
        PreparePromptLine(text);
        Program::SetStepBudget(200000);
        Controller::RunLoop();
        EXPECT_FALSE(Program::StepBudgetExhausted()) << "endless run";
        Program::SetStepBudget(-1);
        return out.Text();
    }
};

TEST_F(PromptLinesTest, FunctionOfAnEarlierLineRunsItsOwnBody) {
    EXPECT_EQ(Line(L"global function f(a) Print(a) end"), "");
    EXPECT_EQ(Line(L"Print(\"a\") Print(\"b\") f(1)"), "\"a\"\n\"b\"\n1\n");
    EXPECT_EQ(Line(L"f(\"x\")"), "\"x\"\n");
    // Defined on several lines of one entry, calling one another across entries.
    EXPECT_EQ(Line(L"global function fact(n)\nif (n < 2) then\nreturn 1\nend\nreturn n * fact(n - 1)\nend"), "");
    EXPECT_EQ(Line(L"global function both(n)\nreturn twice(fact(n))\nend"), "");
    EXPECT_EQ(Line(L"global function twice(n)\nreturn n * 2\nend"), "");
    EXPECT_EQ(Line(L"Print(both(5))\nPrint(fact(3))"), "240\n6\n");
    // An error in a body defined earlier is reported at its own row.
    EXPECT_EQ(Line(L"\n\nglobal function bad()\nreturn 1 / 0\nend"), "");
    EXPECT_EQ(Line(L"bad()"), "エラー [4] ゼロで除算しました。\n");
}

TEST_F(PromptLinesTest, PromptLocalsAndTheirFunctionsStay) {
    EXPECT_EQ(Line(L"local n = 10"), "");
    EXPECT_EQ(Line(L"local function add(k)\nreturn n + k\nend"), "");
    EXPECT_EQ(Line(L"Print(add(5))"), "15\n");
}

TEST_F(PromptLinesTest, FunctionOfAScriptAnEarlierLineRanStaysCallable) {
    WriteFile("lib.txt", "global base = 100\nglobal function lib(a)\nPrint(\"lib \" .. ToString(a + base))\nend\n");
    EXPECT_EQ(Line(L"Run(\"lib.txt\")"), "");
    EXPECT_EQ(Line(L"lib(1)"), "\"lib 101\"\n");
    EXPECT_EQ(Line(L"Print(\"between\")\nlib(2)"), "\"between\"\n\"lib 102\"\n");
    // Many lines later the loaded scripts are still those two.
    for (int i = 0; i < 50; ++i) Line(L"lib(3)");
    EXPECT_EQ(Components::List().size(), 2u);
}

// A copy of a function value whose script was loaded again with other text:
// the position names no definition there any more.
TEST_F(PromptLinesTest, ValueWhoseDefinitionIsGoneIsErrorTwo) {
    WriteFile("lib.txt", "Print(\"one\")\nPrint(\"two\")\nglobal function old()\nPrint(\"old\")\nend\n");
    EXPECT_EQ(Line(L"Run(\"lib.txt\")\nglobal keep = old"), "\"one\"\n\"two\"\n");
    WriteFile("lib.txt", "Print(\"a\")\nPrint(\"b\")\nPrint(\"c\")\nPrint(\"d\")\n");
    EXPECT_EQ(Line(L"Run(\"lib.txt\")"), "\"a\"\n\"b\"\n\"c\"\n\"d\"\n");
    EXPECT_EQ(Line(L"Print(1)\nkeep()"), "1\nエラー [2] 未定義の関数です。\n");
    WriteFile("lib.txt", "Print(1)\n");
    EXPECT_EQ(Line(L"Run(\"lib.txt\")\nglobal keep = 5"), "1\n");
}

// The same, the call made inside the script loaded again, where the position
// now names a call site that looks like a parameter list.
TEST_F(PromptLinesTest, ValueWhoseDefinitionIsGoneIsErrorTwoInItsOwnScript) {
    WriteFile("lib.txt", "Print(1)\nglobal function old()\nPrint(\"old\")\nend\n");
    EXPECT_EQ(Line(L"Run(\"lib.txt\")\nglobal keep = old"), "1\n");
    WriteFile("lib.txt", "local z = keep()\nq(a)\n");
    for (const wchar_t* shortcut : {L"on", L"off"}) {
        Engine::AllowExpressionShortcut(std::wstring(shortcut) == L"on");
        EXPECT_EQ(Line(L"Run(\"lib.txt\")"), "エラー [1] 未定義の関数です。\n") << shortcut;
        WriteFile("lib.txt", "Print(1)\nglobal function old()\nPrint(\"old\")\nend\n");
        EXPECT_EQ(Line(L"Run(\"lib.txt\")\nglobal keep = old"), "1\n");
        WriteFile("lib.txt", "local z = keep()\nq(a)\n");
    }
    Engine::AllowExpressionShortcut(true);
}

// A line stopped inside a script it ran (as Escape stops it) leaves that
// script where it stopped; the next lines still run, earlier functions too.
TEST_F(PromptLinesTest, AfterAStopInsideARunScriptLinesGoOn) {
    WriteFile("loop.txt", "global function inLoop(a)\nPrint(a)\nend\nwhile (true) do\nend\n");
    EXPECT_EQ(Line(L"global function f(a) Print(a) end"), "");
    {
        CapturedOutput out;
        PreparePromptLine(L"Run(\"loop.txt\")\nPrint(\"never\")");
        Program::SetStepBudget(1000);
        Controller::RunLoop();
        EXPECT_TRUE(Program::StepBudgetExhausted());
        Program::SetStepBudget(-1);
        EXPECT_EQ(out.Text(), "");
    }
    EXPECT_EQ(Line(L"f(1)\ninLoop(2)\nf(3)"), "1\n2\n3\n");
}

// After an error the store starts afresh: an earlier line's function is gone.
TEST_F(PromptLinesTest, AfterAnErrorEarlierFunctionsAreUndefined) {
    EXPECT_EQ(Line(L"global function f() Print(1) end"), "");
    EXPECT_EQ(Line(L"Print(1 / 0)"), "エラー [1] ゼロで除算しました。\n");
    EXPECT_EQ(Line(L"f()"), "エラー [1] 未定義の関数です。\n");
}

}  // namespace
