// Saved games: the whole running game as a snapshot in a buffer or a file
// of the save area. Saving happens at once; a load is queued and restored
// by the frame body at the start of the next frame, before the step.
//
// Snapshot (buffer typed writes): the header (s32 854, game id, running
// room, next-room code, transition kind, score, show score, show score
// assigned, score caption, lives, show lives, lives caption, f64 health,
// show health, health caption, cursor sprite, frame counter, draw events
// enabled), the variable state, the camera state, s32 room slots, s32 last
// instance id, s32 last tile id, per slot s32 0 or s32 1 and the room
// record, then the input state.
//
// A restore reads and checks the header, cameras, rooms and input before it
// changes any of them; a snapshot that does not fit is refused whole, except
// the variable state, which applies on its own once it was read whole.
#pragma once

#include <cstdint>

class IBuffer;

inline constexpr int32_t SAVEGAME_MAGIC = 854;

void SaveGame_WriteHeader(IBuffer* buffer);
void SaveGame_SaveFile(const char* name);
// False when the index names no buffer.
bool SaveGame_SaveBuffer(int32_t bufferIndex);
void SaveGame_QueueLoad(const char* name);
bool SaveGame_QueueLoadBuffer(int32_t bufferIndex);
// The frame body's step: true when a queued snapshot was restored.
bool SaveGame_ProcessQueuedLoad();
