/*
 * Runs the compressor, the bitcrusher and the tremolo, and the table oscillator that drives the
 * tremolo. Each works in place on interleaved frames, handles at most eight channels and leaves
 * further ones alone. Setters limit and store values; Process loads them at the start of a block,
 * or glides towards them frame by frame. The envelope, the held samples and the oscillator phases
 * carry over between blocks and run on during bypass, so a processor comes back in step with the
 * sound.
 */
#include "zbal/AudioEffect_Dynamics.h"

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kTableSize = 512;

// Each shape maps a phase from 0 up to 1 to a level within 0 to 1. At a phase of 0.25 shapes 0 to
// 4 give 0.75, 0.25, 0.5, 0 and 0.5; the sine is shifted to start at its lowest point.
double ShapeAt(int32_t shape, double p)
{
    switch (shape) {
    case 0: return 1.0 - p;
    case 1: return p;
    case 2: return (std::sin(2.0 * M_PI * p - M_PI / 2.0) + 1.0) / 2.0;
    case 3: return p < 0.5 ? 0.0 : 1.0;
    default: return p < 0.5 ? 2.0 * p : 2.0 - 2.0 * p;
    }
}

// Made once, on the main thread with the first tremolo, before any can be
// in a bus; read-only afterwards.
const std::vector<double>& Wavetable(int32_t shape)
{
    // The first call builds all five tables, whichever shape it asks for. The shape is used as an
    // index directly, so callers limit it to 0 to 4 first.
    static const std::vector<std::vector<double>> s_tables = [] {
        std::vector<std::vector<double>> tables(5, std::vector<double>(kTableSize));
        for (int32_t s = 0; s < 5; ++s)
            for (int32_t i = 0; i < kTableSize; ++i) tables[size_t(s)][size_t(i)] = ShapeAt(s, double(i) / kTableSize);
        return tables;
    }();
    return s_tables[size_t(shape)];
}

// The share of the distance left after one frame; after the given time about 37 percent (1/e)
// remains. At 48000 and 0.05 seconds that is e^(-1/2400), about 0.99958. A rate of 0 gives 0, and
// the follower then jumps straight to its level.
double FollowerCoefficient(int32_t rate, double seconds) { return std::exp(-1.0 / (double(rate) * seconds)); }

double Decibels(double linear) { return 20.0 * std::log10(linear); }

} // namespace

// The follower starts with the coefficients for 0.05 and 0.25 seconds; the first Process replaces
// them where the limited settings differ.
CompressorEffect::CompressorEffect(const double* values, const AudioDeviceFormat& format)
    : m_input(Effect_Clamp(values[1], 0.0, kLargestGain)), m_threshold(Effect_Clamp(values[2], 0.001, 1.0)), m_ratio(Effect_Clamp(values[3], 1.0, kLargestGain)),
      m_attack(Effect_Clamp(values[4], 0.001, 0.1)), m_release(Effect_Clamp(values[5], 0.01, 1.0)), m_output(Effect_Clamp(values[6], 0.0, kLargestGain)),
      m_sampleRate(format.sampleRate), m_attackCoefficient(FollowerCoefficient(format.sampleRate, 0.05)), m_attackSeconds(0.05),
      m_releaseCoefficient(FollowerCoefficient(format.sampleRate, 0.25)), m_releaseSeconds(0.25)
{
    SetBypass(values[0]);
}

void CompressorEffect::SetParameter(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    // The two gains glide to their new values, while threshold, ratio and times change at the next
    // block.
    case 1: m_input.SetTarget(Effect_Clamp(value, 0.0, kLargestGain)); break;
    case 2: m_threshold.exchange(Effect_Clamp(value, 0.001, 1.0)); break;
    case 3: m_ratio.exchange(Effect_Clamp(value, 1.0, kLargestGain)); break;
    case 4: m_attack.exchange(Effect_Clamp(value, 0.001, 0.1)); break;
    case 5: m_release.exchange(Effect_Clamp(value, 0.01, 1.0)); break;
    case 6: m_output.SetTarget(Effect_Clamp(value, 0.0, kLargestGain)); break;
    default: break;
    }
}

