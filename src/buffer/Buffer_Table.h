// The script buffer table: binary buffers addressed by index.
//
// Least form until the buffer built-ins arrive: creation, look-up by index
// and release; an empty slot is null and is reused first.
#pragma once

#include <cstdint>

class IBuffer;

int32_t Buffer_Create(uint32_t size, int32_t type, uint32_t alignment);
// Null for a negative index, one beyond the table or an empty slot.
IBuffer* Buffer_Get(int32_t index);
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
