// The existence tests the core answers without the toolkit must give the
// toolkit's own answers: scripts and the command line relied on those.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <wx/filefn.h>

#include "TestSupport.h"
#include "support/FileSystem.h"

namespace {

class FileSystemTest : public InScratchFolder {};

TEST_F(FileSystemTest, AnswersAsTheToolkitDoes) {
    WriteFile("file.txt", "x");
    ASSERT_EQ(mkdir("dir", 0777), 0);
    ASSERT_EQ(symlink("file.txt", "link"), 0);
    ASSERT_EQ(symlink("dir", "dirlink"), 0);
    ASSERT_EQ(symlink("nothing", "dangling"), 0);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const char* paths[] = {"file.txt", "file.txt/", "file.txt//", "dir", "dir/", "dir//", "link", "dirlink",
                           "dangling", "pipe",      "/dev/null",  "/",   "",     "none", "./dir", "dir/../file.txt",
                           "名前.txt"};
    WriteFile("名前.txt", "x");
    for (const char* p : paths) {
        const std::wstring w = wxString::FromUTF8(p).ToStdWstring();
        EXPECT_EQ(FileSystem::FileExists(w), wxFileExists(wxString::FromUTF8(p))) << p;
        EXPECT_EQ(FileSystem::DirExists(w), wxDirExists(wxString::FromUTF8(p))) << p;
    }
    // The table above is not vacuous: it holds both answers.
    EXPECT_TRUE(FileSystem::FileExists(L"file.txt/"));
    EXPECT_TRUE(FileSystem::DirExists(L"dir/"));
    EXPECT_FALSE(FileSystem::FileExists(L"pipe"));
}

}  // namespace
