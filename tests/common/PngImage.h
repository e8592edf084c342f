// PNG images for tests: encoded in memory for texture pages and page files,
// read back from the files the engine saves.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = &rgba[size_t(y * width + x) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

// Pixels that differ from expected(x, y); the first five are reported.
inline int Image_CountWrong(const Image& image, const std::function<uint32_t(int, int)>& expected)
{
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t got = image.At(x, y);
            if (got != expected(x, y) && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got;
        }
    }
    return wrong;
}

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

inline bool ReadPng(const std::string& path, Image* image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image->width = int(png.width);
    image->height = int(png.height);
    image->rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr) != 0;
}

inline bool ReadPngMemory(const uint8_t* data, size_t size, Image* image)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) return false;
    png.format = PNG_FORMAT_RGBA;
    image->width = int(png.width);
    image->height = int(png.height);
    image->rgba.resize(PNG_IMAGE_SIZE(png));
    return png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr) != 0;
}
