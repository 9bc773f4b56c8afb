// The verification tools driven through the controller as the prompt drives
// it: a run stopped at a breakpoint and continued by Resume() on a later
// prompt line writes the same files as a run that never stopped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "support/Globals.h"
#include "tools/Tools.h"

namespace {

const char* const kFiles[] = {"output/inspectWatch.txt", "output/inspectArrow.txt",
                              "output/documentFuncCallStack.txt", "output/documentVariableUse.txt",
                              "output/inspectResult.txt"};

// A script with a function, a loop and watches; its debug file is written by
// each test (with or without breakpoints).
const char* const kScript =
    "Debug(\"d.txt\")\n"
    "global function Add(a, b)\n"
    "  return a + b\n"
    "end\n"
    "local total = 0\n"
    "local i\n"
    "for i = 1, 3 do\n"
    "  total = Add(total, i)\n"
    "end\n"
    "Print(total)\n";

const char* const kUnitSettings =
    "INSPECT_mode = \"unit\"\n"
    "INSPECT_funcName = \"Add\"\n"
    "INSPECT_args = { 20, 22 }\n"
    "INSPECT_ret = 42\n";

class ResumeTest : public InScratchFolder {
protected:
    void SetUp() override {
        InScratchFolder::SetUp();
        WriteFile("s.txt", kScript);
        WriteFile("u.txt", kUnitSettings);
    }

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

    std::string Files() {
        std::string all;
        for (const char* f : kFiles) all += std::string("== ") + f + "\n" + ReadFile(f) + "\n";
        return all;
    }
};

struct Case {
    const char* name;
    const wchar_t* line;
    const char* watches;      // debug file without breakpoints
    const char* breakpoints;  // the same with breakpoints
    int stops;                // prompt lines that stop before the run ends
};

TEST_F(ResumeTest, ResumedRunsWriteTheFilesOfAnUninterruptedRun) {
    const Case cases[] = {
        // Stops before row 8 at every pass and before row 10.
        {"integration", L"Inspect(\"s.txt\")", "\n\n\n\n\n\n＞ total, i\n",
         "\n\n\n\n\n\n＞ total, i\n○\n\n○\n", 4},
        // A unit inspection stopped inside the function under test; the
        // verdict is written after Resume.
        {"unit", L"Inspect(\"s.txt\", \"u.txt\")", "\n＞ a, b\n", "\n＞ a, b\n○\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("d.txt", c.watches);
        const std::string plainOut = PromptLine(c.line);
        const std::string plainFiles = Files();
        ASSERT_FALSE(runFailed.load()) << plainOut;

        WriteFile("d.txt", c.breakpoints);
        std::string out = PromptLine(c.line);
        int stops = 0;
        while (Tools::HasStoppedRun() && stops < 100) {
            ++stops;
            out += PromptLine(L"Resume()");
        }
        EXPECT_EQ(stops, c.stops);
        EXPECT_FALSE(runFailed.load()) << out;
        EXPECT_EQ(out, plainOut);
        EXPECT_EQ(Files(), plainFiles);
        // Nothing is left to resume: another Resume() changes nothing.
        EXPECT_EQ(PromptLine(L"Resume()"), "");
        EXPECT_EQ(ReadFile("output/inspectWatch.txt"), "");
    }
}

TEST_F(ResumeTest, AStoppedRunHasWrittenItsFilesUpToTheStop) {
    WriteFile("d.txt", "\n\n\n\n\n\n\n\n\n○\n");
    PromptLine(L"Inspect(\"s.txt\")");
    const std::string watch = ReadFile("output/inspectWatch.txt");
    EXPECT_NE(watch.find("Coverage:\t9\r\n"), std::string::npos);
    EXPECT_EQ(watch.find("Coverage:\t10"), std::string::npos);
    EXPECT_EQ(ReadFile("output/documentVariableUse.txt"), "\r\ns.txt\r\n");
}

}  // namespace
