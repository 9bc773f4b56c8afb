/*
 * Keeps the two text layers and the textout position in file-local variables that are reached
 * through the Console functions alone. Textout builds its new layer from the old one and the
 * stored position, so Location has to be called before the Textout it is meant for.
 */
#include "console/ConsoleState.h"

#include <mutex>

#include "console/ConsoleText.h"

namespace {
std::mutex consoleMutex;
std::wstring layoutText;
std::wstring textoutText;
int textoutColumn = 0;
int textoutRow = 0;
}  // namespace

namespace Console {

void Reset() {
    std::lock_guard<std::mutex> lock(consoleMutex);
    layoutText.clear();
    textoutText.clear();
    textoutColumn = 0;
    textoutRow = 0;
}

// The position is not advanced: a second call without a Location in between starts at the same
// cell and overwrites the first.
void Textout(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    textoutText = ConsoleText::WriteAt(textoutText, textoutColumn, textoutRow, text);
}

void Location(int column, int row) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    textoutColumn = column;
    textoutRow = row;
}

void ClearTextout() {
    std::lock_guard<std::mutex> lock(consoleMutex);
    textoutText.clear();
}

void SetLayoutText(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    layoutText = text;
}

// Both layers are copied under a single lock, so the pair belongs to one moment; LayoutText
// followed by TextoutText could straddle a write.
void Snapshot(std::wstring& layout, std::wstring& textout) {
    std::lock_guard<std::mutex> lock(consoleMutex);
    layout = layoutText;
    textout = textoutText;
}

std::wstring LayoutText() {
    std::lock_guard<std::mutex> lock(consoleMutex);
    return layoutText;
}

std::wstring TextoutText() {
    std::lock_guard<std::mutex> lock(consoleMutex);
    return textoutText;
}

}  // namespace Console
