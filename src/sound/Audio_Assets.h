// Sound assets from the engine's side: the data file's three audio chunks
// (SOND sounds, AGRP groups, AUDO data images), the ids scripts use, streams
// made from files, and the streamed sounds whose file is known to be there.
//
// The chunk readers run while the data file loads, before the layer starts,
// and call the layer's asset and group operations directly. Every table is
// read against the file that holds it: a count that does not fit fails the
// load, and an entry whose offset, or whose image, lies outside the file
// counts as an empty one. Their reports only warn: no script runs yet that
// could catch a raised error.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "code/Code_Value.h"

class CInstance;

// Streamed sounds whose file was found: data-file sounds played once, and
// streams made by scripts.
extern std::unordered_set<int32_t> g_VerifiedStreamIds;

// The readers of the chunks, each given the chunk and the loaded data file.
// False, having read nothing, with audio off, and false after the load
// error for a table that does not fit its chunk.
bool Audio_LoadSounds(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize);
bool Audio_LoadGroups(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize);
// The data file's AUDO chunk hands its images to the sounds of the group.
bool Audio_LoadAudioData(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t fileSize, int32_t group);
// Hands entry i of an image table (count offsets from the start of the
// holding file) to the sound of the group whose index in the group is i;
// each code goes through the result check. The table must lie inside the
// file.
void Audio_SetGroupImages(int32_t group, const uint8_t* table, uint32_t count, const uint8_t* file, int64_t fileSize);

// The stream id, -1 after reporting a file found neither in the save area
// nor in the game's bundle.
int32_t Audio_StreamCreate(const char* path);
// 1 when freed, -1 otherwise.
int32_t Audio_StreamFree(int32_t stream);

void F_AudioCreateStream(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioDestroyStream(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
