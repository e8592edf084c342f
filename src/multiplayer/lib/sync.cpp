/*
 * Keeps recent game states so that the game can be put back to an earlier frame. AdvanceFrame
 * counts up and saves, with the listener producing the blocks and Sync_Checksum summing them.
 * LoadFrame hands a stored state back to the listener and rewinds the counter, so the next advance
 * saves the following frame again.
 */
#include "multiplayer/lib/sync.h"

#include "multiplayer/lib/log.h"

namespace {
constexpr const char* kSyncSourceFile = "multiplayer/lib/sync.cpp";
// The sums fold before a block of this many words could overflow them.
constexpr size_t kChecksumBlockWords = 360;

// A negative frame (none saved yet, or a caller's slip) lands on an entry
// whose frame cannot match, never outside the ring.
int32_t RingIndex(int32_t frame) { return ((frame % SYNC_RING_LENGTH) + SYNC_RING_LENGTH) % SYNC_RING_LENGTH; }
} // namespace

Sync::Sync(SessionListener* listener) : m_listener(listener) {}

Sync::~Sync()
{
    // The listener made the blocks and has to be alive here to free them.
    for (SavedFrame& entry : m_frames) ReleaseFrame(&entry);
    delete[] m_queues;
}

void Sync::ReleaseFrame(SavedFrame* entry)
{
    if (entry->state != nullptr) m_listener->FreeMemory(entry->state);
    if (entry->idList != nullptr) m_listener->FreeMemory(entry->idList);
    // Cleared pointers make a second release of the same entry do nothing.
    entry->state = nullptr;
    entry->idList = nullptr;
}

void Sync::Configure(const SyncConfig& config)
{
    m_config = config;
    m_listener = config.listener;
    m_frameCount = 0;
    m_rollingBack = false;
    delete[] m_queues;
    m_queues = nullptr;
    // Without players no queues are made, and m_queues stays null.
    if (config.players <= 0) return;
    m_queues = new InputQueue[size_t(config.players)];
    for (int32_t i = 0; i < config.players; ++i) m_queues[i].Init(i, config.inputSize);
}

void Sync::AdvanceFrame()
{
    // Counting comes first, so the state reached by advancing from frame 5 is stored as frame 6.
    ++m_frameCount;
    SaveFrame();
}

void Sync::SaveFrame()
{
    SavedFrame* entry = &m_frames[RingIndex(m_frameCount)];
    // SaveGameState overwrites the pointers, so the old blocks go first. Frame 25 takes entry 3
    // (25 % 22) and frees what frame 3 left there.
    ReleaseFrame(entry);
    entry->frame = m_frameCount;
    m_listener->SaveGameState(&entry->state, &entry->stateSize, &entry->idList, &entry->idListLength);
    entry->checksum = Sync_Checksum(entry->state, size_t(entry->stateSize));
    Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", entry->frame, entry->stateSize, entry->checksum);
    m_lastSaved = m_frameCount;
}

void Sync::LoadFrame(int32_t frame)
{
    SavedFrame* state = &m_frames[RingIndex(frame)];
    // Frames 3 and 25 share an entry, so the stored number tells which of them it holds.
    ROLLBACK_ASSERT(state->frame == frame, "state->frame == frame", kSyncSourceFile);
    Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->stateSize, state->checksum);
    ROLLBACK_ASSERT(state->state != nullptr && state->stateSize != 0, "state->state && state->state_size", kSyncSourceFile);
    m_listener->LoadGameState(state->state, state->stateSize, state->idList, state->idListLength);
    m_frameCount = frame;
    m_lastSaved = frame;
}

SavedFrame* Sync::LastSavedFrame() { return &m_frames[RingIndex(m_lastSaved)]; }

uint32_t Sync_Checksum(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Wrapping 32-bit arithmetic, done unsigned; the folds shift the signed
    // value arithmetically.
    uint32_t s1 = 0xFFFF;
    uint32_t s2 = 0xFFFF;
    auto fold = [](uint32_t s) { return (s & 0xFFFFu) + uint32_t(int32_t(s) >> 16); };
    size_t words = size / 2;
    while (words > 0) {
        const size_t block = words < kChecksumBlockWords ? words : kChecksumBlockWords;
        for (size_t k = 0; k < block; ++k, bytes += 2) {
            // Words count as signed: the bytes FF FF add -1, not 65535.
            s1 += uint32_t(int32_t(int16_t(uint16_t(bytes[0] | (bytes[1] << 8)))));
            s2 += s1;
        }
        words -= block;
        s1 = fold(s1);
        s2 = fold(s2);
    }
    // An odd last byte is added unsigned, as a word of its own.
    if ((size & 1) != 0) {
        s1 += bytes[0];
        s2 += s1;
    }
    // The last fold puts s2 in the upper half and s1 in the lower. A single byte 01 gives s1 =
    // 0x10000 and s2 = 0x1FFFF; the upper half wraps to 0 and the result is 0x00000001.
    return ((s2 & 0xFFFF0000u) + (s2 << 16)) | (uint32_t(int32_t(s1) >> 16) + (s1 & 0xFFFFu));
}
