// The memory usage behind the memory report: heap bytes in use, bytes lying
// free in the engine's pools, and the peak.
#pragma once

#include <cstdint>

// used: heap bytes in use less the bytes free in the pools; free: those pool
// bytes; peak: the memory manager's peak, first raised to used. Reads the
// pools' counts without their locks and takes the heap lock only to raise the
// peak, so it may run on the failure path of any allocation.
void Debug_GetMemoryUsage(uint64_t& used, uint64_t& free, uint64_t& peak);
