// GIF and JPEG decoding through giflib and libjpeg (its version-62 interface).
//
// Both read from memory through sources of our own that never hand the
// library a byte past the given size. libjpeg's fatal errors return by a
// long jump into the frame that set it, which owns no C++ object, so the
// decoder frees what it allocated before anything is raised.
#include <gif_lib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "code/Code_Error.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprite/Image_Load.h"

namespace {

// ---- GIF ----

constexpr int32_t kGifControlExtensionBytes = 4;

struct GifSource {
    const uint8_t* data;
    int32_t size;
    int32_t at;
};

int GifRead(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (count < 0 || count > source->size - source->at) return 0;
    std::memcpy(out, source->data + source->at, size_t(count));
    source->at += count;
    return count;
}

GifFileType* GifOpen(GifSource* source)
{
    int error = 0;
    return DGifOpen(source, &GifRead, &error);
}

void GifClose(GifFileType* gif)
{
    int error = 0;
    DGifCloseFile(gif, &error);
}

int32_t GifTransparentIndex(const SavedImage& image)
{
    int32_t index = -1;
    for (int32_t i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == kGifControlExtensionBytes && (block.Bytes[0] & 1) != 0)
            index = block.Bytes[3];
    }
    return index;
}

// The first image at its place on the cleared screen: parts outside the
// screen are cut, and an index past the colour map reads as transparent.
void GifPaint(const SavedImage& image, const ColorMapObject* map, int32_t transparent, uint8_t* pixels, int32_t width, int32_t height)
{
    const GifImageDesc& d = image.ImageDesc;
    if (image.RasterBits == nullptr) return;
    for (int32_t y = 0; y < d.Height; ++y) {
        const int32_t sy = d.Top + y;
        if (sy < 0 || sy >= height) continue;
        for (int32_t x = 0; x < d.Width; ++x) {
            const int32_t sx = d.Left + x;
            if (sx < 0 || sx >= width) continue;
            const int32_t index = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
            uint8_t* p = pixels + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
            if (index >= map->ColorCount) {
                p[3] = 0;
                continue;
            }
            p[0] = map->Colors[index].Red;
            p[1] = map->Colors[index].Green;
            p[2] = map->Colors[index].Blue;
            p[3] = index == transparent ? 0 : 255;
        }
    }
}

// Transparent pixels take the mean colour of their opaque neighbours, so
// filtering at the edges does not pull in a stray colour. Only opaque
// pixels are read, so the order does not matter.
void GifBleed(uint8_t* pixels, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            if (p[3] != 0) continue;
            int32_t sum[3] = {0, 0, 0};
            int32_t count = 0;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const uint8_t* n = pixels + (size_t(ny) * size_t(width) + size_t(nx)) * 4;
                    if (n[3] == 0) continue;
                    for (int32_t c = 0; c < 3; ++c) sum[c] += n[c];
                    ++count;
                }
            }
            if (count == 0) continue;
            for (int32_t c = 0; c < 3; ++c) p[c] = uint8_t(sum[c] / count);
        }
    }
}

uint8_t* GifReadFailed(GifFileType* gif)
{
    if (gif != nullptr) GifClose(gif);
    g_DebugConsole.Output("ReadGIF :: a GIF error occured\n");
    return nullptr;
}

uint8_t* DecodeGifJob(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool bleed)
{
    return ReadGIF(data, size, width, height, 0, bleed);
}

// ---- JPEG ----

constexpr int32_t kJpegMessageBytes = JMSG_LENGTH_MAX;
const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
    char message[kJpegMessageBytes];
};

void JpegExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    g_DebugConsole.Output("%s\n", error->message);
    std::longjmp(error->back, 1);
}

void JpegOutputMessage(j_common_ptr info)
{
    char text[kJpegMessageBytes];
    info->err->format_message(info, text);
    g_DebugConsole.Output("%s\n", text);
}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// The source over the data, and whether its end was reached.
struct JpegSource {
    jpeg_source_mgr manager;
    bool ended;
};

// Data that ends early gets an end marker rather than bytes from beyond it.
boolean JpegFill(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    reinterpret_cast<JpegSource*>(info->src)->ended = true;
    info->src->next_input_byte = kFakeEnd;
    info->src->bytes_in_buffer = sizeof kFakeEnd;
    return TRUE;
}

