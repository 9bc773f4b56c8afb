// Script files as the editor reads and writes them: the text and the form it
// came in (UTF-8 with or without a byte-order mark, or Shift-JIS), so that a
// file is written back in the form it was read. Line ends stay in the text.
#pragma once
#include <string>

namespace ScriptFile {

enum class Encoding { Utf8, Utf8Bom, ShiftJis };

struct Loaded {
    std::wstring text;
    Encoding encoding = Encoding::Utf8;
};

// Reads path. On failure returns false and a message for the user.
bool Read(const std::wstring& path, Loaded& out, std::wstring& message);
// The bytes of text in the encoding; false (and a message) when the text
// holds characters the encoding cannot write.
bool Encode(const std::wstring& text, Encoding encoding, std::string& bytes, std::wstring& message);
// Writes the bytes to path through a file beside it, so a failed write
// leaves the old file as it was. False and a message on failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes, std::wstring& message);

const wchar_t* EncodingName(Encoding e);

}  // namespace ScriptFile
