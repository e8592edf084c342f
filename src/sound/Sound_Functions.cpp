// The audio built-ins. Each handler reads its arguments, calls one audio
// interface operation and stores its answer; with audio off or the layer
// not running every one answers its operation's default.
#include "sound/Sound_Functions.h"

#include <string>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "sound/Audio_Assets.h"
#include "sound/Audio_Bus.h"
#include "debug/DebugOverlay.h"
#include "sound/Audio_Groups.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Play.h"

namespace {

// ---- argument readers -------------------------------------------------------------------

// A sound reference or a number; anything else raises the incorrect-type error.
int32_t SoundArg(const RValue* args, int32_t n) { return int32_t(Arg_GetRefIndex(args, n, REFTYPE_SOUND, false)); }

// As SoundArg, but anything else is -1, unreported.
int32_t LenientSoundArg(const RValue* args, int32_t n) { return int32_t(Arg_GetRefIndex(args, n, REFTYPE_SOUND, true)); }

// The count is tested first, so args[n] is not read beyond the arguments given. An undefined
// argument counts as absent, which lets a script skip one optional value and still give a later
// one.
bool IsGiven(int32_t argc, const RValue* args, int32_t n) { return argc > n && Value_Kind(&args[n]) != VALUE_UNDEFINED; }

// Milliseconds of a gain change: 0 when absent or undefined.
int32_t FadeArg(int32_t argc, const RValue* args, int32_t n) { return IsGiven(argc, args, n) ? Arg_GetInt32(args, n) : 0; }

// Reads argument 0 as a plain integer, without the sound type check of SoundArg. It serves voices,
// emitters, listeners and groups alike.
int32_t IdArg(const RValue* args) { return Arg_GetInt32(args, 0); }

// Stores the id with its kind, so the script gets a sound reference and not a bare number.
void SetSoundRef(RValue& result, int32_t id) { Value_AssignRef(&result, REFTYPE_SOUND, id); }

void SetMapRef(RValue& result, int32_t map) { Value_AssignRef(&result, REFTYPE_DS_MAP, map); }

// Takes a std::string, so the source must not be a null pointer; Audio_SoundGetName never returns
// one.
void SetString(RValue& result, const std::string& text)
{
    // The old content is released before it is written over. The text may be a temporary that dies
    // with the call, so the result needs a copy of its own.
    Value_Free(&result);
    Value_SetStringCopy(&result, text.c_str());
}

void RefuseInWallpaper(const char* name)
{
    // Raises the error only in a wallpaper; otherwise it does nothing and the handler goes on.
    if (g_Options.wallpaper) RaiseScriptError("Error :: %s invalid in a Live Wallpaper\n", name);
}

// ---- playing ----------------------------------------------------------------------------

// The optional gain, offset, pitch and listener mask after the N mandatory
// arguments, read only when exactly that many are given.
void ReadOptionalPlayArgs(AudioPlayParams& params, int32_t argc, const RValue* args, int32_t mandatory)
{
    // With 3 mandatory arguments and 5 given, this is 2: gain is read from args[3] and offset from
    // args[4], while pitch and mask keep what the request holds.
    const int32_t optional = argc - mandatory;
    // With more than 4 extra arguments none of them is read, not even the first 4.
    if (optional < 1 || optional > 4) return;
    const int32_t gain = mandatory, offset = mandatory + 1, pitch = mandatory + 2, mask = mandatory + 3;
    // The clamps are the ones Audio_ReadPlayParams uses, so a gain of -2 becomes 0 whether it
    // comes as an argument or as a struct member.
    if (IsGiven(argc, args, gain)) params.gain = Audio_ClampGain(Arg_GetReal(args, gain));
    if (optional >= 2 && IsGiven(argc, args, offset)) params.offset = Audio_ClampOffset(Arg_GetReal(args, offset));
    if (optional >= 3 && IsGiven(argc, args, pitch)) params.pitch = Audio_ClampPitch(Arg_GetReal(args, pitch));
    // Overwrites a mask already in the request, so this must run after Audio_TakeEmitterMask.
    if (optional >= 4 && IsGiven(argc, args, mask)) params.listenerMask = Arg_GetUInt32(args, mask);
}

bool HasMandatory(int32_t argc, int32_t mandatory, const char* name)
{
    // The play built-ins have -1 as their argument count in the table, so the count is checked
    // here, before any argument is read.
    if (argc >= mandatory) return true;
    RaiseScriptError("%s requires at least %d arguments", name, mandatory);
    return false;
}

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr int32_t kMandatory = 3;
    if (!HasMandatory(argc, kMandatory, "audio_play_sound")) return;
    // No mode is set for a plain play; the request keeps its default one.
    AudioPlayParams params;
    params.sound = SoundArg(args, 0);
    params.priority = Arg_GetReal(args, 1);
    params.loop = Arg_GetBool(args, 2);
    ReadOptionalPlayArgs(params, argc, args, kMandatory);
    // The answer is the voice, or -1 when the layer is blocked or a streamed file is missing. It
    // is stored as a real.
    Result_SetReal(result, Audio_SoundPlay(params));
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr int32_t kMandatory = 9;
    if (!HasMandatory(argc, kMandatory, "audio_play_sound_at")) return;
    AudioPlayParams params;
    // Mode 1 marks a request that carries its own position, as in the struct form.
    params.mode = 1;
    params.sound = SoundArg(args, 0);
    params.x = float(Arg_GetReal(args, 1));
    params.y = float(Arg_GetReal(args, 2));
    params.z = float(Arg_GetReal(args, 3));
    params.falloffReference = float(Arg_GetReal(args, 4));
    params.falloffMaximum = float(Arg_GetReal(args, 5));
    params.falloffFactor = float(Arg_GetReal(args, 6));
    // Here the loop flag comes before the priority, the reverse of audio_play_sound. Mixing them
    // up would still convert without an error.
    params.loop = Arg_GetBool(args, 7);
    params.priority = Arg_GetReal(args, 8);
    ReadOptionalPlayArgs(params, argc, args, kMandatory);
    Result_SetReal(result, Audio_SoundPlay(params));
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr int32_t kMandatory = 4;
    if (!HasMandatory(argc, kMandatory, "audio_play_sound_on")) return;
    AudioPlayParams params;
    // Mode 2 marks a request on an emitter; the position fields are left at their defaults.
    params.mode = 2;
    params.emitter = Arg_GetInt32(args, 0);
    params.sound = SoundArg(args, 1);
    params.loop = Arg_GetBool(args, 2);
    params.priority = Arg_GetReal(args, 3);
    // Must come after the emitter is set, as it reads that field, and before the optional
    // arguments. If the emitter's mask is 2 and the script gives 4, the request ends with 4.
    Audio_TakeEmitterMask(params);
    ReadOptionalPlayArgs(params, argc, args, kMandatory);
    Result_SetReal(result, Audio_SoundPlay(params));
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The kind is tested before the pointer, since obj is meaningful only for an object value.
    // Audio_ReadPlayParams makes no null test itself and depends on this one.
    if (argc < 1 || Value_Kind(&args[0]) != VALUE_OBJECT || args[0].obj == nullptr) {
        RaiseScriptError("Error: audio_play_sound_ext -> argument must be a struct");
        return;
    }
    Result_SetReal(result, Audio_SoundPlay(Audio_ReadPlayParams(args[0].obj)));
}

