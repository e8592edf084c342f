#include "zbal/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioMixer.h"
#include "zbal/BufferQueue.h"
#include "zbal/DecodeManager.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/SpatialGains.h"
#include "zbal/ZBAL_Main.h"

int64_t g_LastMixTime = 0;
int64_t g_LastMixEnd = 0;

namespace {

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionMask = 0x3FFF;
constexpr float kFractionScale = 1.0f / 16384.0f;

float Decode(uint8_t sample) { return float(int32_t(sample) - 128) * 0.0078125f; }
float Decode(int16_t sample) { return float(sample) * 0.000030517578f; }
float Decode(float sample) { return sample; }

// A place in a source's queued data: a buffer and a frame in it.
struct Cursor {
    const ALbuffer* buffer;
    uint32_t frame;
};

// The frame a loop end wraps to: the same rule in the kernels and in the
// advance, so both land on one frame whatever the step.
uint32_t WrapIntoLoop(uint32_t frame, const ALbuffer* buffer)
{
    return (frame - buffer->loopEnd) % (buffer->loopEnd - buffer->loopStart) + buffer->loopStart;
}

bool Loops(const ALsource* source, const ALbuffer* buffer) { return source->looping && buffer->loopEnd > buffer->loopStart; }

// The frame after `cur`: the loop start when cur is the last frame of the
// loop, the next buffer's first frame past the end of this one, else cur.
Cursor SecondTap(const ALsource* source, Cursor cur)
{
    const uint32_t next = cur.frame + 1;
    if (Loops(source, cur.buffer) && cur.frame < cur.buffer->loopEnd && next >= cur.buffer->loopEnd) return {cur.buffer, cur.buffer->loopStart};
    if (next < cur.buffer->length) return {cur.buffer, next};
    const ALbuffer* following = cur.buffer->queueNext;
    if (following != nullptr && next - cur.buffer->length < following->length) return {following, next - cur.buffer->length};
    return cur;
}

// Moves the cursor by the step; false when the data ended.
bool AdvanceCursor(const ALsource* source, Cursor* cur, uint32_t* fraction, uint32_t step)
{
    *fraction += step;
    const uint32_t old = cur->frame;
    uint32_t frame = old + (*fraction >> kFractionBits);
    *fraction &= kFractionMask;
    if (Loops(source, cur->buffer) && frame >= cur->buffer->loopEnd && old < cur->buffer->loopEnd) {
        cur->frame = WrapIntoLoop(frame, cur->buffer);
        return true;
    }
    while (frame >= cur->buffer->length) {
        const ALbuffer* following = cur->buffer->queueNext;
        if (following == nullptr) return false;
        frame -= cur->buffer->length;
        cur->buffer = following;
    }
    cur->frame = frame;
    return true;
}

template <typename Sample, int Channels>
float SampleAt(Cursor at, int channel)
{
    return Decode(static_cast<const Sample*>(at.buffer->data)[size_t(at.frame) * Channels + size_t(channel)]);
}

template <typename Sample, int Channels>
void Interpolate(float* out, Cursor cur, Cursor next, uint32_t fraction)
{
    const float weight = float(fraction) * kFractionScale;
    for (int c = 0; c < Channels; ++c) out[c] = SampleAt<Sample, Channels>(cur, c) * (1.0f - weight) + SampleAt<Sample, Channels>(next, c) * weight;
}

// Frames below this one have their plain successor as the second tap and
// advance without a loop wrap or a change of buffer.
uint32_t PlainEnd(const ALsource* source, const ALbuffer* buffer) { return Loops(source, buffer) ? std::min(buffer->loopEnd, buffer->length) : buffer->length; }

// Frames whose step stays below `end` from `*frame`: the plain successor is
// the second tap and no loop or buffer change intervenes. Stops before the
// frame whose step would reach `end`, which takes the whole rule.
template <typename Sample, int Channels>
int32_t ResamplePlain(float* out, int32_t count, const Sample* data, uint32_t end, uint32_t step, uint32_t* frame, uint32_t* fraction)
{
    uint32_t at = *frame;
    uint32_t part = *fraction;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four frames at a time for mono, with the same operations in the same
    // order as one at a time, so the samples come out the same.
    if constexpr (Channels == 1) {
        const __m128i offsets = _mm_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step));
        const __m128i mask = _mm_set1_epi32(int32_t(kFractionMask));
        const __m128 scale = _mm_set1_ps(kFractionScale);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; i + 4 <= count; i += 4) {
            const uint32_t moved = part + 4 * step;
            if (at + (moved >> kFractionBits) + 1 >= end) break;
            const __m128i positions = _mm_add_epi32(_mm_set1_epi32(int32_t(part)), offsets);
            alignas(16) uint32_t whole[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_srli_epi32(positions, int32_t(kFractionBits)));
            const Sample* base = data + at;
            const __m128 first = _mm_setr_ps(Decode(base[whole[0]]), Decode(base[whole[1]]), Decode(base[whole[2]]), Decode(base[whole[3]]));
            const __m128 second = _mm_setr_ps(Decode(base[whole[0] + 1]), Decode(base[whole[1] + 1]), Decode(base[whole[2] + 1]), Decode(base[whole[3] + 1]));
            const __m128 weight = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(positions, mask)), scale);
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(first, _mm_sub_ps(one, weight)), _mm_mul_ps(second, weight)));
            at += moved >> kFractionBits;
            part = moved & kFractionMask;
        }
    }
