// Sounds made at run time: buffer sounds (PCM handed over from an engine
// buffer), play queues (a sound the game keeps appending blocks to, each
// played block reported back so it can be refilled or freed) and streams
// (a file decoded while it plays).
//
// A buffer sound copies its samples into memory its AL buffer owns: the
// engine buffer it came from may be resized or freed while it plays.
#pragma once

#include <cstdint>
#include <vector>

#include "zbal/ZBAL_Platform.h"

struct AudioNoise;

struct AudioQueueEvent {
    int32_t queueId;
    // The engine buffer whose block was played; -1 when it was not found.
    int32_t bufferId;
    uint8_t shutdown;
};

ZBAL_Result ZBAL_BufferSoundCreate(const uint8_t* samples, uint32_t bufferId, int32_t sampleFormat, int32_t sampleRate, int64_t offset, int64_t length,
                                   int32_t channelLayout, int32_t* soundId);
ZBAL_Result ZBAL_BufferSoundFree(int32_t soundId, int32_t* bufferId);
ZBAL_Result ZBAL_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channelLayout, uint8_t eventsOn, int32_t* queueId);
ZBAL_Result ZBAL_QueueBuffer(int32_t queueId, const uint8_t* samples, uint32_t bufferId, int64_t offset, int64_t length, uint32_t* instanceId);
ZBAL_Result ZBAL_QueueFree(int32_t queueId);
ZBAL_Result ZBAL_QueueGetNumBuffers(int32_t id, int32_t* count);
ZBAL_Result ZBAL_QueueGetNumEvents(int32_t* count);
ZBAL_Result ZBAL_QueueGetEvents(AudioQueueEvent* events);
ZBAL_Result ZBAL_StreamCreate(const char* path, uint8_t compressed, int32_t* streamId);
ZBAL_Result ZBAL_StreamFree(int32_t streamId);

// The blocks a queue's voice played since the last call become events.
void Audio_CollectQueueEvents(AudioNoise* voice, int32_t queueId, bool shutdown);
// The tick's step: every queue's played blocks.
void Audio_CollectAllQueueEvents();
// The layer's end.
void Audio_ClearQueueEvents();
