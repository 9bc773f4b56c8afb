// Numbers held aside by a chain of statements (ChainStatements): while a
// stretch of assignments, if headers and block ends runs without going back
// to the interpreter, nothing else reads a variable between two of them, so
// a number such an assignment computes is kept here as an integer beside its
// variable, read from here by the chain's next statements, and written into
// the variable (as the assignment would have written it) once, when the
// chain ends or before anything that reads variables otherwise runs.
#pragma once
#include <cstdint>

#include "runtime/ContainerControl.h"

namespace Held {

struct Number {
    ContainerControl::NumberPlace place;
    int32_t value = 0;
    // The top level's saves counted when the number was last written; its
    // value at the last save taken while it was held, and whether it was
    // written after that save.
    unsigned long long saves = 0;
    int32_t saved = 0;
    bool heldAtSave = false;
    // The assignment that last wrote it (component, position), and whether
    // anything read or rewrote it since.
    int component = -1;
    int position = -1;
    bool used = false;
};

constexpr int kMax = 8;
extern Number numbers[kMax];
extern int count;

// The number held for the field, or nullptr.
inline const Number* Find(const Field* f) {
    for (int k = 0; k < count; ++k) {
        if (numbers[k].place.field == f) {
            numbers[k].used = true;
            return &numbers[k];
        }
    }
    return nullptr;
}

// The number held for the field written (false where none is held).
bool Rewrite(const Field* f, int32_t value, int position);
// NAME = number at place, by the assignment at position: held (false where
// no room is left: nothing held).
bool Write(const ContainerControl::NumberPlace& place, int32_t value, int position);
// Every number written into its variable, and none held any more.
void FlushAll();
// The same for the numbers of variables of scope s (before it closes).
void FlushScope(const Scope* s);

}  // namespace Held

namespace Engine {
// Whether the assignment at position holds the numbers it computes aside
// inside a statement chain, and the answer turned to no for good (a number it
// held was written into its variable before anything read it).
bool HoldsNumbersAt(int position);
void StoreNumbersDirectlyAt(int component, int position);
}  // namespace Engine
