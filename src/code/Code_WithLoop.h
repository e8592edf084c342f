// With loops of compiled code: the block runs once per target with self set
// to it and other to the caller's self.
//
// Invariants: a record's list (when there is one) holds a null end marker in
// entry 0 and the targets still to visit in entries 1 .. cursor - 1, visited
// from the cursor backwards; between begin and end the caller's self and
// other are kept in the record, and WithLoop_End puts them back (the guard
// below does so on every way out, exceptions included).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

struct WithLoopRecord {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list; // from the memory manager, or null
    CInstance** cursor;
};

// Fills the record and sets self and other for the first target; the block
// runs when the answer is above 0.
int32_t WithLoop_Begin(WithLoopRecord* record, CInstance** self, CInstance** other, const RValue* target);
// Moves self to the next target; false at the end.
bool WithLoop_Next(WithLoopRecord* record, CInstance** self);
// Frees the list and restores self and other.
void WithLoop_End(WithLoopRecord* record, CInstance** self, CInstance** other);
// The active instances of an object index and its descendants, the changed
// and the waiting ones included, as the targets.
int32_t WithLoop_AddObjectInstances(WithLoopRecord* record, CInstance** self, CInstance** other, int32_t objectIndex);

// Ends the loop on every exit from the block.
class WithLoopGuard {
public:
    WithLoopGuard(WithLoopRecord* record, CInstance** self, CInstance** other) : m_record(record), m_self(self), m_other(other) {}
    ~WithLoopGuard() { WithLoop_End(m_record, m_self, m_other); }
    WithLoopGuard(const WithLoopGuard&) = delete;
    WithLoopGuard& operator=(const WithLoopGuard&) = delete;

private:
    WithLoopRecord* m_record;
    CInstance** m_self;
    CInstance** m_other;
};
