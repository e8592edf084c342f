// The lines of one text-drawing or measuring call.
//
// Invariants:
//   - The records reachable from `first` are exactly the list's records, in
//     the order they were appended; the chain ends with null.
//   - Every record and the code-point buffer come from the memory manager,
//     and every record's text points into this list's own buffer, so the
//     buffer is freed together with the records, never before.
//   - `last` means something only while `first` is set: append tests
//     `first` to decide whether the list is empty.
// A list is a local of one call and is never shared between threads.
#pragma once

#include <cstdint>

struct TStringLine {
    TStringLine* next;
    const uint32_t* text; // zero-terminated run inside the list's buffer
    float xOffset;
    float yOffset;
    float wordGap; // extra advance after each space of a justified line
    float width;
    uint8_t paragraphEnd;
    int32_t wordCount;
};

struct TStringList {
    TStringLine* first = nullptr;
    TStringLine* last = nullptr;
    int32_t count = 0;
    uint32_t* codePoints = nullptr; // owned once a builder stores it here
};

// Appends a record with the given fields (next is set by the list). The
// count is raised before the record is allocated, so after a failed
// allocation it may exceed the chain by one; clearing follows the links.
TStringLine* TStringList_Append(TStringList* list, const TStringLine& fields);
// The line at index 0..count-1, walked from first; null beyond the chain.
TStringLine* TStringList_GetLine(const TStringList* list, int32_t index);
// Frees every record and the buffer; the list is empty again. Safe to call
// any number of times, and when an owner unwinds.
void TStringList_Clear(TStringList* list);
