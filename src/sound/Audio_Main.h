// Audio: its start, stop and per-frame calls, and the part the built-in
// variables read.
//
// Least form until the audio layer exists: nothing plays, so the engine is
// never available, and Audio_Quit ends a started engine once. The main
// audio bus is a struct of class "AudioBus" (the audio layer gives it its
// own kind), made on first use and kept in the root container for the rest
// of the game.
#pragma once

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