// ---- sounds and voices ------------------------------------------------------------------

template <void (*Operation)(int32_t)> void F_OnId(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Operation(IdArg(args)); }

// The operation is a template argument, so each one gets a handler of its own with the signature
// the table needs, and the arguments are ignored.
template <void (*Operation)()> void F_OnAll(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Operation(); }

// Answers the real 1 or 0, unlike F_IdBool below, which answers a true bool. Moving a row from one
// to the other changes the type that scripts see.
template <bool (*Query)(int32_t)> void F_IdFlag(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Query(IdArg(args)) ? 1.0 : 0.0);
}

template <bool (*Query)(int32_t)> void F_IdBool(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetBool(result, Query(IdArg(args)));
}

// T has to be written out in the table because the type of Query depends on it. It must match the
// operation's return type exactly, or the row does not compile.
template <typename T, T (*Query)(int32_t)> void F_IdReal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, double(Query(IdArg(args))));
}

template <typename T, T (*Query)(int32_t)> void F_IdInt32(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A mask with the top bit set comes out negative: 0x80000000 reads as -2147483648. Passing it
    // through int32 keeps all 32 bits.
    Result_SetInt32(result, int32_t(Query(IdArg(args))));
}

// Gives Audio_SoundStopAll the shape without arguments that F_OnAll asks for, with the immediate
// stop turned off.
void StopAllFading() { Audio_SoundStopAll(false); }

