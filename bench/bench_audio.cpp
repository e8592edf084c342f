// The audio layer's per-block and per-call costs (a tick and a play
// request at the end). The spatial gains run for
// every mixed source every mix block on the render thread: one positioned
// source on a 5.1 device should take at most 150 ns. A gain set, the call
// every tick makes for every live voice, walks the voice list to its id:
// on the 128th source it should stay under 1 us.
#include <benchmark/benchmark.h>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/SpatialGains.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/AudioEmitter.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/ZBAL_Queue.h"

#include <vector>

namespace {

class BenchDevice : public ALCdevice_struct {
public:
    explicit BenchDevice(int32_t deviceFormat) { format = deviceFormat; }
};

ALCdevice_struct* MakeBenchDevice() { return new BenchDevice(0x10011); }

void BM_SpatialGains(benchmark::State& state)
{
    BenchDevice device(0x120C);
    SetupSpeakerPanning(&device);
    AudioContext context;
    context.listenerAt[2] = 1.0f;
    ALsource source;
    source.position[0] = 3.0f;
    source.position[1] = 1.0f;
    source.position[2] = -4.0f;
    source.velocity[0] = 2.0f;
    SourceMixParams out;
    float x = 0.0f;
    for (auto _ : state) {
        // A source that moves from block to block, as an emitter's does.
        source.position[0] = 3.0f + (x += 0.001f);
        ComputeSpatialGains(source, context, device, 0.8f, true, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SpatialGains);

void BM_SourceSetGain(benchmark::State& state)
{
    ZBALLogOps quiet = {[](int32_t, const char*) {}};
    ZBAL_SetLogOps(&quiet);
    auto* savedFactory = g_OutputDeviceFactory;
    g_OutputDeviceFactory = &MakeBenchDevice;
    ZBAL_Init();
    const uint32_t last = ZBAL_VoiceSources()[ZBAL_VoiceSourceCount() - 1];
    float gain = 0.0f;
    for (auto _ : state) {
        zbalSourcef(last, AL_GAIN, gain);
        gain = gain > 1.0f ? 0.0f : gain + 0.01f;
    }
    ZBAL_Quit();
    g_OutputDeviceFactory = savedFactory;
    ZBAL_SetLogOps(nullptr);
}
BENCHMARK(BM_SourceSetGain);

} // namespace

namespace {

// A layer with every voice busy on a looping sound, the sounds of a quarter
// of them on 32 emitters (four each), every voice's gain ramping.
class BusyLayer {
public:
    BusyLayer()
    {
        ZBALLogOps quiet = {[](int32_t, const char*) {}};
        ZBAL_SetLogOps(&quiet);
        m_savedFactory = g_OutputDeviceFactory;
        g_OutputDeviceFactory = &MakeBenchDevice;
        ZBAL_Init();
        m_samples.assign(48000, 1000);
        ZBAL_BufferSoundCreate(reinterpret_cast<const uint8_t*>(m_samples.data()), 0, 2, 48000, 0, int64_t(m_samples.size() * 2), 0, &m_sound);
        for (int e = 0; e < 32; ++e) {
            int32_t emitter = -1;
            ZBAL_EmitterCreate(&emitter);
            m_emitters.push_back(emitter);
        }
        for (int i = 0; i < 128; ++i) {
            AudioPlayParams play;
            play.sound = m_sound;
            play.priority = 5.0;
            play.loop = true;
            if (i < 128 / 4 * 4 && i % 4 == 0) {
                play.mode = 2;
                play.emitter = m_emitters[size_t(i / 4) % m_emitters.size()];
            }
            uint32_t id = 0;
            ZBAL_AudioPlay(&play, &id);
            ZBAL_AudioSetGain(int32_t(id), 0.5f, 100000);
        }
    }
    ~BusyLayer()
    {
        ZBAL_Quit();
        g_OutputDeviceFactory = m_savedFactory;
        ZBAL_SetLogOps(nullptr);
    }
    int32_t Sound() const { return m_sound; }

private:
    ALCdevice_struct* (*m_savedFactory)() = nullptr;
    std::vector<int16_t> m_samples;
    std::vector<int32_t> m_emitters;
    int32_t m_sound = -1;
};

// One tick of a busy layer: at most 200 us, 1.2% of a frame.
void BM_ZbalTick(benchmark::State& state)
{
    BusyLayer layer;
    for (auto _ : state) ZBAL_Tick();
}
BENCHMARK(BM_ZbalTick)->Unit(benchmark::kMicrosecond);

// A play that steals among 128 busy voices: at most 5 us.
void BM_PlayRequest(benchmark::State& state)
{
    BusyLayer layer;
    double priority = 6.0;
    for (auto _ : state) {
        AudioPlayParams play;
        play.sound = layer.Sound();
        play.priority = priority;
        // Each steal leaves a voice of the new priority: the next asks more.
        priority += 1.0;
        uint32_t id = 0;
        ZBAL_AudioPlay(&play, &id);
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(BM_PlayRequest);

} // namespace
