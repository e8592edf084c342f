/*
 * Keeps the audio assets in four tables that own them and turns an integer id into one of them:
 * the hundred-thousands pick the table, the rest the slot. A data-file asset goes through three
 * steps in order: ZBAL_AudioCreate registers it, ZBAL_GroupSetAssetData attaches its file image
 * and Audio_PrepareGroup loads or decodes that image. The loop setters and several queries take an
 * asset id or an instance id; an instance leads to its asset through assetId. Failures return a
 * code with a message and leave the out parameters untouched. Tables, names and name map are
 * file-wide state that Audio_ClearAssets empties together.
 */
#include "zbal/AudioAsset.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "zbal/ALsource.h"
#include "zbal/AudioGroup.h"
#include "zbal/AudioNoise.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Playback.h"

namespace {

// A slot's position is part of its asset's id, so a removed asset leaves a null entry behind.
// Erasing the entry instead would shift the ids of the assets after it.
AssetTable s_dataAssets;
AssetTable s_bufferSounds;
AssetTable s_queues;
AssetTable s_streams;
// One text per data-file slot, and the map back.
std::vector<std::string> s_names;
// When two assets share a name, the entry holds the slot created last, because ZBAL_AudioCreate
// overwrites it.
std::unordered_map<std::string, uint32_t> s_nameMap;

ZBAL_Result NoQueueLoops() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Audio queues do not support looping operations\n"); }


// Kinds 1 to 100 are both streamed and compressed, while 102 is compressed but held in memory.
// Kind 103 sets decodeOnLoad and leaves compressed false, so code that asks for compressed alone
// misses it. A kind such as 0 or 101 clears the four flags, which makes Prepare treat the image as
// WAV.
void SetKindFlags(AudioAsset* asset, int32_t kind)
{
    const bool streamedOgg = (kind >= 1 && kind <= 99) || kind == 100;
    asset->streamed = streamedOgg;
    asset->compressed = streamedOgg || kind == 102;
    asset->decodeOnLoad = kind == 103;
    asset->hidden = kind == 104;
}

// The asset an id names: for an instance, its asset. Code 5, 6 or 1 when
// there is none.
ZBAL_Result ResolveAsset(int32_t id, const AudioAsset** asset, const AudioNoise** instance = nullptr)
{
    // Instance ids are sorted out first because Audio_GetAsset would read such a number as a table
    // and slot.
    if (!Audio_IsInstanceId(id)) {
        *asset = Audio_GetAsset(id);
        return *asset != nullptr ? ZBAL_OK : Audio_NoAssetResult();
    }
    const AudioNoise* noise = Audio_FindNoise(uint32_t(id));
    if (noise == nullptr) return Audio_NoInstanceResult();
    // Set before the asset lookup, so a caller may find it filled even when the result is an
    // error. It stays null for an asset id, and callers use that to choose between instance and
    // asset values.
    if (instance != nullptr) *instance = noise;
    *asset = Audio_GetAsset(noise->assetId);
    return *asset != nullptr ? ZBAL_OK : Audio_LostAssetResult();
}

// The live instance of an id whose asset exists and is no queue.
ZBAL_Result ResolveLoopingInstance(int32_t id, AudioNoise** instance)
{
    *instance = Audio_FindNoise(uint32_t(id));
    if (*instance == nullptr) return Audio_NoInstanceResult();
    const AudioAsset* asset = Audio_GetAsset((*instance)->assetId);
    if (asset == nullptr) return Audio_LostAssetResult();
    if (asset->isQueue) return NoQueueLoops();
    return ZBAL_OK;
}

// Shared body of the two loop setters. An instance id changes that one voice; an asset id changes
// the asset and then its live voices. The `if (result = ...)` form relies on ZBAL_OK being zero.
template <typename SetOnAsset, typename SetOnInstance>
ZBAL_Result SetLoopPoint(int32_t id, double seconds, SetOnAsset onAsset, SetOnInstance onInstance, double AudioAsset::*stored)
{
    if (Audio_IsInstanceId(id)) {
        AudioNoise* instance = nullptr;
        if (ZBAL_Result result = ResolveLoopingInstance(id, &instance)) return result;
        onInstance(instance, seconds);
        return ZBAL_OK;
    }
    AudioAsset* asset = Audio_GetAsset(id);
    if (asset == nullptr) return Audio_NoAssetResult();
    if (asset->isQueue) return NoQueueLoops();
    // The asset setters clip against the duration, so an unknown or zero length is refused here.
    // The instance branch above makes no such check.
    if (asset->format.duration <= 0.0) return ZBAL_SetResult(ZBAL_FAILED, "Audio asset did not have a valid duration\n");
    onAsset(asset, seconds);
    // Voices get the stored value, not the requested one, since onAsset may have clipped it:
    // asking for an end of 12 on a 10 second asset sends 10 to them. This replaces a loop point
    // set earlier on a single voice.
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->assetId == id) onInstance(noise.get(), asset->*stored);
    return ZBAL_OK;
}

} // namespace

