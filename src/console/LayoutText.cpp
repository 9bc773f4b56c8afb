#include "console/LayoutText.h"

#include <map>

#include "console/ConsoleText.h"
#include "runtime/Field.h"
#include "support/Encoding.h"

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

bool IsBar(wchar_t c) { return c == L'│' || c == L'┃'; }

// The character that starts at column x, or 0 when none starts there.
wchar_t CharAtColumn(const std::wstring& line, int x) {
    int column = 0;
    for (wchar_t c : line) {
        if (column == x) return c;
        if (column > x) return 0;
        column += Encoding::Cp932Width(c);
    }
    return 0;
}

// The terminating zero is not part of the set, so the 0 that CharAtColumn returns for no character
// never counts as a corner.
bool OneOf(wchar_t c, const wchar_t* set) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

const wchar_t kBottomCorners[] = L"┣├┗└┻┴╋┼";
const wchar_t kTopCorners[] = L"┣├┏┌┳┬╋┼";

// Error codes of a marker: its name is missing, or a bar beside it.
constexpr int kNoName = 42;
constexpr int kNoBars = 13;

// Handles the marker at p on line n (work is the line as changed so far,
// original the lines as read). 0, or the error code of what is missing.
int HandleMarker(std::wstring& work, size_t p, size_t markerLength, int n,
                  const std::vector<std::wstring>& original, LayoutBox& box) {
    // The name: "(" name ")" right after the marker, shortest match. A
    // marker without one is reported as such, whatever its bars.
    const size_t open = p + markerLength;
    if (open >= work.size() || work[open] != L'(') return kNoName;
    const size_t close = work.find(L')', open + 2);
    if (close == std::wstring::npos) return kNoName;
    box.name = work.substr(open + 1, close - open - 1);

    size_t left = std::wstring::npos;
    for (size_t i = p + 1; i-- > 0;)
        if (IsBar(work[i])) {
            left = i;
            break;
        }
    size_t right = std::wstring::npos;
    for (size_t i = p; i < work.size(); ++i)
        if (IsBar(work[i])) {
            right = i;
            break;
        }
    if (left == std::wstring::npos || right == std::wstring::npos) return kNoBars;

    const int x0 = ConsoleText::Width(work.substr(0, left));
    const int x = x0 + Encoding::Cp932Width(work[left]);
    const int w = ConsoleText::Width(work.substr(0, right)) - x;

    const int last = static_cast<int>(original.size()) - 1;
    int bottom = last;
    for (int i = n; i <= last; ++i) {
        if (ConsoleText::Width(original[static_cast<size_t>(i)]) < x0 + 2) continue;
        if (OneOf(CharAtColumn(original[static_cast<size_t>(i)], x0), kBottomCorners)) {
            bottom = i;
            break;
        }
    }
    int top = 0;
    for (int i = n; i >= 0; --i) {
        if (OneOf(CharAtColumn(original[static_cast<size_t>(i)], x0), kTopCorners)) {
            top = i + 1;
            break;
        }
    }
    const int h = bottom - top;

    box.multiLine = markerLength == 4;
    box.x = x * kCellWidth;
    box.width = w * kCellWidth;
    if (box.multiLine) {
        box.y = top * kCellHeight;
        box.height = h * kCellHeight;
    } else {
        box.y = n * kCellHeight;
        box.height = kCellHeight;
    }
    // Blank the marker and the name with as many columns of spaces, so the
    // right bar stays where it was drawn.
    const std::wstring replaced = work.substr(p, close + 1 - p);
    work.replace(p, replaced.size(), static_cast<size_t>(ConsoleText::Width(replaced)), L' ');
    return 0;
}

}  // namespace

namespace LayoutText {

LayoutResult Process(const std::wstring& fileText) {
    LayoutResult result;
    const std::vector<std::wstring> lines = ConsoleText::SplitLines(fileText);
    std::map<std::wstring, int> counts;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::wstring work = lines[n];
        for (;;) {
            size_t p = work.find(L"{TA}");
            size_t length = 4;
            if (p == std::wstring::npos) {
                p = work.find(L"{T}");
                length = 3;
            }
            if (p == std::wstring::npos) break;
            LayoutBox box;
            if (const int error = HandleMarker(work, p, length, static_cast<int>(n), lines, box)) {
                result.errorCode = error;
                return result;
            }
            box.index = counts[box.name]++;
            box.windowName = box.name + L"[" + IntText(box.index) + L"]";
            result.boxes.push_back(std::move(box));
        }
        result.text += work;
        result.text += L'\n';
    }
    return result;
}

}  // namespace LayoutText
