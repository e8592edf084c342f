// The effects that work sample by sample without memory of the past: a
// linked peak compressor with a hard knee, a sample-and-hold bit crusher
// and a tremolo driven by a wavetable oscillator per channel.
#pragma once

#include <algorithm>

#include "zbal/AudioEffect.h"

class CompressorEffect : public AudioEffect {
public:
    CompressorEffect(const double* values, const AudioDeviceFormat& format);
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    double Envelope() const { return m_envelope; }

private:
    SmoothedGain m_input;
    std::atomic<double> m_threshold;
    std::atomic<double> m_ratio;
    std::atomic<double> m_attack;
    std::atomic<double> m_release;
    SmoothedGain m_output;
    // dB above the threshold, shared by every channel.
    double m_envelope = 0.0;
    // The follower keeps the rate the compressor was made with.
    int32_t m_sampleRate;
    double m_attackCoefficient = 0.0;
    double m_attackSeconds = -1.0;
    double m_releaseCoefficient = 0.0;
    double m_releaseSeconds = -1.0;
};

class BitcrusherEffect : public AudioEffect {
public:
    explicit BitcrusherEffect(const double* values);
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;

private:
    SmoothedGain m_gain;
    std::atomic<int32_t> m_factor;
    std::atomic<int32_t> m_resolution;
    ParameterRamp m_mix;
    double m_held[8] = {};
    int32_t m_holdCounter = 0;
};

// Reads one of five shapes (falling and rising saw, sine, square, triangle)
// from a 512-entry table, interpolated.
class WavetableLFO {
public:
    void SetSampleRate(int32_t rate);
    void SetFrequency(double frequency);
    void SetPhase(double phase, bool addOffset);
    void SetOffset(double offset);
    void SetShape(int32_t shape) { m_shape = std::clamp(shape, 0, 4); }
    double Phase() const { return m_phase; }
    double Next();

private:
    void UpdateIncrement();

    int32_t m_sampleRate = 48000;
    int32_t m_shape = 0;
    double m_frequency = 1.0;
    double m_phase = 0.0;
    double m_increment = 0.0;
    double m_offset = 0.0;
};

class TremoloEffect : public AudioEffect {
public:
    TremoloEffect(const double* values, const AudioDeviceFormat& format);
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    void OnDeviceFormat(const AudioDeviceFormat& format) override;

private:
    // Every channel from channel 0's phase plus its own offset.
    void Resynchronise();

    // The render thread takes up settings made on the main thread at its
    // next block: bit 1 the rate, 2 the offset, 4 the shape.
    void TakeSettings();

    SmoothedGain m_intensity;
    WavetableLFO m_lfos[8];
    std::atomic<int32_t> m_changed{0};
    std::atomic<double> m_rate{1.0};
    std::atomic<double> m_offset{0.0};
    std::atomic<int32_t> m_shape{0};
};
