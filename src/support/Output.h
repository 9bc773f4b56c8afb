// The one buffered writer to standard output. Console lines of a command-line
// run, the tokenizer's echo and trace lines all go through it, so their order
// on standard output is the order of the events.
//
// Trace lines come by the million: each thread assembles them in its own
// pending buffer (no lock per line) and hands them to the shared buffer in
// blocks. Every other call of this writer from the same thread hands the
// thread's complete pending lines over first, so the order stays that of the
// events; a thread's last lines are handed over when it ends. Standard output
// is written at the same points as if every line went to the shared buffer
// at once: whenever what is buffered reaches kFlushAt bytes after a line.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

namespace Output {
void Write(const std::wstring& text);
void WriteRaw(const std::string& utf8);
void WriteRaw(const char* utf8, size_t length);
// Hands over the calling thread's pending lines and writes everything buffered.
void Flush();
// Redirects everything written to a string (tests); pass nullptr to restore stdout.
void CaptureTo(std::string* sink);

constexpr size_t kFlushAt = 1 << 16;

// The calling thread's pending bytes: [0, committed) are complete lines,
// [committed, size) the line being assembled. shared is the size of the
// shared buffer when this thread last handed over.
struct Pending {
    char* data;
    size_t size;
    size_t capacity;
    size_t committed;
    size_t shared;
};
extern __thread Pending pending;

// Out of line: makes room for more bytes; hands over the complete lines.
void Grow(size_t more);
void HandOver();

// Room for n more bytes at the end of the line being assembled.
inline char* Reserve(size_t n) {
    if (pending.capacity - pending.size < n) Grow(n);
    return pending.data + pending.size;
}
inline void Append(const char* s, size_t n) {
    // Trace texts are mostly short: up to 16 bytes are copied in two
    // overlapping moves of a fixed size instead of a library call.
    char* d = Reserve(n);
    if (n >= 8 && n <= 16) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    } else {
        std::memcpy(d, s, n);
    }
    pending.size += n;
}
inline void AppendRepeated(char c, size_t n) {
    char* d = Reserve(n);
    for (size_t i = 0; i < n; ++i) d[i] = c;
    pending.size += n;
}
// Starts a line, dropping a line that was started and never ended.
inline void BeginLine() { pending.size = pending.committed; }
// Ends the line with a line feed.
inline void EndLine() {
    *Reserve(1) = '\n';
    pending.committed = ++pending.size;
    if (pending.shared + pending.committed >= kFlushAt) HandOver();
}
}  // namespace Output
