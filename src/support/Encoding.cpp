/*
 * Converts between wide texts and UTF-8 by hand, passes Shift-JIS decoding to the base module, and
 * measures texts by their Shift-JIS width. One wide character is treated as one whole code point,
 * with no surrogate pairs. Both UTF-8 decoders share DecodeOne and differ only in what they do
 * when it returns 0.
 */
#include "support/Encoding.h"

#include "support/BaseLibrary.h"

namespace Encoding {

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    AppendUtf8(out, text.data(), text.size());
    return out;
}

char* EncodeUtf8(char* out, const wchar_t* text, size_t n) {
    char* b = out;
    for (size_t k = 0; k < n; ++k) {
        // The unsigned cast sends negative values to the last branch, where they become U+FFFD.
        uint32_t c = static_cast<uint32_t>(text[k]);
        if (c < 0x80) {
            *b++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *b++ = static_cast<char>(0xC0 | (c >> 6));
            *b++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // A lone surrogate has no UTF-8 form and becomes U+FFFD. An ordinary case is U+3042,
            // which gives E3 81 82.
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            *b++ = static_cast<char>(0xE0 | (c >> 12));
            *b++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *b++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            *b++ = static_cast<char>(0xF0 | (c >> 18));
            *b++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *b++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *b++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *b++ = '\xEF';
            *b++ = '\xBF';
            *b++ = '\xBD';
        }
    }
    return b;
}

void AppendUtf8(std::string& out, const wchar_t* text, size_t n) {
    // Encoded through a small local buffer and appended in pieces.
    constexpr size_t kChunk = 128;
    char buf[kChunk * kMaxUtf8PerChar];
    while (n > 0) {
        // A text of 300 characters goes out as 128, 128 and 44. No character is split, as each
        // piece holds whole wide characters.
        const size_t take = n < kChunk ? n : kChunk;
        out.append(buf, static_cast<size_t>(EncodeUtf8(buf, text, take) - buf));
        text += take;
        n -= take;
    }
}

// Decodes one UTF-8 sequence at bytes[i]; returns its length or 0 when invalid.
static size_t DecodeOne(const std::string& b, size_t i, uint32_t& cp) {
    // The caller keeps i below the size. After a return of 0, cp may hold a partial value and must
    // not be used.
    const size_t n = b.size();
    unsigned char c0 = static_cast<unsigned char>(b[i]);
    if (c0 < 0x80) { cp = c0; return 1; }
    size_t len;
    uint32_t min;
    if ((c0 & 0xE0) == 0xC0) { len = 2; cp = c0 & 0x1F; min = 0x80; }
    else if ((c0 & 0xF0) == 0xE0) { len = 3; cp = c0 & 0x0F; min = 0x800; }
    else if ((c0 & 0xF8) == 0xF0) { len = 4; cp = c0 & 0x07; min = 0x10000; }
    else return 0;
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (i + len > n) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(b[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF. C0 80 would decode to 0, below
    // the minimum of 0x80 for two bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool FromUtf8Strict(const std::string& bytes, std::wstring& out) {
    out.clear();
    // A character takes at least one byte, so this room is enough.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        size_t len = DecodeOne(bytes, i, cp);
        if (len == 0) { out.clear(); return false; }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return true;
}

std::wstring FromUtf8Lenient(const std::string& bytes) {
    std::wstring out;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        size_t len = DecodeOne(bytes, i, cp);
        // Moves on by a single byte to find the next valid start: a text ending in E3 81 gives two
        // U+FFFD.
        if (len == 0) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(static_cast<wchar_t>(cp));
        i += len;
    }
    return out;
}

// Shift-JIS decoding is the toolkit's converter's.
bool FromCp932(const std::string& bytes, std::wstring& out) {
    out.clear();
    // Returns before Base(), so an empty text does not load the module.
    if (bytes.empty()) return true;
    const BaseServices* base = Base();
    // Also false when the module cannot be loaded, not just for bytes it rejects.
    return base && base->fromCp932(bytes, out);
}

}  // namespace Encoding

int ByteLength(const std::wstring& text) {
    int n = 0;
    for (wchar_t c : text) n += Encoding::Cp932Width(c);
    return n;
}

std::wstring ByteCut(const std::wstring& text, int start, int count) {
    if (start < 0 || count < 0) return std::wstring();
    // Kept in long long so that start + count cannot overflow an int in the comparison below.
    long long total = ByteLength(text);
    if (static_cast<long long>(start) + count > total) return std::wstring();
    std::wstring out;
    const long long end = static_cast<long long>(start) + count;
    long long pos = 0;
    for (wchar_t c : text) {
        int w = Encoding::Cp932Width(c);
        // Keeps a character only if all its bytes lie in the range. In "aあb" the widths are 1, 2,
        // 1: start 1 with count 2 gives "あ", but start 0 with count 2 gives only "a".
        if (pos >= start && pos + w <= end) out.push_back(c);
        pos += w;
        if (pos >= end) break;
    }
    return out;
}