// All channels share one envelope; a bypassed compressor follows the level
// but leaves the frame, its input gain and its output gain alone.
void CompressorEffect::Process(float* data, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, 8);
    const double threshold = Decibels(m_threshold.load());
    const double ratio = m_ratio.load();
    const double attack = m_attack.load();
    const double release = m_release.load();
    // The seconds behind each coefficient are kept, so the exponential is worked out only when the
    // setting has changed.
    if (attack != m_attackSeconds) {
        m_attackCoefficient = FollowerCoefficient(m_sampleRate, attack);
        m_attackSeconds = attack;
    }
    if (release != m_releaseSeconds) {
        m_releaseCoefficient = FollowerCoefficient(m_sampleRate, release);
        m_releaseSeconds = release;
    }
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = data + size_t(f) * size_t(channels);
        const double g = m_input.Next();
        double scaled[8];
        double peak = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            scaled[i] = double(frame[i]) * g;
            // With the peak as first argument, std::max drops a NaN sample, which would otherwise
            // stay in the envelope.
            peak = std::max(peak, std::fabs(scaled[i]));
        }
        // A silent frame has a level of minus infinity, which the next line turns into 0 dB over
        // the threshold.
        const double over = Decibels(peak) - threshold;
        const double level = over > 0.0 ? over : 0.0;
        // A rising level uses the attack weight, a falling one the release weight. The envelope
        // holds decibels over the threshold, not an amplitude.
        m_envelope = level + (m_envelope - level) * (level > m_envelope ? m_attackCoefficient : m_releaseCoefficient);
        if (IsBypassed()) continue;
        // With 12 dB over and a ratio of 4, 3 dB may remain: the reduction is 3 - 12 = -9 dB, a
        // factor of about 0.355. A ratio of 1 gives 1.
        const double reduction = std::pow(10.0, (m_envelope / ratio - m_envelope) / 20.0);
        // Stepped only while not bypassed, so an output gain set during bypass begins its glide
        // when the bypass ends.
        const double h = m_output.Next();
        for (int32_t i = 0; i < n; ++i) frame[i] = float(scaled[i] * reduction * h);
    }
}

// Factor and resolution lose their fraction after limiting: 2.9 becomes 2.
BitcrusherEffect::BitcrusherEffect(const double* values)
    : m_gain(Effect_Clamp(values[1], 0.0, kLargestGain)), m_factor(int32_t(Effect_Clamp(values[2], 1.0, 100.0))), m_resolution(int32_t(Effect_Clamp(values[3], 2.0, 16.0))),
      m_mix(float(Effect_Clamp(values[4], 0.0, 1.0)))
{
    SetBypass(values[0]);
}

void BitcrusherEffect::SetParameter(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypass(value); break;
    case 1: m_gain.SetTarget(Effect_Clamp(value, 0.0, kLargestGain)); break;
    case 2: m_factor = int32_t(Effect_Clamp(value, 1.0, 100.0)); break;
    case 3: m_resolution = int32_t(Effect_Clamp(value, 2.0, 16.0)); break;
    case 4: m_mix.Set(float(Effect_Clamp(value, 0.0, 1.0))); break;
    default: break;
    }
}

// Every factor-th frame is sampled and held; the quantiser has one step
// fewer above zero than below, as a signed integer of the resolution.
void BitcrusherEffect::Process(float* data, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, 8);
    const int32_t factor = m_factor.load();
    // Half the number of steps of the resolution: 8 bits give 128.
    const double q = std::ldexp(1.0, m_resolution.load() - 1);
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = data + size_t(f) * size_t(channels);
        const double g = m_gain.Next();
        const float m = m_mix.Advance();
        for (int32_t i = 0; i < n; ++i) {
            if (m_holdCounter == 0) {
                const double sampled = double(frame[i]) * g;
                // NaN needs its own case since std::clamp does not catch it; it becomes the lower
                // limit, as in Effect_Clamp.
                m_held[i] = std::isnan(sampled) ? -1.0 : std::clamp(sampled, -1.0, 1.0);
            }
            if (IsBypassed()) continue;
            // At 8 bits a held 0.5 becomes round(63.5) / 127 = 64/127, about 0.504. The result is
            // stored back, and rounding it again in the following held frames leaves it on the
            // same step.
            const double d = m_held[i] > 0.0 ? q - 1.0 : q;
            m_held[i] = std::round(m_held[i] * d) / d;
            // The gain acts on the held part only; a mix of 0 gives back the input.
            frame[i] = float(float(frame[i] * (1.0f - m)) + m * m_held[i]);
        }
        // Counted once a frame, after all channels, so they sample the same frame. With a factor
        // of 4, frames 0, 4 and 8 are sampled, and the count runs across blocks.
        m_holdCounter = (m_holdCounter + 1) % factor;
    }
}

// The increment is the part of a cycle covered in one frame: 6 Hz at 48000 gives 0.000125, a cycle
// of 8000 frames. Both setters call this, so their order does not matter.
void WavetableLFO::UpdateIncrement()
{
    // A device without a rate holds the oscillator still.
    m_increment = m_sampleRate > 0 ? m_frequency / m_sampleRate : 0.0;
}

void WavetableLFO::SetSampleRate(int32_t rate)
{
    m_sampleRate = rate;
    UpdateIncrement();
}

void WavetableLFO::SetFrequency(double frequency)
{
    m_frequency = std::isnan(frequency) ? 0.0 : std::clamp(frequency, 0.0, 20.0);
    UpdateIncrement();
}

