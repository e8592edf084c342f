// PNG images encoded in memory, for texture pages and page files of the
// data files that tests and benchmark games write.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// The PNG file of a width x height image of the given format (a colour map
// when the format has one).
inline std::vector<uint8_t> WritePngMemory(int width, int height, png_uint_32 format, const void* pixels, const void* colourMap = nullptr,
                                           png_uint_32 colourMapEntries = 0)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = format;
    png.colormap_entries = colourMapEntries;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, colourMap);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, colourMap);
    out.resize(size);
    return out;
}

// A width x height image of one 0xAABBGGRR colour per pixel.
inline std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> rgba;
    for (uint32_t p : pixels)
        for (int c = 0; c < 4; ++c) rgba.push_back(uint8_t(p >> (8 * c)));
    return WritePngMemory(width, height, PNG_FORMAT_RGBA, rgba.data());
}

inline std::vector<uint8_t> EncodeFlatPng(int width, int height, uint32_t colour)
{
    return EncodePng(width, height, std::vector<uint32_t>(size_t(width * height), colour));
}
