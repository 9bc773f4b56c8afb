/*
 * Treats a string as rows of a character grid and writes new text into it by column instead of by
 * character index. WriteAt splits both the layer and the text into lines, expands the tabs, and
 * rebuilds each touched row from the part left of the text, the text itself and the part right of
 * it. The result is joined into one string again, so no grid is kept between calls.
 */
#include "console/ConsoleText.h"

#include "support/Encoding.h"

namespace ConsoleText {

std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find(L'\n', start);
        if (nl == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        size_t end = nl;
        // The test end > start keeps an empty line from looking at the character before it. Only a
        // carriage return directly before the newline is dropped; one at the end of an
        // unterminated last line stays.
        if (end > start && text[end - 1] == L'\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    return lines;
}

int Width(const std::wstring& text) {
    int w = 0;
    for (wchar_t c : text) w += Encoding::Cp932Width(c);
    return w;
}

std::wstring ExpandTabs(const std::wstring& line) {
    std::wstring out;
    out.reserve(line.size());
    int column = 0;
    for (wchar_t c : line) {
        if (c == L'\t') {
            // At column 5 the fill is 4 - 1 = 3, which leads to column 8; at column 4 a tab takes
            // the full 4. Columns count from the start of the line passed in, so in WriteAt the
            // tab stops are relative to the written text, not to the layer.
            const int fill = 4 - column % 4;
            out.append(static_cast<size_t>(fill), L' ');
            column += fill;
        } else {
            out.push_back(c);
            column += Encoding::Cp932Width(c);
        }
    }
    return out;
}

namespace {

// Columns [0, x) of row; a character that crosses x becomes a space.
std::wstring Head(const std::wstring& row, int x) {
    std::wstring out;
    int column = 0;
    for (wchar_t c : row) {
        const int w = Encoding::Cp932Width(c);
        if (column + w > x) {
            // With x = 3 and a two-column character at column 2, the space fills column 2; when
            // column is already x nothing is missing.
            if (column < x) out.push_back(L' ');
            break;
        }
        out.push_back(c);
        column += w;
    }
    return out;
}

// Columns [e, end) of row; a character that starts before e and ends after
// it leaves a space for its second half.
std::wstring Tail(const std::wstring& row, int e) {
    std::wstring out;
    int column = 0;
    for (wchar_t c : row) {
        const int w = Encoding::Cp932Width(c);
        if (column >= e) {
            out.push_back(c);
        } else if (column + w > e) {
            out.push_back(L' ');
        }
        column += w;
    }
    return out;
}

}  // namespace

std::wstring WriteAt(const std::wstring& layer, int column, int row, const std::wstring& text) {
    std::vector<std::wstring> rows = SplitLines(layer);
    const std::vector<std::wstring> lines = SplitLines(text);
    // A position far outside any window would only cost memory.
    column = column < 0 ? 0 : (column > kMaxPosition ? kMaxPosition : column);
    row = row < 0 ? 0 : (row > kMaxPosition ? kMaxPosition : row);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring line = ExpandTabs(lines[i]);
        const size_t r = static_cast<size_t>(row) + i;
        // Rows between the old end of the layer and r are created empty. The resize may move the
        // strings, so the reference below is taken after it.
        if (rows.size() <= r) rows.resize(r + 1);
        std::wstring& old = rows[r];
        const int l = Width(old);
        const int e = column + Width(line);
        // Head does not pad, so a short row is filled up first: "ab" with "xy" written at column 4
        // becomes "ab", two spaces, "xy".
        if (l < column) old.append(static_cast<size_t>(column - l), L' ');
        std::wstring made = Head(old, column);
        made += line;
        // Writing "XY" at column 2 of "abcdef" gives e = 4, and the row becomes "ab" + "XY" +
        // "ef".
        if (l > e) made += Tail(old, e);
        old = std::move(made);
    }
    std::wstring out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) out.push_back(L'\n');
        out += rows[i];
    }
    return out;
}

}  // namespace ConsoleText
