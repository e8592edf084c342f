// The audio layer's per-block and per-call costs. The spatial gains run for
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
