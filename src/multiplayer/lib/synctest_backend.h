// One to four players on one machine. Every frame is saved; each advance
// after the first loads the frame before, has the game run it again with the
// same inputs and compares the two results (frame number and checksum).
//
// The saved* fields hold the first run of the frame under check; a mismatch
// leaves them as they are and checking goes on with the next frame.
#pragma once

#include "multiplayer/lib/backend.h"
#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/start_gate.h"
#include "multiplayer/lib/sync.h"

inline constexpr int32_t SYNCTEST_MAX_PLAYERS = 4;

class SyncTestBackend final : public Backend {
public:
    SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usePrefs);
    ~SyncTestBackend() override;

    int32_t Poll() override;
    int32_t AddPlayer(const PlayerDescriptor* player, int32_t* handle) override;
    int32_t AddLocalInput(int32_t handle, const void* bytes, int32_t size) override;
    int32_t SynchronizeInputs(void* out, int32_t size, int32_t* disconnectFlags) override;
    int32_t AdvanceFrame() override;
    int32_t SetRandomInput(bool on) override;
    int32_t SyncOnFrame(int32_t frame) override;
    int32_t StartGame() override;
    int32_t SendChat(const char* text, int32_t target) override;
    int32_t SetPlayerPrefsFor(const void* data, uint32_t length, int32_t player) override;
    int32_t SetPlayerPrefs(const void* data, uint32_t length) override;
    int32_t GetConfirmedFrame() override;

private:
    void RecordFirstRun();
    void CheckRerun();

    SessionListener* m_listener;
    Sync m_sync;
    int32_t m_players;
    int32_t m_inputSize;
    int32_t m_lastVerified = 0;
    int32_t m_skipFrame = -1;
    bool m_rollingBack = false;
    BackendStartGate m_start;
    bool m_randomInput = true;
    GameInput m_currentInputs[SYNCTEST_MAX_PLAYERS];
    GameInput m_lastInputs[SYNCTEST_MAX_PLAYERS];
    int32_t m_savedFrame = -1;
    uint32_t m_savedChecksum = 0;
    uint8_t* m_savedState = nullptr;
    int32_t m_savedSize = 0;
    GameInput m_savedInputs[SYNCTEST_MAX_PLAYERS];
};
