// Layout processing: a layout file (a text picture drawn with box-drawing
// characters) with "{T}(name)" and "{TA}(name)" markers becomes the text
// shown on the console and the list of text boxes to put in the framed areas.
#pragma once
#include <string>
#include <vector>

struct LayoutBox {
    std::wstring name;        // the variable name between the parentheses
    int index = 0;            // k: the k-th box of that name (from 0)
    std::wstring windowName;  // name + "[" + k + "]"
    int x = 0, y = 0;         // pixels; y relative to the top of the text area
    int width = 0, height = 0;
    bool multiLine = false;
};

struct LayoutResult {
    std::wstring text;             // every line followed by "\n", markers blanked
    std::vector<LayoutBox> boxes;  // in the order the markers were handled
    int errorCode = 0;             // 42: a marker without its name, 13: without its bars
};

namespace LayoutText {
LayoutResult Process(const std::wstring& fileText);
}  // namespace LayoutText
