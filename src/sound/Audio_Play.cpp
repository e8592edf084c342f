// Playing sounds: the one play request every caller builds, the check that
// a streamed sound's file is there, and the request read from a script's
// struct.
#include "sound/Audio_Play.h"

#include <limits>

#include "code/Code_Conversions.h"
#include "code/Code_Property.h"
#include "code/ObjectBase.h"
#include "io/LoadSave.h"
#include "sound/Audio_Assets.h"
#include "sound/Audio_Forward.h"
#include "zbal/AudioAsset.h"
#include "zbal/ZBAL_Playback.h"

namespace {

// A streamed sound's file is looked for once; a found one is remembered.
bool StreamFileFound(int32_t sound)
{
    // The path stays null when the layer sets none for the sound. There is then no file to look
    // for, and the play goes ahead.
    const char* path = nullptr;
    Audio_CheckResult(ZBAL_AudioGetFileName(sound, &path));
    if (path == nullptr || g_VerifiedStreamIds.count(sound) != 0) return true;
    if (LoadSave_FileExists(path)) {
        g_VerifiedStreamIds.insert(sound);
        return true;
    }
    // A missing file is not remembered, so the next play of the sound looks again and can succeed
    // once the file is there.
    Audio_ReportError("Failed to find streamed sound with path '%s'\n", path);
    return false;
}

bool ReadMember(ZBObjectBase* object, const char* name, RValue* out)
{
    // Callers pass the same RValue again and again, so the old value is released first. The unset
    // mark then shows whether the lookup wrote anything; a member holding undefined counts as
    // absent too.
    Value_Free(out);
    out->kind = VALUE_UNSET;
    JS_GetProperty(object, out, name);
    return Value_Kind(out) != VALUE_UNSET && Value_Kind(out) != VALUE_UNDEFINED;
}

double MemberReal(const RValue* value) { return Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value); }

ZBObjectBase* AsStruct(const RValue* value)
{
    return Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_STRUCT ? value->obj : nullptr;
}

void ReadPosition(ZBObjectBase* position, AudioPlayParams& params)
{
    struct Field {
        const char* name;
        float AudioPlayParams::* field;
    };
    static const Field kFields[] = {{"x", &AudioPlayParams::x},
                                    {"y", &AudioPlayParams::y},
                                    {"z", &AudioPlayParams::z},
                                    {"falloff_ref", &AudioPlayParams::falloffReference},
                                    {"falloff_max", &AudioPlayParams::falloffMaximum},
                                    {"falloff_fac", &AudioPlayParams::falloffFactor}};
    for (const Field& f : kFields) {
        RValue value;
        Value_InitUndefined(&value);
        // A missing field leaves the default in params, so a struct with just x and y keeps the
        // default z and falloff.
        if (ReadMember(position, f.name, &value)) params.*f.field = float(MemberReal(&value));
        Value_Free(&value);
    }
}

} // namespace

double Audio_ClampGain(double gain) { return gain > 0.0 ? gain : 0.0; }

double Audio_ClampOffset(double offset) { return offset == -1.0 ? -1.0 : (offset > 0.0 ? offset : 0.0); }

double Audio_ClampPitch(double pitch)
{
    // For a double, min() is the smallest positive normal value, not the most negative, so 0, -2
    // and NaN all become a tiny pitch above 0.
    constexpr double kSmallest = std::numeric_limits<double>::min();
    return pitch > kSmallest ? pitch : kSmallest;
}

int32_t Audio_SoundPlay(const AudioPlayParams& params)
{
    if (!Audio_Guard("Audio_SoundPlay")) return -1;
    if (!StreamFileFound(params.sound)) return -1;
    uint32_t voice = uint32_t(-1);
    Audio_CheckResult(ZBAL_AudioPlay(&params, &voice));
    // A play that sets no voice leaves all ones here, which turns into the same -1 as the two
    // refusals above.
    return int32_t(voice);
}

void Audio_TakeEmitterMask(AudioPlayParams& params)
{
    // For an unknown emitter the mask already in the request stays.
    if (Audio_EmitterExists(params.emitter)) params.listenerMask = Audio_EmitterGetListenerMask(params.emitter);
}

AudioPlayParams Audio_ReadPlayParams(ZBObjectBase* object)
{
    AudioPlayParams params;
    RValue value;
    Value_InitUndefined(&value);
    if (ReadMember(object, "sound", &value)) params.sound = Value_ToInt32(&value);
    if (ReadMember(object, "priority", &value)) params.priority = MemberReal(&value);
    if (ReadMember(object, "loop", &value)) params.loop = Value_ToBool(&value);
    if (ReadMember(object, "gain", &value)) params.gain = Audio_ClampGain(MemberReal(&value));
    if (ReadMember(object, "offset", &value)) params.offset = Audio_ClampOffset(MemberReal(&value));
    if (ReadMember(object, "pitch", &value)) params.pitch = Audio_ClampPitch(MemberReal(&value));
    // A present "emitter" wins: "position" is then not even read.
    if (ReadMember(object, "emitter", &value)) {
        params.mode = 2;
        params.emitter = Value_ToInt32(&value);
        Audio_TakeEmitterMask(params);
    } else if (ReadMember(object, "position", &value)) {
        // Anything but a struct there is no position at all.
        if (ZBObjectBase* position = AsStruct(&value)) {
            // The value still holds the position struct while ReadPosition runs, which is why that
            // function reads into an RValue of its own.
            params.mode = 1;
            ReadPosition(position, params);
        }
    }
    // Read last so that a mask given in the struct replaces the one taken from the emitter.
    if (ReadMember(object, "listener_mask", &value)) params.listenerMask = uint32_t(Value_ToInt32(&value));
    Value_Free(&value);
    return params;
}