void JpegSkip(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    const size_t skip = std::min(size_t(count), source->bytes_in_buffer);
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

void JpegSetSource(j_decompress_ptr info, JpegSource* own, const uint8_t* data, int32_t size)
{
    own->ended = false;
    jpeg_source_mgr* source = &own->manager;
    source->next_input_byte = data;
    source->bytes_in_buffer = size_t(size);
    source->init_source = &JpegInitSource;
    source->fill_input_buffer = &JpegFill;
    source->skip_input_data = &JpegSkip;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &JpegTermSource;
    info->src = source;
}

// Reads the header again as long as only tables were read, but not past the
// end of the data: a file of tables alone would otherwise read the fake end
// marker for ever.
bool JpegReadHeader(j_decompress_ptr info)
{
    int status = JPEG_HEADER_TABLES_ONLY;
    while (status == JPEG_HEADER_TABLES_ONLY && !reinterpret_cast<JpegSource*>(info->src)->ended) status = jpeg_read_header(info, FALSE);
    return status == JPEG_HEADER_OK;
}

void JpegConvertRow(const uint8_t* row, int32_t components, int32_t width, uint8_t* out)
{
    for (int32_t x = 0; x < width; ++x, out += 4) {
        const uint8_t* in = row + size_t(x) * size_t(components);
        if (components == 1) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = 255;
        } else if (components == 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        } else {
            std::memcpy(out, in, 4);
        }
    }
}

// The whole decode (or, header only, the size, answering the data itself as
// the mark of success); on a fatal error the message is left in
// error->message and null is returned with every buffer freed. Nothing in this frame has a
// destructor: the long jump lands here.
uint8_t* JpegDecodeInto(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool headerOnly, JpegError* error)
{
    jpeg_decompress_struct info;
    JpegSource source;
    uint8_t* volatile row = nullptr;
    uint8_t* volatile pixels = nullptr;
    info.err = jpeg_std_error(&error->manager);
    error->manager.error_exit = &JpegExit;
    error->manager.output_message = &JpegOutputMessage;
    error->message[0] = '\0';
    if (setjmp(error->back)) {
        jpeg_destroy_decompress(&info);
        MEM_FREE(row);
        MEM_FREE(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    JpegSetSource(&info, &source, data, size);
    if (!JpegReadHeader(&info)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    if (headerOnly) {
        jpeg_calc_output_dimensions(&info);
        *width = int32_t(info.output_width);
        *height = int32_t(info.output_height);
        jpeg_destroy_decompress(&info);
        return const_cast<uint8_t*>(data);
    }
    jpeg_start_decompress(&info);
    const int32_t w = int32_t(info.output_width);
    const int32_t h = int32_t(info.output_height);
    const int32_t components = info.output_components;
    if (components != 1 && components != 3 && components != 4) ERREXIT(&info, JERR_BAD_IN_COLORSPACE);
    row = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * size_t(components)));
    pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * size_t(h) * 4));
    while (info.output_scanline < info.output_height) {
        const int32_t y = int32_t(info.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        JpegConvertRow(row, components, w, pixels + size_t(y) * size_t(w) * 4);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MEM_FREE(row);
    *width = w;
    *height = h;
    return pixels;
}

uint8_t* DecodeJpegJob(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool)
{
    JpegError error;
    *width = *height = -1;
    return data != nullptr && size > 0 ? JpegDecodeInto(data, size, width, height, false, &error) : nullptr;
}

} // namespace

bool GIF_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    GifSource source{data, size, 0};
    GifFileType* gif = data != nullptr ? GifOpen(&source) : nullptr;
    if (gif == nullptr) return false;
    *width = gif->SWidth;
    *height = gif->SHeight;
    GifClose(gif);
    return true;
}

uint8_t* ReadGIF(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, int32_t, bool bleed)
{
    *width = *height = -1;
    GifSource source{data, size, 0};
    GifFileType* gif = data != nullptr ? GifOpen(&source) : nullptr;
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0) return GifReadFailed(gif);
    const SavedImage& first = gif->SavedImages[0];
    const int32_t transparent = GifTransparentIndex(first);
    const int32_t w = gif->SWidth;
    const int32_t h = gif->SHeight;
    auto* pixels = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(w) * size_t(h) * 4, __FILE__, __LINE__, true));
    const ColorMapObject* map = first.ImageDesc.ColorMap != nullptr ? first.ImageDesc.ColorMap : gif->SColorMap;
    if (map != nullptr) {
        GifPaint(first, map, transparent, pixels, w, h);
        if (bleed) GifBleed(pixels, w, h);
    }
    GifClose(gif);
    *width = w;
    *height = h;
    return pixels;
}

void GIF_Free(uint8_t* pixels) { MEM_FREE(pixels); }

bool GIF_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool)
{
    // The worker always bleeds, as the texture path does.
    return Image_SubmitDecode(&DecodeGifJob, data, size, callback, user, token, true);
}

bool JPEG_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    JpegError error;
    return data != nullptr && size > 0 && JpegDecodeInto(data, size, width, height, true, &error) != nullptr;
}

uint8_t* JPEG_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (data == nullptr || size <= 0) return nullptr;
    JpegError error;
    uint8_t* pixels = JpegDecodeInto(data, size, width, height, false, &error);
    if (pixels == nullptr && error.message[0] != '\0') RaiseScriptError("%s", error.message);
    return pixels;
}

void JPEG_Free(uint8_t* pixels) { MEM_FREE(pixels); }

bool JPEG_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool flag)
{
    return Image_SubmitDecode(&DecodeJpegJob, data, size, callback, user, token, flag);
}
