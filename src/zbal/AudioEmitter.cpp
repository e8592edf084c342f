/*
 * Keeps the table of emitters and answers the calls that create, change and query them by id,
 * along with those for the single listener, the global listener mask and the falloff model. An
 * emitter call looks its id up through Audio_GetEmitter, stores the new value in the emitter and,
 * for settings that sources hold themselves, passes it on to the sounds now live. Failures come
 * back as result codes, and output arguments are written only on success. The table, the falloff
 * model and the global mask are shared state that Audio_ClearEmitters puts back to its start.
 */
#include "zbal/AudioEmitter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioListener.h"
#include "zbal/AudioMixer.h"
#include "zbal/AudioNoise.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Playback.h"

namespace {

// 0 for no model, 1 to 8 for those that ZBAL_EngineSetFalloffModel accepts.
uint32_t s_falloffModel = 0;

ZBAL_Result NoEmitter() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio emitter\n"); }

// The listener of an index: code 2 without one, 5 for an index but 0.
ZBAL_Result FindListener(int32_t index, AudioListener** listener)
{
    *listener = ZBAL_GetListener();
    // Tested before the index, so without a listener even a wrong index reports the missing
    // initialisation.
    if (*listener == nullptr) return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio listener has not been initialised\n");
    if (index != 0) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio listener\n");
    return ZBAL_OK;
}

// Walks a copy of the list, so an action that adds or removes sounds cannot invalidate the loop.
// Null entries are expected: RemoveVoice leaves them behind.
template <typename Action>
void ForEachLiveSound(AudioEmitter* emitter, Action action)
{
    for (AudioNoise* noise : std::vector<AudioNoise*>(emitter->sounds))
        if (noise != nullptr && noise->IsLive()) action(noise);
}

} // namespace

AudioEmitter::AudioEmitter() { gain.Init(1.0f); }

// Runs before the members are destroyed, so the ramp is forgotten while its address still holds a
// live object.
AudioEmitter::~AudioEmitter() { AudioGainRamp_Forget(&gain); }

// Leaves the emitter inactive, so a caller that wants it in use must set active afterwards, as
// ZBAL_EmitterCreate does. The list of sounds is emptied without stopping them.
void AudioEmitter::Reset()
{
    std::fill(position, position + 3, 0.0f);
    std::fill(velocity, velocity + 3, 0.0f);
    active = 0;
    referenceDistance = 100.0f;
    maxDistance = 100000.0f;
    falloffFactor = 1.0f;
    AudioGainRamp_Forget(&gain);
    gain.Init(1.0f);
    pitch = 1.0f;
    // The global mask is copied at this moment; later changes to it do not reach the emitter.
    listenerMask = g_GlobalListenerMask;
    sounds.clear();
    // Without a mixer the bus stays as it was, which is null for a new emitter.
    if (g_AudioMixer != nullptr) g_AudioMixer->MoveEmitterToMainBus(this);
}

// Records the bus and points the sources of current sounds at it. Sounds with voice index -1 are
// passed over.
void AudioEmitter::SetBus(MixerBus* newBus)
{
    bus = newBus;
    for (AudioNoise* noise : sounds) {
        if (noise == nullptr || noise->voiceIndex == -1) continue;
        zbalSourcePointer(noise->Source(), AL_SOURCE_BUS, bus);
        ZBAL_CheckError("Setting source bus");
    }
}

// Takes the first slot that is empty or whose sound has ended, and grows the list only when there
// is none. With [A, null, B] and A and B active, a new sound lands in slot 1 and the one after it
// is appended. The sound's own emitter pointer is not set here.
void AudioEmitter::AddVoice(AudioNoise* instance)
{
    for (AudioNoise*& slot : sounds) {
        if (slot == nullptr || !slot->active) {
            slot = instance;
            return;
        }
    }
    sounds.push_back(instance);
}

// The slot is set to null rather than erased, so the other entries keep their places and AddVoice
// can fill it again. The sound's emitter pointer is cleared even if the list did not hold it.
void AudioEmitter::RemoveVoice(AudioNoise* instance)
{
    auto it = std::find(sounds.begin(), sounds.end(), instance);
    if (it != sounds.end()) *it = nullptr;
    instance->emitter = nullptr;
}

// The table is built on first use. It holds pointers, so an emitter keeps its address when the
// table grows, which matters because sounds and buses refer to emitters by address.
std::vector<std::unique_ptr<AudioEmitter>>& Audio_Emitters()
{
    static std::vector<std::unique_ptr<AudioEmitter>> s_emitters;
    return s_emitters;
}

