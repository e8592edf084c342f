#include "sound/Audio_Groups.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "io/LoadSaveFOpen.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Forward.h"
#include "support/Support_Data_Structures.h"
#include "zbal/AudioGroup.h"

namespace {
constexpr int32_t kEventGroupLoaded = 72;
}

bool Audio_GroupLoad(int32_t) { return false; }

bool Audio_GroupUnload(int32_t group)
{
    return Audio_Guard("Audio_GroupUnload") && Audio_CheckResult(ZBAL_GroupUnload(group)) == ZBAL_OK;
}

bool Audio_GroupIsLoaded(int32_t group)
{
    return Audio_Query<int32_t>("Audio_GroupIsLoaded", 0, [&](int32_t* out) { return ZBAL_GroupGetLoadState(group, out); }) ==
           AudioGroup::kLoaded;
}

double Audio_GroupGetLoadProgress(int32_t group)
{
    return Audio_Query<double>("Audio_GroupGetLoadProgress", 0.0, [&](double* out) { return ZBAL_GroupGetLoadProgress(group, out); });
}

std::string Audio_GroupGetName(int32_t group)
{
    const char* name = Audio_Query<const char*>("Audio_GroupGetName", nullptr, [&](const char** out) { return ZBAL_GroupGetName(group, out); });
    return name != nullptr ? name : "<undefined>";
}

float Audio_GroupGetGain(int32_t group)
{
    return Audio_Query<float>("Audio_GroupGetGain", 0.0f, [&](float* out) { return ZBAL_GroupGetGain(group, out); });
}

void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds)
{
    Audio_Act("Audio_GroupSetGain", [&] { return ZBAL_GroupSetGain(group, gain, milliseconds); });
}

void Audio_GroupStopAll(int32_t group)
{
    Audio_Act("Audio_GroupStopAll", [&] { return ZBAL_GroupStopAll(group); });
}

std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group)
{
    std::vector<int32_t> ids;
    const int32_t count = Audio_Query<int32_t>("Audio_GroupGetAssetIds", 0, [&](int32_t* out) { return ZBAL_GroupGetNumAssets(group, out); });
    if (count <= 0) return ids;
    ids.resize(size_t(count));
    if (Audio_CheckResult(ZBAL_GroupGetAssetIds(group, ids.data())) != ZBAL_OK) ids.clear();
    return ids;
}

void Audio_TickGroups()
{
    if (!Audio_Guard("Audio_TickGroups")) return;
    int32_t group = -1;
    while (Audio_CheckResult(ZBAL_GroupGetNextLoaded(&group)) == ZBAL_OK)
        Async_CreateEventWithDSMap(CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group), nullptr), kEventGroupLoaded);
    const uint8_t* image = nullptr;
    while (Audio_CheckResult(ZBAL_GroupGetNextReleasedData(&image)) == ZBAL_OK) MemoryManager_Free(const_cast<uint8_t*>(image));
}

// ---- built-ins --------------------------------------------------------------------------

void F_AudioGroupLoad(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetBool(result, Audio_GroupLoad(Arg_GetInt32(args, 0))); }

void F_AudioGroupUnload(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetBool(result, Audio_GroupUnload(Arg_GetInt32(args, 0)));
}

void F_AudioGroupIsLoaded(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetBool(result, Audio_GroupIsLoaded(Arg_GetInt32(args, 0)));
}

void F_AudioGroupLoadProgress(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Audio_GroupGetLoadProgress(Arg_GetInt32(args, 0)));
}

void F_AudioGroupName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string name = Audio_GroupGetName(Arg_GetInt32(args, 0));
    Value_Free(&result);
    Value_SetStringCopy(&result, name.c_str());
}

void F_AudioGroupStopAll(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_GroupStopAll(Arg_GetInt32(args, 0)); }

void F_AudioGroupSetGain(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t milliseconds = argc > 2 && Value_Kind(&args[2]) != VALUE_UNDEFINED ? Arg_GetInt32(args, 2) : 0;
    Audio_GroupSetGain(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), milliseconds);
}

void F_AudioGroupGetGain(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Audio_GroupGetGain(Arg_GetInt32(args, 0)));
}

void F_AudioGroupGetAssets(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::vector<int32_t> ids = Audio_GroupGetAssetIds(Arg_GetInt32(args, 0));
    Array_MakeEmptyValue(&result, nullptr);
    for (size_t i = 0; i < ids.size(); ++i) {
        RValue id;
        id.i32 = ids[i];
        id.flags = 0;
        id.kind = VALUE_INT32;
        Array_StoreElement(&result, &id, nullptr, int32_t(i));
    }
}

void F_AudioSoundGetAudioGroup(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetInt32(result, Audio_SoundGetGroupId(Arg_GetInt32(args, 0)));
}
