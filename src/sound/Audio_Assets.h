// Sound assets from the engine's side: the ids scripts use, streams made
// from files, and the streamed sounds whose file is known to be there.
//
// Least form: the data file's sound chunks are not read yet.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "code/Code_Value.h"

class CInstance;

// Streamed sounds whose file was found: data-file sounds played once, and
// streams made by scripts.
extern std::unordered_set<int32_t> g_VerifiedStreamIds;

// The stream id, -1 after reporting a file found neither in the save area
// nor in the game's bundle.
int32_t Audio_StreamCreate(const char* path);
// 1 when freed, -1 otherwise.
int32_t Audio_StreamFree(int32_t stream);

void F_AudioCreateStream(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioDestroyStream(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
