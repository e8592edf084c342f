// One local player: no peers and nothing saved; frames just count.
#pragma once

#include "multiplayer/lib/backend.h"
#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/start_gate.h"

// Holds the gathered input of the current frame, a frame counter and the gate that decides when
// input is accepted. The listener is a borrowed pointer that Poll, SendChat and SetPlayerPrefs
// use, so it has to outlive the backend.
class SinglePlayerBackend final : public Backend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs);

    int32_t Poll() override;
    int32_t AddPlayer(const PlayerDescriptor* player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const void* bytes, int32_t size) override;
    int32_t SynchronizeInputs(void* out, int32_t size, int32_t* disconnectFlags) override;
    int32_t AdvanceFrame() override;
    int32_t SyncOnFrame(int32_t frame) override;
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t target) override;
    int32_t SetPlayerPrefs(const void* data, uint32_t length) override;
    int32_t GetConfirmedFrame() override;

private:
    SessionListener* m_listener;
    BackendStartGate m_start;
    // The first AdvanceFrame makes it 0, and GetConfirmedFrame answers it as it stands.
    int32_t m_frame = -1;
    GameInput m_input;
};