void WavetableLFO::SetPhase(double phase, bool addOffset)
{
    double whole;
    // std::modf keeps the sign, so a negative phase is lifted by 1 afterwards. A phase of 0.75
    // with an offset of 0.5 gives 0.25.
    m_phase = std::modf(addOffset ? phase + m_offset : phase, &whole);
    if (m_phase < 0.0) m_phase += 1.0;
}

void WavetableLFO::SetOffset(double offset)
{
    // Only the change of offset moves the phase, so setting the same offset twice has no effect.
    // From 0.25 to 0.5, a phase of 0.9 wraps to 0.15.
    m_phase += offset - m_offset;
    m_offset = offset;
    while (m_phase >= 1.0) m_phase -= 1.0;
    while (m_phase < 0.0) m_phase += 1.0;
}

double WavetableLFO::Next()
{
    const std::vector<double>& table = Wavetable(m_shape);
    double whole;
    const double fraction = std::modf(m_phase * kTableSize, &whole);
    int32_t i = int32_t(whole);
    // A tiny negative phase plus 1 can round to exactly 1, which would index one past the table.
    if (i >= kTableSize) i -= kTableSize;
    const double e = table[size_t(i)];
    // The entry after the last is the first, so the interpolation closes the cycle.
    const double g = table[size_t(i + 1 == kTableSize ? 0 : i + 1)];
    m_phase += m_increment;
    while (m_phase >= 1.0) m_phase -= 1.0;
    return e + (g - e) * fraction;
}

TremoloEffect::TremoloEffect(const double* values, const AudioDeviceFormat& format) : m_intensity(Effect_Clamp(values[2], 0.0, 1.0))
{
    // Builds the tables here, so that Process never has to.
    Wavetable(0);
    SetBypass(values[0]);
    m_rate = Effect_Clamp(values[1], 0.0, 20.0);
    m_offset = Effect_Clamp(values[3], 0.0, 1.0);
    // NaN is replaced before the conversion, as turning it into an integer is undefined.
    m_shape = int32_t(std::clamp(std::trunc(std::isnan(values[4]) ? 0.0 : values[4]), 0.0, 4.0));
    for (WavetableLFO& lfo : m_lfos) lfo.SetSampleRate(format.sampleRate);
    Resynchronise();
    // All three bits are raised so that TakeSettings hands the rate, offset and shape to the
    // oscillators at once.
    m_changed = 1 | 2 | 4;
    TakeSettings();
}

void TremoloEffect::Resynchronise()
{
    // Oscillator 0 is the reference because TakeSettings gives it no offset; the others are set to
    // its phase plus their own offset.
    const double phase = m_lfos[0].Phase();
    for (WavetableLFO& lfo : m_lfos) lfo.SetPhase(phase, true);
}

void TremoloEffect::SetParameter(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypass(value); return;
    // The value is stored before its bit is raised. TakeSettings clears the bits before it loads,
    // so a setting made in between is loaded at once or taken up in the next block.
    case 1: m_rate = Effect_Clamp(value, 0.0, 20.0); m_changed |= 1; return;
    case 2: m_intensity.SetTarget(Effect_Clamp(value, 0.0, 1.0)); return;
    case 3: m_offset = Effect_Clamp(value, 0.0, 1.0); m_changed |= 2; return;
    case 4: m_shape = int32_t(std::clamp(std::trunc(std::isnan(value) ? 0.0 : value), 0.0, 4.0)); m_changed |= 4; return;
    default: return;
    }
}

void TremoloEffect::TakeSettings()
{
    const int32_t changed = m_changed.exchange(0);
    for (int32_t i = 0; i < 8; ++i) {
        if ((changed & 1) != 0) m_lfos[i].SetFrequency(m_rate.load());
        // The odd channels are the right of each stereo pair: they run ahead.
        if ((changed & 2) != 0 && i % 2 == 1) m_lfos[i].SetOffset(m_offset.load());
        if ((changed & 4) != 0) m_lfos[i].SetShape(m_shape.load());
    }
}

void TremoloEffect::OnDeviceFormat(const AudioDeviceFormat& format)
{
    for (WavetableLFO& lfo : m_lfos) lfo.SetSampleRate(format.sampleRate);
    Resynchronise();
}

void TremoloEffect::Process(float* data, int32_t channels, int32_t frames)
{
    // Comes before the first frame, so rate, offset and shape stay fixed within a block.
    TakeSettings();
    const int32_t n = std::min(channels, 8);
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = data + size_t(f) * size_t(channels);
        const double a = m_intensity.Next();
        for (int32_t i = 0; i < n; ++i) {
            // The oscillator steps before the bypass test, which keeps the channels' phases
            // together.
            const double v = m_lfos[i].Next();
            // An intensity of 0 leaves the sample alone and 1 scales it by the wave; at 0.5 the
            // wave's lowest point halves it.
            if (!IsBypassed()) frame[i] = float(float(frame[i] * (1.0 - a)) + frame[i] * v * a);
        }
    }
}
