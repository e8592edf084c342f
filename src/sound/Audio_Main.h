// Audio: its start, stop and per-frame calls, and the part the built-in
// variables read.
//
// Least form until the audio layer exists: nothing plays, so the engine is
// never available, and Audio_Quit ends a started engine once. The main
// audio bus is a struct of class "AudioBus" (the audio layer gives it its
// own kind), made on first use and kept in the root container for the rest
// of the game.
#pragma once

#include <cstdint>

class ZBObjectBase;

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
// Whether the audio engine can play (the system event's "status").
bool Audio_IsAvailable();
bool Audio_IsStarted();

// Play queues and voices, least form until the audio layer exists: the
// engine is never available, so creation is refused by its guard (-1) and
// every other call names no queue or voice and does nothing.
int32_t Audio_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channelMode, int32_t unused);
void Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_QueueGetBufferCount(int32_t queue);
void Audio_QueueFree(int32_t queue);
// The voice id, -1 when nothing plays.
int32_t Audio_SoundPlay(int32_t sound, double priority, double gain);
bool Audio_SoundIsPlaying(int32_t voice);
void Audio_SoundStop(int32_t voice);
void Audio_SoundSetGain(int32_t voice, float gain, int32_t milliseconds);
