/*
 * Builds effect processors from a kind number and an array of values, and runs the gain, biquad
 * and EQ kinds together with the glides they use. Setters limit a value and store it; Process
 * picks it up at its next block or frame. A biquad turns its settings into coefficients when they
 * are set, so the render side only copies the finished set. The EQ holds no filters of its own and
 * passes the same samples through other effects in turn.
 */
#include "zbal/AudioEffect.h"

#include <algorithm>
#include <cmath>

#include "zbal/AudioEffect_Dynamics.h"
#include "zbal/AudioEffect_Time.h"
#include "zbal/AudioMixer.h"

namespace {

std::atomic<int32_t> s_nextEffectId{0};


// The single-precision value of 2 pi, in double arithmetic.
constexpr double kTwoPiSingle = 6.2831854820251465;

} // namespace

// The smoothing weight of a gain glide: e^-0.02617993950843811.
const double kGainGlide = std::exp(-0.02617993950843811);

// NaN is tested first because std::max and std::min would hand it through here: each of their
// comparisons with NaN is false.
double Effect_Clamp(double value, double low, double high)
{
    if (std::isnan(value)) return low;
    return std::min(std::max(value, low), high);
}

AudioEffect::AudioEffect() : m_id(s_nextEffectId.fetch_add(1)) {}

float ParameterRamp::Advance()
{
    // The acquire pairs with the release in Set, so the value read next is at least as new as the
    // flag. Several settings between two frames collapse into the last one.
    if (m_pending.exchange(false, std::memory_order_acquire)) {
        m_target = m_requested.load(std::memory_order_relaxed);
        m_remaining = kLength;
        // A setting made during a glide starts a full new glide from the value reached so far, so
        // there is no jump. From 0 to 1 the step is 1/720, about 0.00139.
        m_step = float((double(m_target) - double(m_current)) / kLength);
    }
    // The frame after the last step lands exactly on the target and drops the rounding error the
    // added steps have gathered.
    if (m_remaining <= 0) {
        m_current = m_target;
        m_step = 0.0f;
        m_remaining = 0;
    } else {
        --m_remaining;
        m_current += m_step;
    }
    return m_current;
}

double SmoothedGain::Next()
{
    // The weight of the target is about 0.0258: from 1 towards 0 the first frame gives about
    // 0.974, the next about 0.949.
    m_current = (1.0 - kGainGlide) * Target() + kGainGlide * m_current;
    return m_current;
}

GainEffect::GainEffect(const double* values)
{
    SetBypass(values[0]);
    SetGain(values[1]);
}

GainEffect::GainEffect() = default;

// Negative gains and NaN become 0, which silences the output.
void GainEffect::SetGain(double gain) { m_gain.Jump(Effect_Clamp(gain, 0.0, kLargestGain)); }

void GainEffect::SetParameter(int32_t index, double value)
{
    if (index == 0)
        SetBypass(value);
    else if (index == 1)
        SetGain(value);
}

void GainEffect::Process(float* data, int32_t channels, int32_t frames)
{
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        // The gain is stepped before the bypass test, so it also moves on through bypassed frames.
        const double gain = m_gain.Next();
        if (bypassed) continue;
        float* frame = data + size_t(f) * size_t(channels);
        for (int32_t c = 0; c < channels; ++c) frame[c] = float(frame[c] * gain);
    }
}

// No coefficients are made here, since Design is virtual and the derived part does not exist yet;
// until BiquadKind's constructor calls Recompute the set passes its input. The fourth value is
// read only for kinds with a gain.
BiquadEffect::BiquadEffect(const double* values, const AudioDeviceFormat& format, bool hasGain) : m_hasGain(hasGain), m_sampleRate(format.sampleRate)
{
    SetBypass(values[0]);
    m_frequency = LimitFrequency(values[1]);
    m_q = Effect_Clamp(values[2], 1.0, 100.0);
    if (m_hasGain) m_gain = Effect_Clamp(values[3], 0.000001, kLargestGain);
}