void F_AudioExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The lenient reader lets a script ask about any value: one that is not a sound goes to the
    // query as -1 instead of raising an error.
    Result_SetReal(result, Audio_SoundExists(LenientSoundArg(args, 0)) ? 1.0 : 0.0);
}

void F_AudioGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetString(result, Audio_SoundGetName(IdArg(args))); }

void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The time is optional, so it is looked up through argc; left out, it is 0.
    Audio_SoundSetGain(IdArg(args), Arg_GetFloat(args, 1), FadeArg(argc, args, 2));
}

void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_SoundSetPitch(IdArg(args), Arg_GetFloat(args, 1)); }

void F_AudioSoundSetTrackPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The position is narrowed to a float, while the loop points set through F_IdSeconds stay
    // doubles.
    Audio_SoundSetPlaybackPosition(IdArg(args), Arg_GetFloat(args, 1));
}

void F_AudioSoundLoop(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_LoopSetState(IdArg(args), Arg_GetBool(args, 1)); }

template <void (*Operation)(int32_t, double)> void F_IdSeconds(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The time stays a double all the way to the layer, so loop points lose no precision here.
    Operation(IdArg(args), Arg_GetReal(args, 1));
}

void F_AudioSoundSetListenerMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Audio_SoundSetListenerMask(IdArg(args), Arg_GetUInt32(args, 1));
}

void F_AudioSoundGetAsset(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t sound = Audio_SoundGetIdFromVoice(IdArg(args));
    // -1 means that the voice leads to no sound. The script then gets undefined and not a sound
    // reference holding -1.
    if (sound != -1) {
        SetSoundRef(result, sound);
        return;
    }
    // Released before the kind is changed; afterwards the old kind, which tells what has to be
    // freed, would be gone.
    Value_Free(&result);
    result.kind = VALUE_UNDEFINED;
}

// ---- emitters ---------------------------------------------------------------------------

void F_AudioEmitterCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetInt32(result, Audio_EmitterCreate()); }

// Fits any emitter setting made of three floats. The falloff row uses it as well, with reference,
// maximum and factor in the places of x, y and z.
template <void (*Operation)(int32_t, float, float, float)> void F_EmitterXyz(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Operation(IdArg(args), float(Arg_GetReal(args, 1)), float(Arg_GetReal(args, 2)), float(Arg_GetReal(args, 3)));
}

template <AudioVector (*Query)(int32_t), float AudioVector::* Axis> void F_EmitterAxis(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The query returns the full vector and the member pointer picks one axis from it, so one
    // template covers the six position and velocity getters.
    Result_SetReal(result, double(Query(IdArg(args)).*Axis));
}

void F_AudioEmitterGain(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // As with a sound's gain, the third argument is a time in milliseconds and is 0 when absent or
    // undefined.
    Audio_EmitterSetGain(IdArg(args), float(Arg_GetReal(args, 1)), FadeArg(argc, args, 2));
}

void F_AudioEmitterPitch(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_EmitterSetPitch(IdArg(args), float(Arg_GetReal(args, 1))); }

void F_AudioEmitterSetListenerMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Audio_EmitterSetListenerMask(IdArg(args), Arg_GetUInt32(args, 1));
}

// ---- listeners and the engine -----------------------------------------------------------

// Listener operations with a leading index (First = 1) or on listener 0.
template <void (*Operation)(int32_t, float, float, float), int32_t First>
void F_ListenerXyz(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // First is both the switch and the offset. With 0 the listener is 0 and the floats are args[0]
    // to args[2]; with 1 the listener is args[0] and the floats are args[1] to args[3].
    const int32_t listener = First == 0 ? 0 : Arg_GetInt32(args, 0);
    Operation(listener, float(Arg_GetReal(args, First)), float(Arg_GetReal(args, First + 1)), float(Arg_GetReal(args, First + 2)));
}

