/*
 * Opens an audio output device, fills its table of speaker gains and falls back to a silent device
 * when no real one comes up. OpenOutputDevice takes a device from g_OutputDeviceFactory through
 * Open, panning setup, Reset and Start. The null device's thread measures elapsed time and, for
 * each period due, mixes, advances the sources and offers the result to the shared capture file.
 * Device changes are signalled through atomic flags, and a new device can then move the sources
 * across the gap.
 */
#include "zbal/ALCdevice.h"

#include "base/MathConstants.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "zbal/ALCdevice_capture.h"
#include "zbal/ALCdevice_sdl.h"
#include "zbal/ALsource.h"
#include "zbal/Mixer.h"
#include "zbal/WavWriter.h"

std::atomic<int32_t> g_DeviceUpToDate{1};
// Goes to 0 at the first change and is not set back here, so devices constructed later start with
// catchUpPending set.
std::atomic<uint8_t> g_NoDeviceChangeYet{1};
double g_ElapsedCarry = 0.0;

namespace {

ALCdevice_struct* MakeSystemDevice() { return new ALCdevice_sdl; }

// Guards the writer and the flag below: they are shared by all devices, and CapturePeriod can run
// on a render thread.
std::mutex s_captureMutex;
CWavFileWriter s_capture;
bool s_captureTried = false;

// Samples of 4 bytes or more are declared floating point, smaller ones integer: 2 bytes give 16
// bits and isFloat false.
WavFormat DeviceWavFormat(const ALCdevice_struct& device)
{
    const int32_t bytes = AL_FormatBytes(device.format);
    return {AL_FormatChannels(device.format), int32_t(device.sampleRate), bytes * 8, bytes >= 4};
}

bool SameFormat(const WavFormat& a, const WavFormat& b)
{
    return a.channels == b.channels && a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample && a.isFloat == b.isFloat;
}

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// count is the number of output channels, panned the number that take part in panning; labels and
// degrees are filled only up to panned.
struct SpeakerLayout {
    int32_t count;
    int32_t panned;
    int32_t labels[8];
    float degrees[8];
};

// Panned speakers in ascending angle order; negative angles are left.
bool LayoutOf(int32_t format, SpeakerLayout* layout)
{
    switch (format) {
    case 0x1100: case 0x1101: case 0x10010:
        *layout = {1, 1, {kFrontCenter}, {0}};
        return true;
    case 0x1102: case 0x1103: case 0x10011:
        *layout = {2, 2, {kFrontLeft, kFrontRight}, {-90, 90}};
        return true;
    case 0x1204: case 0x1205: case 0x1206:
        *layout = {4, 4, {kBackLeft, kFrontLeft, kFrontRight, kBackRight}, {-135, -45, 45, 135}};
        return true;
    // Six channels but five panned: the low-frequency channel has no direction and so no entry
    // here.
    case 0x120A: case 0x120B: case 0x120C:
        *layout = {6, 5, {kBackLeft, kFrontLeft, kFrontCenter, kFrontRight, kBackRight}, {-110, -30, 0, 30, 110}};
        return true;
    case 0x120D: case 0x120E: case 0x120F:
        *layout = {7, 6, {kSideLeft, kFrontLeft, kFrontCenter, kFrontRight, kSideRight, kBackCenter}, {-90, -30, 0, 30, 90, 180}};
        return true;
    case 0x1210: case 0x1211: case 0x1212:
        *layout = {8, 7, {kBackLeft, kSideLeft, kFrontLeft, kFrontCenter, kFrontRight, kSideRight, kBackRight}, {-150, -90, -30, 0, 30, 90, 150}};
        return true;
    default:
        return false;
    }
}

// The direction of a panning row: the ratio in single precision, the arc
// tangent in double, the sum in single, so the table is the same on every
// build.
float RowAngle(int32_t r)
{
    const auto arc = [](int32_t numerator, int32_t denominator) { return float(std::atan(double(float(numerator) / float(denominator)))); };
    // Each quarter of 128 rows covers 90 degrees: rows 0, 128, 256 and 384 stand for 0, 90, -180
    // and -90. Within a quarter the ratio follows the row and the angle does not grow evenly: row
    // 32 is atan(32 / 96), about 18.4 degrees. The denominators stay at 1 or more for r below 512.
    if (r < 128) return arc(r, 128 - r);
    if (r < 256) return kHalfPi + arc(r - 128, 256 - r);
    if (r < 384) return arc(r - 256, 384 - r) - kPiF;
    return arc(r - 384, 512 - r) - kHalfPi;
}

void FillPanningRow(float* row, float theta, const SpeakerLayout& layout, const float* angles)
{
    for (int32_t i = 0; i < kSpeakerLabels; ++i) row[i] = 0.0f;
    const int32_t n = layout.panned;
    if (n == 1) {
        row[layout.labels[0]] = 1.0f;
        return;
    }
    for (int32_t s = 0; s + 1 < n; ++s) {
        if (angles[s] <= theta && theta < angles[s + 1]) {
            // The gap between two speakers is stretched to a quarter turn, and cosine and sine
            // then keep the sum of the squared gains at 1. Straight ahead in stereo is halfway
            // from -90 to 90, so both sides get about 0.707.
            const float alpha = (theta - angles[s]) * kHalfPi / (angles[s + 1] - angles[s]);
            row[layout.labels[s]] = std::cos(alpha);
            row[layout.labels[s + 1]] = std::sin(alpha);
            return;
        }
    }
    // Between the last speaker and the first, across the back.
    const int32_t last = n - 1;
    // Both theta and the first speaker are taken a full turn further on, which keeps the gap
    // positive. In stereo, -135 becomes 225 degrees, 135 of the 180 past the right speaker: right
    // gets about 0.383, left 0.924.
    if (theta < angles[0]) theta += kTwoPi;
    const float alpha = (theta - angles[last]) * kHalfPi / (angles[0] + kTwoPi - angles[last]);
    row[layout.labels[last]] = std::cos(alpha);
    row[layout.labels[0]] = std::sin(alpha);
}

int32_t TakeALError() { return zbalGetError(); }

} // namespace

