// Every sound the layer can play: a sound of the data file, a buffer sound
// made from raw samples, a play queue or a stream opened from a file. One id
// space names them all: data-file sounds from 0, buffer sounds from
// 100000, queues from 200000, streams from 300000 (instances from 400001).
//
// A freed slot of a table holds null and is the next of its kind to be
// filled, so those ids come back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zbal/AudioGainRamp.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/ZBAL_Platform.h"

struct AudioNoise;

struct AudioAsset {
    std::string name;
    AudioGainRamp gain;
    float pitch = 1.0f;
    // Seconds; a loop end of 0 is the end of the sound.
    double loopStart = 0.0;
    double loopEnd = 0.0;
    // {u32 byte length, the bytes} inside a loaded group's data; null until
    // the group's data arrive.
    const uint8_t* dataImage = nullptr;
    // The engine buffer a buffer sound was made from.
    uint32_t bufferId = 0;
    uint32_t indexInGroup = 0;
    // The source layer's buffer; -1 until made, 0 without one.
    int32_t alBuffer = -1;
    // Read from a file while it plays.
    bool streamed = false;
    // Ogg Vorbis, decoded while it plays (from memory, or from the file).
    bool compressed = false;
    bool decodeOnLoad = false;
    // Playable but neither counted nor listed.
    bool hidden = false;
    // The compressed bytes decoded from memory.
    const uint8_t* streamData = nullptr;
    uint32_t streamDataLength = 0;
    std::string fileName;
    AudioFormatInfo format;
    // Seconds: where a sound of this asset starts when its play names no
    // offset.
    float startPosition = 0.0f;
    uint32_t groupId = 0;
    // Queues only: 1 8-bit unsigned, else 16-bit signed; 1 stereo, else mono.
    uint32_t queueSampleFormat = 0;
    uint32_t queueChannelLayout = 0;
    AudioNoise* queueVoice = nullptr;
    bool isQueue = false;
    bool queueEvents = false;

    AudioAsset() { gain.Init(1.0f); }
    ~AudioAsset();
    AudioAsset(const AudioAsset&) = delete;
    AudioAsset& operator=(const AudioAsset&) = delete;

    bool DecodedLive() const { return streamed || compressed; }
};

// What the data file's reader hands over for each sound.
struct AudioAssetDesc {
    const char* name;
    const char* fileName;
    int32_t kind;
    float gain;
    int32_t groupId;
    int32_t indexInGroup;
    float duration;
};

constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;
constexpr int32_t kInstanceIdBase = 400000;

// The four tables, for the layer's own calls.
using AssetTable = std::vector<std::unique_ptr<AudioAsset>>;
AssetTable& Audio_DataAssets();
AssetTable& Audio_BufferSounds();
AssetTable& Audio_Queues();
AssetTable& Audio_Streams();

// Ids from 400000 name instances.
inline bool Audio_IsInstanceId(int32_t id) { return id >= kInstanceIdBase; }
// The results of an id that names nothing: no asset (5), no live instance
// (6), an instance whose asset is gone (1).
ZBAL_Result Audio_NoAssetResult();
ZBAL_Result Audio_NoInstanceResult();
ZBAL_Result Audio_LostAssetResult();

// The asset an id names, or null.
AudioAsset* Audio_GetAsset(int32_t id);
bool Audio_IsQueueId(int32_t id);
// The first null slot of a table, or a new one at its end.
size_t Audio_TakeSlot(AssetTable& table);

ZBAL_Result ZBAL_AudioCreate(const AudioAssetDesc* description, int32_t* index);
void Prepare(AudioAsset* asset);
void Audio_PrepareGroup(int32_t groupId);
ZBAL_Result ZBAL_GroupSetAssetData(int32_t groupId, int32_t indexInGroup, const uint8_t* dataImage);
uint32_t DecodeMemoryStream(AudioAsset* asset);
void FreeALBuffer(AudioAsset* asset);
// Opens the asset's decoder to learn its format (run-time streams).
void Audio_OpenAssetStream(AudioAsset* asset);
double Audio_GetAssetLoopEnd(const AudioAsset* asset);
void Audio_SetAssetLoopStart(AudioAsset* asset, double seconds);
void Audio_SetAssetLoopEnd(AudioAsset* asset, double seconds);

ZBAL_Result ZBAL_LoopGetStart(int32_t id, double* seconds);
ZBAL_Result ZBAL_LoopGetEnd(int32_t id, double* seconds);
ZBAL_Result ZBAL_LoopSetStart(int32_t id, double seconds);
ZBAL_Result ZBAL_LoopSetEnd(int32_t id, double seconds);
ZBAL_Result ZBAL_LoopGetState(int32_t id, uint8_t* looping);
ZBAL_Result ZBAL_LoopSetState(int32_t id, uint8_t looping);

ZBAL_Result ZBAL_AudioExists(int32_t id, uint8_t* exists);
ZBAL_Result ZBAL_AudioGetNumAssets(int32_t* count);
ZBAL_Result ZBAL_AudioGetAssetIds(int32_t* ids);
ZBAL_Result ZBAL_AudioGetDuration(int32_t id, float* seconds);
ZBAL_Result ZBAL_AudioGetFileName(int32_t id, const char** fileName);
ZBAL_Result ZBAL_AudioGetGain(int32_t id, float* gain);
ZBAL_Result ZBAL_AudioGetGroupId(int32_t id, uint32_t* groupId);
ZBAL_Result ZBAL_AudioFind(const char* name, uint32_t* index);
ZBAL_Result ZBAL_AudioGetIdFromVoice(int32_t id, uint32_t* assetId);
ZBAL_Result ZBAL_AudioGetName(int32_t id, const char** name);
ZBAL_Result ZBAL_AudioGetPitch(int32_t id, float* pitch);
ZBAL_Result ZBAL_AudioGetType(int32_t id, uint32_t* type);

// The layer's end: every asset of the four tables, the names with them.
void Audio_ClearAssets();
