// The audio calls that sequence playback makes, under the audio layer's
// names, until that layer provides them: no voice ever plays from a
// sequence yet, so every voice is stopped and not paused, and no emitter
// exists. They move to src/sound when the audio layer gives emitters,
// buses and voice pausing.
#pragma once

#include <cstdint>

class ZBObjectBase;

bool Audio_SoundIsPaused(int32_t voice);
void Audio_SoundPause(int32_t voice);
void Audio_SoundResume(int32_t voice);
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterFree(int32_t emitter);
// The bus an emitter plays through: the main bus for an unknown emitter.
ZBObjectBase* Audio_EmitterGetBus(int32_t emitter);
void Audio_BusClearEmitters(ZBObjectBase* bus);
