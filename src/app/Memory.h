// Heap tuning for the interpreter: the worker allocates and frees small
// blocks by the million and, for a big script, touches megabytes of fresh
// memory, whose page faults cost more than the work on a virtual machine.
#pragma once

namespace Memory {
// At start-up, before any thread: grow the heap in large steps.
void TuneProcessHeap();
// On the worker thread, before it works: make the heap the allocator gave
// this thread writable in one piece and ask for transparent huge pages on
// it. No effect where the system or the allocator does not allow it.
void AdviseThreadHeap();
// A block held back while a run works, given back when the memory runs out
// so that the run can still write its error line and clean up.
void HoldReserve();
void ReleaseReserve();
}  // namespace Memory
