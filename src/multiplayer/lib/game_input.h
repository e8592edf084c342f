// One frame of one player's input as the session carries it, and the queue
// a networked backend would keep of them (the local backends configure no
// players, so no queue exists in this engine's runs).
#pragma once

#include <cstdint>

inline constexpr int32_t GAMEINPUT_MAX_BYTES = 15;
inline constexpr int32_t GAMEINPUT_MAX_PLAYERS = 2;
// The widest record one player's input may take.
inline constexpr int32_t GAMEINPUT_RECORD_BYTES = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;

struct GameInput {
    int32_t frame;
    int32_t secondFrame;
    int32_t size;
    uint8_t bits[GAMEINPUT_RECORD_BYTES];

    // A size of 0 or above the record's bytes fails its assertion, which
    // ends the process.
    void Init(const void* bytes, int32_t newSize);
};

inline constexpr int32_t INPUT_QUEUE_LENGTH = 128;

struct InputQueue {
    int32_t id;
    bool firstFrame;
    int32_t lastUserAddedFrame;
    int32_t firstIncorrectFrame;
    int32_t lastFrameRequested;
    int32_t lastAddedFrame;
    int32_t head;
    int32_t tail;
    int32_t length;
    GameInput inputs[INPUT_QUEUE_LENGTH];
    GameInput prediction;

    InputQueue() { Init(0, 4); }
    void Init(int32_t queueId, int32_t inputSize);
};