template <int32_t First> void F_ListenerOrientation(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t listener = First == 0 ? 0 : Arg_GetInt32(args, 0);
    float v[6];
    // The last index read is First + 5. With First = 1 that is args[6], the seventh argument,
    // which matches the 7 in the table; with First = 0 it is 6 arguments.
    for (int32_t i = 0; i < 6; ++i) v[i] = float(Arg_GetReal(args, First + i));
    // The first three values are the look direction and the last three are the up direction.
    Audio_ListenerSetOrientation(listener, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void F_AudioListenerGetData(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The map's id is handed over as a plain int32, and by the info handler below as a real.
    // Neither is a map reference, unlike the answer of audio_get_recorder_info.
    Result_SetInt32(result, Audio_ListenerGetData(IdArg(args)));
}

void F_AudioGetListenerInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Audio_ListenerGetInfo(IdArg(args)));
}

void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Audio_ListenerGetCount()); }

void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Same bits, signed: a mask of 0xFFFFFFFF is read by the script as -1.
    Result_SetInt32(result, int32_t(Audio_ListenerGetGlobalMask()));
}

void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_ListenerSetGlobalMask(Arg_GetUInt32(args, 0)); }

// The older form without an index always sets listener 0; audio_set_master_gain names the listener
// in its first argument.
void F_AudioMasterGain(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_ListenerSetGain(0, float(Arg_GetReal(args, 0))); }

void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Audio_ListenerSetGain(IdArg(args), float(Arg_GetReal(args, 1)));
}

// Here, and in the voice count handler below, IdArg is just the first argument as an integer and
// not an id.
void F_AudioFalloffSetModel(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_EngineSetFalloffModel(IdArg(args)); }

void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_EngineSetNumVoices(IdArg(args)); }

// A constant that does not ask the layer. The same goes for audio_system_is_initialised, while
// audio_system_is_available does make a query.
void F_AudioSystem(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetInt32(result, 1); }

void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, Audio_EngineIsAvailable()); }

void F_AudioSystemIsInitialised(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, true); }

// The overlay then shows the Audio window alone.
void F_AudioDebug(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool on = Arg_GetBool(args, 0);
    Audio_EngineSetDebugMode(on);
    // The mask is replaced and not added to, so any other overlay window that was open is closed.
    // Turning debug off clears the whole mask and the overlay with it.
    g_DebugOverlay.openMask = on ? kOverlayShown | kOverlayAudio : 0;
}

void F_AudioThrowOnError(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_SetThrowOnError(Arg_GetBool(args, 0)); }

void F_LinToDb(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Audio_LinToDb(Arg_GetReal(args, 0))); }

void F_DbToLin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Audio_DbToLin(Arg_GetReal(args, 0))); }

// ---- buffer sounds, play queues and recording -------------------------------------------

// The new sound's id as a sound reference, -1 after a refusal.
void F_AudioCreateBufferSound(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // All six values are read before the call, and the order of the script's arguments is also the
    // order of the operation's parameters.
    const int32_t buffer = Arg_GetInt32(args, 0), format = Arg_GetInt32(args, 1), rate = Arg_GetInt32(args, 2);
    const int32_t offset = Arg_GetInt32(args, 3), length = Arg_GetInt32(args, 4), channels = Arg_GetInt32(args, 5);
    // A refusal still gives a sound reference, one that holds -1, so the type of the answer stays
    // the same.
    SetSoundRef(result, Audio_BufferSoundCreate(buffer, format, rate, offset, length, channels));
}

void F_AudioFreeBufferSound(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetBool(result, Audio_BufferSoundFree(IdArg(args)));
}

void F_AudioCreatePlayQueue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The last parameter is fixed to true here; scripts have no way to choose it.
    Result_SetInt32(result, Audio_QueueCreate(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), true));
}

void F_AudioQueueSound(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetInt32(result, Audio_QueueBuffer(IdArg(args), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3)));
}

void F_AudioFreePlayQueue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetBool(result, Audio_QueueFree(IdArg(args))); }

void F_AudioGetRecorderCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // In a wallpaper the count is 0 without an error, so a script that loops over the recorders
    // simply does nothing. The other recording built-ins raise one.
    Result_SetInt32(result, g_Options.wallpaper ? 0 : Audio_InputGetCount());
}

void F_AudioGetRecorderInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefuseInWallpaper("audio_get_recorder_info");
    // Stored as a map reference. If the layer is blocked, no map exists and the reference holds
    // -1.
    SetMapRef(result, Audio_InputGetInfo(IdArg(args)));
}