#endif
    for (; i < count; ++i) {
        const uint32_t moved = part + step;
        const uint32_t following = at + (moved >> kFractionBits);
        if (following + 1 >= end) break;
        const float weight = float(part) * kFractionScale;
        const Sample* taps = data + size_t(at) * Channels;
        for (int c = 0; c < Channels; ++c) out[size_t(i) * Channels + size_t(c)] = Decode(taps[c]) * (1.0f - weight) + Decode(taps[Channels + c]) * weight;
        at = following;
        part = moved & kFractionMask;
    }
    *frame = at;
    *fraction = part;
    return i;
}

// Most frames lie well inside a buffer and take the plain step; only the
// frames next to a loop end or the end of a buffer go through the whole
// rule.
template <typename Sample, int Channels>
int32_t Resample(float* scratch, int32_t frames, const ALbuffer* buffer, const ALsource* source, const ALCdevice_struct* device)
{
    const uint32_t step = uint32_t(Mixer_Step(source, buffer, device));
    Cursor cur{buffer, source->playPosition};
    if (cur.frame >= buffer->length) return 0;
    uint32_t fraction = source->fraction;
    for (int32_t i = 0; i < frames;) {
        const uint32_t end = PlainEnd(source, cur.buffer);
        if (cur.frame + 1 < end) {
            i += ResamplePlain<Sample, Channels>(scratch + size_t(i) * Channels, frames - i, static_cast<const Sample*>(cur.buffer->data), end, step, &cur.frame, &fraction);
            if (i == frames) break;
        }
        Interpolate<Sample, Channels>(scratch + size_t(i) * Channels, cur, SecondTap(source, cur), fraction);
        ++i;
        if (!AdvanceCursor(source, &cur, &fraction, step)) return i;
    }
    return frames;
}

// Output samples of the device format from the float mix. Devices of one
// or eight bytes a sample have no conversion: they get silence, never what
// their buffer held before.
void ConvertOut(const float* mix, void* output, int32_t bytesPerSample, size_t samples)
{
    if (bytesPerSample == 2) {
        auto* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < samples; ++i) out[i] = int16_t(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f));
    } else if (bytesPerSample == 4) {
        std::memcpy(output, mix, samples * sizeof(float));
    } else {
        std::memset(output, 0, samples * size_t(std::max(bytesPerSample, 0)));
    }
}

void StampMixTime(const ALCdevice_struct* device, int32_t frames)
{
    g_LastMixTime = ZBAL_NowNs();
    g_LastMixEnd = g_LastMixTime + int64_t(frames) * 1000000000 / int64_t(device->sampleRate);
}

bool HeardBy(const ALsource* source, const ALCdevice_struct* device) { return (source->listenerMask & uint32_t(device->listenerMask)) != 0; }

int32_t LargestSourceChannels(const AudioContext* context, const ALCdevice_struct* device)
{
    int32_t largest = 0;
    for (const ALsource* source : context->playing)
        if (HeardBy(source, device) && source->currentBuffer != nullptr)
            largest = std::max(largest, AL_FormatChannels(int32_t(source->currentBuffer->format)));
    return largest;
}

