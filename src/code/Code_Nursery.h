// The nursery: per-frame scratch memory for argument texts.
//
// Built-ins that read a number as text get the text from here instead of the
// heap, so that calling them every frame does not allocate. A block lives
// until Nursery_Reset at the end of the frame. The arena is one base block
// plus overflow chunks; each overflow chunk is half again as large as the
// last, and the reset keeps the largest size as the new base block, so a
// steady frame stops allocating after its first frames. All operations take
// "NurseryMutex": any thread may build argument texts.
#pragma once

#include <cstdint>

// n bytes of scratch memory, valid until the next Nursery_Reset.
void* Nursery_Alloc(int32_t n);
// The same for a record (a value): the block starts on an 8-byte boundary,
// which blocks after texts of any length need not.
void* Nursery_AllocAligned(int32_t n);
// Gives back the last allocation; any other block is left alone.
void Nursery_Release(void* block);
// Frees the overflow chunks and starts the arena over; once per frame.
void Nursery_Reset();
