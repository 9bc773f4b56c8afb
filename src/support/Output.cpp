#include "support/Output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "support/Encoding.h"

namespace Output {
__thread Pending pending;
}

namespace {
std::mutex outMutex;
std::string buffer;
std::string* capture = nullptr;

void WriteOut(const char* data, size_t n) {
    if (n == 0) return;
    if (capture) {
        capture->append(data, n);
    } else {
        std::fwrite(data, 1, n, stdout);
    }
}

// Moves the calling thread's complete lines to the shared buffer, or writes
// them out with it when the buffer is to be written anyway.
void TakePendingLocked(bool writing) {
    Output::Pending& p = Output::pending;
    if (p.committed > 0) {
        if (writing && buffer.empty()) {
            WriteOut(p.data, p.committed);
        } else if (writing) {
            // One write of everything, as the lines would have gone out.
            buffer.append(p.data, p.committed);
            WriteOut(buffer.data(), buffer.size());
            buffer.clear();
        } else {
            buffer.append(p.data, p.committed);
        }
        std::memmove(p.data, p.data + p.committed, p.size - p.committed);
        p.size -= p.committed;
        p.committed = 0;
    } else if (writing) {
        WriteOut(buffer.data(), buffer.size());
        buffer.clear();
    }
    if (writing && !capture) std::fflush(stdout);
    p.shared = buffer.size();
}

void FlushLocked() {
    if (!buffer.empty() || Output::pending.committed > 0) TakePendingLocked(true);
    Output::pending.shared = buffer.size();
}

// Hands a thread's last complete lines over when it ends and frees its buffer.
struct PendingOwner {
    ~PendingOwner() {
        {
            std::lock_guard<std::mutex> lock(outMutex);
            TakePendingLocked(false);
        }
        std::free(Output::pending.data);
        Output::pending = Output::Pending{};
    }
};
thread_local PendingOwner pendingOwner;
}  // namespace

namespace Output {
void Grow(size_t more) {
    (void)&pendingOwner;  // registers the hand-over at the thread's end
    Pending& p = pending;
    size_t capacity = p.capacity ? p.capacity : 4096;
    while (capacity - p.size < more) capacity *= 2;
    char* data = static_cast<char*>(std::realloc(p.data, capacity));
    if (!data) throw std::bad_alloc();
    p.data = data;
    p.capacity = capacity;
}

void HandOver() {
    std::lock_guard<std::mutex> lock(outMutex);
    // The same test as for a line written to the shared buffer directly.
    TakePendingLocked(buffer.size() + pending.committed >= kFlushAt);
}

void WriteRaw(const char* utf8, size_t length) {
    std::lock_guard<std::mutex> lock(outMutex);
    TakePendingLocked(false);
    buffer.append(utf8, length);
    if (buffer.size() >= kFlushAt) FlushLocked();
    pending.shared = buffer.size();
}

void WriteRaw(const std::string& utf8) { WriteRaw(utf8.data(), utf8.size()); }

void Write(const std::wstring& text) { WriteRaw(Encoding::ToUtf8(text)); }

void Flush() {
    std::lock_guard<std::mutex> lock(outMutex);
    FlushLocked();
}

void CaptureTo(std::string* sink) {
    std::lock_guard<std::mutex> lock(outMutex);
    FlushLocked();
    capture = sink;
}
}  // namespace Output
