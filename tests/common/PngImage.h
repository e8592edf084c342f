// PNG images for tests: encoded in memory for texture pages and page files,
// read back from the files the engine saves.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include "common/PngEncode.h"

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

// Pixels that differ from expected(x, y), each handed to seen.
inline int Image_VisitWrong(const Image& image, const std::function<uint32_t(int, int)>& expected,
                            const std::function<void(int, int, uint32_t)>& seen)
{
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t got = image.At(x, y);
            if (got != expected(x, y)) seen(x, y, got), ++wrong;
        }
    }
    return wrong;
}

// Pixels that differ from expected(x, y); the first five are reported.
inline int Image_CountWrong(const Image& image, const std::function<uint32_t(int, int)>& expected)
{
    int reported = 0;
    return Image_VisitWrong(image, expected, [&reported](int x, int y, uint32_t got) {
        if (reported++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got;
    });
}

// Whether every pixel is as expected, reporting nothing: for waiting on a
// picture that has not been presented yet.
inline bool Image_Matches(const Image& image, int width, const std::function<uint32_t(int, int)>& expected)
{
    return image.width == width && Image_VisitWrong(image, expected, [](int, int, uint32_t) {}) == 0;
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
