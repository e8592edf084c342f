// Shared memory that a child process inherits: an anonymous file whose
// descriptor stays open across exec, so its number can be handed over.
// Failures answer the errno value.
#pragma once

#include <cstdint>

// A new inheritable block of size bytes; -1 on failure.
int SharedMemory_Create(uint64_t size, uint32_t* error);
// Maps size bytes of a handle read-write. A handle whose file is shorter
// than size is refused (EINVAL): mapping past its end would fault on the
// first touch of the missing bytes.
void* SharedMemory_Map(int handle, uint64_t size, uint32_t* error);
void SharedMemory_Unmap(void* memory, uint64_t size);
void SharedMemory_Close(int handle);