// One source into its bus: from its late start in this period, with its
// gains ramped from the last block's to this one's.
void MixSource(AudioContext* context, ALCdevice_struct* device, AudioMixer* mixer, ALsource* source, int32_t frames)
{
    if (source->bus == nullptr) source->bus = &mixer->MainBus();
    const ALbuffer* buffer = source->currentBuffer;
    if (buffer == nullptr) return;
    const int32_t deviceChannels = AL_FormatChannels(device->format);
    float* destination = source->bus->Buffer().Data();

    int32_t count = frames;
    source->framesInFirstBlock = 0;
    if (source->playPosition == 0 && g_LastMixTime > 0) {
        const int64_t late = int64_t(double(int64_t(source->playStamp) - g_LastMixTime) / 1e9 * double(device->sampleRate));
        if (late > 0 && late < frames) {
            destination += size_t(late) * size_t(deviceChannels);
            count = frames - int32_t(late);
            source->framesInFirstBlock = count;
        }
    }
    int32_t ramp = count;
    if (source->firstBlock) {
        source->currentGain = source->targetGain;
        ComputeSpatialGains(*source, *context, *device, source->targetGain, true, &source->lastGains);
        source->firstBlock = false;
        ramp = 0;
    }
    SourceMixParams params;
    ComputeSpatialGains(*source, *context, *device, source->targetGain, true, &params);

    // The pitch factor is kept before a layout without a kernel is skipped:
    // with none the advance would not move the source, and a sound no
    // kernel reads would never end.
    source->appliedPitchFactor = params.pitchFactor;
    const int32_t channels = AL_FormatChannels(int32_t(buffer->format));
    const int32_t bytes = AL_FormatBytes(int32_t(buffer->format));
    const MixKernel kernel = Mixer_Kernel(channels, bytes);
    if (kernel == nullptr) {
        ZBAL_Log(2, "no mixing function for %d source channels %d source bytes\n", channels, bytes);
        return;
    }
    float* scratch = mixer->Scratch().Data();
    const int32_t produced = kernel(scratch, count, buffer, source, device);
    PanMixSource(device, channels, scratch, deviceChannels, destination, source->lastGains.gains, params.gains, ramp, 0, std::min(count, produced));
    source->lastGains = params;
    source->currentGain = source->targetGain;
}

// A streamed source's current buffer ran out: on to the next one, or wait
// for the decoder, or stop when no more data will come. True to go on.
bool StepToNextBuffer(AudioContext* context, ALsource* source)
{
    source->playPosition -= source->currentBuffer->length;
    source->currentBuffer = source->currentBuffer->queueNext;
    if (source->currentBuffer != nullptr) {
        ++source->buffersProcessed;
        UnqueueProcessed(context, source);
        return true;
    }
    const BufferQueue* queue = source->bufferQueue;
    if (queue == nullptr || (const_cast<BufferQueue*>(queue)->GetFlags() & (BufferQueue::kEndOfData | BufferQueue::kDecoderLetGo)) != 0) {
        StopSource(context, source);
        return false;
    }
    ++source->buffersProcessed;
    UnqueueProcessed(context, source);
    context->playing.erase(source);
    source->savedState = source->state;
    source->state = AL_PENDING;
    return false;
}

void AdvanceSource(AudioContext* context, ALCdevice_struct* device, ALsource* source, int32_t frames)
{
    if (source->state == AL_STOPPING && source->currentGain == 0.0f) {
        StopSource(context, source);
        return;
    }
    if (source->state != AL_PLAYING || source->currentBuffer == nullptr) return;
    const uint32_t n = uint32_t(source->framesInFirstBlock > 0 ? source->framesInFirstBlock : frames);
    const uint32_t e = n * uint32_t(Mixer_Step(source, source->currentBuffer, device)) + source->fraction;
    const uint32_t advance = e >> kFractionBits;
    source->playPosition += advance;
    source->fraction = e & kFractionMask;
    for (;;) {
        const ALbuffer* buffer = source->currentBuffer;
        if (Loops(source, buffer) && source->playPosition >= buffer->loopEnd && source->playPosition - advance < buffer->loopEnd) {
            source->playPosition = WrapIntoLoop(source->playPosition, buffer);
            continue;
        }
        if (source->playPosition < buffer->length) return;
        if (source->sourceType != AL_STREAMING) {
            StopSource(context, source);
            return;
        }
        if (!StepToNextBuffer(context, source)) return;
    }
}

} // namespace

int32_t Mixer_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device)
{
    return int32_t(source->appliedPitchFactor * source->pitch * float(buffer->frequency) / float(device->sampleRate) * 16384.0f);
}

