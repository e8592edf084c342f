// The audio engine's start, stop and per-frame calls.
//
// Least form until the audio engine exists: nothing plays, so the engine is
// never available; Audio_Quit ends a started engine once.
#pragma once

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
