// The output device: the render thread that calls the mixer once a period,
// and the speaker description (speaker count, channel labels, panning table)
// the spatial gains and the mixer's routing read.
//
// One output device exists at a time. Opening never fails: a device that
// cannot start gives way to the silent null device, which keeps time so
// sounds still advance and end. A device made after the first default-device
// change first catches up the time that passed without a device.
#pragma once

#include <atomic>
#include <cstdint>

#include "zbal/ZBAL_Platform.h"

// Speaker labels, the columns of the panning table.
enum SpeakerLabel : int32_t {
    kFrontLeft = 0,
    kFrontRight = 1,
    kFrontCenter = 2,
    kLowFrequency = 3,
    kBackLeft = 4,
    kBackRight = 5,
    kBackCenter = 6,
    kSideLeft = 7,
    kSideRight = 8,
};

constexpr int32_t kPanningSteps = 512;
constexpr int32_t kSpeakerLabels = 9;

struct ALCdevice_struct {
    int32_t format = 0x1103;
    uint32_t sampleRate = 48000;
    uint32_t updateSize = 1600;
    int32_t listenerMask = 1;
    int32_t numSpeakers = 2;
    int32_t channelLabels[kSpeakerLabels] = {};
    float panning[kPanningSteps][kSpeakerLabels] = {};
    bool catchUpPending;

    ALCdevice_struct();
    virtual ~ALCdevice_struct() = default;
    virtual void SetupChannelLabels();
    virtual void Open(const char*) {}
    virtual void Close() {}
    virtual void Reset() {}
    virtual void Start() {}
    virtual void Stop() {}
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void StartCapture(int32_t, int32_t) {}
    virtual void StopCapture() {}
    virtual void BeginRecording() {}
    virtual void EndRecording() {}
    // The bytes read into the destination.
    virtual int32_t ReadCaptured(void*, int32_t) { return 0; }
    virtual int32_t AvailableCaptured() { return 0; }

    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Hands one mixed period to the test capture file, when one is asked for
    // (QUARNEL_AUDIO_CAPTURE).
    void CapturePeriod(const void* samples, int32_t frames) const;
};

// The silent device: 1600 frames at 48000 Hz, mixed and thrown away on the
// clock's time.
class ALCdevice_null : public ALCdevice_struct {
public:
    ~ALCdevice_null() override;
    void Start() override;
    void Stop() override;

    // Mixes every period that is due at `now`; the number mixed.
    int32_t RenderDue(int64_t now);
    // Sets the period clock's origin and the buffer the render thread uses.
    void BeginRendering(int64_t now);
    int64_t PeriodOrigin() const { return m_t0; }

private:
    static void RenderLoop(void* device);

    ZBALThread m_thread;
    void* m_buffer = nullptr;
    int64_t m_t0 = 0;
    int64_t m_step = 0;
};

// The first choice of device (the system's); one that cannot open gives way
// to the null device. Tests set their own.
extern ALCdevice_struct* (*g_OutputDeviceFactory)();

ALCdevice_struct* OpenOutputDevice();
void SetupSpeakerPanning(ALCdevice_struct* device);
void NotifyDeviceChanged();
bool TakeDeviceChange();
void CatchUpAfterDeviceChange(ALCdevice_struct* device, int32_t frames);
void DestroyDevice(ALCdevice_struct* device);

void zbalcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out);
const char* zbalcGetString(ALCdevice_struct* device, int32_t parameter);

// The default-device change state, for the tests of a run that changes it.
extern std::atomic<int32_t> g_DeviceUpToDate;
extern std::atomic<uint8_t> g_NoDeviceChangeYet;
extern double g_ElapsedCarry;