MixKernel Mixer_Kernel(int32_t channels, int32_t bytesPerSample)
{
    static constexpr MixKernel kTable[3][5] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {nullptr, &Resample<uint8_t, 1>, &Resample<int16_t, 1>, nullptr, &Resample<float, 1>},
        {nullptr, &Resample<uint8_t, 2>, &Resample<int16_t, 2>, nullptr, &Resample<float, 2>},
    };
    if (channels < 0 || channels > 2 || bytesPerSample < 0 || bytesPerSample > 4) return nullptr;
    return kTable[channels][bytesPerSample];
}

// Mono reaches every speaker whole; stereo goes left and right front and
// back, with the centre at half power and the 7.1 sides at half gain.
float GetChannelRouteGain(const ALCdevice_struct* device, int32_t sourceChannels, int32_t deviceChannels, int32_t sourceChannel, int32_t deviceChannel)
{
    if (sourceChannels == 1) return 1.0f;
    if (sourceChannels != 2) return 0.0f;
    constexpr float kHalfPower = 0.70710677f;
    if (deviceChannels == 1) return kHalfPower;
    if (deviceChannels != 2 && deviceChannels != 4 && (deviceChannels < 6 || deviceChannels > 8)) return 0.0f;
    const int32_t label = device->channelLabels[deviceChannel];
    const bool left = sourceChannel == 0;
    if (label == (left ? kFrontLeft : kFrontRight)) return 1.0f;
    if (deviceChannels == 2) return 0.0f;
    if (label == (left ? kBackLeft : kBackRight)) return 1.0f;
    if (deviceChannels == 4) return 0.0f;
    if (label == kFrontCenter) return kHalfPower;
    if (label == kBackCenter && deviceChannels == 7) return kHalfPower;
    if (label == (left ? kSideLeft : kSideRight) && deviceChannels == 8) return 0.5f;
    return 0.0f;
}

// Frame by frame over every channel pair at once: each output sample still
// takes its additions in source-channel order, and each gain its ramp steps
// in frame order, so the sums are those of a pass per pair.
void PanMixSource(const ALCdevice_struct* device, int32_t sourceChannels, const float* scratch, int32_t deviceChannels, float* destination,
                  const float* fromGains, const float* toGains, int32_t rampFrames, int32_t destinationOffset, int32_t frames)
{
    constexpr float kEpsilon = 1.1920929e-7f;
    if (sourceChannels < 1 || sourceChannels > 2 || deviceChannels < 1 || deviceChannels > kSpeakerLabels) return;
    float gain[2][kSpeakerLabels];
    float step[2][kSpeakerLabels];
    float settled[2][kSpeakerLabels];
    bool ramps = false;
    for (int32_t j = 0; j < sourceChannels; ++j) {
        for (int32_t k = 0; k < deviceChannels; ++k) {
            const float route = GetChannelRouteGain(device, sourceChannels, deviceChannels, j, k);
            gain[j][k] = route * fromGains[k];
            const float m = rampFrames < 1 ? 0.0f : (route * toGains[k] - gain[j][k]) / float(rampFrames);
            const bool ramped = std::fabs(m) > kEpsilon;
            step[j][k] = ramped ? m : 0.0f;
            settled[j][k] = ramped && rampFrames <= frames ? route * toGains[k] : gain[j][k];
            ramps = ramps || ramped;
        }
    }
    float* out = destination + size_t(destinationOffset) * size_t(deviceChannels);
    int32_t n = 0;
    if (ramps) {
        for (const int32_t ramped = std::min(rampFrames, frames); n < ramped; ++n) {
            for (int32_t j = 0; j < sourceChannels; ++j) {
                const float sample = scratch[size_t(n) * size_t(sourceChannels) + size_t(j)];
                for (int32_t k = 0; k < deviceChannels; ++k) {
                    out[size_t(n) * size_t(deviceChannels) + size_t(k)] += gain[j][k] * sample;
                    gain[j][k] += step[j][k];
                }
            }
        }
        // A ramp that ended inside the block holds its target exactly; one
        // the block cut short goes on from where it stood.
        if (rampFrames <= frames)
            for (int32_t j = 0; j < sourceChannels; ++j)
                for (int32_t k = 0; k < deviceChannels; ++k) gain[j][k] = settled[j][k];
    }
    if (sourceChannels == 1 && deviceChannels == 2) {
        const float left = gain[0][0];
        const float right = gain[0][1];
#if defined(__SSE2__)
        const __m128 gains = _mm_setr_ps(left, right, left, right);
        for (; n + 4 <= frames; n += 4) {
            const __m128 samples = _mm_loadu_ps(scratch + n);
            float* at = out + size_t(n) * 2;
            _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at), _mm_mul_ps(gains, _mm_unpacklo_ps(samples, samples))));
            _mm_storeu_ps(at + 4, _mm_add_ps(_mm_loadu_ps(at + 4), _mm_mul_ps(gains, _mm_unpackhi_ps(samples, samples))));
        }
