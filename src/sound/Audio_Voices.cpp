// The guarded forwarders of sounds, voices, loops, sync groups, emitters,
// listeners, the engine settings and recording: each names itself in the
// guard's warning and answers the default of its row when blocked.
#include <array>
#include <limits>

#include "platform/MemoryManager.h"
#include "sound/Audio_Forward.h"
#include "support/Support_Data_Structures.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioEmitter.h"
#include "zbal/SyncGroup.h"
#include "zbal/ZBAL_Engine.h"
#include "zbal/ZBAL_Input.h"
#include "zbal/ZBAL_Playback.h"

namespace {

// Stands in for a null name, so callers can build a string from the answer without a null test.
const char* const kUndefinedName = "<undefined>";

// The layer's unsigned ids and kinds as the signed values scripts see.
template <typename Call> int32_t QueryId(const char* name, Call call)
{
    // The blocked default of 4294967295 turns into -1, the value callers test for "none". An id of
    // 2147483648 or more would come out negative as well.
    return int32_t(Audio_Query<uint32_t>(name, uint32_t(-1), call));
}

} // namespace

// ---- sounds and voices ------------------------------------------------------------------

void Audio_SoundStop(int32_t id)
{
    // The lambda captures the argument by reference, so it may only run while this call lasts; it
    // must not be stored for later. The same holds for the other forwarders here.
    Audio_Act("Audio_SoundStop", [&] { return ZBAL_AudioStop(id); });
}

void Audio_SoundStopAll(bool immediately)
{
    // The layer takes the choice as a number, 1 for at once and 0 otherwise. The script's stop-all
    // passes false.
    Audio_Act("Audio_SoundStopAll", [&] { return ZBAL_AudioStopAll(immediately ? 1 : 0); });
}

void Audio_SoundPause(int32_t id)
{
    Audio_Act("Audio_SoundPause", [&] { return ZBAL_AudioPause(id); });
}

void Audio_SoundResume(int32_t id)
{
    Audio_Act("Audio_SoundResume", [&] { return ZBAL_AudioResume(id); });
}

void Audio_SoundPauseAll()
{
    Audio_Act("Audio_SoundPauseAll", [] { return ZBAL_AudioPauseAll(); });
}

void Audio_SoundResumeAll()
{
    Audio_Act("Audio_SoundResumeAll", [] { return ZBAL_AudioResumeAll(); });
}

bool Audio_SoundIsPlaying(int32_t id)
{
    // The layer writes its yes or no into a byte, and the helper turns that into a bool. Such
    // queries need the uint8_t pointer, not a bool one.
    return Audio_QueryFlag("Audio_SoundIsPlaying", [&](uint8_t* out) { return ZBAL_AudioIsPlaying(id, out); });
}

bool Audio_SoundIsPaused(int32_t id)
{
    return Audio_QueryFlag("Audio_SoundIsPaused", [&](uint8_t* out) { return ZBAL_AudioIsPaused(id, out); });
}

bool Audio_SoundExists(int32_t id)
{
    return Audio_QueryFlag("Audio_SoundExists", [&](uint8_t* out) { return ZBAL_AudioExists(id, out); });
}

const char* Audio_SoundGetName(int32_t id)
{
    // Null is the default here so that a blocked query and a sound for which the layer gives no
    // name meet in the one test below.
    const char* name = Audio_Query<const char*>("Audio_SoundGetName", nullptr, [&](const char** out) { return ZBAL_AudioGetName(id, out); });
    return name != nullptr ? name : kUndefinedName;
}

int32_t Audio_SoundGetType(int32_t id)
{
    return QueryId("Audio_SoundGetType", [&](uint32_t* out) { return ZBAL_AudioGetType(id, out); });
}

int32_t Audio_SoundGetGroupId(int32_t id)
{
    return QueryId("Audio_SoundGetGroupId", [&](uint32_t* out) { return ZBAL_AudioGetGroupId(id, out); });
}

float Audio_SoundGetDuration(int32_t id)
{
    // The default is -1 and not 0, so a blocked query can be told from a sound of no length.
    return Audio_Query<float>("Audio_SoundGetDuration", -1.0f, [&](float* out) { return ZBAL_AudioGetDuration(id, out); });
}

