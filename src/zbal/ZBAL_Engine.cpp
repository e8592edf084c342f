/*
 * Passes calls on to three owners: the decode manager for the debug signal, the current audio
 * context for sources and sample rate, and the mixer for buses and effects. It keeps no state of
 * its own. Bus and effect calls mostly go through FindBus and FindEffect, which report a missing
 * mixer separately from an unknown handle, and out parameters are written after those checks have
 * passed. The two calls that release something, ZBAL_BusDestroy and ZBAL_EffectFree, instead
 * succeed when there is no mixer, since nothing is left to release.
 */
#include "zbal/ZBAL_Engine.h"

#include <mutex>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"
#include "zbal/AudioMixer.h"
#include "zbal/DecodeManager.h"
#include "zbal/Mixer.h"

namespace {

ZBAL_Result NoMixer() { return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio mixer has not been initialised\n"); }
ZBAL_Result NoBus() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n"); }
ZBAL_Result NoEffect() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Handle did not map to an existing audio effect\n"); }
ZBAL_Result DebugOff() { return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Debug mode is not enabled\n"); }

// Finds the bus of a handle: code 2 without a mixer, 5 for an unknown one.
ZBAL_Result FindBus(int32_t handle, MixerBus** bus)
{
    if (g_AudioMixer == nullptr) return NoMixer();
    *bus = g_AudioMixer->FindBus(handle);
    return *bus != nullptr ? ZBAL_OK : NoBus();
}

// Hands out a shared pointer, so the effect stays alive for the caller even if the mixer drops its
// own reference meanwhile.
ZBAL_Result FindEffect(int32_t handle, std::shared_ptr<AudioEffect>* effect)
{
    if (g_AudioMixer == nullptr) return NoMixer();
    *effect = g_AudioMixer->FindEffect(handle);
    return *effect != nullptr ? ZBAL_OK : NoEffect();
}

// States outside the five named ones, AL_STOPPED among them, come out as 5.
int32_t DebugState(uint32_t state)
{
    switch (state) {
    case AL_INITIAL: return 0;
    case AL_PENDING: return 1;
    case AL_PLAYING: return 2;
    case AL_PAUSED: return 3;
    case AL_STOPPING: return 4;
    default: return 5;
    }
}

// The caller holds the context lock, because the source and its buffer are read field by field. A
// missing buffer or parent becomes -1. The label points into the buffer's name rather than a copy,
// so it is good while that buffer lives.
AudioSourceDebugInfo DebugInfoOf(const ALsource& source)
{
    const ALbuffer* buffer = source.currentBuffer;
    AudioSourceDebugInfo info{};
    info.source = int32_t(source.id);
    info.buffer = buffer != nullptr ? int32_t(buffer->id) : -1;
    info.bufferLabel = buffer != nullptr && !buffer->name.empty() ? buffer->name.c_str() : "none";
    info.syncSource = source.parent != nullptr ? int32_t(source.parent->id) : -1;
    info.buffersQueued = source.buffersQueued;
    // Scales to 16-bit steps and drops the fraction: a gain of 0.5 gives 32767.5, stored as 32767.
    info.gain = int32_t(source.currentGain * 65535.0f);
    info.position = int32_t(source.playPosition);
    // The length test avoids a division by zero; position 24000 of 48000 gives 0.5.
    info.progress = buffer != nullptr && buffer->length > 0 ? float(source.playPosition) / float(buffer->length) : 0.0f;
    info.state = DebugState(source.state);
    return info;
}

} // namespace

ZBAL_Result ZBAL_EngineIsAvailable(uint8_t* available)
{
    if (available == nullptr) return ZBAL_NullArgument();
    *available = 1;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EngineSetDebugMode(int32_t flag)
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    g_DecodeManager->debugFlag = flag != 0;
    return ZBAL_OK;
}

// Hands out the tap's own sample pointer, not a copy, and pairs with
// ZBAL_EngineReleaseDebugSignal. Release before turning debug mode off: with the flag cleared, the
// release call returns an error without reaching the tap.
ZBAL_Result ZBAL_EngineAcquireDebugSignal(AudioDebugSignal* signal)
{
    if (signal == nullptr) return ZBAL_NullArgument();
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    if (!g_DecodeManager->debugFlag) return DebugOff();
    const AudioBuffer* buffer = g_DecodeManager->debugTap->Acquire();
    *signal = {buffer->Data(), buffer->Frames(), buffer->Channels()};
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EngineReleaseDebugSignal()
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    if (!g_DecodeManager->debugFlag) return DebugOff();
    g_DecodeManager->debugTap->Release();
    return ZBAL_OK;
}

// The lock covers the moment of counting, so the number can be out of date once the call returns.
ZBAL_Result ZBAL_EngineGetNumSources(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    AudioContext* context = AudioContext::GetCurrent();
    if (context == nullptr) return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio context has not been initialised\n");
    std::lock_guard guard(context->lock);
    *count = int32_t(context->sources.size());
    return ZBAL_OK;
}

// Writes one record for each source present now, with no bound of its own. An array sized from an
// earlier count fits as long as no source has been added since.
ZBAL_Result ZBAL_EngineGetDebugInfo(AudioSourceDebugInfo* records)
{
    if (records == nullptr) return ZBAL_NullArgument();
    AudioContext* context = AudioContext::GetCurrent();
    if (context == nullptr) return ZBAL_SetResult(ZBAL_UNINITIALISED, "The audio context has not been initialised\n");
    std::lock_guard guard(context->lock);
    for (const ALsource* source : context->sources) *records++ = DebugInfoOf(*source);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EngineGetSampleRate(int32_t* rate)
{
    if (rate == nullptr) return ZBAL_NullArgument();
    AudioContext* context = AudioContext::GetCurrent();
    if (context == nullptr || context->GetDevice() == nullptr) return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio output device has not been initialised\n");
    *rate = int32_t(context->GetDevice()->sampleRate);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BusCreate(int32_t* handle)
{
    if (handle == nullptr) return ZBAL_NullArgument();
    if (g_AudioMixer == nullptr) return NoMixer();
    *handle = g_AudioMixer->CreateBus();
    return ZBAL_OK;
}

// Handle 0 is refused even without a mixer. FindBus is not used here because it would turn a
// missing mixer into an error.
ZBAL_Result ZBAL_BusDestroy(int32_t handle)
{
    if (handle == 0) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Cannot free main audio bus\n");
    if (g_AudioMixer == nullptr) return ZBAL_OK;
    MixerBus* bus = g_AudioMixer->FindBus(handle);
    if (bus == nullptr) return NoBus();
    g_AudioMixer->DestroyBus(bus);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BusClearEmitters(int32_t handle)
{
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    // Emitters are moved to the main bus, so clearing that one would have nowhere to put them.
    if (bus == &g_AudioMixer->MainBus()) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Cannot clear emitters on the main audio bus\n");
    std::lock_guard guard(g_AudioMixer->Lock());
    // Copied because moving an emitter changes which bus holds it, and the loop must not walk a
    // list that shrinks under it. The mixer lock is held from the copy to the last move.
    const std::vector<AudioEmitter*> emitters = bus->Emitters();
    for (AudioEmitter* emitter : emitters) g_AudioMixer->MoveEmitterToMainBus(emitter);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BusGetNumEmitters(int32_t handle, int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    *count = int32_t(bus->Emitters().size());
    return ZBAL_OK;
}

// Parameter 0 is the bypass, reported as 1.0 or 0.0, and 1 is the gain. Other numbers leave the
// value unwritten.
ZBAL_Result ZBAL_BusGetParameter(int32_t handle, int32_t parameter, double* value)
{
    if (value == nullptr) return ZBAL_NullArgument();
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    if (parameter == 0)
        *value = bus->GetBypass() ? 1.0 : 0.0;
    else if (parameter == 1)
        *value = bus->GetGain();
    else
        return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Attempted to get unknown bus parameter\n");
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BusSetParameter(int32_t handle, int32_t parameter, double value)
{
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    if (parameter == 0)
        bus->SetBypass(value != 0.0);
    else if (parameter == 1)
        bus->SetGain(double(float(value)));
    else
        return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Attempted to set unknown bus parameter\n");
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* effect)
{
    if (effect == nullptr) return ZBAL_NullArgument();
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    // Holding the shared pointer keeps the effect alive until its id has been read. An empty slot
    // gives -1.
    std::shared_ptr<AudioEffect> held = bus->GetSlot(slot);
    *effect = held != nullptr ? held->GetId() : -1;
    return ZBAL_OK;
}

// Both handles are resolved before the slot is touched, so an unknown effect leaves the bus as it
// was.
ZBAL_Result ZBAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect)
{
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    std::shared_ptr<AudioEffect> found;
    if (ZBAL_Result result = FindEffect(effect, &found)) return result;
    bus->SetSlot(slot, std::move(found));
    return ZBAL_OK;
}

ZBAL_Result ZBAL_BusClearEffect(int32_t handle, int32_t slot)
{
    if (slot > 7) return ZBAL_SetResult(ZBAL_INVALID_VALUE, "Attempted to clear a non-existent effect slot\n");
    MixerBus* bus = nullptr;
    if (ZBAL_Result result = FindBus(handle, &bus)) return result;
    // Clearing an empty slot is an error, so a second clear of the same slot fails where the first
    // succeeded.
    if (bus->GetSlot(slot) == nullptr) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Attempted to clear an empty bus slot\n");
    bus->SetSlot(slot, nullptr);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EffectCreate(int32_t kind, const double* values, int32_t* handle)
{
    if (values == nullptr || handle == nullptr) return ZBAL_NullArgument();
    if (g_AudioMixer == nullptr) return NoMixer();
    *handle = g_AudioMixer->CreateEffect(kind, values);
    return ZBAL_OK;
}

// Reports ZBAL_OK whether or not the handle named an effect, as the outcome of DestroyEffect is
// not looked at.
ZBAL_Result ZBAL_EffectFree(int32_t handle)
{
    if (g_AudioMixer != nullptr) g_AudioMixer->DestroyEffect(handle);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EffectSetParameter(int32_t handle, int32_t parameter, double value)
{
    std::shared_ptr<AudioEffect> effect;
    if (ZBAL_Result result = FindEffect(handle, &effect)) return result;
    effect->SetParameter(parameter, value);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_EffectSetBand(int32_t eq, int32_t band, int32_t effect)
{
    std::shared_ptr<AudioEffect> found;
    if (ZBAL_Result result = FindEffect(eq, &found)) return result;
    // The handle may name an effect of another type. That is reported in the same way as an
    // unknown handle.
    auto* bands = dynamic_cast<EQEffect*>(found.get());
    if (bands == nullptr) return NoEffect();
    // The mixer is known to exist, since FindEffect succeeded above. An unknown band effect is not
    // refused; it reaches SetBand as a null pointer.
    bands->SetBand(band, g_AudioMixer->FindEffect(effect));
    return ZBAL_OK;
}
