// The audio interface: the one door from the engine into the audio layer.
//
// Every `Audio_` operation below is guarded: with audio off ("-noaudio") it
// answers its default at once and says nothing; while the layer is not
// running (before `Audio_Init`, after `Audio_Quit`) it warns
// "Warning: Prevented call into an uninitialised zbal from <its name>" and
// answers its default. Otherwise it forwards to one layer operation and
// passes the layer's code through `Audio_CheckResult`, which turns layer
// failures into script warnings or (while throw-on-error is on) script
// errors, and answers the out-value as the layer left it.
//
// Ids below 400000 name sounds (and act on every voice of one); ids from
// 400000 up name single voices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zbal/AudioNoise.h"
#include "zbal/ZBAL_Engine.h"
#include "zbal/ZBAL_Platform.h"

class ZBObjectBase;

// Audio is off for the whole run ("-noaudio"): nothing starts or warns.
extern bool g_NoAudio;
// 0 not started, 1 running, 2 shut down.
extern int32_t g_ZbalState;
constexpr int32_t kZbalRunning = 1;
constexpr int32_t kZbalShutDown = 2;
// Whether the raising class of layer failures raises script errors.
extern bool g_AudioThrowOnError;

// ---- the frame --------------------------------------------------------------------------

// Hands the layer the engine's services and starts it (game preparation).
void Audio_Init();
// Shuts the layer down once; later calls do nothing.
void Audio_Quit();
// The per-frame update and the sub-tick after each instance-list pass.
void Audio_Tick();
void Audio_SubTick();
// Posts the system-status event (75) once the first room has started.
void Audio_PostSystemStatusEvent();
// Posts the pending queue events (74); also right after a queue is freed.
void Audio_GenerateQueueEvents();
// Prints, as the main thread's own, the warnings the layer's threads logged.
void Audio_FlushThreadLines();

// ---- guard and results ------------------------------------------------------------------

// True when the layer may be called; false after warning under `name` when it
// is not running, silently with audio off.
bool Audio_Guard(const char* name);
// Codes 0 and 8 pass; 4, 5 and 7 report the layer's message as an error;
// 1, 2, 3 and 6 only warn; others report an unknown error. Answers the code.
ZBAL_Result Audio_CheckResult(ZBAL_Result code);
// A script error while throw-on-error is on, else the warning "Error: %s".
void Audio_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Audio_SetThrowOnError(bool throwOnError);
void Audio_EngineSetDebugMode(bool on);

// ---- sounds and voices ------------------------------------------------------------------

// The voice id, -1 when nothing plays.
int32_t Audio_SoundPlay(const AudioPlayParams& params);
void Audio_SoundStop(int32_t id);
// True: a hard stop; false: every voice fades out.
void Audio_SoundStopAll(bool immediately);
void Audio_SoundPause(int32_t id);
void Audio_SoundResume(int32_t id);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();
bool Audio_SoundIsPlaying(int32_t id);
bool Audio_SoundIsPaused(int32_t id);
bool Audio_SoundExists(int32_t id);
// The layer's own text (it lives as long as the sound), "<undefined>" when
// the layer gives no name.
const char* Audio_SoundGetName(int32_t id);
int32_t Audio_SoundGetType(int32_t id);
int32_t Audio_SoundGetGroupId(int32_t id);
float Audio_SoundGetDuration(int32_t id);
float Audio_SoundGetGain(int32_t id);
void Audio_SoundSetGain(int32_t id, float gain, int32_t milliseconds);
float Audio_SoundGetPitch(int32_t id);
void Audio_SoundSetPitch(int32_t id, float pitch);
uint32_t Audio_SoundGetListenerMask(int32_t id);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);
float Audio_SoundGetPlaybackPosition(int32_t id);
void Audio_SoundSetPlaybackPosition(int32_t id, float seconds);
int32_t Audio_SoundGetIdFromVoice(int32_t voice);
// -1 for a name no sound has; never reported.
int32_t Audio_Find(const char* name);
// Grows `ids` to the number of listed sounds (hidden slots are left out) and
// fills it with their ids; leaves it as it was when blocked.
void Audio_SoundList(std::vector<int32_t>& ids);
bool Audio_LoopGetState(int32_t voice);
void Audio_LoopSetState(int32_t voice, bool loop);
double Audio_LoopGetStart(int32_t id);
double Audio_LoopGetEnd(int32_t id);
void Audio_LoopSetStart(int32_t id, double seconds);
void Audio_LoopSetEnd(int32_t id, double seconds);