float Audio_SoundGetGain(int32_t id)
{
    // Blocked, a gain reads as 0, which is silence, while a pitch reads as 1, which is unchanged
    // speed.
    return Audio_Query<float>("Audio_SoundGetGain", 0.0f, [&](float* out) { return ZBAL_AudioGetGain(id, out); });
}

void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds)
{
    // The time is handed on as it is; the script built-in sends 0 when the script gives none.
    Audio_Act("Audio_SoundSetGain", [&] { return ZBAL_AudioSetGain(id, gain, milliseconds); });
}

float Audio_SoundGetPitch(int32_t id)
{
    return Audio_Query<float>("Audio_SoundGetPitch", 1.0f, [&](float* out) { return ZBAL_AudioGetPitch(id, out); });
}

void Audio_SoundSetPitch(int32_t id, float pitch)
{
    Audio_Act("Audio_SoundSetPitch", [&] { return ZBAL_AudioSetPitch(id, pitch); });
}

uint32_t Audio_SoundGetListenerMask(int32_t id)
{
    // Blocked, the mask has no bit set. The emitter's mask query differs: its default is 1.
    return Audio_Query<uint32_t>("Audio_SoundGetListenerMask", 0, [&](uint32_t* out) { return ZBAL_AudioGetListenerMask(id, out); });
}

void Audio_SoundSetListenerMask(int32_t id, uint32_t mask)
{
    Audio_Act("Audio_SoundSetListenerMask", [&] { return ZBAL_AudioSetListenerMask(id, mask); });
}

float Audio_SoundGetPlaybackPosition(int32_t id)
{
    return Audio_Query<float>("Audio_SoundGetPlaybackPosition", 0.0f, [&](float* out) { return ZBAL_AudioGetPlaybackPosition(id, out); });
}

void Audio_SoundSetPlaybackPosition(int32_t id, float seconds)
{
    Audio_Act("Audio_SoundSetPlaybackPosition", [&] { return ZBAL_AudioSetPlaybackPosition(id, seconds); });
}

int32_t Audio_SoundGetIdFromVoice(int32_t voice)
{
    // Maps a playing voice back to its sound. F_AudioSoundGetAsset relies on -1 meaning there is
    // none.
    return QueryId("Audio_SoundGetIdFromVoice", [&](uint32_t* out) { return ZBAL_AudioGetIdFromVoice(voice, out); });
}

// A name lookup that fails is an answer, not a fault: nothing is reported.
int32_t Audio_Find(const char* name)
{
    // Guarded by hand because the result of the lookup has to be dropped, not checked.
    if (!Audio_Guard("Audio_Find")) return -1;
    // Set before the lookup, so a name that is not found still answers -1.
    uint32_t id = uint32_t(-1);
    ZBAL_AudioFind(name, &id);
    return int32_t(id);
}

void Audio_SoundList(std::vector<int32_t>& ids)
{
    const int32_t count = Audio_Query<int32_t>("Audio_SoundList", 0, [](int32_t* out) { return ZBAL_AudioGetNumAssets(out); });
    // Covers both a blocked query and an empty project; the caller's vector is left as it was.
    if (count <= 0) return;
    // The layer writes through a bare pointer and cannot grow the vector, so the room must be
    // there first. The vector never shrinks: with 4 assets, one of 10 elements keeps all 10, so
    // its size is not the asset count.
    if (ids.size() < size_t(count)) ids.resize(size_t(count), 0);
    // Needs no guard of its own, as a blocked count query has already returned above.
    Audio_CheckResult(ZBAL_AudioGetAssetIds(ids.data()));
}

bool Audio_LoopGetState(int32_t voice)
{
    // The loop switch is read and set on a voice, while the start and end points below take an id
    // and are kept as doubles.
    return Audio_QueryFlag("Audio_LoopGetState", [&](uint8_t* out) { return ZBAL_LoopGetState(voice, out); });
}

