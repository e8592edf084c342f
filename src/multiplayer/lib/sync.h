// The frame ring: every saved frame's state block, id list and checksum, in
// entry frame % SYNC_RING_LENGTH. An entry's blocks belong to the listener
// (SaveGameState made them, FreeMemory releases them) and are released
// before the entry is reused and when the ring is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "multiplayer/lib/backend.h"
#include "multiplayer/lib/game_input.h"

inline constexpr int32_t SYNC_RING_LENGTH = 22;

struct SavedFrame {
    uint8_t* state;
    int32_t stateSize;
    int32_t* idList;
    int32_t idListLength;
    int32_t frame;
    uint32_t checksum;
};

struct SyncConfig {
    SessionListener* listener;
    int32_t predictionFrames; // stored only: the local backends never predict
    int32_t players;
    int32_t inputSize;
};

class Sync {
public:
    explicit Sync(SessionListener* listener);
    virtual ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Configure(const SyncConfig& config);
    void AdvanceFrame();
    void SaveFrame();
    // A frame that is not in the ring fails its assertion.
    void LoadFrame(int32_t frame);
    SavedFrame* LastSavedFrame();

    int32_t FrameCount() const { return m_frameCount; }

private:
    void ReleaseFrame(SavedFrame* entry);

    SessionListener* m_listener;
    SavedFrame m_frames[SYNC_RING_LENGTH] = {};
    int32_t m_lastSaved = -1;
    SyncConfig m_config = {};
    bool m_rollingBack = false;
    int32_t m_frameCount = 0;
    InputQueue* m_queues = nullptr;
};

// Fletcher-type sum over little-endian 16-bit words; 0xFFFFFFFF for no data.
uint32_t Sync_Checksum(const void* data, size_t size);
