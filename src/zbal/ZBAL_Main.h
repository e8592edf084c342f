// The audio layer as a whole: start, the per-frame tick, the sub-tick and
// the end, the check after every call into the source layer, and the file
// entry points the stream decoders read through.
//
// All of these run on the main thread (the tick inside the frame lock);
// the layer keeps no lock of its own around its tables. "Initialised"
// means that the decode manager exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zbal/ZBAL_Platform.h"

struct AudioListener;

// True from the end of the start to the beginning of the end: a render
// thread that runs before the layer is whole mixes nothing.
bool ZBAL_IsReady();

ZBAL_Result ZBAL_Init();
ZBAL_Result ZBAL_Tick();
ZBAL_Result ZBAL_SubTick();
ZBAL_Result ZBAL_Quit();

// Reads and clears the source layer's error; a non-zero one is logged at
// level 2 with the step and the call site. The caller's result stays.
int CheckALError(const char* step, const char* file, const char* function, int line);
#define ZBAL_CheckError(step) CheckALError((step), __FILE__, __func__, __LINE__)

// The time of the first tick (set once) and of the current one; the source
// layer stamps a play with the current one.
int64_t ZBAL_FirstTickNs();
int64_t ZBAL_CurrentTickNs();

// The listener, while the layer runs.
AudioListener* ZBAL_GetListener();
// One source per voice: made at start and at every change of the voice
// count, deleted at the end and before such a change.
void ZBAL_CreateVoiceSources(int32_t count);
void ZBAL_DeleteVoiceSources();
// The voice sources: their ids and count.
const uint32_t* ZBAL_VoiceSources();
int32_t ZBAL_VoiceSourceCount();

// Called once a file open ends: the file (null when it failed), the stream
// that asked and the caller's value.
using ZBAL_FileCompletion = void (*)(void* file, void* stream, void* user);
void ZBAL_FileOpen(const char* path, void* stream, void* user, ZBAL_FileCompletion completion);
int ZBAL_FileClose(void* file);
size_t ZBAL_FileRead(void* destination, size_t size, size_t count, void* file);
int ZBAL_FileSeek(void* file, long offset, int origin);
long ZBAL_FileTell(void* file);
