#include "sound/Audio_Main.h"

namespace {
bool s_started = false;
}

void Audio_Init() { s_started = true; }

void Audio_Quit() { s_started = false; }

void Audio_Tick() {}

void Audio_SubTick() {}

void Audio_SoundStopAll(bool) {}

bool Audio_IsAvailable() { return false; }

bool Audio_IsStarted() { return s_started; }
