// Rollback input: which device input each label of the game reads, the
// packing of the local player's input into a bit record, its unpacking into
// a struct with "_pressed" and "_released" members, and the buffers that
// carry the records from frame to frame.
//
// Invariants: the definition is sorted by ascending key and the record size
// covers every entry it holds, also after a definition that failed; a record
// is never wider than the session's GameInput (GAMEINPUT_RECORD_BYTES).
#pragma once

#include <cstdint>

class ZBObjectBase;

// Fails with a script error (empty, a doubled key, a non-real, too wide).
void Rollback_DefineInput(ZBObjectBase* definition);
void Rollback_DefineMockInput(int32_t playerId, ZBObjectBase* definition);
// The twelve default keys, when no definition was given.
void Rollback_DefineDefaultInput();
int32_t Rollback_GetInputRecordSize();
void Rollback_ResizeInputBuffers(int32_t players);
// The local player's record, packed from the local devices now.
const uint8_t* Rollback_CollectLocalInput();
// The target of RollbackSession_SynchronizeInputs: players x record size.
uint8_t* Rollback_GetSyncedInputs();
int32_t Rollback_GetSyncedInputsSize();
void Rollback_ApplySyncedInputs();
// The all-player buffer of the frame before, saved and loaded with a state.
uint8_t* Rollback_GetPreviousInputs();
int32_t Rollback_GetPreviousInputsSize();
// A new struct of the player's labels; out of range fails with a script error.
ZBObjectBase* Rollback_GetInput(int32_t playerId, bool syncTestMode);
void Rollback_ClearInputs();
