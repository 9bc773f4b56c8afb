// Key codes pressed on the console while a script runs, taken by Wait.
#pragma once

namespace KeyQueue {
void Push(int code);
// Takes the first code; false when the queue is empty.
bool Take(int& code);
void Clear();
}  // namespace KeyQueue
