// Effect processors: what changes the samples of a bus. Each is made from
// its parameter values by one factory and driven through four calls.
//
// Process runs on the render thread under the mixer's lock; SetParameter
// on the main thread without it, so every parameter is a word stored
// atomically and a filter publishes its coefficient set whole (under its
// own leaf lock), never five coefficients of two settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The output device's rate and channel count; zeros without a device.
struct AudioDeviceFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

class DeviceDependent {
public:
    virtual void OnDeviceFormat(const AudioDeviceFormat& format) = 0;

protected:
    ~DeviceDependent() = default;
};

constexpr double kLargestGain = 1.7976931348623157e308;

// The weight k of one-pole smoothing, e^-0.02617993950843811: each frame
// current := (1 - k) target + k current.
extern const double kGainGlide;

// Limits a value to [low, high]; NaN becomes the minimum.
double Effect_Clamp(double value, double low, double high);

// A value that glides linearly to a new setting over 720 frames. A setting
// made on the main thread is taken up by the render thread at its next
// frame, so the two never write the same fields.
class ParameterRamp {
public:
    static constexpr int32_t kLength = 720;
    explicit ParameterRamp(float value = 0.0f) : m_target(value), m_current(value), m_requested(value) {}
    void Set(float value)
    {
        m_requested.store(value, std::memory_order_relaxed);
        m_pending.store(true, std::memory_order_release);
    }
    // The value of the next frame.
    float Advance();
    float Current() const { return m_current; }

private:
    float m_target;
    float m_current;
    float m_step = 0.0f;
    int32_t m_remaining = 0;
    std::atomic<float> m_requested;
    std::atomic<bool> m_pending{false};
};

// A gain that follows its target by one-pole smoothing, once a frame.
class SmoothedGain {
public:
    explicit SmoothedGain(double value = 1.0) : m_target(value), m_current(value) {}
    void SetTarget(double value) { m_target.store(value, std::memory_order_relaxed); }
    // Both at once, without a glide.
    void Jump(double value)
    {
        m_target.store(value, std::memory_order_relaxed);
        m_current = value;
    }
    double Next();
    double Target() const { return m_target.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_target;
    double m_current;
};

class AudioEffect : public DeviceDependent {
public:
    AudioEffect();
    virtual ~AudioEffect() = default;
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    virtual void Process(float* data, int32_t channels, int32_t frames) = 0;
    virtual void SetParameter(int32_t index, double value) = 0;
    void OnDeviceFormat(const AudioDeviceFormat&) override {}

    int32_t GetId() const { return m_id; }
    // Any positive value bypasses; zero, negatives and NaN do not.
    void SetBypass(double value) { m_bypass.store(Effect_Clamp(value, 0.0, 1.0) != 0.0, std::memory_order_relaxed); }
    bool IsBypassed() const { return m_bypass.load(std::memory_order_relaxed); }

private:
    int32_t m_id;
    std::atomic<bool> m_bypass{false};
};

// The gain of a bus, and effect kind 2: the gain glides towards its target
// frame by frame; a set moves both at once.
class GainEffect : public AudioEffect {
public:
    explicit GainEffect(const double* values);
    GainEffect();
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    void SetGain(double gain);
    double Target() const { return m_gain.Target(); }

private:
    SmoothedGain m_gain;
};

struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The cookbook biquads, Direct Form I in double with float state for up to
// eight channels. The state runs on while bypassed, so turning bypass off
// gives no start-up transient.
class BiquadEffect : public AudioEffect {
public:
    BiquadEffect(const double* values, const AudioDeviceFormat& format, bool hasGain);
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    void OnDeviceFormat(const AudioDeviceFormat& format) override;
    double Frequency() const { return m_frequency.load(); }
    BiquadCoefficients Coefficients();

protected:
    // The coefficients of the kind for w0 = 2 pi f / rate.
    virtual BiquadCoefficients Design(double cw, double alpha, double amplitude) const = 0;
    // Call at the end of a kind's constructor: Design is virtual.
    void Recompute();

private:
    double LimitFrequency(double value) const;

    const bool m_hasGain;
    std::atomic<int32_t> m_sampleRate;
    std::atomic<double> m_frequency{10};
    std::atomic<double> m_q{1};
    std::atomic<double> m_gain{1};
    std::mutex m_coefficientsLock;
    BiquadCoefficients m_published;
    float m_x1[8] = {}, m_x2[8] = {}, m_y1[8] = {}, m_y2[8] = {};
};

// The cookbook designs, normalised by a0; `a` is sqrt(gain).
BiquadCoefficients Biquad_LowPass(double cw, double alpha, double a);
BiquadCoefficients Biquad_HighPass(double cw, double alpha, double a);
BiquadCoefficients Biquad_Peak(double cw, double alpha, double a);
BiquadCoefficients Biquad_LowShelf(double cw, double alpha, double a);
BiquadCoefficients Biquad_HighShelf(double cw, double alpha, double a);

template <BiquadCoefficients (*DesignOf)(double, double, double), bool HasGain>
class BiquadKind final : public BiquadEffect {
public:
    BiquadKind(const double* values, const AudioDeviceFormat& format) : BiquadEffect(values, format, HasGain) { Recompute(); }

protected:
    BiquadCoefficients Design(double cw, double alpha, double a) const override { return DesignOf(cw, alpha, a); }
};

using LPF2Effect = BiquadKind<&Biquad_LowPass, false>;
using HPF2Effect = BiquadKind<&Biquad_HighPass, false>;
using PeakEQEffect = BiquadKind<&Biquad_Peak, true>;
using LoShelfEffect = BiquadKind<&Biquad_LowShelf, true>;
using HiShelfEffect = BiquadKind<&Biquad_HighShelf, true>;

class AudioBuffer;

// Eight bands run in series; the EQ holds them weakly, and a band whose
// processor died is skipped. A bypassed EQ still runs its bands (they keep
// their state) and hands back its input.
class EQEffect : public AudioEffect {
public:
    explicit EQEffect(const double* values);
    ~EQEffect() override;
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    void SetBand(int32_t band, const std::shared_ptr<AudioEffect>& effect);

private:
    std::weak_ptr<AudioEffect> m_bands[8];
    std::unique_ptr<AudioBuffer> m_copy;
};

// Kinds 0 to 11; an unknown kind gives empty.
std::shared_ptr<AudioEffect> AudioEffect_Create(int32_t kind, const double* values, const AudioDeviceFormat& format);
