// Bitmaps and the PNG writer.
//
// Least form: the PNG writer only; pixels are 4 bytes each (red, green,
// blue, alpha), rows from the top, each directly after the previous one.
#pragma once

#include <cstdint>

class IBuffer;

// With a file name: a file in the save area (its folders made); without
// one: appended to the buffer. True only when every step succeeded.
bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height, IBuffer* buffer = nullptr);
