// The effects with memory of the past: a feedback delay of up to five
// seconds with fractional times, and a reverberator of eight damped combs
// and four allpasses per channel. Both reallocate their memory when the
// output device changes, and keep running while bypassed, so a tail is
// heard again when bypass goes off.
#pragma once

#include <vector>

#include "zbal/AudioEffect.h"
#include "zbal/AudioMixer.h"

// The ring of past samples, a write index per channel. Indices survive a
// resize that keeps the channel count.
class DelayLine : public AudioBuffer {
public:
    void Resize(int32_t channels, int32_t frames) override;
    int32_t& WriteIndex(int32_t channel) { return m_writeIndex[size_t(channel)]; }

private:
    std::vector<int32_t> m_writeIndex;
};

class DelayEffect : public AudioEffect {
public:
    DelayEffect(const double* values, const AudioDeviceFormat& format);
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    void OnDeviceFormat(const AudioDeviceFormat& format) override;

private:
    ParameterRamp m_time;
    ParameterRamp m_feedback;
    ParameterRamp m_mix;
    DelayLine m_line;
    int32_t m_sampleRate = 0;
};

struct ReverbComb {
    std::vector<float> buffer;
    int32_t index = 0;
    float damp1 = 0.0f;
    float damp2 = 0.0f;
    std::atomic<float> feedback{0.0f};
    float filterStore = 0.0f;
};

struct ReverbAllpass {
    std::vector<float> buffer;
    int32_t index = 0;
    float feedback = 0.0f;
};

class Reverb1Effect : public AudioEffect {
public:
    Reverb1Effect(const double* values, const AudioDeviceFormat& format);
    void Process(float* data, int32_t channels, int32_t frames) override;
    void SetParameter(int32_t index, double value) override;
    void OnDeviceFormat(const AudioDeviceFormat& format) override;
    // The frames of a channel's first comb, for the tests.
    size_t CombLength(int32_t channel) const { return m_combs[size_t(channel) * 8].buffer.size(); }
    float CombFeedback(int32_t channel) const { return m_combs[size_t(channel) * 8].feedback.load(); }
    int32_t Channels() const { return m_channels; }

private:
    void TuneChannel(int32_t channel);
    float ProcessChannel(int32_t channel, float x);

    ReverbComb m_combs[64];
    ReverbAllpass m_allpasses[32];
    ParameterRamp m_mix;
    std::atomic<float> m_room{0.0f};
    std::atomic<float> m_damp{0.0f};
    int32_t m_appliedRate = 0;
    int32_t m_channels = 0;
};
