// The window settings file: defaults, reading line by line (malformed lines
// ignored), the written text with CR LF line ends, and a round trip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "TestSupport.h"
#include "console/WindowSettings.h"

namespace {

// Binary mode keeps CR LF as written, which the byte comparisons rely on; a file that cannot be
// opened gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Parsing goes on top of the defaults, so a field the text does not set keeps its default value.
WindowSettings Parsed(const std::wstring& text) {
    WindowSettings s = WindowSettingsFile::Defaults();
    WindowSettingsFile::Parse(text, s);
    return s;
}

TEST(WindowSettingsTest, Defaults) {
    const WindowSettings s = WindowSettingsFile::Defaults();
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.w, 750);
    EXPECT_EQ(s.h, 500);
    EXPECT_EQ(s.history.d, 4);
    EXPECT_EQ(s.history.l, 1);
    EXPECT_EQ(s.history.p, 0);
    EXPECT_EQ(s.history.rw, 400);
    EXPECT_EQ(s.history.rh, 200);
    EXPECT_EQ(s.input.p, 1);
    EXPECT_EQ(s.input.x, 0);
    EXPECT_EQ(s.input.w, 400);
    EXPECT_EQ(s.input.h, 50);
    EXPECT_EQ(s.output.d, 3);
    EXPECT_EQ(s.output.rh, 200);
    EXPECT_FALSE(s.capture);
    EXPECT_FALSE(s.loaded);
}

TEST(WindowSettingsTest, CaptureAloneKeepsEveryOtherDefault) {
    WindowSettings s = Parsed(L"[Capture]\n\tv[1]\n");
    EXPECT_TRUE(s.capture);
    EXPECT_TRUE(s.loaded);
    // Parsing turned on both flags; with them put back, one comparison of the formatted text
    // covers the other settings.
    s.capture = false;
    s.loaded = false;
    EXPECT_EQ(WindowSettingsFile::Format(s), WindowSettingsFile::Format(WindowSettingsFile::Defaults()));
}

TEST(WindowSettingsTest, MalformedLinesAreIgnored) {
    // A space instead of the tab, keys after an empty line, unknown sections
    // and keys, a value without its closing bracket, a value without digits.
    const WindowSettings s = Parsed(
        L"[Window]\n x[11]\n\tw[640\n\th[abc]\n\tq[5]\n\n\ty[99]\n"
        L"[Other]\n\tx[7]\n[PromptOutput]\n\trw[-30]junk\n\td[2]\r\n");
    EXPECT_EQ(s.x, 0);
    // The missing closing bracket does not matter: the digits up to the line end still count.
    EXPECT_EQ(s.w, 640);
    // Without digits the key still takes effect: [abc] reads as 0 and replaces the default 500.
    EXPECT_EQ(s.h, 0);
    // The empty line ended the section, so y[99] belongs to none and y keeps its default 0.
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.output.rw, -30);
    EXPECT_EQ(s.output.d, 2);
}

TEST(WindowSettingsTest, FloatingFlagOnlyTurnsFloatingOn) {
    WindowSettings s = WindowSettingsFile::Defaults();
    // Set beforehand so that f[0] has something to clear; the flag must survive it.
    s.output.floating = true;
    WindowSettingsFile::Parse(L"[PromptHistory]\n\tf[1]\n[PromptOutput]\n\tf[0]\n", s);
    EXPECT_TRUE(s.history.floating);
    EXPECT_TRUE(s.output.floating);
    EXPECT_FALSE(s.input.floating);
}

