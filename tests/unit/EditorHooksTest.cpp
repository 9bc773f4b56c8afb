// What the IDE's script editor learns from the core after a run: where a
// script error happened (the failing script's path and row), where a stopped
// run waits, and the debug file it presets for an inspected script.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "app/Controller.h"
#include "support/Globals.h"
#include "tools/Tools.h"

namespace {

class EditorHooksTest : public InScratchFolder {
protected:
    // One prompt line, started as the prompt starts it; returns what it printed.
    std::string PromptLine(const std::wstring& line) {
        CapturedOutput out;
        sourceText = line;
        mode = 1;
        ResetComponents();
        PushComponent(0, L"[Prompt]");
        ContainerControl::AddContainer(currentComponent);
        Controller::RunLoop();
        return out.Text();
    }
};

TEST_F(EditorHooksTest, TheErrorPlaceNamesTheScriptThatFailed) {
    WriteFile("inner.txt", "Print(\"in\")\nPrint(1 / 0)\n");
    WriteFile("outer.txt", "Print(\"out\")\nRun(\"inner.txt\")\n");
    WriteFile("quote.txt", "Print(1)\nPrint(2)\nPrint(\"3)\n");
    struct Case {
        const wchar_t* line;
        const wchar_t* path;
        int row;
    };
    const Case cases[] = {
        {L"Run(\"outer.txt\")", L"inner.txt", 2},
        {L"Print(1 / 0)", L"[Prompt]", 1},
        {L"Run(\"quote.txt\")", L"quote.txt", 3},  // found while loading
    };
    for (const Case& c : cases) {
        PromptLine(c.line);
        std::wstring path;
        int row = 0;
        ASSERT_TRUE(Controller::LastErrorPlace(path, row)) << c.path;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(row, c.row) << c.path;
    }
    PromptLine(L"Print(\"fine\")");
    std::wstring path;
    int row = 0;
    EXPECT_FALSE(Controller::LastErrorPlace(path, row));
}

TEST_F(EditorHooksTest, APresetDebugFileActsOnItsScriptForOneRun) {
    WriteFile("p.txt", "local x = 1\nPrint(x)\nPrint(x + 1)\n");
    WriteFile("pDebug.txt", "\n\n○\n");
    std::wstring path;
    int row = 0;

    Tools::PresetDebugFile(L"other.txt", L"pDebug.txt");
    EXPECT_EQ(PromptLine(L"Inspect(\"p.txt\")"), "1\n2\n");
    EXPECT_FALSE(Tools::StoppedAt(path, row));

    Tools::PresetDebugFile(L"p.txt", L"pDebug.txt");
    EXPECT_EQ(PromptLine(L"Inspect(\"p.txt\")"), "1\n");
    ASSERT_TRUE(Tools::StoppedAt(path, row));
    EXPECT_EQ(path, L"p.txt");
    EXPECT_EQ(row, 3);
    EXPECT_EQ(PromptLine(L"Resume()"), "2\n");
    EXPECT_FALSE(Tools::StoppedAt(path, row));

    // Taken by that run: the next inspection runs without it.
    EXPECT_EQ(PromptLine(L"Inspect(\"p.txt\")"), "1\n2\n");
    EXPECT_FALSE(Tools::HasStoppedRun());
    // A plain run is never stopped, preset or not.
    Tools::PresetDebugFile(L"p.txt", L"pDebug.txt");
    EXPECT_EQ(PromptLine(L"Run(\"p.txt\")"), "1\n2\n");
    EXPECT_FALSE(Tools::HasStoppedRun());
}

}  // namespace
