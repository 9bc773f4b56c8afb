// Whole-file text helpers: decoding on read, line ends and append on write,
// and the fixed texts written when a file cannot be used.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "runtime/TextFile.h"

namespace {

// Runs the text file helpers on real files in a scratch folder and checks both sides: the decoded
// text or raw bytes, and what is printed when a file cannot be used. WriteBytes and ReadBytes go
// around the helpers under test, so an error in reading cannot hide one in writing. Failures do
// not throw; they show only as a printed line and an empty result.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.Ok()); }

    void WriteBytes(const std::string& name, const std::string& bytes) {
        std::ofstream f(dir_.File(name), std::ios::binary);
        f << bytes;
    }
    std::string ReadBytes(const std::string& name) {
        std::ifstream f(dir_.File(name), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

    ScratchDir dir_;
};

TEST_F(TextFileTest, ReadDecodesUtf8ElseShiftJis) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring text;
    };
    // The bytes 82 A0 are not valid UTF-8, which is what selects Shift-JIS. Line ends come back as
    // they are in the file, CR LF included.
    const Case cases[] = {
        {"ascii", "abc\r\ndef\n", L"abc\r\ndef\n"},
        {"utf-8", "\xe3\x81\x82\xe3\x81\x84 x\n", L"あい x\n"},
        {"shift-jis", "\x82\xa0", L"あ"},
        {"shift-jis with ascii", "a\x82\xa0\x82\xa2\r\nb", L"aあい\r\nb"},
        {"empty", "", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("in.txt", c.bytes);
        CapturedOutput out;
        EXPECT_EQ(ReadTextFile(dir_.WFile("in.txt")), c.text);
        EXPECT_EQ(out.Text(), "");
    }
}

TEST_F(TextFileTest, MissingFileReadsEmptyAndSaysSo) {
    CapturedOutput out;
    EXPECT_EQ(ReadTextFile(dir_.WFile("missing.txt")), L"");
    EXPECT_EQ(out.Text(), "ファイルオープン失敗\n");
}

TEST_F(TextFileTest, FolderReadsEmptyAndSaysSo) {
    CapturedOutput out;
    // Path returns a reference, so both iterators belong to the same string.
    EXPECT_EQ(ReadTextFile(std::wstring(dir_.Path().begin(), dir_.Path().end())), L"");
    // A folder gets past opening and fails on reading, hence a different message from that of a
    // missing file.
    EXPECT_EQ(out.Text(), "読み込み失敗\n");
}

TEST_F(TextFileTest, WriteConvertsLineEndsOnlyWhenAsked) {
    struct Case {
        bool lfToCrLf;
        std::wstring text;
        std::string bytes;
    };
    // Each LF gets a CR without a look at the character before it, so text that already has CR LF
    // ends up with CR CR LF.
    const Case cases[] = {
        {true, L"a\nb\n", "a\r\nb\r\n"},
        {false, L"a\nb\n", "a\nb\n"},
        {true, L"x\r\ny", "x\r\r\ny"},
        {false, L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // The longer old content shows that writing replaces the file and leaves no tail behind.
        WriteBytes("out.txt", "older and longer content");
        WriteTextFile(dir_.WFile("out.txt"), c.text, c.lfToCrLf);
        EXPECT_EQ(ReadBytes("out.txt"), c.bytes);
    }
}

TEST_F(TextFileTest, WrittenTextReadsBack) {
    const std::wstring text = L"日本語\nline 2\n";
    WriteTextFile(dir_.WFile("round.txt"), text, false);
    EXPECT_EQ(ReadTextFile(dir_.WFile("round.txt")), text);
}

TEST_F(TextFileTest, AppendCreatesThenAppends) {
    AppendTextFile(dir_.WFile("log.txt"), L"one\n", true);
    AppendTextFile(dir_.WFile("log.txt"), L"two\n", false);
    // The line end choice applies per call: the second append neither converts its own LF nor
    // touches the first line.
    EXPECT_EQ(ReadBytes("log.txt"), "one\r\ntwo\n");
}

TEST_F(TextFileTest, UnwritablePathSaysSoAndGoesOn) {
    CapturedOutput out;
    WriteTextFile(dir_.WFile("no/such/folder.txt"), L"x", false);
    AppendTextFile(dir_.WFile("no/such/folder.txt"), L"x", false);
    // The first failure does not stop the second call, so the message appears twice.
    EXPECT_EQ(out.Text(), "ファイルオープン失敗\nファイルオープン失敗\n");
}

}  // namespace