void Audio_LoopSetState(int32_t voice, bool loop)
{
    Audio_Act("Audio_LoopSetState", [&] { return ZBAL_LoopSetState(voice, loop ? 1 : 0); });
}

double Audio_LoopGetStart(int32_t id)
{
    return Audio_Query<double>("Audio_LoopGetStart", 0.0, [&](double* out) { return ZBAL_LoopGetStart(id, out); });
}

double Audio_LoopGetEnd(int32_t id)
{
    return Audio_Query<double>("Audio_LoopGetEnd", 0.0, [&](double* out) { return ZBAL_LoopGetEnd(id, out); });
}

void Audio_LoopSetStart(int32_t id, double seconds)
{
    Audio_Act("Audio_LoopSetStart", [&] { return ZBAL_LoopSetStart(id, seconds); });
}

void Audio_LoopSetEnd(int32_t id, double seconds)
{
    Audio_Act("Audio_LoopSetEnd", [&] { return ZBAL_LoopSetEnd(id, seconds); });
}

// ---- sync groups ------------------------------------------------------------------------

int32_t Audio_SyncGroupCreate(bool looping)
{
    // The new group's id comes back through the out pointer; -1 tells the caller that no group was
    // made.
    return Audio_Query<int32_t>("Audio_SyncGroupCreate", -1, [&](int32_t* out) { return ZBAL_SyncGroupCreate(looping ? 1 : 0, out); });
}

int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound)
{
    return Audio_Query<int32_t>("Audio_SyncGroupAddSound", -1, [&](int32_t* out) { return ZBAL_SyncGroupAddSound(group, sound, out); });
}

void Audio_SyncGroupFree(int32_t group)
{
    Audio_Act("Audio_SyncGroupFree", [&] { return ZBAL_SyncGroupFree(group); });
}

void Audio_SyncGroupPlay(int32_t group)
{
    Audio_Act("Audio_SyncGroupPlay", [&] { return ZBAL_SyncGroupPlay(group); });
}

void Audio_SyncGroupPause(int32_t group)
{
    Audio_Act("Audio_SyncGroupPause", [&] { return ZBAL_SyncGroupPause(group); });
}

void Audio_SyncGroupResume(int32_t group)
{
    Audio_Act("Audio_SyncGroupResume", [&] { return ZBAL_SyncGroupResume(group); });
}

void Audio_SyncGroupStop(int32_t group)
{
    Audio_Act("Audio_SyncGroupStop", [&] { return ZBAL_SyncGroupStop(group); });
}

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    return Audio_QueryFlag("Audio_SyncGroupIsPlaying", [&](uint8_t* out) { return ZBAL_SyncGroupIsPlaying(group, out); });
}

bool Audio_SyncGroupIsPaused(int32_t group)
{
    return Audio_QueryFlag("Audio_SyncGroupIsPaused", [&](uint8_t* out) { return ZBAL_SyncGroupIsPaused(group, out); });
}

float Audio_SyncGroupGetPlaybackPosition(int32_t group)
{
    // Blocked, a group reads as standing at its start.
    return Audio_Query<float>("Audio_SyncGroupGetPlaybackPosition", 0.0f,
                              [&](float* out) { return ZBAL_SyncGroupGetPlaybackPosition(group, out); });
}

// ---- emitters ---------------------------------------------------------------------------

int32_t Audio_EmitterCreate()
{
    return Audio_Query<int32_t>("Audio_EmitterCreate", -1, [](int32_t* out) { return ZBAL_EmitterCreate(out); });
}

void Audio_EmitterFree(int32_t emitter)
{
    Audio_Act("Audio_EmitterFree", [&] { return ZBAL_EmitterFree(emitter); });
}

bool Audio_EmitterExists(int32_t emitter)
{
    // A blocked query says the emitter does not exist, so Audio_TakeEmitterMask then leaves the
    // request's mask alone.
    return Audio_QueryFlag("Audio_EmitterExists", [&](uint8_t* out) { return ZBAL_EmitterExists(emitter, out); });
}

void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z)
{
    Audio_Act("Audio_EmitterSetPosition", [&] { return ZBAL_EmitterSetPosition(emitter, x, y, z); });
}

