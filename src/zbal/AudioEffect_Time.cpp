/*
 * Filters interleaved float blocks in place with two effects, an interpolated feedback delay and a
 * comb-and-allpass reverb. Both constructors clamp the raw values, then call OnDeviceFormat, which
 * must size the buffers before Process can index them. In Process, each frame advances the ramps
 * once, reads the old samples, stores the new ones and blends wet with dry. Delay settings and the
 * reverb's mix travel through ramps, while the reverb's room and damping are written straight into
 * its combs and also kept, so that channels added later can be tuned alike.
 */
#include "zbal/AudioEffect_Time.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The eight lengths differ, so the echoes of a channel's combs do not fall together. At 48000 Hz
// the first becomes 1116 * 48000 / 44100 = 1214.69, so 1215 frames; on an odd channel 1139 gives
// 1240.
constexpr int32_t kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kAllpassTunings[4] = {556, 441, 341, 225};
// Odd channels (the right of a stereo pair) are spread from even ones.
constexpr int32_t kStereoSpread = 23;

// Zero and subnormal values become 0: their exponent bits are all zero.
float Flushed(float value)
{
    // Copying the bytes is the defined way to view a float as an integer; a pointer cast would
    // break the aliasing rules. Infinities and NaNs have exponent bits set and pass through
    // unchanged.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : value;
}

// A tuning at 44100 Hz in frames of the rate, halves away from zero.
size_t ScaledLength(int32_t tuning, int32_t rate) { return size_t(std::max<long long>(1, std::llround(double(tuning) * (double(rate) / 44100.0)))); }

} // namespace

void DelayLine::Resize(int32_t channels, int32_t frames)
{
    const size_t wanted = size_t(std::max(channels, 1));
    // When the list has to grow, every index starts again at 0, not just the added ones.
    if (m_writeIndex.size() < wanted) m_writeIndex.assign(wanted, 0);
    AudioBuffer::Resize(channels, frames);
}

DelayEffect::DelayEffect(const double* values, const AudioDeviceFormat& format)
    : m_time(float(Effect_Clamp(values[1], 0.0, 5.0))), m_feedback(float(Effect_Clamp(values[2], 0.0, 1.0))), m_mix(float(Effect_Clamp(values[3], 0.0, 1.0)))
{
    // The values come in the order of the SetParameter indices: bypass, time in seconds, feedback,
    // mix.
    SetBypass(values[0]);
    OnDeviceFormat(format);
}

void DelayEffect::SetParameter(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_time.Set(float(Effect_Clamp(value, 0.0, 5.0))); break;
    case 2: m_feedback.Set(float(Effect_Clamp(value, 0.0, 1.0))); break;
    case 3: m_mix.Set(float(Effect_Clamp(value, 0.0, 1.0))); break;
    default: break;
    }
}

// The stored signal goes with the old rate.
void DelayEffect::OnDeviceFormat(const AudioDeviceFormat& format)
{
    // The extra frame gives the longest delay a slot of its own. At 48000 Hz the ring has 240001
    // frames and 5 seconds is 240000 back; the second interpolation point then wraps onto the
    // newest sample, but its weight is 0.
    m_line.Resize(format.channels, 1 + 5 * format.sampleRate);
    m_sampleRate = format.sampleRate;
}

