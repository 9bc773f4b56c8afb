// All conversions between the core's wide texts and bytes live here:
// UTF-8 (files, standard output) and code page 932 (Shift-JIS files, and the
// byte widths used by the string built-ins and the console grid).
#pragma once
#include <string>

namespace Encoding {
std::string ToUtf8(const std::wstring& text);
// Appends the UTF-8 form of n wide characters to out.
void AppendUtf8(std::string& out, const wchar_t* text, size_t n);
// Writes the UTF-8 form of n wide characters at out, which has room for
// kMaxUtf8PerChar * n bytes; returns the end of what was written.
constexpr size_t kMaxUtf8PerChar = 4;
char* EncodeUtf8(char* out, const wchar_t* text, size_t n);
// Strict: false (and empty out) on any invalid sequence.
bool FromUtf8Strict(const std::string& bytes, std::wstring& out);
// Lenient: invalid bytes become U+FFFD. For command-line arguments and the like.
std::wstring FromUtf8Lenient(const std::string& bytes);
// Code page 932 decoding; false when the bytes are not valid CP932.
bool FromCp932(const std::string& bytes, std::wstring& out);

// Width of one character in code page 932: 1 for ASCII and half-width katakana,
// 2 for everything else.
inline int Cp932Width(wchar_t c) {
    if (c < 0x80) return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) return 1;
    return 2;
}
}  // namespace Encoding

// Number of bytes of the text in code page 932.
int ByteLength(const std::wstring& text);
// count bytes from byte position start of the CP932 form, as wide text. Negative
// start or count, or a range beyond the end, gives the empty text. A two-byte
// character that the range cuts in half is left out.
std::wstring ByteCut(const std::wstring& text, int start, int count);