ZBAL_Result Audio_NoAssetResult() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio asset\n"); }

ZBAL_Result Audio_NoInstanceResult() { return ZBAL_SetResult(ZBAL_INVALID_INSTANCE, "Index did not map to an existing sound instance\n"); }

ZBAL_Result Audio_LostAssetResult() { return ZBAL_SetResult(ZBAL_FAILED, "Sound instance did not map to a valid audio asset\n"); }

AssetTable& Audio_DataAssets() { return s_dataAssets; }
AssetTable& Audio_BufferSounds() { return s_bufferSounds; }
AssetTable& Audio_Queues() { return s_queues; }
AssetTable& Audio_Streams() { return s_streams; }

// Runs for a description rejected by ZBAL_AudioCreate as well as for a table entry, so it has to
// cope with an asset that has no AL buffer. The address of gain is passed on while the member
// still exists, because it goes stale once the asset is gone.
AudioAsset::~AudioAsset()
{
    FreeALBuffer(this);
    queueVoice = nullptr;
    AudioGainRamp_Forget(&gain);
}

// Null covers negative ids, slots past the end and emptied slots alike. For example 200003 /
// 100000 is 2 and the remainder is 3, so it reads slot 3 of the queues. Quotients other than 1, 2
// and 3 read the data table.
AudioAsset* Audio_GetAsset(int32_t id)
{
    if (id < 0) return nullptr;
    AssetTable* table = &s_dataAssets;
    switch (id / 100000) {
    case 1: table = &s_bufferSounds; break;
    case 2: table = &s_queues; break;
    case 3: table = &s_streams; break;
    default: break;
    }
    const size_t index = size_t(id % 100000);
    return index < table->size() ? (*table)[index].get() : nullptr;
}

// One unsigned comparison tests both ends of the range: an id just below the base gives -1, which
// wraps to 4294967295 and fails.
bool Audio_IsQueueId(int32_t id) { return uint32_t(id - kQueueIdBase) < 100000u; }

// Returns the lowest empty slot, growing the table by one null entry when it is full. The slot is
// not reserved: until the caller stores an asset there, another call returns the same index.
// Growth moves the owning pointers but not the assets, so raw AudioAsset pointers stay valid.
size_t Audio_TakeSlot(AssetTable& table)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) return i;
    table.emplace_back();
    return table.size() - 1;
}

