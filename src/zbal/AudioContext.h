// The one current audio context: the listener-wide settings, every voice
// source, the playing set, the sample buffers and the output device.
//
// Every field is guarded by the context's lock (recursive: the mix pass
// holds it while the source layer takes it again). The current-context and
// device pointers change only on the main thread while no mix pass can run.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zbal/ZBAL_Platform.h"

struct ALsource;
struct ALbuffer;
struct ALCdevice_struct;

struct AudioContext {
    int32_t lastError = 0;
    int32_t distanceModel = 0;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;
    ZBALMutex lock{kLockContext};
    std::vector<ALsource*> sources;
    // Every generated source by its id (null while deleted), and every
    // buffer by its id: calls find their record without a walk.
    std::vector<ALsource*> sourcesById;
    std::unordered_map<uint32_t, ALbuffer*> buffersById;
    int32_t nextSourceId = 1;
    std::vector<ALsource*> freeSources;
    std::unordered_set<ALsource*> playing;
    std::vector<int32_t> stoppedSourceIds;
    std::unordered_map<uint32_t, std::deque<uint32_t>> processedBuffers;
    ALbuffer* buffersHead = nullptr;
    ALbuffer* buffersTail = nullptr;
    int32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;

    static AudioContext* Create(ALCdevice_struct* device);
    // The source records and buffers are released before, by the layer's
    // shutdown; the device is closed by its own step.
    static void Destroy(AudioContext* context);
    static bool MakeCurrent(AudioContext* context);
    static AudioContext* GetCurrent();

    ALCdevice_struct* GetDevice() const { return device; }
    void SetDevice(ALCdevice_struct* newDevice) { device = newDevice; }
    static void SetPlayListenerMask(uint32_t mask);
};
