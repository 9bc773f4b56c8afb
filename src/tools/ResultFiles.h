// The result and document files of the tools. Appends are kept as the bytes
// the file will hold (UTF-8, a CR before every LF) and written at flush
// points, so a long observed run appends to its files instead of rewriting
// them, and each text is encoded once.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ResultFiles {

// Bytes extended a few at a time, millions of times a run (the lines of the
// arrow picture, the pieces of the variable-use report): appends are inline,
// and storage grows by doubling without being cleared first.
class ByteLine {
public:
    ByteLine() = default;
    ByteLine(const ByteLine& o) { *this = o; }
    ByteLine(ByteLine&& o) noexcept
        : buf_(std::move(o.buf_)), used_(o.used_), capacity_(o.capacity_) {
        o.used_ = o.capacity_ = 0;
    }
    ByteLine& operator=(const ByteLine& o) {
        if (this == &o) return *this;
        buf_.reset(o.used_ ? new char[o.used_] : nullptr);
        if (o.used_) std::memcpy(buf_.get(), o.buf_.get(), o.used_);
        used_ = capacity_ = o.used_;
        return *this;
    }
    ByteLine& operator=(ByteLine&& o) noexcept {
        buf_ = std::move(o.buf_);
        used_ = o.used_;
        capacity_ = o.capacity_;
        o.used_ = o.capacity_ = 0;
        return *this;
    }

    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    const char* data() const { return buf_.get(); }
    char operator[](size_t i) const { return buf_[i]; }
    void Append(const char* p, size_t n) {
        if (n == 0) return;  // storage may not exist yet
        Reserve(n);
        Copy(buf_.get() + used_, p, n);
        used_ += n;
    }
    // The same for std::string-like callers (the line writer).
    void append(const char* p, size_t n) { Append(p, n); }
    // n more bytes, returned for the caller to fill (nothing is cleared),
    // with room for at least room bytes there (room >= n): a caller may
    // store whole words past the n.
    char* Extend(size_t n, size_t room) {
        Reserve(room);
        char* const out = buf_.get() + used_;
        used_ += n;
        return out;
    }
    void AppendFill(char c, size_t n) {
        if (n == 0) return;
        Reserve(n);
        std::memset(buf_.get() + used_, c, n);
        used_ += n;
    }
    // A text in the file's form (see AppendFileText).
    void AppendText(const wchar_t* text, size_t n) {
        if (n == 0) return;
        Reserve(2 * n);
        size_t done = 0;
        used_ += EncodeAscii(buf_.get() + used_, text, n, done);
        if (done < n) AppendWide(text + done, n - done);
    }
    // A line of the reports: head (bytes), a text in the file's form, CR LF.
    // Written in one step with the room for it reserved once: the
    // variable-use report has a line for every read and write of a run.
    [[gnu::always_inline]] void AppendLine(const char* head, size_t h, const wchar_t* text, size_t n) {
        Reserve(h + 2 * n + 2);
        char* out = buf_.get() + used_;
        Copy(out, head, h);
        size_t done = 0;
        out += h + EncodeAscii(out + h, text, n, done);
        if (done < n) {
            used_ = static_cast<size_t>(out - buf_.get());
            AppendWide(text + done, n - done);
            Append("\r\n", 2);
            return;
        }
        out[0] = '\r';
        out[1] = '\n';
        used_ = static_cast<size_t>(out + 2 - buf_.get());
    }
    // Keeps the first n bytes (n at most the size).
    void Truncate(size_t n) { used_ = n; }
    // Room for n more bytes without growing.
    void Reserve(size_t n) {
        if (capacity_ - used_ < n) Grow(n);
    }

