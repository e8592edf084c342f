// The input part of a saved game: the virtual-key table.
//
// Stored format: s32 854, s32 slot count, then per slot s16 flags, s16
// index and s32 left, top, right, bottom, width, height, the two spare
// words, key code and mouse button.
#pragma once

class IBuffer;

void VirtualKey_WriteToBuffer(IBuffer* buffer);
// False (table unchanged) for another magic, or a count larger than the
// table or the bytes left.
bool VirtualKey_ReadFromBuffer(IBuffer* buffer);

void IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);
