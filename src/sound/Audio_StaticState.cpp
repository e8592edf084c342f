/*
 * Defines two audio globals with constant initialisers, so both are ready before any static
 * constructor runs.
 */
#include "sound/Audio_StaticState.h"

constinit const char* const g_AudioGroupDefaultName = "<undefined>";

uint32_t g_AudioDebugFlags = 0;