void DelayEffect::Process(float* data, int32_t channels, int32_t frames)
{
    const int32_t length = m_line.Frames();
    // Channels beyond those of the line stay as they came in.
    const int32_t lineChannels = std::min(channels, m_line.Channels());
    for (int32_t f = 0; f < frames; ++f) {
        const float time = m_time.Advance();
        const float feedback = m_feedback.Advance();
        // The ramp moves on even while bypassed, so it does not lag behind when bypass goes off. A
        // mix of 0 leaves the input as it is, yet the line is still fed.
        const float advanced = m_mix.Advance();
        const float mix = IsBypassed() ? 0.0f : advanced;
        float* frame = data + size_t(f) * size_t(channels);
        for (int32_t j = 0; j < lineChannels; ++j) {
            // The fraction of the delay blends two neighbouring samples. At 44100 Hz, 0.03125 s is
            // 1378.125 frames: g lies 1378 behind the write index, h 1379, and d is 7/8 of g plus
            // 1/8 of h.
            const double delay = double(m_sampleRate) * double(time);
            const int32_t whole = int32_t(delay);
            // The index rests on the newest stored sample. Both reads must come before the write
            // below: at the full 5 seconds r0 is the very slot that the write then takes.
            int32_t& write = m_line.WriteIndex(j);
            int32_t r0 = write - whole;
            int32_t r1 = r0 - 1;
            while (r0 < 0) r0 += length;
            while (r1 < 0) r1 += length;
            const float g = m_line.Get(j, r0);
            const float h = m_line.Get(j, r1);
            const float x = frame[j];
            write = (write + 1) % length;
            const float d = float(g + (h - g) * (delay - whole));
            // The delayed signal goes back in with the input, so each repeat is scaled by the
            // feedback once more. At 1 the echoes are not reduced at all.
            m_line.Set(j, write, float(d * feedback + x));
            frame[j] = float(float(x * (1.0f - mix)) + d * mix);
        }
    }
}

Reverb1Effect::Reverb1Effect(const double* values, const AudioDeviceFormat& format) : m_mix(float(Effect_Clamp(values[3], 0.0, 1.0)))
{
    SetBypass(values[0]);
    // Maps 0..1 to a feedback of 0.7..0.98, so 0.5 gives 0.84. Staying below 1 is what lets the
    // tail die away. Room and damping must be set before OnDeviceFormat, which tunes the combs
    // from them.
    m_room = float(Effect_Clamp(values[1], 0.0, 1.0)) * 0.28f + 0.7f;
    m_damp = float(Effect_Clamp(values[2], 0.0, 1.0)) * 0.4f;
    OnDeviceFormat(format);
}

// Has to follow each allocation, which leaves a channel's coefficients at 0. The two damping
// factors add up to 1, so the low-pass in the comb's loop passes a constant signal at full level
// and feedback alone sets its decay.
void Reverb1Effect::TuneChannel(int32_t channel)
{
    const float damp1 = std::clamp(m_damp.load(), 0.0f, 1.0f);
    for (int32_t c = 0; c < 8; ++c) {
        ReverbComb& comb = m_combs[channel * 8 + c];
        comb.feedback = std::clamp(m_room.load(), 0.0f, 1.0f);
        comb.damp1 = damp1;
        comb.damp2 = 1.0f - damp1;
    }
    for (int32_t a = 0; a < 4; ++a) m_allpasses[channel * 4 + a].feedback = 0.5f;
}

void Reverb1Effect::SetParameter(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1:
        m_room = float(Effect_Clamp(value, 0.0, 1.0)) * 0.28f + 0.7f;
        // Only the channels in use are written; those added later take m_room and m_damp through
        // TuneChannel.
        for (int32_t k = 0; k < m_channels * 8; ++k) m_combs[k].feedback = std::clamp(m_room.load(), 0.0f, 1.0f);
        break;
    case 2:
        m_damp = float(Effect_Clamp(value, 0.0, 1.0)) * 0.4f;
        for (int32_t k = 0; k < m_channels * 8; ++k) {
            m_combs[k].damp1 = std::clamp(m_damp.load(), 0.0f, 1.0f);
            m_combs[k].damp2 = 1.0f - m_combs[k].damp1;
        }
        break;
    case 3: m_mix.Set(float(Effect_Clamp(value, 0.0, 1.0))); break;
    default: break;
    }
}