    // Short copies (the lines of the tools are mostly under 32 bytes) as a
    // few fixed-size moves instead of a library call.
    static void Copy(char* d, const char* p, size_t n) {
        if (n > 32) {
            std::memcpy(d, p, n);
        } else if (n >= 16) {
            char a[16], b[16];
            std::memcpy(a, p, 16);
            std::memcpy(b, p + n - 16, 16);
            std::memcpy(d, a, 16);
            std::memcpy(d + n - 16, b, 16);
        } else if (n >= 8) {
            uint64_t a, b;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
            std::memcpy(d, &a, 8);
            std::memcpy(d + n - 8, &b, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            std::memcpy(d, &a, 4);
            std::memcpy(d + n - 4, &b, 4);
        } else if (n > 0) {
            const char a = p[0], b = p[n / 2], c = p[n - 1];
            d[0] = a;
            d[n / 2] = b;
            d[n - 1] = c;
        }
    }

private:
    // A character written as itself: ASCII from VT up (below it only LF
    // needs care, and it takes the slower test).
    static bool PlainByte(uint32_t c) { return c - 0x0Bu < 0x75u; }
    // Writes the ASCII start of text in the file's form at out (room for two
    // bytes a character), up to the first other character; done is how many
    // characters that took, the result how many bytes. Four characters at a
    // time while they are all plain.
    [[gnu::always_inline]] static size_t EncodeAscii(char* out, const wchar_t* text, size_t n, size_t& done) {
        char* const start = out;
        size_t k = 0;
        for (; k + 4 <= n; k += 4) {
            const uint32_t c0 = static_cast<uint32_t>(text[k]), c1 = static_cast<uint32_t>(text[k + 1]);
            const uint32_t c2 = static_cast<uint32_t>(text[k + 2]), c3 = static_cast<uint32_t>(text[k + 3]);
            if (!(PlainByte(c0) & PlainByte(c1) & PlainByte(c2) & PlainByte(c3))) break;
            out[0] = static_cast<char>(c0);
            out[1] = static_cast<char>(c1);
            out[2] = static_cast<char>(c2);
            out[3] = static_cast<char>(c3);
            out += 4;
        }
        for (; k < n; ++k) {
            const uint32_t c = static_cast<uint32_t>(text[k]);
            if (c >= 0x80) break;
            if (c == '\n') *out++ = '\r';
            *out++ = static_cast<char>(c);
        }
        done = k;
        return static_cast<size_t>(out - start);
    }
    void Grow(size_t n);
    // The rest of a text that holds other than ASCII characters.
    void AppendWide(const wchar_t* text, size_t n);
    std::unique_ptr<char[]> buf_;
    size_t used_ = 0;
    size_t capacity_ = 0;
};

// The whole texts of the files (as written, CR LF line ends), kept while a
// run is stopped at a breakpoint.
using Snapshot = std::map<std::wstring, std::wstring>;

// Forgets every file (a new controller run rebuilt the output folder).
void Reset();
// Empties the file now.
void Start(const std::wstring& path);
void Append(const std::wstring& path, const std::wstring& text);
// Appends bytes already in the file's form (see AppendFileText).
void AppendBytes(const std::wstring& path, const char* bytes, size_t n);
inline void AppendBytes(const std::wstring& path, const std::string& bytes) {
    AppendBytes(path, bytes.data(), bytes.size());
}
// For appends made in place, many times a run: the pending bytes of path, to
// be extended in the file's form; Appended(n) must follow each extension.
// The buffer is remembered in handle until the files are forgotten (Reset).
struct Handle {
    unsigned long long generation = 0;
    ByteLine* buffer = nullptr;
};
namespace Detail {
extern unsigned long long generation;  // counts the resets
extern size_t pending;                 // bytes appended and not yet written
constexpr size_t kFlushAt = 1u << 20;  // past this, the appends are written
}  // namespace Detail
ByteLine& PendingBytes(const std::wstring& path, Handle& handle);
// The buffer handle remembers, or nullptr when it must be looked up again.
inline ByteLine* RememberedBytes(const Handle& handle) {
    return handle.generation == Detail::generation ? handle.buffer : nullptr;
}
// Writes every pending append.
void Flush();
inline void Appended(size_t n) {
    Detail::pending += n;
    if (Detail::pending >= Detail::kFlushAt) Flush();
}
// Appends pieces of bytes in the file's form, in order, writing them to the
// file now (after what is pending for it): a long report is not copied again.
void AppendPiecesNow(const std::wstring& path, const std::vector<std::string>& pieces);
void AppendPiecesNow(const std::wstring& path, const std::vector<ByteLine>& pieces);
// Writes bytes in the file's form to path whole, now.
void WriteBytesNow(const std::wstring& path, const std::string& bytes);
// Writes lines in the file's form to path whole, now, joined by CR LF.
void WriteLinesNow(const std::wstring& path, const std::vector<std::string>& lines);
void WriteByteLinesNow(const std::wstring& path, const std::vector<ByteLine>& lines);

// Flushes and reads back every file written since the last Reset.
Snapshot Save();
// Writes the saved files again (the output folder was rebuilt since).
void Restore(const Snapshot& s);

// The file form of a text, appended to out: UTF-8 with a CR before every LF,
// byte for byte what the shared text-file helpers write with CR LF asked.
void AppendFileText(std::string& out, const wchar_t* text, size_t n);
inline void AppendFileText(std::string& out, const std::wstring& text) {
    AppendFileText(out, text.data(), text.size());
}
inline void AppendFileText(ByteLine& out, const wchar_t* text, size_t n) { out.AppendText(text, n); }
// A number in decimal, as IntText writes it.
void AppendDecimal(std::string& out, long long value);

// Builds a short line in the file's form on the stack and appends it to out
// (a std::string or a ByteLine) in one piece when it is destroyed (or when
// its buffer is full).
template <typename Out>
class LineWriter {
public:
    explicit LineWriter(Out& out) : out_(out) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() { Flush(); }

    void Bytes(const char* p, size_t n) {
        if (n > sizeof buf_ - len_) {
            Flush();
            if (n > sizeof buf_) {
                out_.append(p, n);
                return;
            }
        }
        std::memcpy(buf_ + len_, p, n);
        len_ += n;
    }
    void Bytes(const std::string& s) { Bytes(s.data(), s.size()); }
    // A text in the file's form (see AppendFileText).
    void Text(const wchar_t* text, size_t n) {
        size_t len = len_;  // kept in a register: the byte stores could alias a member
        for (size_t k = 0; k < n; ++k) {
            const uint32_t c = static_cast<uint32_t>(text[k]);
            if (c >= 0x80) {
                size_t e = k + 1;
                while (e < n && static_cast<uint32_t>(text[e]) >= 0x80) ++e;
                len_ = len;
                Flush();
                len = 0;
                AppendFileText(out_, text + k, e - k);
                k = e - 1;
                continue;
            }
            if (sizeof buf_ - len < 2) {
                out_.append(buf_, len);
                len = 0;
            }
            if (c == '\n') buf_[len++] = '\r';
            buf_[len++] = static_cast<char>(c);
        }
        len_ = len;
    }
    void Text(const std::wstring& text) { Text(text.data(), text.size()); }
    void Decimal(long long value) {
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        unsigned long long u =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (value < 0) *--p = '-';
        Bytes(p, static_cast<size_t>(end - p));
    }
    void Flush() {
        if (len_ == 0) return;
        out_.append(buf_, len_);
        len_ = 0;
    }

private:
    Out& out_;
    char buf_[256];
    size_t len_ = 0;
};

}  // namespace ResultFiles
