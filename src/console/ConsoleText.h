// Character-grid text of the console: line splitting, tab expansion and the
// row building of Textout. Columns are code page 932 byte widths (a
// half-width character is one column, any other character two).
#pragma once
#include <string>
#include <vector>

namespace ConsoleText {
// Largest column and row a Textout starts at (larger positions are clamped).
constexpr int kMaxPosition = 4096;
// Cuts at each "\r\n" or "\n"; a separator at the very end gives no empty
// last line, an empty text gives no lines, empty lines in between are kept.
std::vector<std::wstring> SplitLines(const std::wstring& text);
// Each tab becomes spaces up to the next multiple of 4 columns.
std::wstring ExpandTabs(const std::wstring& line);
// The layer after writing text with its first line at (column, row); rows
// are joined with "\n". A full-width character cut by column or by the end
// of the new text is replaced by a space, so the other columns stay put.
std::wstring WriteAt(const std::wstring& layer, int column, int row, const std::wstring& text);
// Width in columns.
int Width(const std::wstring& text);
}  // namespace ConsoleText
