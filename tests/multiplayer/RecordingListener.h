// A session listener for the backend tests: its "game" is one counter that
// every simulated frame raises, saved and loaded as four bytes, and it
// records what the session asked of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/lib/backend.h"
#include "multiplayer/lib/session.h"

// The session drives this class through the overrides, and tests read the public counters and
// lists afterwards. Since the whole game state is one integer, a wrong save, load or rerun shows
// up directly as a wrong number.
class RecordingListener : public SessionListener {
public:
    bool SaveGameState(uint8_t** state, int32_t* length, int32_t** idList, int32_t* idListLength) override
    {
        ++saves;
        // With nondeterministic set, saves of the same counter differ: a counter of 5 is saved as
        // 5, then 6, then 7. The counter itself is untouched, so only the saved bytes disagree.
        int32_t value = counter + (nondeterministic ? noise++ : 0);
        *state = new uint8_t[4];
        std::memcpy(*state, &value, 4);
        *length = 4;
        *idList = new int32_t[1]{0};
        *idListLength = 4;
        return true;
    }
    bool CompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LoadGameState(const uint8_t* state, int32_t, const int32_t*, int32_t) override
    {
        // Loading moves the counter back to the saved value, and the frames run afterwards count
        // up from there.
        std::memcpy(&counter, state, 4);
        loads.push_back(counter);
        return true;
    }
    bool DecompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LogGameState(const char* name, const uint8_t*, int32_t) override
    {
        logged.push_back(name);
        return false;
    }
    bool CompareGameStates(const uint8_t* base, int32_t, const uint8_t* other, int32_t) override
    {
        int32_t a, b;
        std::memcpy(&a, base, 4);
        std::memcpy(&b, other, 4);
        // The base value is stored first and the other second.
        compared.emplace_back(a, b);
        return true;
    }
    void* AllocateMemory(int32_t size) override { return new uint8_t[size_t(size)]; }
    void FreeMemory(void* block) override
    {
        // This counts calls, so a null block counts too. Blocks must come from new uint8_t[], as
        // those of AllocateMemory do.
        ++freed;
        delete[] static_cast<uint8_t*>(block);
    }
    // The frame body the session runs again: inputs, one step, advance.
    bool AdvanceFrame() override
    {
        // Only frames the session runs again are counted here; a test that calls RunFrame itself
        // adds to frameInputs but not to reruns.
        ++reruns;
        RunFrame();
        return true;
    }
    bool OnEvent(RollbackEvent* event) override
    {
        events.push_back(*event);
        return true;
    }
    bool IsReady() override { return true; }

    void RunFrame()
    {
        // The buffer is zeroed and sized for all players first, so no byte of the previous frame
        // survives: two players at 2 bytes give 4.
        inputs.assign(size_t(players * inputSize), 0);
        RollbackSession_SynchronizeInputs(inputs.data(), int32_t(inputs.size()), &disconnectFlags);
        frameInputs.push_back(inputs);
        confirmed.push_back(RollbackSession_GetConfirmedFrame());
        ++counter;
        // Advancing comes last, so the inputs and confirmed frame recorded above belong to the
        // frame being simulated.
        RollbackSession_AdvanceFrame();
    }

    int32_t players = 1;
    int32_t inputSize = 2;
    int32_t counter = 0;
    bool nondeterministic = false;
    int32_t noise = 0;
    int32_t saves = 0;
    int32_t reruns = 0;
    int32_t freed = 0;
    int32_t disconnectFlags = -1;
    std::vector<uint8_t> inputs;
    std::vector<std::vector<uint8_t>> frameInputs;
    std::vector<int32_t> confirmed;
    std::vector<int32_t> loads;
    std::vector<std::string> logged;
    std::vector<std::pair<int32_t, int32_t>> compared;
    std::vector<RollbackEvent> events;
};

// A session around one backend for a test; the session goes with it.
class SessionScope {
public:
    SessionScope()
    {
        // The pointer is overwritten without a look at its old value, so only one scope may exist
        // at a time.
        g_RollbackSession = new RollbackSession;
        RollbackSession_Init(g_RollbackSession);
    }
    ~SessionScope()
    {
        RollbackSession_Destroy(g_RollbackSession);
        g_RollbackSession = nullptr;
    }
    // A copy would destroy the one global session a second time.
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;
};