ALCdevice_struct* (*g_OutputDeviceFactory)() = &MakeSystemDevice;

ALCdevice_struct::ALCdevice_struct() : catchUpPending(g_NoDeviceChangeYet.load() == 0) {}

void ALCdevice_struct::SetupChannelLabels()
{
    // These lists give the channel order of the output, not the angle order that panning uses.
    static constexpr int32_t kQuad[] = {kFrontLeft, kFrontRight, kBackLeft, kBackRight};
    static constexpr int32_t k51[] = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight};
    static constexpr int32_t k61[] = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackCenter, kSideLeft, kSideRight};
    static constexpr int32_t k71[] = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight, kSideLeft, kSideRight};
    const auto set = [this](const int32_t* labels, int32_t count) {
        for (int32_t i = 0; i < count; ++i) channelLabels[i] = labels[i];
    };
    switch (format) {
    case 0x1204: case 0x1205: case 0x1206: set(kQuad, 4); break;
    case 0x120A: case 0x120B: case 0x120C: set(k51, 6); break;
    case 0x120D: case 0x120E: case 0x120F: set(k61, 7); break;
    case 0x1210: case 0x1211: case 0x1212: set(k71, 8); break;
    // Mono and stereo end up here and keep the labels SetupSpeakerPanning wrote.
    default: break;
    }
}

void ALCdevice_struct::CapturePeriod(const void* samples, int32_t frames) const
{
    std::lock_guard guard(s_captureMutex);
    if (!s_captureTried) {
        // Set before the attempt, so a missing variable or a failed open is not tried again for
        // each period.
        s_captureTried = true;
        if (const char* path = std::getenv("QUARNEL_AUDIO_CAPTURE"); path != nullptr && *path != '\0') s_capture.Open(path, DeviceWavFormat(*this));
    }
    // One file holds one format: a later device of another layout is not
    // appended to it.
    if (!s_capture.IsOpen() || !SameFormat(s_capture.Format(), DeviceWavFormat(*this))) return;
    s_capture.Append(samples, size_t(frames) * size_t(AL_FormatChannels(format) * AL_FormatBytes(format)));
}

ALCdevice_null::~ALCdevice_null()
{
    // The thread writes to m_buffer, so it must have ended before the buffer is freed.
    m_thread.Join();
    if (m_buffer != nullptr) ZBAL_Allocator().Free(m_buffer);
}

void ALCdevice_null::Start() { m_thread.Start(&RenderLoop, this); }

void ALCdevice_null::Stop() { m_thread.Join(); }

void ALCdevice_null::BeginRendering(int64_t now)
{
    if (m_buffer == nullptr) m_buffer = ZBAL_Allocator().Alloc(size_t(AL_FormatBytes(format)) * size_t(AL_FormatChannels(format)) * updateSize);
    m_t0 = now;
    // The period truncated to whole microseconds: 33,333,000 ns at the defaults.
    m_step = int64_t(double(updateSize) / double(sampleRate) * 1000000.0) * 1000;
}

int32_t ALCdevice_null::RenderDue(int64_t now)
{
    // At 44,100 Hz and 1024 frames a period, 50 ms are 2205 frames: two periods are rendered and
    // 157 frames stay due, because m_t0 moves on by two steps and not to now.
    int64_t elapsed = int64_t(double(now - m_t0) / 1e9 * double(sampleRate));
    int32_t periods = 0;
    while (elapsed >= int64_t(updateSize)) {
        // The mix works from the sources' current positions, so they may be advanced only
        // afterwards.
        MixDeviceBuffer(this, m_buffer, int32_t(updateSize));
        AdvanceSources(this, int32_t(updateSize));
        CapturePeriod(m_buffer, int32_t(updateSize));
        elapsed -= updateSize;
        m_t0 += m_step;
        ++periods;
    }
    return periods;
}