void Audio_EmitterSetVelocity(int32_t emitter, float x, float y, float z)
{
    Audio_Act("Audio_EmitterSetVelocity", [&] { return ZBAL_EmitterSetVelocity(emitter, x, y, z); });
}

namespace {

template <typename Call> AudioVector QueryVector(const char* name, Call call)
{
    // Audio_Query hands back one value of one type, and a plain float[3] cannot be returned. The
    // array wraps the three floats as such a value, and data() gives the layer the plain float
    // pointer it expects. Blocked, all three are 0.
    const std::array<float, 3> xyz = Audio_Query<std::array<float, 3>>(name, {0.0f, 0.0f, 0.0f}, [&](std::array<float, 3>* out) { return call(out->data()); });
    return {xyz[0], xyz[1], xyz[2]};
}

} // namespace

AudioVector Audio_EmitterGetPosition(int32_t emitter)
{
    // Fetches the whole vector even when a script asks for one axis, so reading x, y and z from a
    // script makes three separate queries.
    return QueryVector("Audio_EmitterGetPosition", [&](float* out) { return ZBAL_EmitterGetPosition(emitter, out); });
}

AudioVector Audio_EmitterGetVelocity(int32_t emitter)
{
    return QueryVector("Audio_EmitterGetVelocity", [&](float* out) { return ZBAL_EmitterGetVelocity(emitter, out); });
}

void Audio_EmitterSetFalloff(int32_t emitter, float reference, float maximum, float factor)
{
    Audio_Act("Audio_EmitterSetFalloff", [&] { return ZBAL_EmitterSetFalloff(emitter, reference, maximum, factor); });
}

void Audio_EmitterSetGain(int32_t emitter, float gain, int32_t milliseconds)
{
    Audio_Act("Audio_EmitterSetGain", [&] { return ZBAL_EmitterSetGain(emitter, gain, milliseconds); });
}

float Audio_EmitterGetGain(int32_t emitter)
{
    return Audio_Query<float>("Audio_EmitterGetGain", 0.0f, [&](float* out) { return ZBAL_EmitterGetGain(emitter, out); });
}

void Audio_EmitterSetPitch(int32_t emitter, float pitch)
{
    Audio_Act("Audio_EmitterSetPitch", [&] { return ZBAL_EmitterSetPitch(emitter, pitch); });
}

float Audio_EmitterGetPitch(int32_t emitter)
{
    return Audio_Query<float>("Audio_EmitterGetPitch", 1.0f, [&](float* out) { return ZBAL_EmitterGetPitch(emitter, out); });
}

void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask)
{
    Audio_Act("Audio_EmitterSetListenerMask", [&] { return ZBAL_EmitterSetListenerMask(emitter, mask); });
}

uint32_t Audio_EmitterGetListenerMask(int32_t emitter)
{
    // The default is 1, the lowest bit alone, so a blocked query still names one listener bit
    // rather than none.
    return Audio_Query<uint32_t>("Audio_EmitterGetListenerMask", 1, [&](uint32_t* out) { return ZBAL_EmitterGetListenerMask(emitter, out); });
}

// ---- listeners --------------------------------------------------------------------------

int32_t Audio_ListenerGetCount()
{
    return Audio_Query<int32_t>("Audio_ListenerGetCount", 0, [](int32_t* out) { return ZBAL_ListenerGetCount(out); });
}

int32_t Audio_ListenerGetInfo(int32_t listener)
{
    // Guarded by hand because the answer is a map built from several values. Blocked, no map is
    // made and -1 is returned.
    if (!Audio_Guard("Audio_ListenerGetInfo")) return -1;
    // Filled before the call, so the map below has defined values even when the layer reports an
    // error and writes nothing.
    AudioListenerInfo info{"", 0, 0};
    Audio_CheckResult(ZBAL_ListenerGetInfo(listener, &info));
    // Each entry is three arguments: the key, a number and a text, with a null text for a number
    // entry. The leading count must equal the number of entries. Every call makes a new map, and
    // nothing here frees it.
    return CreateDsMap(3, "name", 0.0, info.name, "mask", double(info.mask), nullptr, "index", double(info.index), nullptr);
}

