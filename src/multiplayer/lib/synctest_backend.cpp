/*
 * Tests whether the game is deterministic by running a frame twice from the same state and input.
 * A normal AdvanceFrame records its outcome and calls CheckRerun, which loads the last verified
 * frame and calls the listener's AdvanceFrame. The game is expected to come back through
 * SynchronizeInputs and AdvanceFrame of this class, and m_rollingBack makes these replay the
 * recorded input and return without starting another check.
 */
#include "multiplayer/lib/synctest_backend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The ring of the sync test keeps a prediction window it never reads.
constexpr int32_t kPredictionFrames = 8;

int32_t ClampPlayers(int32_t players)
{
    return players < 1 ? 1 : players > SYNCTEST_MAX_PLAYERS ? SYNCTEST_MAX_PLAYERS : players;
}

// The result stays in [0, GAMEINPUT_RECORD_BYTES], so copies of m_inputSize bytes fit the bits of
// a GameInput.
int32_t ClampInputSize(int32_t size) { return size < 0 ? 0 : size > GAMEINPUT_RECORD_BYTES ? GAMEINPUT_RECORD_BYTES : size; }

// A trap without a debugger would end the process, which a mismatch must
// not do: the report is on standard error, and the game goes on.
bool DebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    int tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // Lines that do not match are passed over. A TracerPid of 0 means that no process is
        // tracing this one, and a missing line leaves the 0 set above.
        if (std::sscanf(line, "TracerPid: %d", &tracer) == 1) break;
    }
    std::fclose(status);
    return tracer != 0;
}

void BreakIntoDebugger()
{
    if (DebuggerAttached()) std::raise(SIGTRAP);
}

} // namespace

SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usePrefs)
    : m_listener(listener), m_sync(listener), m_players(ClampPlayers(players)), m_inputSize(ClampInputSize(inputSize)),
      m_start(manualStart, usePrefs)
{
    // Zero players means that the ring makes no input queues; the inputs live in the three arrays
    // of this class.
    m_sync.Configure(SyncConfig{listener, kPredictionFrames, 0, 0});
    for (int32_t i = 0; i < SYNCTEST_MAX_PLAYERS; ++i) {
        m_currentInputs[i] = GameInput{-1, -1, m_inputSize, {}};
        m_lastInputs[i] = m_currentInputs[i];
        m_savedInputs[i] = m_currentInputs[i];
    }
}

SyncTestBackend::~SyncTestBackend() { delete[] m_savedState; }