void ALCdevice_null::RenderLoop(void* argument)
{
    auto* device = static_cast<ALCdevice_null*>(argument);
    device->BeginRendering(ZBAL_NowNs());
    while (!device->m_thread.StopRequested())
        if (device->RenderDue(ZBAL_NowNs()) == 0) ZBALThread::SleepMs(1);
}

void SetupSpeakerPanning(ALCdevice_struct* device)
{
    SpeakerLayout layout;
    if (LayoutOf(device->format, &layout)) {
        device->numSpeakers = layout.count;
        float angles[8];
        for (int32_t i = 0; i < layout.panned; ++i) {
            device->channelLabels[i] = layout.labels[i];
            angles[i] = layout.degrees[i] * kPiF / 180.0f;
        }
        for (int32_t r = 0; r < kPanningSteps; ++r) FillPanningRow(device->panning[r], RowAngle(r), layout, angles);
    }
    // Has to come last: the labels above are in angle order, and this replaces them with the
    // channel order for four or more channels.
    device->SetupChannelLabels();
}

ALCdevice_struct* OpenOutputDevice()
{
    if (ALCdevice_struct* device = g_OutputDeviceFactory()) {
        // Throws away an error left from before, so that it is not blamed on Open.
        TakeALError();
        device->Open("null");
        bool failed = TakeALError() != AL_NO_ERROR;
        if (!failed) {
            SetupSpeakerPanning(device);
            failed = TakeALError() != AL_NO_ERROR;
        }
        if (!failed) {
            device->Reset();
            failed = TakeALError() != AL_NO_ERROR;
        }
        if (!failed) {
            device->Start();
            failed = TakeALError() != AL_NO_ERROR;
        }
        if (!failed) return device;
        delete device;
    }
    ZBAL_Log(3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    ZBAL_Log(3, "Note: No audio will be heard.\n");
    auto* device = new ALCdevice_null;
    device->Open("null");
    SetupSpeakerPanning(device);
    device->Reset();
    device->Start();
    return device;
}

void NotifyDeviceChanged()
{
    g_DeviceUpToDate.exchange(0);
    g_NoDeviceChangeYet.store(0);
}

// The exchange lets a single caller take a change; several notifications before the call count as
// one.
bool TakeDeviceChange() { return g_DeviceUpToDate.exchange(1) == 0; }

// Moves the playing sources by the frames that passed without a device, so
// a sound resumes where it would have been. Before any period was mixed
// there is nothing to catch up: measured from 0, the wait would be the
// machine's uptime.
void CatchUpAfterDeviceChange(ALCdevice_struct* device, int32_t frames)
{
    if (!device->catchUpPending) return;
    device->catchUpPending = false;
    if (g_LastMixEnd == 0) return;
    const auto elapsedFrames = [device]() { return double(ZBAL_NowNs() - g_LastMixEnd) / 1e9 * double(device->sampleRate) + g_ElapsedCarry; };
    double x = elapsedFrames();
    // Waits while less time than frames has passed, so the advance below cannot be negative. At
    // 48,000 Hz, half a second since the last mix is 24,000 frames; with frames at 1024 and no
    // carry, the sources move by 22,976.
    while (int32_t(x) - frames < 0) {
        ZBALThread::SleepMs(1);
        x = elapsedFrames();
    }
    const int32_t whole = int32_t(x);
    // The part below one frame is kept for the next change, so repeated changes do not lose it.
    g_ElapsedCarry = x - whole;
    const int32_t n = whole - frames;
    if (n > 0) AdvanceSources(device, n);
}

void DestroyDevice(ALCdevice_struct* device)
{
    if (device == nullptr) return;
    // Rendering has to end before the device is closed and freed.
    device->Stop();
    device->Close();
    delete device;
}

void zbalcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out)
{
    constexpr int32_t kCaptureSamples = 0x312;
    if (parameter != kCaptureSamples) {
        ZBAL_Log(1, "ZBOpenAl zbalcGetIntegerv currently does not support parameter %d\n", parameter);
        return;
    }
    if (out != nullptr && size > 0 && device != nullptr) *out = device->AvailableCaptured();
}

const char* zbalcGetString(ALCdevice_struct* device, int32_t parameter)
{
    constexpr int32_t kCaptureDeviceSpecifier = 0x310;
    constexpr int32_t kDeviceSpecifier = 0x1005;
    if (parameter == kCaptureDeviceSpecifier) {
        if (device == nullptr) return EnumerateCaptureDevices();
        ZBAL_Log(1, "ZBOpenAl zbalcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    // Without a device the answer is null with no log line, unlike the unsupported parameters
    // below.
    if (parameter == kDeviceSpecifier) return device != nullptr ? "ZBOpenAL Device" : nullptr;
    ZBAL_Log(1, "ZBOpenAl zbalcGetIntegerv currently does not support parameter %d\n", parameter);
    return nullptr;
}