// Builds the asset aside and stores it once a slot is settled, so a failure changes neither the
// tables nor the names.
ZBAL_Result ZBAL_AudioCreate(const AudioAssetDesc* description, int32_t* index)
{
    if (description == nullptr || index == nullptr) return ZBAL_NullArgument();
    auto asset = std::make_unique<AudioAsset>();
    asset->name = description->name != nullptr ? description->name : "";
    if (description->fileName != nullptr) asset->fileName = description->fileName;
    asset->gain.Init(description->gain);
    asset->indexInGroup = uint32_t(description->indexInGroup);
    asset->alBuffer = 0;
    asset->format.duration = double(description->duration);
    asset->groupId = uint32_t(description->groupId);
    SetKindFlags(asset.get(), description->kind);
    size_t slot = s_dataAssets.size();
    for (size_t i = 0; i < s_dataAssets.size(); ++i) {
        if (s_dataAssets[i] != nullptr) continue;
        // The first empty slot decides the outcome. If it still has a name the call fails and
        // looks no further, even when a later slot is free.
        if (i < s_names.size() && !s_names[i].empty()) return ZBAL_SetResult(ZBAL_FAILED, "Audio index already contains asset data\n");
        slot = i;
        break;
    }
    if (slot == s_dataAssets.size()) s_dataAssets.emplace_back();
    if (s_names.size() <= slot) s_names.resize(slot + 1);
    s_names[slot] = asset->name;
    s_nameMap[asset->name] = uint32_t(slot);
    AudioAsset* stored = (s_dataAssets[slot] = std::move(asset)).get();
    // The group receives the raw pointer of the stored asset; ownership stays with the table.
    if (AudioGroup* group = Audio_Groups().Find(int32_t(stored->groupId))) group->AddAsset(stored);
    *index = int32_t(slot);
    return ZBAL_OK;
}

// The image starts with a four-byte length in native byte order, followed by that many bytes: a
// prefix of 1000 means the data runs from offset 4 to 1003. It is read with memcpy because the
// image need not be aligned. streamData points into the image rather than at a copy, so the image
// must outlive its use by the asset. Streamed assets are skipped, as they are read from their
// file.
void Prepare(AudioAsset* asset)
{
    if (asset->dataImage == nullptr || asset->streamed) return;
    uint32_t length = 0;
    std::memcpy(&length, asset->dataImage, sizeof length);
    const uint8_t* bytes = asset->dataImage + sizeof length;
    // Has to set streamData and its length before the call, since DecodeMemoryStream takes its
    // input from those fields.
    if (asset->decodeOnLoad) {
        asset->streamData = bytes;
        asset->streamDataLength = length;
        asset->alBuffer = int32_t(DecodeMemoryStream(asset));
        zbalBufferOwnData(uint32_t(asset->alBuffer));
        ZBAL_CheckError("Flagging buffer");
    } else if (asset->compressed) {
        asset->streamData = bytes;
        asset->streamDataLength = length;
    } else {
        const uint32_t buffer = LoadWavImage(bytes, length);
        if (ZBAL_CheckError("Creating buffer from image") != 0 || buffer == 0)
            ZBAL_Log(2, "Error: Failed to create AL buffer from file image\n");
        else
            asset->alBuffer = int32_t(buffer);
    }
}

void Audio_PrepareGroup(int32_t groupId)
{
    if (Audio_Groups().Find(groupId) == nullptr) return;
    for (const std::unique_ptr<AudioAsset>& asset : s_dataAssets)
        if (asset != nullptr && int32_t(asset->groupId) == groupId) Prepare(asset.get());
}

// Frees the buffer made from the previous image, then keeps the caller's pointer without copying.
// No new buffer is built here; that waits for Audio_PrepareGroup. The first asset matching both
// numbers is the one changed.
ZBAL_Result ZBAL_GroupSetAssetData(int32_t groupId, int32_t indexInGroup, const uint8_t* dataImage)
{
    for (const std::unique_ptr<AudioAsset>& asset : s_dataAssets) {
        if (asset == nullptr || int32_t(asset->groupId) != groupId || int32_t(asset->indexInGroup) != indexInGroup) continue;
        FreeALBuffer(asset.get());
        asset->dataImage = dataImage;
        return ZBAL_OK;
    }
    return ZBAL_SetResult(ZBAL_INVALID_INDEX, "An audio asset from the given audio group with the given index could not be found\n");
}