TEST(WindowSettingsTest, WritesCrLfInTheDesignedOrderAndReadsItBack) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    WindowSettings s = WindowSettingsFile::Defaults();
    s.x = 10;
    s.y = -20;
    s.w = 800;
    s.h = 600;
    // Filled by position: x, y, w, h, d, l, p, rx, ry, rw, rh, floating. Reordering the members
    // would break the expected pane text below.
    s.history = {1, 2, 3, 4, 2, 0, 1, 5, 6, 7, 8, true};
    s.input.rw = 123;
    s.output.p = 2;
    s.capture = true;
    WindowSettingsFile::Write(dir.WFile("config.ini"), s);

    const std::string bytes = ReadBytes(dir.File("config.ini"));
    const std::string pane = "\tx[1]\r\n\ty[2]\r\n\tw[3]\r\n\th[4]\r\n\td[2]\r\n\tl[0]\r\n\tp[1]\r\n"
                             "\trx[5]\r\n\try[6]\r\n\trw[7]\r\n\trh[8]\r\n\tf[1]\r\n";
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(bytes.rfind("[Window]\r\n\tx[10]\r\n\ty[-20]\r\n\tw[800]\r\n\th[600]\r\n[PromptHistory]\r\n" + pane +
                              "[PromptInput]\r\n",
                          0),
              0u);
    // The output pane's x was not set above, so its default -1 is written.
    EXPECT_NE(bytes.find("[PromptOutput]\r\n\tx[-1]\r\n"), std::string::npos);
    // The last section takes 18 bytes: 11 for the header line and 7 for the value line, each with
    // CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 18), "[Capture]\r\n\tv[1]\r\n");

    WindowSettings back = WindowSettingsFile::Defaults();
    ASSERT_TRUE(WindowSettingsFile::Read(dir.WFile("config.ini"), back));
    // Reading sets this flag, while s still has it off.
    back.loaded = false;
    EXPECT_EQ(WindowSettingsFile::Format(back), WindowSettingsFile::Format(s));
}

TEST(WindowSettingsTest, MissingOrBinaryFileNeverFails) {
    ScratchDir dir;
    WindowSettings s = WindowSettingsFile::Defaults();
    EXPECT_FALSE(WindowSettingsFile::Read(dir.WFile("none.ini"), s));
    EXPECT_FALSE(s.loaded);
    {
        // The inner block closes the stream, so the bytes are on disk before Read opens the file.
        std::ofstream f(dir.File("bad.ini"), std::ios::binary);
        // A garbled first header (its keys are ignored), a NUL, bytes of no encoding.
        f << std::string("\xff\xfe[Window]") << '\0' << "\n\tw[\x80\x81]\n[Window]\n\th[321]\n\tx[\x80]\n";
    }
    EXPECT_TRUE(WindowSettingsFile::Read(dir.WFile("bad.ini"), s));
    // Comes from the second, intact header; w under the garbled one keeps 750.
    EXPECT_EQ(s.h, 321);
    EXPECT_EQ(s.w, 750);
    EXPECT_EQ(s.x, 0);
}

// A folder named config.ini: nothing read (the defaults stay), no message,
// no exception; writing it fails with a reason and writes nothing anywhere.
TEST(WindowSettingsTest, FolderInPlaceOfTheFileKeepsTheDefaults) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_EQ(mkdir(dir.File("config.ini").c_str(), 0777), 0);
    CapturedOutput out;
    WindowSettings s = WindowSettingsFile::Defaults();
    EXPECT_FALSE(WindowSettingsFile::Read(dir.WFile("config.ini"), s));
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(WindowSettingsFile::Format(s), WindowSettingsFile::Format(WindowSettingsFile::Defaults()));
    std::string why;
    EXPECT_FALSE(WindowSettingsFile::Write(dir.WFile("config.ini"), s, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(out.Text(), "");
}

// A file that cannot be opened for reading (not a question of permissions
// for root, so a name in a missing folder stands for it) and one that
// cannot be written.
TEST(WindowSettingsTest, UnreadableOrUnwritablePathFailsQuietly) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    CapturedOutput out;
    WindowSettings s = WindowSettingsFile::Defaults();
    EXPECT_FALSE(WindowSettingsFile::Read(dir.WFile("gone/config.ini"), s));
    std::string why;
    EXPECT_FALSE(WindowSettingsFile::Write(dir.WFile("gone/config.ini"), s, &why));
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    EXPECT_EQ(out.Text(), "");
    if (geteuid() != 0) {
        WriteFile(dir.File("locked.ini"), "[Window]\n\tw[640]\n");
        ASSERT_EQ(chmod(dir.File("locked.ini").c_str(), 0), 0);
        EXPECT_FALSE(WindowSettingsFile::Read(dir.WFile("locked.ini"), s));
        EXPECT_EQ(s.w, 750);
    }
}

}  // namespace
