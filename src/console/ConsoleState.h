// The console state shared by the worker (which writes it) and the GUI
// thread (which paints it): the layout and textout layers and the textout
// position. Every access takes one lock; a layer is replaced as a whole.
#pragma once
#include <string>

namespace Console {
void Reset();
void Textout(const std::wstring& text);
void Location(int column, int row);
void ClearTextout();
void SetLayoutText(const std::wstring& text);
// Copies for painting.
void Snapshot(std::wstring& layout, std::wstring& textout);
std::wstring LayoutText();
std::wstring TextoutText();
}  // namespace Console
