// Audio groups from the engine's side: sets of sounds whose data live in a
// file of their own, loaded and unloaded as a game goes. Group 0 holds the
// data file's sounds and is always loaded.
//
// Least form: loading refuses; reading group files comes with the group
// loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code/Code_Value.h"

class CInstance;

bool Audio_GroupLoad(int32_t group);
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
// The audio update's group step: events 72 for loaded groups, and the
// images of unloaded ones freed.
void Audio_TickGroups();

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
