#include "console/WindowSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <sstream>

#include "console/ConsoleText.h"
#include "runtime/Field.h"
#include "runtime/TextFile.h"
#include "support/Encoding.h"

namespace {

// The integer reading of a value: leading sign and digits, 0 without digits.
int ValueOf(const std::wstring& v) { return TextToInt(v); }

// The integer keys of a pane section, in the order they are written; "f"
// (floating) follows them and is handled on its own.
struct PaneKey {
    const wchar_t* name;
    // A pointer to member lets the same table serve SetPaneKey and FormatPane, so an entry added
    // here is both read and written.
    int PaneRecord::*member;
};
const PaneKey kPaneKeys[] = {
    {L"x", &PaneRecord::x},   {L"y", &PaneRecord::y},   {L"w", &PaneRecord::w},   {L"h", &PaneRecord::h},
    {L"d", &PaneRecord::d},   {L"l", &PaneRecord::l},   {L"p", &PaneRecord::p},   {L"rx", &PaneRecord::rx},
    {L"ry", &PaneRecord::ry}, {L"rw", &PaneRecord::rw}, {L"rh", &PaneRecord::rh},
};

// key is the line's text before "[", with its leading tab.
bool SetPaneKey(PaneRecord& r, const std::wstring& key, int v) {
    if (key.empty() || key[0] != L'\t') return false;
    const wchar_t* name = key.c_str() + 1;
    for (const PaneKey& k : kPaneKeys) {
        if (std::wcscmp(name, k.name) == 0) {
            r.*k.member = v;
            return true;
        }
    }
    // A value can only switch floating on; f[0] read into a record that is already floating leaves
    // it so.
    if (std::wcscmp(name, L"f") == 0) {
        if (v != 0) r.floating = true;  // 0 leaves the default
        return true;
    }
    return false;
}

// Produces the shape Parse takes apart, such as a tab followed by w[750] and a newline.
void Key(std::wstring& out, const wchar_t* key, int v) {
    out += L'\t';
    out += key;
    out += L'[';
    out += IntText(v);
    out += L"]\n";
}

void FormatPane(std::wstring& out, const wchar_t* section, const PaneRecord& r) {
    out += L'[';
    out += section;
    out += L"]\n";
    for (const PaneKey& k : kPaneKeys) Key(out, k.name, r.*k.member);
    Key(out, L"f", r.floating ? 1 : 0);
}

}  // namespace

namespace WindowSettingsFile {

const wchar_t* const kFileName = L"config.ini";

// Fields not set here keep the initial values of their structs, for example -1 for the floating
// position of history and output. History and input share the left side and layer 1, at positions
// 0 and 1.
WindowSettings Defaults() {
    WindowSettings s;
    s.w = 750;
    s.h = 500;
    s.history.d = 4;
    s.history.l = 1;
    s.history.p = 0;
    s.history.rw = 400;
    s.history.rh = 200;
    s.input.d = 4;
    s.input.l = 1;
    s.input.p = 1;
    s.input.x = 0;
    s.input.y = 0;
    s.input.w = 400;
    s.input.h = 50;
    s.output.d = 3;
    s.output.l = 1;
    s.output.p = 0;
    s.output.rw = 400;
    s.output.rh = 200;
    return s;
}

void Parse(const std::wstring& text, WindowSettings& s) {
    std::wstring section;
    for (const std::wstring& line : ConsoleText::SplitLines(text)) {
        std::wstring key = line, value;
        const size_t open = line.find(L'[');
        if (open != std::wstring::npos) {
            // "[Window]" gives an empty key and the value "Window"; a tab and w[750] give the key
            // with its tab and "750". If the closing bracket is missing, the value runs to the end
            // of the line.
            key = line.substr(0, open);
            const size_t close = line.find(L']', open + 1);
            value = line.substr(open + 1, close == std::wstring::npos ? std::wstring::npos : close - open - 1);
        }
        // A blank line also lands here and sets an empty section name, so the keys after it are
        // ignored until the next section line.
        if (key.empty()) {
            section = value;
            continue;
        }
        const int v = ValueOf(value);
        if (section == L"Window") {
            if (key == L"\tx") s.x = v;
            else if (key == L"\ty") s.y = v;
            else if (key == L"\tw") s.w = v;
            else if (key == L"\th") s.h = v;
        } else if (section == L"PromptHistory") {
            SetPaneKey(s.history, key, v);
        } else if (section == L"PromptInput") {
            SetPaneKey(s.input, key, v);
        } else if (section == L"PromptOutput") {
            SetPaneKey(s.output, key, v);
        } else if (section == L"Capture") {
            if (key == L"\tv" && v != 0) s.capture = true;
        }
    }
    // Set even when no line matched: it records that a text was applied, not that it held any
    // settings.
    s.loaded = true;
}

// The section names and keys must stay equal to those Parse compares with, or saved values would
// not be found again. The loaded flag is not written.
std::wstring Format(const WindowSettings& s) {
    std::wstring out = L"[Window]\n";
    Key(out, L"x", s.x);
    Key(out, L"y", s.y);
    Key(out, L"w", s.w);
    Key(out, L"h", s.h);
    FormatPane(out, L"PromptHistory", s.history);
    FormatPane(out, L"PromptInput", s.input);
    FormatPane(out, L"PromptOutput", s.output);
    out += L"[Capture]\n";
    Key(out, L"v", s.capture ? 1 : 0);
    return out;
}

bool Read(const std::wstring& path, WindowSettings& s) {
    s.loaded = false;
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    std::string bytes;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok) {
        char buffer[8192];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    if (!ok) return false;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::wstring text;
    if (!Encoding::FromUtf8Strict(bytes, text) && !Encoding::FromCp932(bytes, text))
        text = Encoding::FromUtf8Lenient(bytes);
    Parse(text, s);
    return true;
}

bool Write(const std::wstring& path, const WindowSettings& s, std::string* why) {
    const std::wstring text = Format(s);
    std::string bytes;
    for (wchar_t c : text) {
        if (c == L'\n') bytes += '\r';
        Encoding::AppendUtf8(bytes, &c, 1);
    }
    auto fail = [why](int error) {
        if (why) *why = std::strerror(error);
        return false;
    };
    const int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = errno;
            close(fd);
            return fail(error);
        }
        done += static_cast<size_t>(put);
    }
    if (close(fd) != 0) return fail(errno);
    return true;
}

}  // namespace WindowSettingsFile

// Built at the first call with the initial values of the struct, not with Defaults(). Every caller
// gets a reference to the same object, and no lock guards its fields.
WindowSettings& CurrentWindowSettings() {
    static WindowSettings settings;
    return settings;
}