int32_t Audio_ListenerGetData(int32_t listener)
{
    if (!Audio_Guard("Audio_ListenerGetData")) return -1;
    // Zeroed first, so a failed call that writes nothing gives a map of zeros. The order is fixed:
    // 0 to 2 position, 3 to 5 velocity, 6 to 8 look-at, 9 to 11 up.
    float d[12] = {};
    Audio_CheckResult(ZBAL_ListenerGetData(listener, d));
    // Twelve entries for the twelve floats; adding a key means raising the count and the array
    // together.
    return CreateDsMap(12, "x", double(d[0]), nullptr, "y", double(d[1]), nullptr, "z", double(d[2]), nullptr, "vx", double(d[3]), nullptr, "vy",
                       double(d[4]), nullptr, "vz", double(d[5]), nullptr, "lookat_x", double(d[6]), nullptr, "lookat_y", double(d[7]), nullptr,
                       "lookat_z", double(d[8]), nullptr, "up_x", double(d[9]), nullptr, "up_y", double(d[10]), nullptr, "up_z", double(d[11]), nullptr);
}

void Audio_ListenerSetPosition(int32_t listener, float x, float y, float z)
{
    Audio_Act("Audio_ListenerSetPosition", [&] { return ZBAL_ListenerSetPosition(listener, x, y, z); });
}

void Audio_ListenerSetVelocity(int32_t listener, float x, float y, float z)
{
    Audio_Act("Audio_ListenerSetVelocity", [&] { return ZBAL_ListenerSetVelocity(listener, x, y, z); });
}

void Audio_ListenerSetOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY, float upZ)
{
    // The look vector goes before the up vector, the same order in which the script handler
    // gathers its six numbers.
    Audio_Act("Audio_ListenerSetOrientation", [&] { return ZBAL_ListenerSetOrientation(listener, lookX, lookY, lookZ, upX, upY, upZ); });
}

void Audio_ListenerSetGain(int32_t listener, float gain)
{
    Audio_Act("Audio_ListenerSetGain", [&] { return ZBAL_ListenerSetGain(listener, gain); });
}

float Audio_ListenerGetGain(int32_t listener)
{
    return Audio_Query<float>("Audio_ListenerGetGain", 0.0f, [&](float* out) { return ZBAL_ListenerGetGain(listener, out); });
}

void Audio_ListenerSetGlobalMask(uint32_t mask)
{
    // Takes no listener index: this mask is one setting for the whole layer, apart from the masks
    // of single sounds and emitters.
    Audio_Act("Audio_ListenerSetGlobalMask", [&] { return ZBAL_ListenerSetGlobalMask(mask); });
}

uint32_t Audio_ListenerGetGlobalMask()
{
    return Audio_Query<uint32_t>("Audio_ListenerGetGlobalMask", 0, [](uint32_t* out) { return ZBAL_ListenerGetGlobalMask(out); });
}

// ---- the engine -------------------------------------------------------------------------

void Audio_EngineSetNumVoices(int32_t count)
{
    Audio_Act("Audio_EngineSetNumVoices", [&] { return ZBAL_EngineSetNumVoices(count); });
}

void Audio_EngineSetFalloffModel(int32_t model)
{
    // The model is not range-checked here. A negative number wraps, -1 to 4294967295, and it is
    // left to the layer to judge it.
    Audio_Act("Audio_EngineSetFalloffModel", [&] { return ZBAL_EngineSetFalloffModel(uint32_t(model)); });
}

bool Audio_EngineIsAvailable()
{
    return Audio_QueryFlag("Audio_EngineIsAvailable", [](uint8_t* out) { return ZBAL_EngineIsAvailable(out); });
}

// Both out values are set before the query, so they are defined even when the guard blocks it.
// Neither pointer may be null. The layer then fills the two and the count in a single call.
int32_t Audio_EngineGetNumEmitters(int32_t* lastIndex, int32_t* tableSize)
{
    *lastIndex = -1;
    *tableSize = 0;
    return Audio_Query<int32_t>("Audio_EngineGetNumEmitters", 0, [&](int32_t* out) { return ZBAL_EngineGetNumEmitters(lastIndex, tableSize, out); });
}