// The upper limit keeps the frequency below half the sample rate: 21600 at 48000. The inner
// maximum keeps the range valid without a device, where both ends are 10.
double BiquadEffect::LimitFrequency(double value) const { return Effect_Clamp(value, 10.0, std::max(10.0, 0.45 * m_sampleRate.load())); }

void BiquadEffect::Recompute()
{
    BiquadCoefficients next;
    const int32_t rate = m_sampleRate.load();
    // Without a device there is no rate to design for: the filter passes
    // its input rather than fill the mix with what a division by 0 gives.
    if (rate > 0) {
        // At 48000, a frequency of 12000 and a q of 1 give a w0 of pi/2, a cosine of about 0 and
        // an alpha of 0.5. The design gets the square root of the gain because the peak and shelf
        // formulas reach its square.
        const double w0 = m_frequency.load() * kTwoPiSingle / rate;
        const double alpha = std::sin(w0) / (2.0 * m_q.load());
        next = Design(std::cos(w0), alpha, std::sqrt(m_gain.load()));
    }
    // The design is finished before the lock is taken, so Process waits for no more than a copy.
    std::lock_guard guard(m_coefficientsLock);
    m_published = next;
}

BiquadCoefficients BiquadEffect::Coefficients()
{
    std::lock_guard guard(m_coefficientsLock);
    return m_published;
}

void BiquadEffect::SetParameter(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypass(value); return;
    case 1: m_frequency = LimitFrequency(value); break;
    case 2: m_q = Effect_Clamp(value, 1.0, 100.0); break;
    case 3:
        // A low-pass or high-pass ignores the gain index and skips the redesign.
        if (!m_hasGain) return;
        m_gain = Effect_Clamp(value, 0.000001, kLargestGain);
        break;
    default: return;
    }
    Recompute();
}

// The frequency is not limited again and the state stays.
void BiquadEffect::OnDeviceFormat(const AudioDeviceFormat& format)
{
    m_sampleRate = format.sampleRate;
    Recompute();
}

void BiquadEffect::Process(float* data, int32_t channels, int32_t frames)
{
    // One set serves the whole block, so a new setting is heard from the next block on.
    const BiquadCoefficients c = Coefficients();
    const bool bypassed = IsBypassed();
    const int32_t n = std::min(channels, 8);
    for (int32_t f = 0; f < frames; ++f) {
        float* frame = data + size_t(f) * size_t(channels);
        for (int32_t i = 0; i < n; ++i) {
            // The input is read before the output overwrites it in place, as the history needs the
            // unfiltered sample. Channels past the eighth are left as they are.
            const double x = frame[i];
            const double y = c.b0 * x + c.b1 * m_x1[i] + c.b2 * m_x2[i] - c.a1 * m_y1[i] - c.a2 * m_y2[i];
            m_x2[i] = m_x1[i];
            m_x1[i] = float(x);
            m_y2[i] = m_y1[i];
            m_y1[i] = float(y);
            if (!bypassed) frame[i] = float(y);
        }
    }
}

// With the 12000 at 48000 example a0 is 1.5, b0 and b2 are 1/3, b1 is 2/3, a1 is 0 and a2 is 1/3.
// The gain at 0 Hz is (4/3) / (4/3) = 1.
BiquadCoefficients Biquad_LowPass(double cw, double alpha, double)
{
    const double a0 = 1 + alpha;
    const double b0 = (1 - cw) / 2 / a0;
    return {b0, (1 - cw) / a0, b0, -2 * cw / a0, (1 - alpha) / a0};
}

// The b terms add up to 0, so a constant input dies away, while the gain at half the sample rate
// is 1.
BiquadCoefficients Biquad_HighPass(double cw, double alpha, double)
{
    const double a0 = 1 + alpha;
    const double b0 = (1 + cw) / 2 / a0;
    return {b0, -(1 + cw) / a0, b0, -2 * cw / a0, (1 - alpha) / a0};
}

