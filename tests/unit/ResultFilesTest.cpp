// The result files of the tools: what the buffered byte appends write must be
// byte for byte what the shared text-file helper writes for the same text
// (UTF-8, a CR before every LF), in the order the appends were made.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "runtime/TextFile.h"
#include "tools/ResultFiles.h"

namespace {

class ResultFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.Ok());
        ResultFiles::Reset();
    }
    void TearDown() override { ResultFiles::Reset(); }

    std::string ReadBytes(const std::wstring& path) {
        std::ifstream f(NativePath(path), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // What the shared helper writes for text with CR LF asked.
    std::string HelperBytes(const std::wstring& text) {
        const std::wstring path = dir_.WFile("helper.txt");
        WriteTextFile(path, text, true);
        return ReadBytes(path);
    }

    ScratchDir dir_;
};

// Texts that take every branch of the encoding: plain ASCII, LF and CR, CR LF
// already there, two-, three- and four-byte characters, a lone surrogate and
// a value beyond Unicode (both written as U+FFFD by the shared encoder), and
// lines longer than the line writer's buffer, ASCII and mixed.
std::vector<std::wstring> Texts() {
    std::vector<std::wstring> t = {
        L"",
        L"Coverage:\t12\n",
        L"a\nb\r\nc\rd\n\n",
        L"é日本\n語\U0001F600x",
        L"1234\n678日9",
        std::wstring(1, static_cast<wchar_t>(0xD800)) + L"z",
        std::wstring(1, static_cast<wchar_t>(0x110000)) + L"\n",
        std::wstring(300, L'x') + L"\n" + std::wstring(300, L'y'),
    };
    std::wstring mixed;
    for (int i = 0; i < 200; ++i) mixed += L"ab日\n";
    t.push_back(mixed);
    return t;
}

TEST_F(ResultFilesTest, FileFormIsWhatTheSharedHelperWrites) {
    for (const std::wstring& text : Texts()) {
        const std::string want = HelperBytes(text);
        std::string appended;
        ResultFiles::AppendFileText(appended, text);
        EXPECT_EQ(appended, want);
        // The line writer, fed in two parts around some bytes.
        std::string line;
        {
            ResultFiles::LineWriter w(line);
            w.Text(text.substr(0, text.size() / 2));
            w.Bytes("|", 1);
            w.Decimal(-1234567);
            w.Text(text.substr(text.size() / 2));
        }
        std::string half1, half2;
        ResultFiles::AppendFileText(half1, text.substr(0, text.size() / 2));
        ResultFiles::AppendFileText(half2, text.substr(text.size() / 2));
        EXPECT_EQ(line, half1 + "|-1234567" + half2);
        // A byte line fed the same way, with a fill cut back between the parts.
        const std::wstring first = text.substr(0, text.size() / 2), second = text.substr(text.size() / 2);
        ResultFiles::ByteLine bytes;
        bytes.AppendText(first.data(), first.size());
        bytes.AppendFill(' ', 3);
        bytes.Truncate(bytes.size() - 1);
        bytes.Append("|", 1);
        bytes.AppendText(second.data(), second.size());
        EXPECT_EQ(std::string(bytes.data(), bytes.size()), half1 + "  |" + half2);
    }
}

// Appends and report lines of every short length (the copies take fixed-size
// moves by length) give the bytes in order, whatever the texts' form.
TEST_F(ResultFilesTest, ByteLineAppendsOfEveryLength) {
    std::string pattern;
    for (int i = 0; i < 80; ++i) pattern += static_cast<char>('!' + i);
    ResultFiles::ByteLine bytes;
    std::string want;
    for (size_t n = 0; n <= 40; ++n) {
        bytes.Append(pattern.data() + n, n);
        want.append(pattern, n, n);
    }
    EXPECT_EQ(std::string(bytes.data(), bytes.size()), want);
    for (const std::wstring& text : Texts()) {
        for (size_t h = 0; h <= 40; h += 3) {
            ResultFiles::ByteLine line;
            line.Append("x", 1);
            line.AppendLine(pattern.data(), h, text.data(), text.size());
            std::string expected = "x" + pattern.substr(0, h);
            ResultFiles::AppendFileText(expected, text);
            expected += "\r\n";
            EXPECT_EQ(std::string(line.data(), line.size()), expected) << h;
        }
    }
}

TEST_F(ResultFilesTest, AppendsReachTheFileInOrderAfterAFlush) {
    const std::wstring path = dir_.WFile("watch.txt");
    const std::wstring other = dir_.WFile("doc.txt");
    ResultFiles::Start(path);
    ResultFiles::Start(other);
    std::wstring whole;
    ResultFiles::Handle handle;
    for (const std::wstring& text : Texts()) {
        ResultFiles::Append(path, text);
        ResultFiles::ByteLine& pending = ResultFiles::PendingBytes(path, handle);
        const size_t before = pending.size();
        {
            ResultFiles::LineWriter w(pending);
            w.Bytes("Row", 3);
            w.Decimal(7);
            w.Text(L"\n");
        }
        ResultFiles::Appended(pending.size() - before);
        ResultFiles::Append(other, L"o\n");
        whole += text + L"Row7\n";
    }
    // Pieces written at once go after what was pending for the file.
    ResultFiles::AppendPiecesNow(path, {"p1\r\n", "", "p2"});
    whole += L"p1\np2";
    ResultFiles::Append(path, L"end\n");
    whole += L"end\n";
    EXPECT_EQ(ReadBytes(path), HelperBytes(whole.substr(0, whole.size() - 4)));
    ResultFiles::Flush();
    EXPECT_EQ(ReadBytes(path), HelperBytes(whole));
    EXPECT_EQ(ReadBytes(other).size(), Texts().size() * 3);
    // A file started again is empty, and its pending appends are dropped.
    ResultFiles::Append(path, L"dropped");
    ResultFiles::Start(path);
    ResultFiles::Flush();
    EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(ResultFilesTest, WriteLinesJoinsByCrLf) {
    const std::wstring path = dir_.WFile("arrow.txt");
    ResultFiles::WriteLinesNow(path, {"│", "", "  └┘"});
    EXPECT_EQ(ReadBytes(path), HelperBytes(L"│\n\n  └┘"));
    ResultFiles::WriteLinesNow(path, {});
    EXPECT_EQ(ReadBytes(path), "");
}

}  // namespace
