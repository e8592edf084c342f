/*
 * Loads, unloads and queries audio groups, and exposes those operations to scripts as thin
 * built-ins. Audio_GroupLoad reads a group's file into memory, pushes a request on a list and
 * drains that list at once; HandOver checks the file, points the sounds into it and offers it to
 * the layer. The file's memory belongs to the request until the layer accepts it, then to the
 * layer until Audio_FreeReleasedGroupData gets it back and frees it. Audio_TickGroups repeats the
 * drain, posts an event for each group that finished loading and frees released files.
 */
#include "sound/Audio_Groups.h"

#include <memory>

#include "base/DataSpan.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "io/LoadSave.h"
#include "io/LoadSaveFOpen.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"
#include "sound/Audio_Assets.h"
#include "sound/Audio_Forward.h"
#include "support/Support_Data_Structures.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioGroup.h"

namespace {

constexpr int32_t kEventGroupLoaded = 72;
// The one status a request is given here, because the read is complete before the request exists.
constexpr int32_t kFileRead = 2;
// A group file: a container tag and length, then the "AUDO" tag, its
// length (never 0) and the image table, offsets from the file's start.
constexpr uint32_t kGroupFileTagAt = 8;
constexpr uint32_t kGroupFileLengthAt = 12;
constexpr uint32_t kGroupFileTableAt = 16;

// A group file waiting to be handed to the layer, newest first.
struct AudioGroupLoadRequest {
    AudioGroupLoadRequest* next;
    std::string fileName;
    int32_t status;
    // Owned by the request until the layer takes the file; HandOver then sets it to null.
    uint8_t* image;
    int32_t size;
    int32_t group;
};

AudioGroupLoadRequest* s_requests = nullptr;

// A request off the list, its file freed with it unless the layer took it.
struct RequestRelease {
    void operator()(AudioGroupLoadRequest* request) const
    {
        // Once the layer has taken the file this pointer is null, so memory the layer still uses
        // is not freed here.
        MemoryManager_Free(request->image);
        delete request;
    }
};
using OwnedRequest = std::unique_ptr<AudioGroupLoadRequest, RequestRelease>;

// Words for the refusal message in Audio_GroupLoad. It is only asked about groups that are not
// unloaded, so that state has no text of its own.
const char* StateText(int32_t state)
{
    switch (state) {
    case AudioGroup::kLoading: return "currently loading";
    case AudioGroup::kLoaded: return "already loaded";
    case AudioGroup::kUnloading: return "currently unloading";
    default: return "in an unknown state";
    }
}

// The group's state; false when the layer gives none (reported).
bool GroupState(int32_t group, int32_t* state)
{
    *state = AudioGroup::kUnloaded;
    return Audio_CheckResult(ZBAL_GroupGetLoadState(group, state)) == ZBAL_OK;
}

// Answers 0 when the four bytes do not fit, so it can be asked about a file of any length. In a
// 10-byte file the tag at 8 would need bytes 8 to 11, so it reads as 0 and the tag test fails.
uint32_t WordAt(const CDataSpan& file, uint32_t at) { return file.Holds(at, 4) ? file.U32(at) : 0; }

// The image table of a group file: the "AUDO" tag at 8, a length that is not
// 0, and a table that lies inside the file. False for anything else.
bool FindImageTable(const CDataSpan& file, uint32_t* count, const uint8_t** table)
{
    if (WordAt(file, kGroupFileTagAt) != Form_Tag("AUDO") || WordAt(file, kGroupFileLengthAt) == 0) return false;
    return file.List(kGroupFileTableAt, 4, count, table);
}

// Every entry of the table is set to none again when a hand-over ends
// without the layer taking the file (refused, or cut short by a raised
// report), so no sound keeps a pointer into the file that is freed.
class ImagesHandedOver {
public:
    ImagesHandedOver(int32_t group, uint32_t count) : m_group(group), m_count(count) {}
    ~ImagesHandedOver()
    {
        if (m_taken) return;
        // The result is not passed to Audio_CheckResult, since that can raise a script error and
        // this destructor may already be running because of one.
        for (uint32_t i = 0; i < m_count; ++i) ZBAL_GroupSetAssetData(m_group, int32_t(i), nullptr);
    }
    // A copy would run the cleanup a second time, and one made before Taken() would clear the
    // images of a group the layer holds.
    ImagesHandedOver(const ImagesHandedOver&) = delete;
    ImagesHandedOver& operator=(const ImagesHandedOver&) = delete;
    void Taken() { m_taken = true; }

private:
    int32_t m_group;
    uint32_t m_count;
    bool m_taken = false;
};

void HandOver(AudioGroupLoadRequest& request)
{
    const CDataSpan file(request.image, request.size);
    uint32_t count = 0;
    const uint8_t* table = nullptr;
    if (!FindImageTable(file, &count, &table)) {
        // The printed size is the length word at offset 12, not the number of bytes read.
        Console_PrintStdout("Format error loading %s, id=%08x, size=%08x\n", request.fileName.c_str(), WordAt(file, kGroupFileTagAt),
                            WordAt(file, kGroupFileLengthAt));
        return;
    }
    // Built before the first image is set, so a raise inside the next call is undone too. It is
    // destroyed when this function ends, before the caller's request frees the file, so the
    // pointers go before the memory does.
    ImagesHandedOver images(request.group, count);
    Audio_SetGroupImages(request.group, table, count, request.image, request.size);
    const ZBAL_Result code = ZBAL_GroupLoad(request.group, request.image);
    if (code == ZBAL_OK) {
        images.Taken();
        request.image = nullptr;
    }
    // Checked last because it may raise: by now ownership is settled, and unwinding either leaves
    // an accepted file alone or clears the images and frees a refused one.
    Audio_CheckResult(code);
}

} // namespace

