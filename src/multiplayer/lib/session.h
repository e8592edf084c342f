// The one rollback session: a record around the current backend, and the
// free functions the built-ins and the frame driver call.
//
// Every operation answers ROLLBACK_NO_SESSION while the session has no
// backend (GetConfirmedFrame answers -1).
#pragma once

#include <cstdint>

#include "multiplayer/lib/backend.h"

struct RollbackSession {
    Backend* backend;        // owned
    NetworkStats statistics; // filled after every poll
    int32_t stateBytes;      // instance bytes of the last saved state
    int32_t stateInstances;  // instances in the last saved state
};

// Null while no game exists; the game's creation allocates it, the frame
// driver's reset deletes it with RollbackSession_Destroy.
extern RollbackSession* g_RollbackSession;

void RollbackSession_Init(RollbackSession* session);
// Deletes the backend and the record.
void RollbackSession_Destroy(RollbackSession* session);

int32_t RollbackSession_StartSinglePlayer(SessionListener* listener, bool manualStart, bool usePrefs);
int32_t RollbackSession_StartSyncTest(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                      bool usePrefs);
int32_t RollbackSession_AddPlayer(const PlayerDescriptor* player, int32_t* handle);
int32_t RollbackSession_AddLocalInput(int32_t handle, const void* bytes, int32_t size);
int32_t RollbackSession_SynchronizeInputs(void* out, int32_t size, int32_t* disconnectFlags);
int32_t RollbackSession_AdvanceFrame();
int32_t RollbackSession_Poll();
int32_t RollbackSession_GetConfirmedFrame();
int32_t RollbackSession_SetFrameDelay(int32_t frames);
int32_t RollbackSession_SetExtraLatency(int32_t frames);
int32_t RollbackSession_SetRandomInput(bool on);
int32_t RollbackSession_SyncOnFrame(int32_t frame);
int32_t RollbackSession_StartGame();
int32_t RollbackSession_SetPlayerPrefs(const void* data, uint32_t length);
int32_t RollbackSession_SetPlayerPrefsFor(const void* data, uint32_t length, int32_t player);
