// The value stream and the saved variable state: values written to and read
// from binary buffers as a kind word and the payload the kind needs, arrays
// recursively; and the variable state a saved game carries.
//
// Stored formats (little-endian, packed in a saved game's buffer):
//   value:  u32 kind; then f64 (real, bool), string (string), s32 count and
//           that many values (array), u64 (pointer, int64, ref), s32 (int32);
//           any other kind is its word alone;
//   state:  s32 version, s32 flag count n, n x s32 flags, s32 member count m,
//           m x (s32 slot id, value).
// Reading trusts nothing in the bytes: a pointer never comes back as a
// pointer (it reads as undefined), flags are always 0, a count larger than
// the bytes left or arrays nested deeper than VALUE_STREAM_MAX_DEPTH fail
// the read, and a failed state load changes nothing.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class IBuffer;

inline constexpr int32_t VALUE_STREAM_MAX_DEPTH = 1024;

// The running game's save-state version; the data-file loader sets it.
extern int32_t g_SaveStateVersion;

void Value_WriteToBuffer(const RValue* value, IBuffer* buffer);
// Into raw storage (nothing is released first). False when the stream is
// unsound (see above); the value is then undefined.
bool Value_ReadFromBuffer(RValue* value, IBuffer* buffer);

void Variable_SaveState(IBuffer* buffer);
// all = false skips object and accessor values. False, with "Save game
// format has changed" raised, when the version or a count does not fit.
bool Variable_LoadState(IBuffer* buffer, bool all);
