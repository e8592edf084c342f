// What the audio layer holds from process start.
//
// Least form: the audio subsystem takes this over.
#pragma once

// The name of an audio group that has none.
extern const char* const g_AudioGroupDefaultName;
