// The window settings file "config.ini": the main frame's position and size,
// the placement of the three prompt panes and the capture flag, kept from one
// use of the IDE to the next. Plain data here; the frame converts a pane
// record to and from the pane manager's description.
#pragma once
#include <string>

struct PaneRecord {
    int x = -1, y = -1;         // floating position (-1: the toolkit's default)
    int w = -1, h = -1;         // floating size (-1: the toolkit's default)
    int d = 4;                  // dock direction: 1 top, 2 right, 3 bottom, 4 left, 5 centre
    int l = 0;                  // dock layer
    int p = 0;                  // position in the dock row
    int rx = 0, ry = 0, rw = 0, rh = 0;  // rectangle as last laid out
    bool floating = false;
};

struct WindowSettings {
    int x = 0, y = 0, w = 0, h = 0;
    PaneRecord history, input, output;
    bool capture = false;
    bool loaded = false;
};

namespace WindowSettingsFile {
extern const wchar_t* const kFileName;  // "config.ini"
WindowSettings Defaults();
// Applies the lines of a settings text to s (unknown or malformed lines are
// ignored) and sets loaded.
void Parse(const std::wstring& text, WindowSettings& s);
// The file text, every line ending in "\n".
std::wstring Format(const WindowSettings& s);
// Reads path into s when it is a file that can be read; returns whether it
// was read. Anything else (missing, a folder, unreadable) keeps s as it is,
// silently.
bool Read(const std::wstring& path, WindowSettings& s);
// Writes with CR LF line ends, replacing the file. False when it cannot be
// written, with the reason in why (nothing is reported here).
bool Write(const std::wstring& path, const WindowSettings& s, std::string* why = nullptr);
}  // namespace WindowSettingsFile

// The settings of this run (the frame reads them when built, updates them when it closes).
WindowSettings& CurrentWindowSettings();