AudioDebugSignal Audio_EngineAcquireDebugSignal()
{
    // Blocked, the caller gets a value-initialised signal. The release below takes no argument, so
    // the signal itself is not handed back.
    return Audio_Query<AudioDebugSignal>("Audio_EngineAcquireDebugSignal", AudioDebugSignal{}, [](AudioDebugSignal* out) { return ZBAL_EngineAcquireDebugSignal(out); });
}

void Audio_EngineReleaseDebugSignal()
{
    Audio_Act("Audio_EngineReleaseDebugSignal", [] { return ZBAL_EngineReleaseDebugSignal(); });
}

AudioSourceDebugInfo* Audio_EngineGetDebugInfo(int32_t* count)
{
    *count = Audio_Query<int32_t>("Audio_EngineGetDebugInfo", 0, [](int32_t* out) { return ZBAL_EngineGetNumSources(out); });
    // Returning here avoids an allocation for zero or fewer records. A null result goes with a
    // count that is not above 0.
    if (*count <= 0) return nullptr;
    // The room is measured by the count just read, and the fill below is not told the size.
    // Nothing may change the number of sources between the two calls.
    auto* records = static_cast<AudioSourceDebugInfo*>(MemoryManager_AllocArray(size_t(*count), sizeof(AudioSourceDebugInfo)));
    // A failed fill gives the array back and sets the count to 0, so the caller never sees records
    // that were not written.
    if (Audio_CheckResult(ZBAL_EngineGetDebugInfo(records)) != ZBAL_OK) {
        MemoryManager_Free(records);
        *count = 0;
        return nullptr;
    }
    // The caller now owns the array and must release it with MemoryManager_Free, the partner of
    // the allocation above.
    return records;
}

double Audio_DbToLin(double decibels)
{
    // The defaults of this pair agree: gain 0 is silence, and the decibel value of gain 0 is minus
    // infinity, which the inverse below answers when blocked.
    return Audio_Query<double>("Audio_DbToLin", 0.0, [&](double* out) { return ZBAL_DbToLin(decibels, out); });
}

double Audio_LinToDb(double gain)
{
    return Audio_Query<double>("Audio_LinToDb", -std::numeric_limits<double>::infinity(), [&](double* out) { return ZBAL_LinToDb(gain, out); });
}

// ---- recording --------------------------------------------------------------------------

int32_t Audio_InputGetCount()
{
    return Audio_Query<int32_t>("Audio_InputGetCount", 0, [](int32_t* out) { return ZBAL_InputGetCount(out); });
}

// Recordings are 16-bit signed mono at 16 kHz, whatever the device.
int32_t Audio_InputGetInfo(int32_t device)
{
    if (!Audio_Guard("Audio_InputGetInfo")) return -1;
    // Never starts as null, so the map gets a text even if the layer sets no name.
    const char* name = "";
    Audio_CheckResult(ZBAL_InputGetInfo(device, &name));
    // Only the name comes from the layer. The index repeats the argument, and the other three
    // entries are constants that do not depend on the device.
    return CreateDsMap(5, "name", 0.0, name, "index", double(device), nullptr, "data_format", 4.0, nullptr, "sample_rate", 16000.0, nullptr,
                       "channels", 0.0, nullptr);
}

int32_t Audio_InputStart(int32_t device)
{
    return Audio_Query<int32_t>("Audio_InputStart", -1, [&](int32_t* out) { return ZBAL_InputStart(device, out); });
}

int32_t Audio_InputStop(int32_t channel)
{
    // Guarded by hand because stopping gives back a status and no value.
    if (!Audio_Guard("Audio_InputStop")) return -1;
    // The layer's own error code does not reach the caller: success is 0 and every failure is -1.
    return Audio_CheckResult(ZBAL_InputStop(channel)) == ZBAL_OK ? 0 : -1;
}