// Returns 0 when the Vorbis data can't be decoded. The AL buffer is generated before decoding, so
// the failure path has to delete it again.
uint32_t DecodeMemoryStream(AudioAsset* asset)
{
    ZBAL_Log(4, "Decoding %s...\n", asset->name.c_str());
    uint32_t buffer = 0;
    zbalGenBuffers(1, &buffer);
    ZBAL_CheckError("Generating buffer");
    std::unique_ptr<StreamBuffer> block = DecodeVorbisImage(asset->streamData, int64_t(asset->streamDataLength));
    if (block == nullptr) {
        zbalDeleteBuffers(1, &buffer);
        return 0;
    }
    zbalBufferData(buffer, block->format, block->data, uint32_t(block->used), uint32_t(block->sampleRate));
    ZBAL_CheckError("Buffering data");
    return buffer;
}

// Both 0, set at creation, and -1, set here, mean there is no buffer, so a second call does
// nothing. The destructor and ZBAL_GroupSetAssetData depend on that.
void FreeALBuffer(AudioAsset* asset)
{
    if (asset->alBuffer <= 0 || !zbalIsBuffer(uint32_t(asset->alBuffer))) return;
    const uint32_t buffer = uint32_t(asset->alBuffer);
    zbalDeleteBuffers(1, &buffer);
    ZBAL_CheckError("Deleting buffer");
    asset->alBuffer = -1;
}

// Fills format from the sound's own header. An asset that is not streamed is read from memory, so
// streamData must already have been set, as Prepare does for the compressed and decodeOnLoad
// kinds.
void Audio_OpenAssetStream(AudioAsset* asset)
{
    if (!asset->streamed)
        ReadVorbisImageInfo(asset->streamData, int64_t(asset->streamDataLength), &asset->format);
    else if (asset->compressed)
        ReadVorbisFileInfo(asset->fileName.c_str(), &asset->format);
    else
        ReadWavFileInfo(asset->fileName.c_str(), &asset->format);
}

// A loopEnd of 0 means unset and stands for the full length: with a duration of 12.5 it gives
// 12.5.
double Audio_GetAssetLoopEnd(const AudioAsset* asset)
{
    if (asset->format.duration < 0.0) return 0.0;
    return asset->loopEnd > 0.0 ? asset->loopEnd : asset->format.duration;
}

