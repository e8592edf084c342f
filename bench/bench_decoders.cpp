// Ogg Vorbis decoding runs on the decode workers for every streamed voice.
// A ten-second 44100 Hz stereo image read through DecodeInto in 16 KiB
// buffers, as the workers fill a queue, should go at least 50 times faster
// than it plays on one core, and take at most 1.1 times the library's own
// ov_read loop over the same image beside it (the library is the floor).
// "realtime" is seconds of sound decoded per second.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "oggfile/OggFile.h"
#include "zbal/CompressedAudioStream.h"

namespace {

constexpr double kSeconds = 10.0;

const std::vector<uint8_t>& TenSecondImage()
{
    static const std::vector<uint8_t> image = [] {
        OggClip clip;
        clip.frames = int64_t(44100 * kSeconds);
        clip.frequency = 220.0;
        clip.sweepTo = 3520.0;
        return OggFile_Encode(clip);
    }();
    return image;
}

void CountRealTime(benchmark::State& state) { state.counters["realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate); }

void BM_VorbisDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& image = TenSecondImage();
    std::vector<uint8_t> block(16384);
    StreamBuffer buffer;
    for (auto _ : state) {
        VorbisMemoryStream stream(image.data(), int64_t(image.size()));
        stream.OpenStream();
        while (stream.State() == CompressedAudioStream::kReady) {
            buffer.Init(block.data(), block.size(), 1);
            stream.DecodeInto(buffer);
            benchmark::DoNotOptimize(block.data());
        }
    }
    CountRealTime(state);
}
BENCHMARK(BM_VorbisDecode)->Unit(benchmark::kMillisecond);

struct BareImage {
    const std::vector<uint8_t>* bytes;
    size_t offset;
};

size_t BareRead(void* destination, size_t size, size_t count, void* source)
{
    auto* image = static_cast<BareImage*>(source);
    const size_t bytes = std::min(size * count, image->bytes->size() - image->offset);
    std::memcpy(destination, image->bytes->data() + image->offset, bytes);
    image->offset += bytes;
    return bytes;
}

int BareSeek(void* source, ogg_int64_t offset, int origin)
{
    auto* image = static_cast<BareImage*>(source);
    const int64_t size = int64_t(image->bytes->size());
    const int64_t to = origin == SEEK_SET ? offset : origin == SEEK_CUR ? int64_t(image->offset) + offset : size - offset;
    if (to < 0 || to > size) return -1;
    image->offset = size_t(to);
    return 0;
}

long BareTell(void* source) { return long(static_cast<BareImage*>(source)->offset); }

void BM_VorbisDecodeBareLibrary(benchmark::State& state)
{
    const std::vector<uint8_t>& image = TenSecondImage();
    const ov_callbacks callbacks = {&BareRead, &BareSeek, nullptr, &BareTell};
    std::vector<char> block(16384);
    for (auto _ : state) {
        BareImage source{&image, 0};
        OggVorbis_File decoder;
        if (ov_open_callbacks(&source, &decoder, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("the image does not open");
            return;
        }
        int section = 0;
        while (ov_read(&decoder, block.data(), int(block.size()), 0, 2, 1, &section) > 0) benchmark::DoNotOptimize(block.data());
        ov_clear(&decoder);
    }
    CountRealTime(state);
}
BENCHMARK(BM_VorbisDecodeBareLibrary)->Unit(benchmark::kMillisecond);

} // namespace
