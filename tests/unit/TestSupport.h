// Shared helpers of the unit tests: a fresh process state for every test,
// capture of standard output, and scratch folders.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/filename.h>

#include "app/Controller.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "support/Globals.h"
#include "support/Output.h"

// Everything written to standard output while the object lives.
class CapturedOutput {
public:
    CapturedOutput() { Output::CaptureTo(&text_); }
    ~CapturedOutput() { Output::CaptureTo(nullptr); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // The UTF-8 bytes written so far.
    const std::string& Text() {
        Output::Flush();
        return text_;
    }

private:
    std::string text_;
};

// A scratch folder under the system's temporary folder, removed with its
// contents at the end.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenloft-unit-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        if (made) path_ = made;
    }
    ~ScratchDir() {
        if (!path_.empty()) wxFileName::Rmdir(wxString::FromUTF8(path_), wxPATH_RMDIR_RECURSIVE);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::wstring WFile(const std::string& name) const {
        std::string p = File(name);
        return std::wstring(p.begin(), p.end());  // scratch names are ASCII
    }

private:
    std::string path_;
};

// Fresh components, load buffer and variable store.
class FreshState : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgram();
        loadBuffer.Clear();
        loadRow = 0;
    }
    void TearDown() override {
        ResetProgram();
        loadBuffer.Clear();
        loadRow = 0;
    }
};

// A fresh state with one script component "t.txt" and its container, as a
// running script has them.
class WithContainer : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        PushComponent(0, L"t.txt");
        ContainerControl::AddContainer(currentComponent);
    }
};

// A fresh state whose test runs in its own scratch folder (runs rebuild
// "output" in the current folder); the controller's run state is cleared on
// both sides of the test.
class InScratchFolder : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        ClearRunState();
        ASSERT_TRUE(dir_.Ok());
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir_ = buf;
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    }
    void TearDown() override {
        if (!oldDir_.empty()) EXPECT_EQ(chdir(oldDir_.c_str()), 0);
        ClearRunState();
        FreshState::TearDown();
    }
    static void ClearRunState() {
        mode = 0;
        runFailed = false;
        sourceText.clear();
    }

    ScratchDir dir_;
    std::string oldDir_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
