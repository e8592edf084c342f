// Decoding and converting 1280 x 720 MPEG-4 frames, as the video player
// does each time a frame falls due: a frame-rate goal of 60 per second on
// one core means under 16.7 ms per iteration.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/VideoPlayer.h"
#include "run/Run_Main.h"
#include "videofile/VideoFile.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

// A looping clip of changing colours, written once per run.
std::string WriteClip()
{
    char name[] = "/tmp/quarnel-bench-video-XXXXXX";
    const std::string path = std::string(mkdtemp(name)) + "/clip.mkv";
    VideoClip clip;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.framesPerSecond = 60;
    clip.codec = VideoCodec::MPEG4;
    for (uint32_t i = 0; i < 120; ++i) clip.colours.push_back((i * 0x020301u) & 0xFFFFFFu);
    return VideoFile_Write(path, clip) ? path : std::string();
}

void BM_VideoDecodeAndConvert720p(benchmark::State& state)
{
    const std::string path = WriteClip();
    if (path.empty()) {
        state.SkipWithError("no MPEG-4 encoder");
        return;
    }
    VideoPlayer_Open(path.c_str());
    VideoPlayer_SetLoop(1);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    // One video frame of clock per iteration, so every read decodes one.
    g_FrameInterval = 1000000 / 60 + 1;
    for (auto _ : state) {
        VideoPlayer_Update();
        benchmark::DoNotOptimize(VideoPlayer_ReadFrame(pixels.data(), kWidth, kHeight));
    }
    VideoPlayer_Free();
    g_FrameInterval = 0;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_VideoDecodeAndConvert720p)->Unit(benchmark::kMillisecond);

} // namespace