// The gain at the centre frequency is a squared: a gain of 4 arrives as a = 2. With a = 1 the b
// terms equal the a terms and the input passes unchanged.
BiquadCoefficients Biquad_Peak(double cw, double alpha, double a)
{
    const double a0 = 1 + alpha / a;
    const double b1 = -2 * cw / a0;
    return {(1 + alpha * a) / a0, b1, (1 - alpha * a) / a0, b1, (1 - alpha / a) / a0};
}

// The gain is a squared at 0 Hz and 1 at half the sample rate.
BiquadCoefficients Biquad_LowShelf(double cw, double alpha, double a)
{
    const double s = 2 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) + (a - 1) * cw + s;
    return {a * ((a + 1) - (a - 1) * cw + s) / a0, 2 * a * ((a - 1) - (a + 1) * cw) / a0, a * ((a + 1) - (a - 1) * cw - s) / a0,
            -2 * ((a - 1) + (a + 1) * cw) / a0, ((a + 1) + (a - 1) * cw - s) / a0};
}

// The low shelf with the sign of cw turned: 1 at 0 Hz, a squared at half the sample rate.
BiquadCoefficients Biquad_HighShelf(double cw, double alpha, double a)
{
    const double s = 2 * std::sqrt(a) * alpha;
    const double a0 = (a + 1) - (a - 1) * cw + s;
    return {a * ((a + 1) + (a - 1) * cw + s) / a0, -2 * a * ((a - 1) + (a + 1) * cw) / a0, a * ((a + 1) + (a - 1) * cw - s) / a0,
            2 * ((a - 1) - (a + 1) * cw) / a0, ((a + 1) - (a - 1) * cw - s) / a0};
}

EQEffect::EQEffect(const double* values) : m_copy(std::make_unique<AudioBuffer>()) { SetBypass(values[0]); }

// Defined here because the header only declares AudioBuffer, and the unique_ptr needs the full
// type to delete it.
EQEffect::~EQEffect() = default;

void EQEffect::SetParameter(int32_t index, double value)
{
    if (index == 0) SetBypass(value);
}

void EQEffect::SetBand(int32_t band, const std::shared_ptr<AudioEffect>& effect)
{
    // A band outside 0 to 7 is ignored; an empty pointer clears the band.
    if (band >= 0 && band < 8) m_bands[band] = effect;
}

void EQEffect::Process(float* data, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, 8);
    m_copy->Resize(n, frames);
    // The bands work in place, so the input must be copied before the first one runs for a bypass
    // to give it back.
    std::copy(data, data + size_t(n) * size_t(frames), m_copy->Data());
    // The locked pointer keeps the processor alive until its Process returns, even if its last
    // other owner lets go meanwhile.
    for (const std::weak_ptr<AudioEffect>& band : m_bands)
        if (std::shared_ptr<AudioEffect> live = band.lock()) live->Process(data, n, frames);
    if (IsBypassed()) std::copy(m_copy->Data(), m_copy->Data() + size_t(n) * size_t(frames), data);
}

std::shared_ptr<AudioEffect> AudioEffect_Create(int32_t kind, const double* values, const AudioDeviceFormat& format)
{
    // The caller must supply as many values as the kind's constructor reads. Kinds 0, 2 and 10
    // take no device format.
    switch (kind) {
    case 0: return std::make_shared<BitcrusherEffect>(values);
    case 1: return std::make_shared<DelayEffect>(values, format);
    case 2: return std::make_shared<GainEffect>(values);
    case 3: return std::make_shared<HPF2Effect>(values, format);
    case 4: return std::make_shared<LPF2Effect>(values, format);
    case 7: return std::make_shared<PeakEQEffect>(values, format);
    case 8: return std::make_shared<HiShelfEffect>(values, format);
    case 9: return std::make_shared<LoShelfEffect>(values, format);
    case 5: return std::make_shared<Reverb1Effect>(values, format);
    case 6: return std::make_shared<TremoloEffect>(values, format);
    case 10: return std::make_shared<EQEffect>(values);
    case 11: return std::make_shared<CompressorEffect>(values, format);
    default: return nullptr;
    }
}