#endif
        for (; n < frames; ++n) {
            out[size_t(n) * 2] += left * scratch[n];
            out[size_t(n) * 2 + 1] += right * scratch[n];
        }
        return;
    }
    for (; n < frames; ++n)
        for (int32_t j = 0; j < sourceChannels; ++j) {
            const float sample = scratch[size_t(n) * size_t(sourceChannels) + size_t(j)];
            for (int32_t k = 0; k < deviceChannels; ++k) out[size_t(n) * size_t(deviceChannels) + size_t(k)] += gain[j][k] * sample;
        }
}

void MixDeviceBuffer(ALCdevice_struct* device, void* output, int32_t frames)
{
    // Before the layer is whole, and while it ends, the device plays
    // silence rather than what its buffer last held.
    if (!ZBAL_IsReady()) {
        std::memset(output, 0, size_t(frames) * size_t(AL_FormatChannels(device->format)) * size_t(std::max(AL_FormatBytes(device->format), 0)));
        return;
    }
    AudioContext* context = AudioContext::GetCurrent();
    AudioMixer* mixer = g_AudioMixer;
    if (context == nullptr || mixer == nullptr) return;
    std::lock_guard mixerGuard(mixer->Lock());
    const int32_t deviceChannels = AL_FormatChannels(device->format);
    {
        std::lock_guard contextGuard(context->lock);
        for (ALsource* source : context->sources)
            if (source->state != AL_INITIAL && source->state != AL_STOPPED) BufferNewData(source);
        mixer->PrepareBuffers(LargestSourceChannels(context, device), deviceChannels, frames);
        for (ALsource* source : context->playing)
            if (HeardBy(source, device)) MixSource(context, device, mixer, source, frames);
    }
    AudioBuffer& mix = mixer->Scratch();
    mix.Resize(deviceChannels, frames);
    mixer->ProcessBuses(mix.Data(), deviceChannels, frames);
    if (g_DecodeManager != nullptr && g_DecodeManager->debugFlag && g_DecodeManager->debugTap != nullptr)
        g_DecodeManager->debugTap->Write(mix.Data(), deviceChannels, frames);
    ConvertOut(mix.Data(), output, AL_FormatBytes(device->format), size_t(deviceChannels) * size_t(frames));
    StampMixTime(device, frames);
}

void AdvanceSources(ALCdevice_struct* device, int32_t frames)
{
    if (!ZBAL_IsReady()) return;
    AudioContext* context = AudioContext::GetCurrent();
    if (context == nullptr) return;
    std::vector<int32_t> ended;
    {
        std::lock_guard guard(context->lock);
        for (ALsource* source : context->sources) AdvanceSource(context, device, source, frames);
        ended.swap(context->stoppedSourceIds);
    }
    if (g_SoundEndQueue != nullptr && !ended.empty()) g_SoundEndQueue->NoteVoicesEnded(ended);
}

DebugSignalBuffers::DebugSignalBuffers() : m_buffers{std::make_unique<AudioBuffer>(), std::make_unique<AudioBuffer>()} {}

DebugSignalBuffers::~DebugSignalBuffers() = default;

void DebugSignalBuffers::Write(const float* mix, int32_t channels, int32_t frames)
{
    AudioBuffer* target = m_buffers[m_writeIndex].get();
    target->Resize(channels, frames);
    std::memcpy(target->Data(), mix, sizeof(float) * size_t(channels) * size_t(frames));
    std::lock_guard guard(m_lock);
    if (m_readLock == -1) m_writeIndex ^= 1;
}

const AudioBuffer* DebugSignalBuffers::Acquire()
{
    std::lock_guard guard(m_lock);
    m_readLock = m_writeIndex ^ 1;
    return m_buffers[m_readLock].get();
}

void DebugSignalBuffers::Release()
{
    std::lock_guard guard(m_lock);
    m_readLock = -1;
}
