/*
 * Passes key codes between threads in the order pressed, with one mutex around every access.
 */
#include "support/KeyQueue.h"

#include <deque>
#include <mutex>

namespace {
std::mutex keyMutex;
std::deque<int> keys;
}  // namespace

namespace KeyQueue {
void Push(int code) {
    std::lock_guard<std::mutex> lock(keyMutex);
    keys.push_back(code);
}
// Never waits; on an empty queue code keeps its old value.
bool Take(int& code) {
    std::lock_guard<std::mutex> lock(keyMutex);
    if (keys.empty()) return false;
    code = keys.front();
    keys.pop_front();
    return true;
}
void Clear() {
    std::lock_guard<std::mutex> lock(keyMutex);
    keys.clear();
}
}  // namespace KeyQueue