AudioEmitter* Audio_GetEmitter(int32_t id)
{
    std::vector<std::unique_ptr<AudioEmitter>>& emitters = Audio_Emitters();
    // The order counts: the sign is checked before the cast to size_t, and the entry is read only
    // once the id is known to be in range.
    if (id < 0 || size_t(id) >= emitters.size() || !emitters[size_t(id)]->active) return nullptr;
    return emitters[size_t(id)].get();
}

int32_t Audio_GetFalloffModelEnum()
{
    if (s_falloffModel == 0) return 0;
    // Models 1 to 8 map to consecutive constants: 1 is AL_INVERSE_DISTANCE itself, 3 is two above
    // it.
    if (s_falloffModel <= 8) return int32_t(AL_INVERSE_DISTANCE + s_falloffModel - 1);
    ZBAL_Log(2, "Audio falloff is an unknown model\n");
    return -1;
}

// Hands out the lowest free id before growing the table. With ids 0, 1 and 2 made and 1 freed, the
// next calls return 1 and then 3. An id kept after ZBAL_EmitterFree can therefore come to name a
// different emitter.
ZBAL_Result ZBAL_EmitterCreate(int32_t* id)
{
    if (id == nullptr) return ZBAL_NullArgument();
    std::vector<std::unique_ptr<AudioEmitter>>& emitters = Audio_Emitters();
    auto found = std::find_if(emitters.begin(), emitters.end(), [](const std::unique_ptr<AudioEmitter>& e) { return !e->active; });
    if (found == emitters.end()) {
        emitters.push_back(std::make_unique<AudioEmitter>());
        // push_back may move the table's storage, so the iterator is taken afresh. Reset then
        // clears active, which is why the flag is set only after it.
        found = emitters.end() - 1;
    }
    (*found)->Reset();
    (*found)->active = 1;
    *id = int32_t(found - emitters.begin());
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterExists(int32_t id, uint8_t* exists)
{
    // An unknown or freed id is no error here: it gives 0 and ZBAL_OK.
    if (exists == nullptr) return ZBAL_NullArgument();
    *exists = Audio_GetEmitter(id) != nullptr ? 1 : 0;
    return ZBAL_OK;
}

// Stops the live sounds while the emitter is still active, then moves it off its bus, and only
// then marks it free. The object and its settings stay in the table until ZBAL_EmitterCreate
// resets them.
ZBAL_Result ZBAL_EmitterFree(int32_t id)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    ForEachLiveSound(emitter, [](AudioNoise* noise) { Audio_StopSoundNoise(noise, true); });
    if (g_AudioMixer != nullptr) g_AudioMixer->MoveEmitterToMainBus(emitter);
    emitter->active = 0;
    return ZBAL_OK;
}

