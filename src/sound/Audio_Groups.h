// Audio groups from the engine's side: sets of sounds whose data live in a
// file of their own, loaded and unloaded as a game goes. Group 0 holds the
// data file's sounds and is always loaded.
//
// A load reads the group's file from the game's bundle whole and hands it
// to the layer at once: the file's "AUDO" table gives each sound its image,
// and from then on the layer holds the file until it releases it on an
// unload; the audio update frees what it releases. A file that is not a
// group file, or that the layer refuses, is freed again and the load
// answers false, so a true load is always followed by event 72.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code/Code_Value.h"

class CInstance;

// False, saying why, for a group that is busy or loaded, a file that cannot
// be read or is no group file, and a load the layer refuses; false and
// silent for group 0 and ids past the last group.
bool Audio_GroupLoad(int32_t group);
// Hands the group files that have been read to the layer.
void Audio_ProcessGroupFiles();
bool Audio_GroupUnload(int32_t group);
bool Audio_GroupIsLoaded(int32_t group);
double Audio_GroupGetLoadProgress(int32_t group);
// "<undefined>" for an id without a group.
std::string Audio_GroupGetName(int32_t group);
float Audio_GroupGetGain(int32_t group);
void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
// Fades out every voice of the group.
void Audio_GroupStopAll(int32_t group);
// The group's data-file sounds, in asset order.
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group);
// The audio update's group step: files read are handed over, events 72
// posted for loaded groups, and the images of unloaded ones freed.
void Audio_TickGroups();
// Frees the group files the layer has released; also after the layer's
// end, which releases the files of every group it held.
void Audio_FreeReleasedGroupData();

void F_AudioGroupLoad(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupUnload(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupIsLoaded(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupLoadProgress(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupName(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupStopAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupSetGain(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupGetGain(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioGroupGetAssets(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioSoundGetAudioGroup(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