// ---- sync groups ------------------------------------------------------------------------

int32_t Audio_SyncGroupCreate(bool looping);
// The sound's position in the sync group, -1 when refused.
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound);
void Audio_SyncGroupFree(int32_t group);
void Audio_SyncGroupPlay(int32_t group);
void Audio_SyncGroupPause(int32_t group);
void Audio_SyncGroupResume(int32_t group);
void Audio_SyncGroupStop(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
bool Audio_SyncGroupIsPaused(int32_t group);
float Audio_SyncGroupGetPlaybackPosition(int32_t group);

// ---- emitters, listeners and the engine -------------------------------------------------

struct AudioVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

int32_t Audio_EmitterCreate();
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z);
void Audio_EmitterSetVelocity(int32_t emitter, float x, float y, float z);
AudioVector Audio_EmitterGetPosition(int32_t emitter);
AudioVector Audio_EmitterGetVelocity(int32_t emitter);
void Audio_EmitterSetFalloff(int32_t emitter, float reference, float maximum, float factor);
void Audio_EmitterSetGain(int32_t emitter, float gain, int32_t milliseconds);
float Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterSetPitch(int32_t emitter, float pitch);
float Audio_EmitterGetPitch(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
uint32_t Audio_EmitterGetListenerMask(int32_t emitter);

int32_t Audio_ListenerGetCount();
// A new map: "name", "mask", "index"; -1 when blocked.
int32_t Audio_ListenerGetInfo(int32_t listener);
// A new map of position, velocity and orientation; -1 when blocked.
int32_t Audio_ListenerGetData(int32_t listener);
void Audio_ListenerSetPosition(int32_t listener, float x, float y, float z);
void Audio_ListenerSetVelocity(int32_t listener, float x, float y, float z);
void Audio_ListenerSetOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY, float upZ);
void Audio_ListenerSetGain(int32_t listener, float gain);
float Audio_ListenerGetGain(int32_t listener);
void Audio_ListenerSetGlobalMask(uint32_t mask);
uint32_t Audio_ListenerGetGlobalMask();

void Audio_EngineSetNumVoices(int32_t count);
void Audio_EngineSetFalloffModel(int32_t model);
bool Audio_EngineIsAvailable();
// The number of active emitters, with the highest used index and the
// table's size (-1 and 0 when blocked).
int32_t Audio_EngineGetNumEmitters(int32_t* lastIndex, int32_t* tableSize);
// The main mix of the last period, interleaved, valid until the release; a
// zeroed record when blocked or while the layer's debug mode is off.
AudioDebugSignal Audio_EngineAcquireDebugSignal();
void Audio_EngineReleaseDebugSignal();
// One record per voice source, from the memory manager (the caller frees
// it), with their number in `count`; null and 0 when blocked or refused.
AudioSourceDebugInfo* Audio_EngineGetDebugInfo(int32_t* count);
double Audio_DbToLin(double decibels);
double Audio_LinToDb(double gain);

// ---- buffer sounds, play queues and recording -------------------------------------------

// The new sound id, -1 after a reported refusal.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t sampleRate, int32_t offset, int32_t length, int32_t channels);
bool Audio_BufferSoundFree(int32_t sound);
// Format 1 is 8-bit unsigned samples, 4 16-bit signed; -1 when refused.
int32_t Audio_QueueCreate(int32_t format, int32_t sampleRate, int32_t channels, bool events);
// The instance the block was queued on, -1 when none.
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
bool Audio_QueueFree(int32_t queue);
int32_t Audio_QueueGetNumBuffers(int32_t queue);

int32_t Audio_InputGetCount();
// A new map: "name", "index", "data_format", "sample_rate", "channels".
int32_t Audio_InputGetInfo(int32_t device);
// The recording channel, -1 when refused.
int32_t Audio_InputStart(int32_t device);
// 0 when stopped, -1 otherwise.
int32_t Audio_InputStop(int32_t channel);
