/*
 * Puts input records and the queue that holds them into a known start state; the queue's setup
 * runs the record's setup for each slot and for its prediction.
 */
#include "multiplayer/lib/game_input.h"

#include <cstring>

#include "multiplayer/lib/log.h"

namespace {
constexpr const char* kGameInputSourceFile = "multiplayer/lib/game_input.cpp";
}

void GameInput::Init(const void* bytes, int32_t newSize)
{
    ROLLBACK_ASSERT(newSize != 0, "new_size", kGameInputSourceFile);
    ROLLBACK_ASSERT(newSize <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS,
                    "new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS", kGameInputSourceFile);
    frame = -1;
    secondFrame = -1;
    size = newSize;
    // Clearing first keeps the bytes past newSize at zero: with 4 bytes given, bits[4] to bits[29]
    // are 0, and null bytes give an all-zero input.
    std::memset(bits, 0, sizeof bits);
    if (bytes != nullptr) std::memcpy(bits, bytes, size_t(newSize));
}

void InputQueue::Init(int32_t queueId, int32_t inputSize)
{
    id = queueId;
    firstFrame = true;
    lastUserAddedFrame = -1;
    firstIncorrectFrame = -1;
    lastFrameRequested = -1;
    lastAddedFrame = -1;
    head = 0;
    tail = 0;
    length = 0;
    for (GameInput& input : inputs) input.Init(nullptr, inputSize);
    prediction.Init(nullptr, inputSize);
}
