// Audio: its start, stop and per-frame calls, and the part the built-in
// variables read.
//
// The audio layer starts at game preparation (unless "-noaudio") on its own
// default tables and ticks every frame, and Audio_Quit ends a started layer
// once. The main
// audio bus is a struct of class "AudioBus" (the audio layer gives it its
// own kind), made on first use and kept in the root container for the rest
// of the game.
#pragma once

#include <cstdint>

#include "zbal/AudioNoise.h"

class ZBObjectBase;

// Audio is off for the whole run ("-noaudio"): nothing starts or warns.
extern bool g_NoAudio;
// 0 not started, 1 running, 2 shut down.
extern int32_t g_ZbalState;
constexpr int32_t kZbalRunning = 1;
constexpr int32_t kZbalShutDown = 2;

ZBObjectBase* Audio_GetMainBus();

// Starts the audio engine (game preparation).
void Audio_Init();
// Shuts the audio engine down once; later calls do nothing.
void Audio_Quit();
// The per-frame update and the sub-tick of every deferred-instance flush.
void Audio_Tick();
void Audio_SubTick();
// Stops every sound (game end).
void Audio_SoundStopAll(bool flag);
// Whether the audio layer runs (the system event's "status").
bool Audio_IsAvailable();

// The play queues and voices the video player feeds: forwarded to the
// layer; each gives its default while the layer does not run.
int32_t Audio_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channelMode, int32_t events);
// The instance the block was queued on, -1 when none.
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_QueueGetNumBuffers(int32_t queue);
bool Audio_QueueFree(int32_t queue);
// The voice id, -1 when nothing plays.
int32_t Audio_SoundPlay(const AudioPlayParams& params);
bool Audio_SoundIsPlaying(int32_t id);
void Audio_SoundStop(int32_t id);
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds);