void F_AudioStartRecording(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefuseInWallpaper("audio_start_recording");
    Result_SetInt32(result, Audio_InputStart(IdArg(args)));
}

void F_AudioStopRecording(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefuseInWallpaper("audio_stop_recording");
    // Gives the script 0 on success and -1 on any failure, including a blocked layer.
    Result_SetInt32(result, Audio_InputStop(IdArg(args)));
}

// ---- sync groups ------------------------------------------------------------------------

void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Only a number above 0 asks for looping: 1 and 5 do, 0 and -1 do not.
    Result_SetInt32(result, Audio_SyncGroupCreate(Arg_GetInt32(args, 0) > 0));
}

void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The group is read as a plain number, but the sound goes through SoundArg, so a value of the
    // wrong type raises an error before the group is touched.
    Result_SetInt32(result, Audio_SyncGroupAddSound(IdArg(args), SoundArg(args, 1)));
}

void F_AudioSyncGroupDebug(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Does no work with its argument; the script gets undefined.
    Value_Free(&result);
    result.kind = VALUE_UNDEFINED;
}

// ---- kept for old scripts ---------------------------------------------------------------

template <const char* Text> void F_Deprecated(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Console_DebugOutput("%s", Text); }

// Named arrays are needed because a string literal cannot be a template argument. Each one gives
// F_Deprecated a separate handler that prints its own text.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";

void F_AudioMusicIsPlaying(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Prints the notice through the shared handler, which leaves the result alone, so the answer
    // has to be set after it.
    F_Deprecated<kMusicIsPlaying>(result, self, other, argc, args);
    Result_SetBool(result, false);
}

