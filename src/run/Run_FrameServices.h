// Small services the frame loop, the layer drawing and the debugging tools
// share: the one-frame pause flag, the platform identifier, UI-layer point
// mapping and a bounded caseless compare.
//
// The pause flag: a window activation change requests a pause event; the
// next frame's input phase turns the request into the registered flag for
// exactly that frame, however many requests came in between.
#pragma once

#include <cstddef>
#include <cstdint>

// Set by a request, consumed by the next frame.
extern bool g_PauseEventRequested;
// True during the one frame after a request (what os_is_paused answers).
extern bool g_PauseEventRegistered;

// On every window activation message.
void Run_RegisterPauseEvent();
// Once per frame, in the input phase.
void Run_UpdatePauseEvent();

// The platform identifier of this build: the index of its name in the
// engine's platform-name table.
double Stub_ReturnZero();

// A point in the coordinates of a UI layer: transform matrix 0, then the
// back buffer's centre (integer halving of its size).
float Layer_UIPointX(float x, float y);
float Layer_UIPointY(float x, float y);

// strncasecmp's semantics: < 0, 0 or > 0 over at most `length` bytes.
int Text_CompareNoCaseBounded(const char* a, const char* b, size_t length);
