#include "support/Output.h"

#include <cstdio>
#include <mutex>

#include "support/Encoding.h"

namespace {
std::mutex outMutex;
std::string buffer;
std::string* capture = nullptr;
constexpr size_t kFlushAt = 1 << 16;

void FlushLocked() {
    if (buffer.empty()) return;
    if (capture) {
        capture->append(buffer);
    } else {
        std::fwrite(buffer.data(), 1, buffer.size(), stdout);
        std::fflush(stdout);
    }
    buffer.clear();
}
}  // namespace

namespace Output {
void WriteRaw(const std::string& utf8) {
    std::lock_guard<std::mutex> lock(outMutex);
    buffer.append(utf8);
    if (buffer.size() >= kFlushAt) FlushLocked();
}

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
