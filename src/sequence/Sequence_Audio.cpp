/*
 * Keeps no state: the queries ignore their id and return constants, and the bus lookup yields the
 * main bus.
 */
#include "sequence/Sequence_Audio.h"

#include "sound/Audio_Main.h"

bool Audio_SoundIsPaused(int32_t) { return false; }
void Audio_SoundPause(int32_t) {}
void Audio_SoundResume(int32_t) {}
bool Audio_EmitterExists(int32_t) { return false; }
void Audio_EmitterFree(int32_t) {}
ZBObjectBase* Audio_EmitterGetBus(int32_t) { return Audio_GetMainBus(); }
void Audio_BusClearEmitters(ZBObjectBase*) {}
