// Playing sounds: a play request takes a voice (a free one, a new one up to
// the voice count, or the one of the lowest-priority sound), starts an
// instance on it and is then paused, resumed, re-gained, re-pitched, moved
// in time, stopped or faded out by id. Ids below 400000 name assets and act
// on every voice of one; ids from 400000 name one instance.
#pragma once

#include <cstdint>

#include "zbal/AudioNoise.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/ZBAL_Platform.h"

ZBAL_Result ZBAL_AudioPlay(const AudioPlayParams* params, uint32_t* instanceId);
ZBAL_Result ZBAL_AudioStop(int32_t id);
ZBAL_Result ZBAL_AudioStopAll(uint8_t immediately);
ZBAL_Result ZBAL_AudioPause(int32_t id);
ZBAL_Result ZBAL_AudioResume(int32_t id);
ZBAL_Result ZBAL_AudioPauseAll();
ZBAL_Result ZBAL_AudioResumeAll();
ZBAL_Result ZBAL_AudioIsPlaying(int32_t id, uint8_t* playing);
ZBAL_Result ZBAL_AudioIsPaused(int32_t id, uint8_t* paused);
ZBAL_Result ZBAL_AudioSetGain(int32_t id, float gain, int32_t milliseconds);
ZBAL_Result ZBAL_AudioSetPitch(int32_t id, float pitch);
ZBAL_Result ZBAL_AudioSetListenerMask(int32_t id, uint32_t mask);
ZBAL_Result ZBAL_AudioGetListenerMask(int32_t id, uint32_t* mask);
ZBAL_Result ZBAL_AudioSetPlaybackPosition(int32_t id, float seconds);
ZBAL_Result ZBAL_AudioGetPlaybackPosition(int32_t id, float* seconds);
ZBAL_Result ZBAL_AudioGetNextEndEvent(SoundEndRecord* record);
ZBAL_Result ZBAL_EngineSetNumVoices(int32_t count);

AudioNoise* Audio_GetSoundSourceToPlay(int32_t assetId, float priority);
// The instance id, or -1 when nothing starts.
int32_t Audio_PlayRequest(const InstanceStartParams& params);
bool Audio_StartSoundNoise(AudioAsset* asset, AudioNoise* instance);
void Audio_StopSoundNoise(AudioNoise* instance, bool immediately);
void Audio_ReleaseNoise(AudioNoise* instance);
void Audio_PauseSoundNoise(AudioNoise* instance);
void Audio_ResumeSoundNoise(AudioNoise* instance);
bool Audio_NoiseIsPlaying(const AudioNoise* instance);
bool Audio_NoiseIsPaused(const AudioNoise* instance);
void Audio_SetNoiseGain(AudioNoise* instance, float gain, int32_t milliseconds);

// The tick's voice steps: voices whose sources stopped go free; every live
// voice takes its combined gain; emitters move their sounds.
void Audio_FreeStoppedVoices();
void Audio_UpdateVoiceGains();
void Audio_UpdateEmitterPositions();
// The layer's end: every voice stops and goes.
void Audio_ClearVoices();