int32_t SyncTestBackend::Poll()
{
    m_start.Poll(m_listener);
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::AddPlayer(const PlayerDescriptor* player, int32_t* handle)
{
    // Players are numbered from 1 and handles from 0, so player 3 gets handle 2.
    if (player->number < 1 || player->number > m_players) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    *handle = player->number - 1;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const void* bytes, int32_t size)
{
    if (!m_start.Running()) return ROLLBACK_NOT_RUNNING;
    if (handle < 0 || handle >= m_players) return ROLLBACK_PLAYER_OUT_OF_RANGE;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint8_t* bits = m_currentInputs[handle].bits;
    // ORed like the single player's input; AdvanceFrame clears the bits for the next frame.
    for (int32_t i = 0; i < size && i < GAMEINPUT_RECORD_BYTES; ++i) bits[i] |= in[i];
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SynchronizeInputs(void* out, int32_t, int32_t* disconnectFlags)
{
    const GameInput* source = m_savedInputs;
    if (!m_rollingBack) {
        // No advance leads to frame 0, so its state is saved here, before the first inputs go out.
        if (m_sync.FrameCount() == 0) m_sync.SaveFrame();
        // Player 0 is the local player: only the others are made up.
        if (m_randomInput && m_players > 1) {
            for (int32_t p = 1; p < m_players; ++p) {
                // This replaces whatever AddLocalInput gave these players for the frame.
                for (int32_t i = 0; i < m_inputSize; ++i) m_currentInputs[p].bits[i] = uint8_t(std::rand());
            }
        }
        source = m_currentInputs;
    }
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (int32_t p = 0; p < m_players; ++p) {
        m_lastInputs[p] = source[p];
        // Players are packed without gaps: with 4 input bytes, player 1 starts at byte 4. The size
        // argument is not used, so out must hold m_players * m_inputSize bytes.
        std::memcpy(bytes + p * m_inputSize, m_lastInputs[p].bits, size_t(m_inputSize));
    }
    if (disconnectFlags != nullptr) *disconnectFlags = 0;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::AdvanceFrame()
{
    const int32_t previous = m_sync.FrameCount();
    m_sync.AdvanceFrame();
    for (GameInput& input : m_currentInputs) std::memset(input.bits, 0, sizeof input.bits);
    // This advance ends the re-run that CheckRerun started.
    if (m_rollingBack) return ROLLBACK_OK;
    // Must come before CheckRerun, whose re-run saves the same frame number and so replaces this
    // result in the ring.
    RecordFirstRun();
    const int32_t counter = m_sync.FrameCount();
    // The initial m_skipFrame of -1 makes this hold for the advance from frame 0, so checking
    // starts with the second advance. After SyncOnFrame at frame 10, the advances to 11 and 12 are
    // taken as verified, and the one to 13 is checked from 12.
    if (previous == m_skipFrame || previous == m_skipFrame + 1) {
        m_lastVerified = counter;
        return ROLLBACK_OK;
    }
    if (counter <= m_lastVerified) return ROLLBACK_OK;
    CheckRerun();
    return ROLLBACK_OK;
}

void SyncTestBackend::RecordFirstRun()
{
    const SavedFrame* last = m_sync.LastSavedFrame();
    m_savedFrame = m_sync.FrameCount();
    for (int32_t p = 0; p < SYNCTEST_MAX_PLAYERS; ++p) m_savedInputs[p] = m_lastInputs[p];
    delete[] m_savedState;
    m_savedState = nullptr;
    m_savedSize = last->stateSize;
    m_savedChecksum = last->checksum;
    if (last->state != nullptr && last->stateSize > 0) {
        // A copy of its own is needed, because the ring frees its block when the re-run saves this
        // frame.
        m_savedState = new uint8_t[size_t(last->stateSize)];
        std::memcpy(m_savedState, last->state, size_t(last->stateSize));
    }
}

void SyncTestBackend::CheckRerun()
{
    // After advancing from 5 to 6, m_lastVerified is 5: frame 5 is loaded, and the game should
    // arrive at 6 again.
    m_sync.LoadFrame(m_lastVerified);
    // Set before the game is called, so that SynchronizeInputs hands out m_savedInputs and the
    // nested AdvanceFrame returns early.
    m_rollingBack = true;
    m_listener->AdvanceFrame();
    const int32_t counter = m_sync.FrameCount();
    if (m_savedFrame != counter) {
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", counter, m_savedFrame);
        BreakIntoDebugger();
    }
    const SavedFrame* rerun = m_sync.LastSavedFrame();
    if (rerun->checksum != m_savedChecksum) {
        // Both states are still held at this point: the first run in m_savedState, the second in
        // the ring.
        m_listener->LogGameState("state-original.log", m_savedState, m_savedSize);
        m_listener->LogGameState("state-rollback.log", rerun->state, rerun->stateSize);
        m_listener->CompareGameStates(m_savedState, m_savedSize, rerun->state, rerun->stateSize);
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", m_savedFrame, int32_t(rerun->checksum),
                     int32_t(m_savedChecksum));
        BreakIntoDebugger();
    }
    m_lastVerified = counter;
    m_rollingBack = false;
}

int32_t SyncTestBackend::SetRandomInput(bool on)
{
    m_randomInput = on;
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t)
{
    // The frame argument is ignored; the current frame is the one that counts.
    m_skipFrame = m_sync.FrameCount();
    return ROLLBACK_OK;
}

int32_t SyncTestBackend::StartGame() { return m_start.StartGame(); }

int32_t SyncTestBackend::SendChat(const char* text, int32_t target) { return Backend_RaiseChat(m_listener, text, target); }

int32_t SyncTestBackend::SetPlayerPrefsFor(const void* data, uint32_t length, int32_t player)
{
    return m_start.SetPlayerPrefs(m_listener, data, length, player);
}

int32_t SyncTestBackend::SetPlayerPrefs(const void* data, uint32_t length)
{
    return m_start.SetPlayerPrefs(m_listener, data, length, 0);
}

int32_t SyncTestBackend::GetConfirmedFrame()
{
    const int32_t counter = m_sync.FrameCount();
    // Outside a re-run the answer is one behind the counter, so 6 gives 5; during a re-run it is
    // the counter itself. Frame 0 answers 0 rather than -1.
    const int32_t confirmed = m_rollingBack ? counter : counter - 1;
    return confirmed < 0 ? 0 : confirmed;
}