// Clips into the range from loop start to duration, with 0 let through as the unset value. With a
// start of 2 and a duration of 10, asking for 1 stores 2, 12 stores 10, and 0 or -1 stores 0. An
// unknown duration makes the upper limit 0.
void Audio_SetAssetLoopEnd(AudioAsset* asset, double seconds)
{
    const double lower = seconds > 0.0 ? asset->loopStart : 0.0;
    const double upper = asset->format.duration > 0.0 ? asset->format.duration : 0.0;
    if (asset->format.duration < 0.0) ZBAL_Log(3, "Warning: Asset duration is not currently known - using %f\n", 0.0);
    if (std::max(seconds, lower) != seconds) {
        asset->loopEnd = lower;
        ZBAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", seconds, lower, lower);
    } else if (std::min(seconds, upper) != seconds) {
        asset->loopEnd = upper;
        ZBAL_Log(3, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n", seconds, upper);
    } else {
        asset->loopEnd = seconds;
    }
}

// Clips against the effective end, so an unset loop end limits the start to the duration. The
// order of calls matters when a loop moves: going from 1-3 to 5-8, setting the start first clips
// it to 3, while setting the end first lets both values through.
void Audio_SetAssetLoopStart(AudioAsset* asset, double seconds)
{
    if (seconds < 0.0) {
        asset->loopStart = 0.0;
        ZBAL_Log(3, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, seconds);
        return;
    }
    const double end = Audio_GetAssetLoopEnd(asset);
    if (end < seconds) {
        asset->loopStart = end;
        ZBAL_Log(3, "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", seconds, end, end);
        return;
    }
    asset->loopStart = seconds;
}

ZBAL_Result ZBAL_LoopSetStart(int32_t id, double seconds) { return SetLoopPoint(id, seconds, &Audio_SetAssetLoopStart, &SetLoopStart, &AudioAsset::loopStart); }

ZBAL_Result ZBAL_LoopSetEnd(int32_t id, double seconds) { return SetLoopPoint(id, seconds, &Audio_SetAssetLoopEnd, &SetLoopEnd, &AudioAsset::loopEnd); }

ZBAL_Result ZBAL_LoopGetStart(int32_t id, double* seconds)
{
    if (seconds == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = nullptr;
    const AudioNoise* instance = nullptr;
    if (ZBAL_Result result = ResolveAsset(id, &asset, &instance)) return result;
    *seconds = instance != nullptr ? Audio_NoiseLoopStart(instance) : asset->loopStart;
    return ZBAL_OK;
}

// An asset reports its raw loopEnd, so an unset end reads as 0 here and not as the duration that
// Audio_GetAssetLoopEnd would give.
ZBAL_Result ZBAL_LoopGetEnd(int32_t id, double* seconds)
{
    if (seconds == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = nullptr;
    const AudioNoise* instance = nullptr;
    if (ZBAL_Result result = ResolveAsset(id, &asset, &instance)) return result;
    *seconds = instance != nullptr ? Audio_NoiseLoopEnd(instance) : asset->loopEnd;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_LoopGetState(int32_t id, uint8_t* looping)
{
    if (looping == nullptr) return ZBAL_NullArgument();
    const AudioNoise* instance = Audio_IsInstanceId(id) ? Audio_FindNoise(uint32_t(id)) : nullptr;
    if (instance == nullptr) return Audio_NoInstanceResult();
    *looping = Audio_NoiseLoopState(instance) ? 1 : 0;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_LoopSetState(int32_t id, uint8_t looping)
{
    if (!Audio_IsInstanceId(id)) return Audio_NoInstanceResult();
    AudioNoise* instance = nullptr;
    if (ZBAL_Result result = ResolveLoopingInstance(id, &instance)) return result;
    SetLoopState(instance, looping != 0);
    return ZBAL_OK;
}

// An unknown asset id is a normal answer of 0, not an error. For an instance the answer is whether
// it is playing.
ZBAL_Result ZBAL_AudioExists(int32_t id, uint8_t* exists)
{
    if (exists == nullptr) return ZBAL_NullArgument();
    *exists = Audio_IsInstanceId(id) ? uint8_t(Audio_NoiseIsPlaying(Audio_FindNoise(uint32_t(id)))) : uint8_t(Audio_GetAsset(id) != nullptr);
    return ZBAL_OK;
}

// Hidden assets are left out of the data table's share. The filter must stay the same as in
// ZBAL_AudioGetAssetIds, whose caller needs an array of this many entries.
ZBAL_Result ZBAL_AudioGetNumAssets(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    int32_t total = 0;
    for (const std::unique_ptr<AudioAsset>& asset : s_dataAssets) total += asset != nullptr && !asset->hidden;
    for (const AssetTable* table : {&s_bufferSounds, &s_queues, &s_streams})
        for (const std::unique_ptr<AudioAsset>& asset : *table) total += asset != nullptr;
    *count = total;
    return ZBAL_OK;
}

// Writes without a bound, data assets first, then buffer sounds, queues and streams, in slot
// order. The base added to a slot must lead back to the same table through the division in
// Audio_GetAsset.
ZBAL_Result ZBAL_AudioGetAssetIds(int32_t* ids)
{
    if (ids == nullptr) return ZBAL_NullArgument();
    for (size_t i = 0; i < s_dataAssets.size(); ++i)
        if (s_dataAssets[i] != nullptr && !s_dataAssets[i]->hidden) *ids++ = int32_t(i);
    const std::pair<const AssetTable*, int32_t> tables[] = {{&s_bufferSounds, kBufferSoundIdBase}, {&s_queues, kQueueIdBase}, {&s_streams, kStreamIdBase}};
    for (const auto& [table, base] : tables)
        for (size_t i = 0; i < table->size(); ++i)
            if ((*table)[i] != nullptr) *ids++ = base + int32_t(i);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetDuration(int32_t id, float* seconds)
{
    if (seconds == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = nullptr;
    if (ZBAL_Result result = ResolveAsset(id, &asset)) return result;
    *seconds = float(asset->format.duration);
    return ZBAL_OK;
}

// The pointer refers to the asset's own string, so it lasts no longer than the asset. An empty
// file name is returned as null with ZBAL_OK.
ZBAL_Result ZBAL_AudioGetFileName(int32_t id, const char** fileName)
{
    if (fileName == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = Audio_GetAsset(id);
    if (asset == nullptr) return Audio_NoAssetResult();
    *fileName = asset->fileName.empty() ? nullptr : asset->fileName.c_str();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetGain(int32_t id, float* gain)
{
    if (gain == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = nullptr;
    const AudioNoise* instance = nullptr;
    if (ZBAL_Result result = ResolveAsset(id, &asset, &instance)) return result;
    *gain = instance != nullptr ? instance->gain.GetCurrent() : asset->gain.GetCurrent();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetGroupId(int32_t id, uint32_t* groupId)
{
    if (groupId == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = nullptr;
    if (ZBAL_Result result = ResolveAsset(id, &asset)) return result;
    *groupId = asset->groupId;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioFind(const char* name, uint32_t* index)
{
    if (name == nullptr || index == nullptr) return ZBAL_NullArgument();
    auto it = s_nameMap.find(name);
    if (it == s_nameMap.end()) return ZBAL_SetResult(ZBAL_INVALID_VALUE, "Name did not map to an existing audio asset\n");
    *index = it->second;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetIdFromVoice(int32_t id, uint32_t* assetId)
{
    if (assetId == nullptr) return ZBAL_NullArgument();
    const AudioNoise* instance = Audio_IsInstanceId(id) ? Audio_FindNoise(uint32_t(id)) : nullptr;
    if (instance == nullptr) return Audio_NoInstanceResult();
    *assetId = uint32_t(instance->assetId);
    return ZBAL_OK;
}

// Reads the name list and not the asset, so an id without a name, or one from the other three
// tables, gives null with ZBAL_OK. The pointer holds until the list grows in ZBAL_AudioCreate or
// is cleared.
ZBAL_Result ZBAL_AudioGetName(int32_t id, const char** name)
{
    if (name == nullptr) return ZBAL_NullArgument();
    int32_t index = id;
    if (Audio_IsInstanceId(id)) {
        const AudioNoise* instance = Audio_FindNoise(uint32_t(id));
        if (instance == nullptr) return Audio_NoInstanceResult();
        index = instance->assetId;
    }
    *name = index >= 0 && index < kBufferSoundIdBase && size_t(index) < s_names.size() && !s_names[size_t(index)].empty() ? s_names[size_t(index)].c_str() : nullptr;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetPitch(int32_t id, float* pitch)
{
    if (pitch == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = nullptr;
    const AudioNoise* instance = nullptr;
    if (ZBAL_Result result = ResolveAsset(id, &asset, &instance)) return result;
    *pitch = instance != nullptr ? instance->pitch : asset->pitch;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_AudioGetType(int32_t id, uint32_t* type)
{
    if (type == nullptr) return ZBAL_NullArgument();
    const AudioAsset* asset = Audio_GetAsset(id);
    if (asset == nullptr) return Audio_NoAssetResult();
    *type = asset->streamed ? 1 : 0;
    return ZBAL_OK;
}

// Clearing the tables runs the asset destructors, which delete AL buffers, so the AL layer must
// still be up when this is called.
void Audio_ClearAssets()
{
    for (AssetTable* table : {&s_dataAssets, &s_bufferSounds, &s_queues, &s_streams}) table->clear();
    s_names.clear();
    s_nameMap.clear();
}
