// Decoding a 256 x 256 image, as sprite_add and texture pages do: the
// engine's compact format (plain and bzip2) and PNG.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "sprite/Image_Load.h"

namespace {

// Each benchmark builds its encoded image in memory once, before the timed loop, and hands it to
// DecodeEach, which decodes and frees it on every iteration. The plain and packed cases share one
// source stream, so the gap between them is the cost of unpacking bzip2.
constexpr int kSide = 256;

// A gradient with runs: colour sets, small differences and run ops.
std::vector<uint8_t> CompactGradient()
{
    // Width and height are stored low byte first: 256 becomes the bytes 0, 1. The last four header
    // bytes stay zero here; Packed writes a size into its copy.
    std::vector<uint8_t> data = {'f', 'i', 'o', 'q', uint8_t(kSide), uint8_t(kSide >> 8), uint8_t(kSide), uint8_t(kSide >> 8), 0, 0, 0, 0};
    for (int row = 0; row < kSide; ++row) {
        data.insert(data.end(), {0xFE, uint8_t(row), uint8_t(255 - row), 0x40});
        // x takes 32 values (1, 9, ... 249), so a row adds 4 + 64 bytes and the whole stream is 12
        // + 256 * 68 = 17420 bytes.
        for (int x = 1; x < kSide; x += 8) data.insert(data.end(), {0x95, 0x46}); // +1 to each colour, then a run of 7
    }
    return data;
}

std::vector<uint8_t> Packed(const std::vector<uint8_t>& fioq)
{
    std::vector<uint8_t> out(fioq.begin(), fioq.begin() + 12);
    out[0] = '2';
    out[1] = 'z';
    const uint32_t size = uint32_t(fioq.size());
    // The unpacked size, header included, goes in low byte first: 17420 gives 0C 44 00 00.
    for (int i = 0; i < 4; ++i) out[8 + i] = uint8_t(size >> (8 * i));
    // bzip2 can enlarge its input by about 1% plus 600 bytes, so the buffer leaves more room than
    // that.
    std::vector<char> packed(fioq.size() + fioq.size() / 100 + 700);
    unsigned int packedSize = unsigned(packed.size());
    BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, reinterpret_cast<char*>(const_cast<uint8_t*>(fioq.data())), unsigned(fioq.size()), 9, 0, 0);
    out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    return out;
}

std::vector<uint8_t> GradientPng()
{
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i % 4 == 3 ? 255 : (i / 4) % 251);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = kSide;
    png.height = kSide;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second one writes and sets size
    // to the bytes really used.
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

void DecodeEach(benchmark::State& state, const std::vector<uint8_t>& data)
{
    for (auto _ : state) {
        int32_t w = 0;
        int32_t h = 0;
        uint8_t* pixels = Image_Decode(data.data(), int32_t(data.size()), &w, &h);
        // Without this check a rejected image would be timed as a very quick decode.
        if (pixels == nullptr) {
            state.SkipWithError("the image did not decode");
            return;
        }
        benchmark::DoNotOptimize(pixels);
        Image_Free(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_CompactDecode256(benchmark::State& state) { DecodeEach(state, CompactGradient()); }
BENCHMARK(BM_CompactDecode256);

void BM_PackedCompactDecode256(benchmark::State& state) { DecodeEach(state, Packed(CompactGradient())); }
BENCHMARK(BM_PackedCompactDecode256);

void BM_PngDecode256(benchmark::State& state) { DecodeEach(state, GradientPng()); }
BENCHMARK(BM_PngDecode256);

} // namespace
