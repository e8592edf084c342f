// Small services the frame loop, the layer drawing and the debugging tools
// share: the platform identifier, UI-layer point mapping and a bounded
// caseless compare (the one-frame pause flag is platform/RunState.h's).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/RunState.h"

// The platform identifier of this build: the index of its name in the
// engine's platform-name table.
double Stub_ReturnZero();

// A point in the coordinates of a UI layer: transform matrix 0, then the
// back buffer's centre (integer halving of its size).
float Layer_UIPointX(float x, float y);
float Layer_UIPointY(float x, float y);

// strncasecmp's semantics: < 0, 0 or > 0 over at most `length` bytes.
int Text_CompareNoCaseBounded(const char* a, const char* b, size_t length);