// Each row holds the script name, the handler and the argument count. A count of -1 marks handlers
// that take a varying number. The count must cover every argument that a handler reads without
// looking at argc, as most handlers here ignore it.
const BuiltinRow kSoundBuiltins[] = {
    {"audio_listener_position", F_ListenerXyz<Audio_ListenerSetPosition, 0>, 3},
    {"audio_listener_velocity", F_ListenerXyz<Audio_ListenerSetVelocity, 0>, 3},
    {"audio_listener_orientation", F_ListenerOrientation<0>, 6},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_OnId<Audio_EmitterFree>, 1},
    {"audio_emitter_exists", F_IdBool<Audio_EmitterExists>, 1},
    {"audio_emitter_get_x", F_EmitterAxis<Audio_EmitterGetPosition, &AudioVector::x>, 1},
    {"audio_emitter_get_y", F_EmitterAxis<Audio_EmitterGetPosition, &AudioVector::y>, 1},
    {"audio_emitter_get_z", F_EmitterAxis<Audio_EmitterGetPosition, &AudioVector::z>, 1},
    {"audio_emitter_position", F_EmitterXyz<Audio_EmitterSetPosition>, 4},
    {"audio_emitter_get_vx", F_EmitterAxis<Audio_EmitterGetVelocity, &AudioVector::x>, 1},
    {"audio_emitter_get_vy", F_EmitterAxis<Audio_EmitterGetVelocity, &AudioVector::y>, 1},
    {"audio_emitter_get_vz", F_EmitterAxis<Audio_EmitterGetVelocity, &AudioVector::z>, 1},
    {"audio_emitter_velocity", F_EmitterXyz<Audio_EmitterSetVelocity>, 4},
    {"audio_emitter_falloff", F_EmitterXyz<Audio_EmitterSetFalloff>, 4},
    {"audio_emitter_get_gain", F_IdReal<float, Audio_EmitterGetGain>, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_get_pitch", F_IdReal<float, Audio_EmitterGetPitch>, 1},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_get_listener_mask", F_IdInt32<uint32_t, Audio_EmitterGetListenerMask>, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_emitter_get_bus", F_AudioEmitterGetBus, 1},
    {"audio_emitter_bus", F_AudioEmitterBus, 2},
    {"audio_system", F_AudioSystem, 0},
    {"audio_play_sound", F_AudioPlaySound, -1},
    {"audio_play_sound_on", F_AudioPlaySoundOn, -1},
    {"audio_play_sound_at", F_AudioPlaySoundAt, -1},
    {"audio_play_sound_ext", F_AudioPlaySoundExt, 1},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_OnId<Audio_SoundStop>, 1},
    {"audio_pause_sound", F_OnId<Audio_SoundPause>, 1},
    {"audio_resume_sound", F_OnId<Audio_SoundResume>, 1},
    {"audio_pause_all", F_OnAll<Audio_SoundPauseAll>, 0},
    {"audio_resume_all", F_OnAll<Audio_SoundResumeAll>, 0},
    {"audio_is_playing", F_IdFlag<Audio_SoundIsPlaying>, 1},
    {"audio_is_paused", F_IdFlag<Audio_SoundIsPaused>, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_system_is_initialised", F_AudioSystemIsInitialised, 0},
    {"audio_sound_is_playable", F_IdFlag<Audio_SoundExists>, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_get_type", F_IdReal<int32_t, Audio_SoundGetType>, 1},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_Deprecated<kPlayMusic>, 2},
    {"audio_stop_music", F_Deprecated<kStopMusic>, 0},
    {"audio_pause_music", F_Deprecated<kPauseMusic>, 0},
    {"audio_resume_music", F_Deprecated<kResumeMusic>, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_Deprecated<kMusicGain>, 2},
    {"audio_sound_gain", F_AudioSoundGain, 2},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_OnAll<StopAllFading>, 0},
    {"audio_sound_length", F_IdReal<float, Audio_SoundGetDuration>, 1},
    {"audio_listener_set_position", F_ListenerXyz<Audio_ListenerSetPosition, 1>, 4},
    {"audio_listener_set_velocity", F_ListenerXyz<Audio_ListenerSetVelocity, 1>, 4},
    {"audio_listener_set_orientation", F_ListenerOrientation<1>, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_IdReal<float, Audio_ListenerGetGain>, 1},
    {"audio_sound_get_gain", F_IdReal<float, Audio_SoundGetGain>, 1},
    {"audio_sound_get_pitch", F_IdReal<float, Audio_SoundGetPitch>, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_get_asset", F_AudioSoundGetAsset, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_IdReal<float, Audio_SoundGetPlaybackPosition>, 1},
    {"audio_sound_loop", F_AudioSoundLoop, 2},
    {"audio_sound_get_loop", F_IdBool<Audio_LoopGetState>, 1},
    {"audio_sound_loop_start", F_IdSeconds<Audio_LoopSetStart>, 2},
    {"audio_sound_get_loop_start", F_IdReal<double, Audio_LoopGetStart>, 1},
    {"audio_sound_loop_end", F_IdSeconds<Audio_LoopSetEnd>, 2},
    {"audio_sound_get_loop_end", F_IdReal<double, Audio_LoopGetEnd>, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 2},
    {"audio_group_get_gain", F_AudioGroupGetGain, 1},
    {"audio_group_get_assets", F_AudioGroupGetAssets, 1},
    {"audio_sound_get_audio_group", F_AudioSoundGetAudioGroup, 1},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_IdInt32<uint32_t, Audio_SoundGetListenerMask>, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_OnId<Audio_SyncGroupFree>, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_OnId<Audio_SyncGroupPlay>, 1},
    {"audio_pause_sync_group", F_OnId<Audio_SyncGroupPause>, 1},
    {"audio_resume_sync_group", F_OnId<Audio_SyncGroupResume>, 1},
    {"audio_stop_sync_group", F_OnId<Audio_SyncGroupStop>, 1},
    {"audio_sync_group_get_track_pos", F_IdReal<float, Audio_SyncGroupGetPlaybackPosition>, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_IdBool<Audio_SyncGroupIsPlaying>, 1},
    {"audio_sync_group_is_paused", F_IdBool<Audio_SyncGroupIsPaused>, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_bus_create", F_AudioBusCreate, 0},
    {"audio_effect_create", F_AudioEffectCreate, -1},
    {"audio_bus_get_emitters", F_AudioBusGetEmitters, 1},
    {"audio_bus_clear_emitters", F_AudioBusClearEmitters, 1},
    {"audio_debug", F_AudioDebug, 1},
    {"audio_throw_on_error", F_AudioThrowOnError, 1},
    {"lin_to_db", F_LinToDb, 1},
    {"db_to_lin", F_DbToLin, 1},
};

} // namespace

// The table is private to this source, so this call is the one way its rows reach the function
// registry. It has to run before a script looks up any of these names.
void Sound_InitFunctions() { Function_AddRows(kSoundBuiltins); }
