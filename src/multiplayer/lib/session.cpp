/*
 * Passes session calls on to the one backend held by the global session. Nothing here points
 * g_RollbackSession at a session, so that has to happen before a start call, and a start call has
 * to succeed before the other operations reach a backend. Until then they answer
 * ROLLBACK_NO_SESSION, or -1 where the answer is a frame number. The session owns its backend:
 * starting again replaces it, and destroying the session deletes it.
 */
#include "multiplayer/lib/session.h"

#include "multiplayer/lib/singleplayer_backend.h"
#include "multiplayer/lib/synctest_backend.h"

RollbackSession* g_RollbackSession = nullptr;

namespace {

Backend* CurrentBackend() { return g_RollbackSession != nullptr ? g_RollbackSession->backend : nullptr; }

// The new backend is installed before the old one goes, so the session never
// holds a deleted backend.
int32_t InstallBackend(Backend* backend)
{
    // The caller has already constructed the backend and hands over ownership, so it is deleted
    // here or it would leak.
    if (g_RollbackSession == nullptr) {
        delete backend;
        return ROLLBACK_NO_SESSION;
    }
    Backend* old = g_RollbackSession->backend;
    g_RollbackSession->backend = backend;
    delete old;
    return ROLLBACK_OK;
}

// The session's answer for a call: the backend's, or "no session".
template <typename Call> int32_t Forward(Call call)
{
    Backend* backend = CurrentBackend();
    // The call runs only with a non-null backend, which is why the lambdas below use theirs
    // unchecked.
    return backend != nullptr ? call(backend) : int32_t(ROLLBACK_NO_SESSION);
}

} // namespace

void RollbackSession_Init(RollbackSession* session) { *session = RollbackSession{}; }

// Takes a session allocated with new, or null. The global pointer is left as it was, so whoever
// destroys the current session must also reset it before the next call here.
void RollbackSession_Destroy(RollbackSession* session)
{
    if (session == nullptr) return;
    delete session->backend;
    delete session;
}

int32_t RollbackSession_StartSinglePlayer(SessionListener* listener, bool manualStart, bool usePrefs)
{
    return InstallBackend(new SinglePlayerBackend(listener, manualStart, usePrefs));
}

int32_t RollbackSession_StartSyncTest(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                      bool usePrefs)
{
    return InstallBackend(new SyncTestBackend(listener, players, inputSize, manualStart, usePrefs));
}

int32_t RollbackSession_AddPlayer(const PlayerDescriptor* player, int32_t* handle)
{
    return Forward([&](Backend* backend) { return backend->AddPlayer(player, handle); });
}

int32_t RollbackSession_AddLocalInput(int32_t handle, const void* bytes, int32_t size)
{
    return Forward([&](Backend* backend) { return backend->AddLocalInput(handle, bytes, size); });
}

int32_t RollbackSession_SynchronizeInputs(void* out, int32_t size, int32_t* disconnectFlags)
{
    return Forward([&](Backend* backend) { return backend->SynchronizeInputs(out, size, disconnectFlags); });
}

int32_t RollbackSession_AdvanceFrame()
{
    return Forward([&](Backend* backend) { return backend->AdvanceFrame(); });
}

int32_t RollbackSession_Poll()
{
    Backend* backend = CurrentBackend();
    if (backend == nullptr) return ROLLBACK_NO_SESSION;
    const int32_t result = backend->Poll();
    // Read after the poll so the counters include its work. The backend pointer was taken before
    // Poll, so the session and this backend must both outlive that call.
    backend->GetNetworkStats(&g_RollbackSession->statistics);
    return result;
}

int32_t RollbackSession_GetConfirmedFrame()
{
    Backend* backend = CurrentBackend();
    // The result is a frame number, not a status: ROLLBACK_NO_SESSION is 1 and would read as frame
    // 1, so -1 stands for no confirmed frame, as in the Backend default.
    return backend != nullptr ? backend->GetConfirmedFrame() : -1;
}

int32_t RollbackSession_SetFrameDelay(int32_t frames)
{
    return Forward([&](Backend* backend) { return backend->SetFrameDelay(frames); });
}

int32_t RollbackSession_SetExtraLatency(int32_t frames)
{
    return Forward([&](Backend* backend) { return backend->SetExtraLatency(frames); });
}

int32_t RollbackSession_SetRandomInput(bool on)
{
    return Forward([&](Backend* backend) { return backend->SetRandomInput(on); });
}

int32_t RollbackSession_SyncOnFrame(int32_t frame)
{
    return Forward([&](Backend* backend) { return backend->SyncOnFrame(frame); });
}

int32_t RollbackSession_StartGame()
{
    return Forward([&](Backend* backend) { return backend->StartGame(); });
}

int32_t RollbackSession_SetPlayerPrefs(const void* data, uint32_t length)
{
    return Forward([&](Backend* backend) { return backend->SetPlayerPrefs(data, length); });
}

int32_t RollbackSession_SetPlayerPrefsFor(const void* data, uint32_t length, int32_t player)
{
    return Forward([&](Backend* backend) { return backend->SetPlayerPrefsFor(data, length, player); });
}
