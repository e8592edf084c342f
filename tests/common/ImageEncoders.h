// Encoded images for the decoder and sprite tests, made with the same
// libraries the engine reads them with: grey and palette PNGs, JPEGs,
// GIFs with a transparent index, and bzip2 streams for the compact format.
#pragma once

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "common/PngImage.h"

// A 16-bit grey image (values 0..65535 per pixel, rows from the top).
inline std::vector<uint8_t> EncodeGrey16Png(int width, int height, const std::vector<uint16_t>& values)
{
    return WritePngMemory(width, height, PNG_FORMAT_LINEAR_Y, values.data());
}

// A palette image: each pixel an index into the 0xAABBGGRR palette (whose
// alpha values become the transparency chunk).
inline std::vector<uint8_t> EncodePalettePng(int width, int height, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indices)
{
    std::vector<uint8_t> map;
    for (uint32_t p : palette)
        for (int c = 0; c < 4; ++c) map.push_back(uint8_t(p >> (8 * c)));
    return WritePngMemory(width, height, PNG_FORMAT_RGBA_COLORMAP, indices.data(), map.data(), png_uint_32(palette.size()));
}

// A baseline JPEG of 1 (grey) or 3 (RGB) components, quality 100.
inline std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

inline int GifWriteToVector(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// A GIF: one image of the given indices over a screen of the same size (or
// a larger screen with the image at left, top), a global palette of 0xBBGGRR
// colours, and a graphics control extension when transparent >= 0.
inline std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indices,
                                      int transparent, int screenWidth = 0, int screenHeight = 0, int left = 0, int top = 0)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &GifWriteToVector, &error);
    int mapSize = 2;
    while (mapSize < int(palette.size())) mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{uint8_t(palette[i]), uint8_t(palette[i] >> 8), uint8_t(palette[i] >> 16)};
    ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenWidth > 0 ? screenWidth : width, screenHeight > 0 ? screenHeight : height, 8, 0, map);
    if (transparent >= 0) {
        const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, left, top, width, height, false, nullptr);
    for (int y = 0; y < height; ++y) EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + size_t(y * width)), width);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

inline std::vector<uint8_t> Bzip2(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out(data.size() + data.size() / 100 + 700);
    unsigned int size = unsigned(out.size());
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size, const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                             unsigned(data.size()), 9, 0, 0);
    out.resize(size);
    return out;
}

// A compact image: the 12-byte header (magic, u16 width and height, u32
// value) and its op stream.
inline std::vector<uint8_t> CompactImage(const char* magic, int width, int height, uint32_t value, const std::vector<uint8_t>& ops)
{
    std::vector<uint8_t> out(magic, magic + 4);
    out.insert(out.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), uint8_t(value), uint8_t(value >> 8),
                           uint8_t(value >> 16), uint8_t(value >> 24)});
    out.insert(out.end(), ops.begin(), ops.end());
    return out;
}

// The bzip2 form of a "fioq" image.
inline std::vector<uint8_t> PackedCompactImage(const std::vector<uint8_t>& fioq)
{
    std::vector<uint8_t> out = CompactImage("2zoq", fioq[4] | fioq[5] << 8, fioq[6] | fioq[7] << 8, uint32_t(fioq.size()), {});
    const std::vector<uint8_t> packed = Bzip2(fioq);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// A DDS file: the 128-byte header (size 124, pixel-format size 32, flags
// 4, the four-character code) and the payload as given.
inline std::vector<uint8_t> DdsFile(const char* fourCC, int width, int height, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> out(128, 0);
    const auto put = [&out](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);
    put(12, uint32_t(height));
    put(16, uint32_t(width));
    put(76, 32);
    put(80, 4);
    std::memcpy(&out[84], fourCC, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// DXT5 blocks of an image (0xAABBGGRR words, rows from the top) whose 4 x 4
// blocks hold at most two colours, each exact in 5:6:5 (every channel 0 or
// 255), and alphas 0 or 255. Only the end colours and alphas are used, which
// every decoder gives back exactly.
inline std::vector<uint8_t> EncodeDxt5Blocks(int width, int height, const std::vector<uint32_t>& pixels)
{
    const auto to565 = [](uint32_t p) {
        return uint16_t(((p & 0xFF) >> 3) << 11 | ((p >> 8 & 0xFF) >> 2) << 5 | (p >> 16 & 0xFF) >> 3);
    };
    std::vector<uint8_t> out;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            uint16_t ends[2] = {0, 0};
            int endCount = 0;
            uint64_t alphaBits = 0;
            uint32_t colourBits = 0;
            for (int t = 0; t < 16; ++t) {
                const int x = std::min(bx * 4 + t % 4, width - 1), y = std::min(by * 4 + t / 4, height - 1);
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                const uint16_t c = to565(p);
                if (endCount == 0 || (endCount == 1 && c != ends[0])) ends[endCount++] = c;
                colourBits |= uint32_t(c == ends[0] ? 0 : 1) << (2 * t);
                // Alpha ends 255 and 0: index 0 opaque, 1 clear.
                alphaBits |= uint64_t((p >> 24) == 0 ? 1 : 0) << (3 * t);
            }
            if (endCount == 1) ends[1] = ends[0];
            out.insert(out.end(), {255, 0});
            for (int i = 0; i < 6; ++i) out.push_back(uint8_t(alphaBits >> (8 * i)));
            out.insert(out.end(), {uint8_t(ends[0]), uint8_t(ends[0] >> 8), uint8_t(ends[1]), uint8_t(ends[1] >> 8)});
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(colourBits >> (8 * i)));
        }
    }
    return out;
}
