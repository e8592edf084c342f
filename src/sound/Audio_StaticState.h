// What the audio layer holds from process start.
//
// Least form: the audio subsystem takes this over.
#pragma once

#include <cstdint>

// The name of an audio group that has none.
extern const char* const g_AudioGroupDefaultName;

// The audio engine's debug flags ("Debug" in "options.ini" sets 0x40000002).
extern uint32_t g_AudioDebugFlags;
