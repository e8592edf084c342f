// The PNG writer: RGBA rows to a file of the save area or to a buffer.
#include "io/LoadSave.h"

#include <png.h>

#include <csetjmp>

#include "buffer/IBuffer.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// A buffer that cannot take the bytes fails the write, as a file would.
void WriteToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* buffer = static_cast<IBuffer*>(png_get_io_ptr(png));
    if (buffer->WriteBlock(data, 1, int32_t(length)) != int32_t(length)) png_error(png, "buffer full");
}

void FlushNothing(png_structp) {}

// The libpng steps; each failure reports its message and answers false.
bool WritePng(png_structp png, png_infop info, IBuffer* buffer, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (setjmp(png_jmpbuf(png))) {
        g_OutputConsole.Output("[write_png_file] Error during init_io\n");
        return false;
    }
    png_set_write_fn(png, buffer, &WriteToBuffer, &FlushNothing);
    if (setjmp(png_jmpbuf(png))) {
        g_OutputConsole.Output("[write_png_file] Error during writing header\n");
        return false;
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    auto** rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * size_t(height > 0 ? height : 1)));
    for (int32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * 4);
    // Survives the library's longjmp back to the setjmp below.
    volatile bool ok = true;
    if (setjmp(png_jmpbuf(png))) {
        g_OutputConsole.Output("[write_png_file] Error during writing bytes");
        ok = false;
    } else {
        png_write_image(png, rows);
        if (setjmp(png_jmpbuf(png))) {
            g_OutputConsole.Output("[write_png_file] Error during end of write");
            ok = false;
        } else {
            png_write_end(png, nullptr);
        }
    }
    MEM_FREE(rows);
    return ok;
}

} // namespace

// The file form is encoded in memory first and handed to the save area's
// one writer, so a PNG file is made as every other save file is.
bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height, IBuffer* buffer)
{
    if (fileName != nullptr) {
        if (LoadSave_SavePath(fileName).empty()) return false;
        IBuffer encoded(0, BUFFER_GROW, 1);
        return write_png_file(nullptr, pixels, width, height, &encoded) &&
               LoadSave_WriteSaveFile(fileName, encoded.m_pAlignedData, int64_t(encoded.m_UsedSize));
    }
    if (buffer == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    bool ok = false;
    if (png == nullptr) {
        g_OutputConsole.Output("[write_png_file] png_create_write_struct failed\n");
    } else if (png_infop info = png_create_info_struct(png); info == nullptr) {
        g_OutputConsole.Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
    } else {
        ok = WritePng(png, info, buffer, static_cast<const uint8_t*>(pixels), width, height);
        png_destroy_write_struct(&png, &info);
    }
    return ok;
}
