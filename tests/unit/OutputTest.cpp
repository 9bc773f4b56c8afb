// The shared writer and the trace lines assembled in each thread's pending
// buffer: order against other writes, lines of a thread that ends, a line
// left unfinished, and the UTF-8 and number forms written.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "support/Encoding.h"
#include "support/Output.h"
#include "support/Trace.h"

namespace {

// Trace at level 3 for the test's duration.
class TraceAll {
public:
    TraceAll() : saved_(traceThreshold) { traceThreshold = 3; }
    ~TraceAll() { traceThreshold = saved_; }

private:
    int saved_;
};

TEST(Output, TraceLinesAndOtherWritesKeepTheirOrderAcrossHandOvers) {
    CapturedOutput out;
    TraceAll on;
    std::string want;
    // Enough lines to pass the writer's block size several times, with
    // console lines in between.
    for (int i = 0; i < 20000; ++i) {
        TraceDetail(3, 1, L"line " + std::to_wstring(i));
        want += "\tline " + std::to_string(i) + "\n";
        if (i % 4999 == 0) {
            Output::WriteRaw(std::string("console ") + std::to_string(i) + "\n");
            want += "console " + std::to_string(i) + "\n";
        }
    }
    Trace(1, 0, std::wstring(L"last"));
    want += "□□last\n";
    ASSERT_GT(want.size(), 2 * Output::kFlushAt);
    EXPECT_EQ(out.Text(), want);
}

TEST(Output, LinesOfAThreadThatEndsWithoutFlushingAreWritten) {
    CapturedOutput out;
    TraceAll on;
    Output::WriteRaw(std::string("before\n"));
    std::thread([] {
        TraceDetail(3, 0, std::wstring(L"from the thread"));
        TraceText::Begin(2);
        TraceText::PutUtf8("x=");
        TraceText::PutInt(7);
        TraceText::End();
    }).join();
    Output::WriteRaw(std::string("after\n"));
    EXPECT_EQ(out.Text(), "before\nfrom the thread\n\t\tx=7\nafter\n");
}

TEST(Output, ALineStartedAndNotEndedIsDropped) {
    CapturedOutput out;
    TraceAll on;
    TraceText::Begin(1);
    TraceText::PutUtf8("unfinished");
    TraceDetail(3, 0, std::wstring(L"next"));
    TraceText::Begin(0);
    TraceText::PutUtf8("open at the flush");
    EXPECT_EQ(out.Text(), "next\n");
}

TEST(Output, TokenDumpAndNumbers) {
    CapturedOutput out;
    TraceAll on;
    TraceTokenDump(3, 1, Token(Kind::NUMBER, L"-12", -3));
    TraceText::Begin(0);
    for (long long v : {0LL, -1LL, 1234567890123LL, LLONG_MIN, LLONG_MAX}) {
        TraceText::PutInt(v);
        TraceText::PutUtf8(" ");
    }
    TraceText::End();
    EXPECT_EQ(out.Text(), "\tattribute: NUMBER\n\tsrc: -12\n\trow: -3\n"
                          "0 -1 1234567890123 -9223372036854775808 9223372036854775807 \n");
}

TEST(Encoding, Utf8FormsOfEveryLength) {
    struct Case {
        std::wstring text;
        std::string utf8;
    };
    const Case cases[] = {
        {L"a", "a"},
        {std::wstring(1, wchar_t(0x7F)), "\x7F"},
        {std::wstring(1, wchar_t(0x80)), "\xC2\x80"},
        {std::wstring(1, wchar_t(0x7FF)), "\xDF\xBF"},
        {std::wstring(1, wchar_t(0x800)), "\xE0\xA0\x80"},
        {L"□", "\xE2\x96\xA1"},
        {std::wstring(1, wchar_t(0xD800)), "\xEF\xBF\xBD"},  // a lone surrogate
        {std::wstring(1, wchar_t(0xFFFF)), "\xEF\xBF\xBF"},
        {std::wstring(1, wchar_t(0x10000)), "\xF0\x90\x80\x80"},
        {std::wstring(1, wchar_t(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
        {std::wstring(1, wchar_t(0x110000)), "\xEF\xBF\xBD"},  // beyond Unicode
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encoding::ToUtf8(c.text), c.utf8) << static_cast<unsigned>(c.text[0]);
        EXPECT_EQ(Encoding::ToUtf8(L"<" + c.text + L">"), "<" + c.utf8 + ">");
    }
    // Longer than the encoder's chunk, characters of mixed lengths.
    std::wstring text;
    std::string utf8;
    for (int i = 0; i < 300; ++i) {
        text += i % 2 ? L"é" : L"語";
        utf8 += i % 2 ? "\xC3\xA9" : "\xE8\xAA\x9E";
    }
    EXPECT_EQ(Encoding::ToUtf8(text), utf8);
}

}  // namespace