// Rebuilds only what the change affects. Going from 2 to 6 channels at the same rate allocates and
// tunes channels 2 to 5, while 0 and 1 keep their tails. A new rate changes every length, so all
// channels start silent.
void Reverb1Effect::OnDeviceFormat(const AudioDeviceFormat& format)
{
    // The arrays have room for 8 channels of 8 combs and 4 allpasses.
    const int32_t count = std::clamp(format.channels, 0, 8);
    const bool newRate = format.sampleRate != m_appliedRate;
    const auto allocate = [&](int32_t channel) {
        const int32_t spread = channel % 2 == 1 ? kStereoSpread : 0;
        for (int32_t c = 0; c < 8; ++c) {
            ReverbComb& comb = m_combs[channel * 8 + c];
            comb.buffer.assign(ScaledLength(kCombTunings[c] + spread, format.sampleRate), 0.0f);
            comb.index = 0;
            comb.filterStore = comb.damp1 = comb.damp2 = 0.0f;
            comb.feedback = 0.0f;
        }
        for (int32_t a = 0; a < 4; ++a) {
            ReverbAllpass& allpass = m_allpasses[channel * 4 + a];
            allpass.buffer.assign(ScaledLength(kAllpassTunings[a] + spread, format.sampleRate), 0.0f);
            allpass.index = 0;
            allpass.feedback = 0.0f;
        }
    };
    const int32_t kept = std::min(m_channels, count);
    if (newRate)
        for (int32_t channel = 0; channel < m_channels; ++channel) allocate(channel);
    for (int32_t channel = m_channels; channel < count; ++channel) allocate(channel);
    for (int32_t channel = newRate ? 0 : kept; channel < count; ++channel) TuneChannel(channel);
    for (int32_t channel = count; channel < m_channels; ++channel) {
        for (int32_t c = 0; c < 8; ++c) {
            ReverbComb& comb = m_combs[channel * 8 + c];
            // Swapping with an empty vector gives the memory back, where clear() would keep the
            // capacity. The comb is reset field by field because its atomic member rules out the
            // assignment used for the allpasses.
            std::vector<float>().swap(comb.buffer);
            comb.index = 0;
            comb.filterStore = comb.damp1 = comb.damp2 = 0.0f;
            comb.feedback = 0.0f;
        }
        for (int32_t a = 0; a < 4; ++a) m_allpasses[channel * 4 + a] = ReverbAllpass{};
    }
    // Stored last, since the loops above compare against the old rate and channel count.
    m_appliedRate = format.sampleRate;
    m_channels = count;
}

// Sends a sample through eight combs in parallel, then four allpasses in series. The small input
// scale offsets the build-up in the combs: at feedback 0.84 a constant input settles at 1 / (1 -
// 0.84) = 6.25 times in each, and 8 * 6.25 * 0.015 = 0.75 in the sum. The allpasses leave that
// level unchanged.
float Reverb1Effect::ProcessChannel(int32_t channel, float x)
{
    const float in = x * 0.015f;
    float sum = 0.0f;
    for (int32_t c = 0; c < 8; ++c) {
        ReverbComb& comb = m_combs[channel * 8 + c];
        // Read before the slot is overwritten, so the delay equals the buffer's length.
        // ScaledLength yields at least 1, so the index has a slot.
        const float out = Flushed(comb.buffer[size_t(comb.index)]);
        comb.filterStore = Flushed(out * comb.damp2 + comb.filterStore * comb.damp1);
        comb.buffer[size_t(comb.index)] = in + comb.filterStore * comb.feedback.load(std::memory_order_relaxed);
        if (++comb.index == int32_t(comb.buffer.size())) comb.index = 0;
        sum += out;
    }
    float a = sum;
    for (int32_t k = 0; k < 4; ++k) {
        ReverbAllpass& allpass = m_allpasses[channel * 4 + k];
        const float bo = Flushed(allpass.buffer[size_t(allpass.index)]);
        // The store needs the stage's input, so it comes before a is replaced by the output.
        allpass.buffer[size_t(allpass.index)] = a + bo * allpass.feedback;
        if (++allpass.index == int32_t(allpass.buffer.size())) allpass.index = 0;
        a = bo - a;
    }
    return a;
}

// The block is read with the reverb's own channel count as its stride: the
// mix pass hands blocks of the device's, which the last device change set.
void Reverb1Effect::Process(float* data, int32_t, int32_t frames)
{
    const int32_t stride = m_channels;
    for (int32_t f = 0; f < frames; ++f) {
        const float advanced = m_mix.Advance();
        const float mix = IsBypassed() ? 0.0f : advanced;
        float* frame = data + size_t(f) * size_t(stride);
        for (int32_t k = 0; k < stride; ++k) {
            const float x = frame[k];
            const float wet = ProcessChannel(k, x);
            frame[k] = (1.0f - mix) * x + wet * mix;
        }
    }
}
