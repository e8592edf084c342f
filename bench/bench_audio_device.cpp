// The sound devices' own costs, apart from the mix.
//
// BM_CaptureConvert: the capture thread's work on a 10 ms packet of a
// 16000 Hz mono float stream, 160 frames converted to 16-bit samples and
// written into the 64000-byte ring: under 2 us.
//
// BM_SdlRenderPeriod: one turn of the output device's render loop on SDL's
// dummy driver, topping its queue up by one 1024-frame period. The layer is
// not started, so the mix pass shrinks to the silence it writes and what is
// timed is the turn itself (the queue's depth, the catch-up check, the test
// capture hook, the queueing): under 20 us a period. The dummy driver plays
// in real time, so each turn first waits, untimed, for a period to drain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "linux/audio_device/AudioDevice.h"
#include "zbal/ALCdevice_capture.h"
#include "zbal/ALCdevice_sdl.h"
#include "zbal/ALsource.h"
#include "zbal/ZBAL_Platform.h"

namespace {

void BM_CaptureConvert(benchmark::State& state)
{
    constexpr int32_t kPacket = 160;
    std::vector<float> packet(kPacket);
    for (int32_t i = 0; i < kPacket; ++i) packet[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 440.0 * i / 16000.0));
    std::vector<int16_t> samples(kCaptureStaging);
    CaptureRing ring(64000);
    // Read out whenever the ring fills, as the audio update would: once in
    // 200 packets.
    std::vector<uint8_t> drained(64000);
    for (auto _ : state) {
        const int32_t made = Capture_ConvertFloat(packet.data(), kPacket, 1, 16000, samples.data());
        const uint64_t bytes = uint64_t(made) * 2;
        if (ring.Write(samples.data(), bytes) < bytes) ring.Read(drained.data(), drained.size());
    }
}
BENCHMARK(BM_CaptureConvert);

void BM_SdlRenderPeriod(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ZBALLogOps quiet = {[](int32_t, const char*) {}};
    ZBAL_SetLogOps(&quiet);
    auto owned = std::make_unique<AudioOutputStream>();
    AudioOutputStream* stream = owned.get();
    ALCdevice_sdl device(std::move(owned));
    device.Open("null");
    if (zbalGetError() != AL_NO_ERROR) {
        state.SkipWithError("the dummy driver did not open");
        ZBAL_SetLogOps(nullptr);
        return;
    }
    const int32_t period = device.Layout().frames;
    stream->Resume();
    for (auto _ : state) {
        while (device.QueuedFrames() > period) ZBALThread::SleepMs(1);
        const auto start = std::chrono::steady_clock::now();
        const int32_t frames = device.RenderOnce();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() * double(period) / double(std::max(frames, 1)));
    }
    ZBAL_SetLogOps(nullptr);
}
BENCHMARK(BM_SdlRenderPeriod)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