// Only stores the position, narrowed to float; unlike gain or pitch, nothing is sent to the
// sources from here.
ZBAL_Result ZBAL_EmitterSetPosition(int32_t id, double x, double y, double z)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->position[0] = float(x);
    emitter->position[1] = float(y);
    emitter->position[2] = float(z);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterSetVelocity(int32_t id, double x, double y, double z)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->velocity[0] = float(x);
    emitter->velocity[1] = float(y);
    emitter->velocity[2] = float(z);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterGetPosition(int32_t id, float* xyz)
{
    // The array needs room for three floats and is left untouched when the call fails.
    if (xyz == nullptr) return ZBAL_NullArgument();
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    std::copy(emitter->position, emitter->position + 3, xyz);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterGetVelocity(int32_t id, float* xyz)
{
    if (xyz == nullptr) return ZBAL_NullArgument();
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    std::copy(emitter->velocity, emitter->velocity + 3, xyz);
    return ZBAL_OK;
}

// The distances and factor are stored as given, without a range check. Each source call is
// followed by its own error check, so a message names the setting that failed.
ZBAL_Result ZBAL_EmitterSetFalloff(int32_t id, double reference, double maximum, double factor)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->referenceDistance = float(reference);
    emitter->maxDistance = float(maximum);
    emitter->falloffFactor = float(factor);
    ForEachLiveSound(emitter, [&](AudioNoise* noise) {
        zbalSourcef(noise->Source(), AL_REFERENCE_DISTANCE, emitter->referenceDistance);
        ZBAL_CheckError("Setting source reference distance");
        zbalSourcef(noise->Source(), AL_MAX_DISTANCE, emitter->maxDistance);
        ZBAL_CheckError("Setting source max distance");
        zbalSourcef(noise->Source(), AL_ROLLOFF_FACTOR, emitter->falloffFactor);
        ZBAL_CheckError("Setting source rolloff factor");
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterSetGain(int32_t id, double gain, int32_t milliseconds)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // A negative gain counts as 0 and a negative time as 0 milliseconds. The ramp has to be set
    // before the loop, so that the gains computed there start from the new state.
    emitter->gain.Set(float(std::max(gain, 0.0)), std::max(milliseconds, 0));
    ForEachLiveSound(emitter, [](AudioNoise* noise) {
        zbalSourcef(noise->Source(), AL_GAIN, CombinedGain(noise));
        ZBAL_CheckError("Setting source gain");
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterGetGain(int32_t id, float* gain)
{
    if (gain == nullptr) return ZBAL_NullArgument();
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    *gain = emitter->gain.GetCurrent();
    return ZBAL_OK;
}

// Raised to the smallest normal double first, so zero and below store 0.
ZBAL_Result ZBAL_EmitterSetPitch(int32_t id, double pitch)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->pitch = float(std::max(pitch, DBL_MIN));
    ForEachLiveSound(emitter, [](AudioNoise* noise) {
        // Each source gets a pitch worked out for its sound, not the emitter's value alone, so the
        // store above must come first.
        zbalSourcef(noise->Source(), AL_PITCH, ClampedPitch(noise));
        ZBAL_CheckError("Setting source pitch");
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterGetPitch(int32_t id, float* pitch)
{
    // Returns the stored pitch, so after setting -2 the caller reads 0.
    if (pitch == nullptr) return ZBAL_NullArgument();
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    *pitch = emitter->pitch;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterSetListenerMask(int32_t id, uint32_t mask)
{
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    emitter->listenerMask = mask;
    ForEachLiveSound(emitter, [mask](AudioNoise* noise) {
        // The sound's own mask is overwritten along with that of its source, so the two stay
        // equal.
        noise->listenerMask = mask;
        zbalSourceListenerMask(noise->Source(), mask);
        ZBAL_CheckError("Setting source listener mask");
    });
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterGetListenerMask(int32_t id, uint32_t* mask)
{
    if (mask == nullptr) return ZBAL_NullArgument();
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    *mask = emitter->listenerMask;
    return ZBAL_OK;
}

// A missing mixer is reported first, then an unknown bus, then an unknown emitter. The move goes
// through the mixer rather than straight to the emitter's SetBus.
ZBAL_Result ZBAL_EmitterSetBus(int32_t id, int32_t bus)
{
    if (g_AudioMixer == nullptr) return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio mixer has not been initialised\n");
    MixerBus* found = g_AudioMixer->FindBus(bus);
    if (found == nullptr) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n");
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    g_AudioMixer->MoveEmitter(emitter, found);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EmitterGetBus(int32_t id, int32_t* bus)
{
    if (bus == nullptr) return ZBAL_NullArgument();
    AudioEmitter* emitter = Audio_GetEmitter(id);
    if (emitter == nullptr) return NoEmitter();
    // The bus can be null when the emitter was created without a mixer.
    if (emitter->bus == nullptr) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n");
    *bus = emitter->bus->Id();
    return ZBAL_OK;
}

// Freed emitters still count towards the table size and the last id. After three are created and
// one is freed the results are 2, 3 and 2; an empty table gives a last id of -1.
ZBAL_Result ZBAL_EngineGetNumEmitters(int32_t* lastId, int32_t* tableSize, int32_t* activeCount)
{
    if (lastId == nullptr || tableSize == nullptr || activeCount == nullptr) return ZBAL_NullArgument();
    const std::vector<std::unique_ptr<AudioEmitter>>& emitters = Audio_Emitters();
    *lastId = int32_t(emitters.size()) - 1;
    *tableSize = int32_t(emitters.size());
    *activeCount = int32_t(std::count_if(emitters.begin(), emitters.end(), [](const std::unique_ptr<AudioEmitter>& e) { return e->active != 0; }));
    return ZBAL_OK;
}

// Writes the ids in ascending order but neither returns their number nor takes the array's size.
// The caller must provide enough room; the table size from ZBAL_EngineGetNumEmitters is an upper
// bound. Nothing is written when no active emitter is on the bus.
ZBAL_Result ZBAL_BusGetEmitterIds(int32_t bus, int32_t* ids)
{
    if (ids == nullptr) return ZBAL_NullArgument();
    if (g_AudioMixer == nullptr) return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio mixer has not been initialised\n");
    MixerBus* found = g_AudioMixer->FindBus(bus);
    if (found == nullptr) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n");
    const std::vector<std::unique_ptr<AudioEmitter>>& emitters = Audio_Emitters();
    for (size_t i = 0; i < emitters.size(); ++i)
        if (emitters[i]->active && emitters[i]->bus == found) *ids++ = int32_t(i);
    return ZBAL_OK;
}

// The count is fixed, so it is 1 even before the listener exists.
ZBAL_Result ZBAL_ListenerGetCount(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    *count = 1;
    return ZBAL_OK;
}

// Fills twelve floats: position in 0 to 2, velocity in 3 to 5, orientation in 6 to 11.
ZBAL_Result ZBAL_ListenerGetData(int32_t index, float* data)
{
    if (data == nullptr) return ZBAL_NullArgument();
    AudioListener* listener = nullptr;
    // Relies on ZBAL_OK being zero: only an error code enters the branch.
    if (ZBAL_Result result = FindListener(index, &listener)) return result;
    std::copy(listener->position, listener->position + 3, data);
    std::copy(listener->velocity, listener->velocity + 3, data + 3);
    std::copy(listener->orientation, listener->orientation + 6, data + 6);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_ListenerGetGain(int32_t index, float* gain)
{
    if (gain == nullptr) return ZBAL_NullArgument();
    AudioListener* listener = nullptr;
    if (ZBAL_Result result = FindListener(index, &listener)) return result;
    *gain = listener->GetGain();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_ListenerSetGain(int32_t index, float gain)
{
    AudioListener* listener = nullptr;
    if (ZBAL_Result result = FindListener(index, &listener)) return result;
    // A negative gain is raised to 0, as it is for emitters.
    listener->SetGain(std::max(gain, 0.0f));
    return ZBAL_OK;
}

ZBAL_Result ZBAL_ListenerSetPosition(int32_t index, double x, double y, double z)
{
    AudioListener* listener = nullptr;
    if (ZBAL_Result result = FindListener(index, &listener)) return result;
    listener->SetPosition(float(x), float(y), float(z));
    return ZBAL_OK;
}

ZBAL_Result ZBAL_ListenerSetVelocity(int32_t index, double x, double y, double z)
{
    AudioListener* listener = nullptr;
    if (ZBAL_Result result = FindListener(index, &listener)) return result;
    listener->SetVelocity(float(x), float(y), float(z));
    return ZBAL_OK;
}

ZBAL_Result ZBAL_ListenerSetOrientation(int32_t index, double atX, double atY, double atZ, double upX, double upY, double upZ)
{
    AudioListener* listener = nullptr;
    if (ZBAL_Result result = FindListener(index, &listener)) return result;
    listener->SetOrientation(float(atX), float(atY), float(atZ), float(upX), float(upY), float(upZ));
    return ZBAL_OK;
}

// Answers with constants and does not ask for the listener, so it works before there is one. The
// name is a string literal that the caller must not free, and the mask is a fixed 1, not the
// global one.
ZBAL_Result ZBAL_ListenerGetInfo(int32_t index, AudioListenerInfo* info)
{
    if (info == nullptr) return ZBAL_NullArgument();
    if (index != 0) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio listener\n");
    *info = {"default", 1, 0};
    return ZBAL_OK;
}

ZBAL_Result ZBAL_ListenerGetGlobalMask(uint32_t* mask)
{
    if (mask == nullptr) return ZBAL_NullArgument();
    *mask = g_GlobalListenerMask;
    return ZBAL_OK;
}

// Emitters pick this mask up in Reset, so it applies to those created from now on; existing ones
// keep theirs until ZBAL_EmitterSetListenerMask.
ZBAL_Result ZBAL_ListenerSetGlobalMask(uint32_t mask)
{
    g_GlobalListenerMask = mask;
    return ZBAL_OK;
}

// Sounds already playing keep the model their sources started with.
ZBAL_Result ZBAL_EngineSetFalloffModel(uint32_t model)
{
    if (model > 8) return ZBAL_SetResult(ZBAL_INVALID_VALUE, "Value does not map to an audio falloff model\n");
    // 0 needs its own case, as the formula would turn it into the value just below
    // AL_INVERSE_DISTANCE.
    zbalDistanceModel(model == 0 ? 0 : int32_t(AL_INVERSE_DISTANCE + model - 1));
    ZBAL_CheckError("Setting distance model");
    s_falloffModel = model;
    return ZBAL_OK;
}

// Uses the amplitude scale, 20 dB to a factor of ten: 0 gives 1, 20 gives 10 and -6 about 0.501.
ZBAL_Result ZBAL_DbToLin(double decibels, double* linear)
{
    if (linear == nullptr) return ZBAL_NullArgument();
    *linear = std::pow(10.0, decibels / 20.0);
    return ZBAL_OK;
}

// The inverse of ZBAL_DbToLin: 0.5 gives about -6.02. A linear value of 0 yields minus infinity
// and a negative one NaN, both with ZBAL_OK.
ZBAL_Result ZBAL_LinToDb(double linear, double* decibels)
{
    if (decibels == nullptr) return ZBAL_NullArgument();
    *decibels = 20.0 * std::log10(linear);
    return ZBAL_OK;
}

// Destroys the emitters, and each destructor forgets its gain ramp. Pointers obtained earlier are
// invalid afterwards, and ids start again from 0.
void Audio_ClearEmitters()
{
    Audio_Emitters().clear();
    s_falloffModel = 0;
    g_GlobalListenerMask = 1;
}