bool Audio_GroupLoad(int32_t group)
{
    if (!Audio_Guard("Audio_GroupLoad")) return false;
    int32_t groups = 0;
    Audio_CheckResult(ZBAL_GroupGetNumGroups(&groups));
    // With 4 groups, ids 1 to 3 go on while 0 and 4 stop here without a message.
    if (group == 0 || group >= groups) return false;
    int32_t state = AudioGroup::kUnloaded;
    if (!GroupState(group, &state)) return false;
    // Only an unloaded group goes on, so a group that is loading or in use never gets a second
    // file.
    if (state != AudioGroup::kUnloaded) {
        const char* name = nullptr;
        Audio_CheckResult(ZBAL_GroupGetName(group, &name));
        Console_DebugOutput("audio_group_load() -> Group '%s' is %s\n", name, StateText(state));
        return false;
    }
    const char* fileName = nullptr;
    Audio_CheckResult(ZBAL_GroupGetFileName(group, &fileName));
    int32_t size = 0;
    uint8_t* image = LoadSave_ReadBundleFile(fileName, &size);
    if (image == nullptr) {
        Console_PrintStdout("Failed to load %s\n", fileName);
        return false;
    }
    // The initialiser reads the old head as the next link before the new request becomes the head.
    // The file name is copied into the request.
    s_requests = new AudioGroupLoadRequest{s_requests, fileName, kFileRead, image, size, group};
    Audio_ProcessGroupFiles();
    // Only a group the layer took is loading now.
    return GroupState(group, &state) && state == AudioGroup::kLoading;
}

void Audio_ProcessGroupFiles()
{
    // The link is the address of the pointer leading to the current request, so the head and later
    // entries unlink alike. After a removal it already leads to the next request, hence no step in
    // the loop header.
    for (AudioGroupLoadRequest** link = &s_requests; *link != nullptr;) {
        if ((*link)->status != kFileRead) {
            link = &(*link)->next;
            continue;
        }
        // Off the list before anything can raise, so a raised report frees
        // the request and leaves the list whole.
        const OwnedRequest request(*link);
        *link = request->next;
        HandOver(*request);
    }
}

// True means only that the layer accepted the unload; the file's memory is freed later, when the
// layer releases it.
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

// Blocked calls give a count of 0 and return before the second layer call, which has no guard of
// its own. The vector is sized first because the layer writes straight into it.
std::vector<int32_t> Audio_GroupGetAssetIds(int32_t group)
{
    std::vector<int32_t> ids;
    const int32_t count = Audio_Query<int32_t>("Audio_GroupGetAssetIds", 0, [&](int32_t* out) { return ZBAL_GroupGetNumAssets(group, out); });
    if (count <= 0) return ids;
    ids.resize(size_t(count));
    // Cleared on failure so that the zeros from the resize are not taken for sound ids.
    if (Audio_CheckResult(ZBAL_GroupGetAssetIds(group, ids.data())) != ZBAL_OK) ids.clear();
    return ids;
}

void Audio_TickGroups()
{
    if (!Audio_Guard("Audio_TickGroups")) return;
    Audio_ProcessGroupFiles();
    int32_t group = -1;
    // Takes one loaded group per pass. Having none left is a code that Audio_CheckResult lets
    // through silently, and it ends the loop.
    while (Audio_CheckResult(ZBAL_GroupGetNextLoaded(&group)) == ZBAL_OK)
        Async_CreateEventWithDSMap(CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group), nullptr), kEventGroupLoaded);
    Audio_FreeReleasedGroupData();
}

// Has no guard because Audio_Quit calls it after the layer's end, even in a run where the layer
// never started; a guard would warn there and skip the frees.
void Audio_FreeReleasedGroupData()
{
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
    // The time is optional: missing or undefined means 0. The count is tested first so that a
    // third argument is not read when there is none.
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
    // Made before the loop, so a blocked or refused query still gives the script an empty array.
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
