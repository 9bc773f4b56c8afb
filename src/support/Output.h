// The one buffered writer to standard output. Console lines of a command-line
// run, the tokenizer's echo and trace lines all go through it, so their order
// on standard output is the order of the events.
#pragma once
#include <string>

namespace Output {
void Write(const std::wstring& text);
void WriteRaw(const std::string& utf8);
void Flush();
// Redirects everything written to a string (tests); pass nullptr to restore stdout.
void CaptureTo(std::string* sink);
}  // namespace Output
