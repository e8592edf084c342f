#include "sprite/Image_Load.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "graphics_api/opengl/TexturesM.h"
#include "platform/Console.h"
#include "platform/JobManager.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kRawHeaderBytes = 16;
constexpr int32_t kDdsHeaderBytes = 128; // "DDS " and the 124-byte header
constexpr int32_t kDx10HeaderBytes = 20;
constexpr uint32_t kDxgiBc7 = 98;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint32_t Tag(const char (&t)[5]) { return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 | uint32_t(uint8_t(t[3])) << 24; }

bool ReadRawHeader(const uint8_t* data, int32_t size, ImageHeader* header)
{
    if (size < kRawHeaderBytes) return false;
    const uint32_t width = U32(data + 4);
    const uint32_t height = U32(data + 8);
    header->format = U32(data + 12) == 1 ? SURFACE_RGBA4 : SURFACE_RGBA8;
    // The sizes are the file's word: the pixels they promise must be there.
    const uint64_t bytes = uint64_t(width) * height * uint64_t(Surface_FormatPixelSize(header->format));
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || kRawHeaderBytes + bytes > uint64_t(size)) return false;
    header->width = int32_t(width);
    header->height = int32_t(height);
    return true;
}

// The offset of the first level, or -1 when any level would lie outside.
int32_t DdsDataOffset(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    const int32_t offset = kDdsHeaderBytes + (U32(data + 84) == Tag("DX10") ? kDx10HeaderBytes : 0);
    int64_t end = offset;
    for (int32_t level = 0; level < std::max(1, mipCount); ++level) {
        end += Surface_FormatLevelBytes(format, width, height);
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return end <= size ? offset : -1;
}

// Halves an RGBA8 image in place of a new one while the scale allows.
uint8_t* ApplyTextureScale(uint8_t* pixels, int32_t* width, int32_t* height)
{
    for (int32_t scale = g_TextureScale; scale > 1 && *width > 1 && *height > 1; scale /= 2) {
        const int32_t w = *width / 2;
        const int32_t h = *height / 2;
        auto* half = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * size_t(h) * 4));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                for (int32_t c = 0; c < 4; ++c) {
                    int32_t sum = 0;
                    for (int32_t d = 0; d < 4; ++d) sum += pixels[(size_t(y * 2 + d / 2) * size_t(*width) + size_t(x * 2 + d % 2)) * 4 + size_t(c)];
                    half[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / 4);
                }
            }
        }
        MEM_FREE(pixels);
        pixels = half;
        *width = w;
        *height = h;
    }
    return pixels;
}

struct PngJob {
    const uint8_t* data;
    int32_t size;
    ImageDecodeCompletion completion;
    int32_t requestId;
    bool scalable;
};

void RunPngJob(void* argument)
{
    auto* job = static_cast<PngJob*>(argument);
    int32_t width = -1;
    int32_t height = -1;
    uint8_t* pixels = ReadPNG(job->data, job->size, &width, &height, job->scalable);
    job->completion(pixels, width, height, job->requestId);
    MEM_FREE(job);
}

} // namespace

ImageKind Image_GetKind(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size < 4) return IMAGE_NONE;
    const uint32_t word = U32(data);
    if (word == Tag("RAW ")) return IMAGE_RAW;
    if (word == 0x474E5089u) return IMAGE_PNG;
    if (word == Tag("GIF8")) return IMAGE_GIF;
    if (word == Tag("fioq") || word == Tag("2zoq")) return IMAGE_COMPACT;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return IMAGE_JPEG;
    if (word == Tag("DDS ")) return IMAGE_DDS;
    return IMAGE_NONE;
}

bool Image_ReadHeader(const uint8_t* data, int32_t size, ImageHeader* header)
{
    *header = ImageHeader{Image_GetKind(data, size), 1, 1, SURFACE_RGBA8, 0, true, false};
    switch (header->kind) {
    case IMAGE_NONE: return false;
    case IMAGE_RAW: header->fixedFormat = true; return ReadRawHeader(data, size, header);
    case IMAGE_DDS:
        header->fixedFormat = true;
        return Image_ReadDDS(data, size, &header->width, &header->height, &header->format, &header->mipCount);
    case IMAGE_PNG: header->readable = ReadPNG(data, size, &header->width, &header->height); break;
    case IMAGE_COMPACT:
        if (size >= 8) {
            header->width = int32_t(data[4] | data[5] << 8);
            header->height = int32_t(data[6] | data[7] << 8);
        }
        break;
    default: header->readable = false; break; // GIF and JPEG headers need their decoders
    }
    if (!header->readable) header->width = header->height = 1;
    return true;
}

bool Image_DecodeForTexture(const uint8_t* data, int32_t size, bool scalable, ImageSource* out)
{
    *out = ImageSource{nullptr, 0, 0, false};
    ImageHeader header;
    if (!Image_ReadHeader(data, size, &header)) return false;
    switch (header.kind) {
    case IMAGE_RAW: *out = ImageSource{data + kRawHeaderBytes, header.width, header.height, false}; return true;
    case IMAGE_DDS: out->pixels = Image_ReadDDS(data, size, &out->width, &out->height); return out->pixels != nullptr;
    case IMAGE_PNG:
        out->pixels = ReadPNG(data, size, &out->width, &out->height, scalable);
        out->owned = true;
        return out->pixels != nullptr;
    default: return false;
    }
}

void Image_FreeDecoder(uint8_t* pixels) { MEM_FREE(pixels); }

bool ReadPNG(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        g_OutputConsole.Output("Not a PNG\n");
        return false;
    }
    // The simplified reader keeps libpng's error jumps inside itself.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size_t(size))) {
        g_OutputConsole.Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    png_image_free(&image);
    return true;
}

uint8_t* ReadPNG(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool scalable)
{
    *width = *height = -1;
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return nullptr;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size_t(size))) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) {
        png_image_free(&image);
        MEM_FREE(pixels);
        return nullptr;
    }
    int32_t w = int32_t(image.width);
    int32_t h = int32_t(image.height);
    if (scalable) pixels = ApplyTextureScale(pixels, &w, &h);
    *width = w;
    *height = h;
    return pixels;
}

bool ReadPNG(const uint8_t* data, int32_t size, ImageDecodeCompletion completion, int32_t requestId, int32_t token, bool scalable)
{
    if (g_pJobManager == nullptr || completion == nullptr) return false;
    auto* job = static_cast<PngJob*>(MEM_ALLOC(sizeof(PngJob)));
    *job = PngJob{data, size, completion, requestId, scalable};
    if (g_pJobManager->Submit(&RunPngJob, job, token, nullptr, 0, false) < 0) {
        MEM_FREE(job);
        return false;
    }
    return true;
}

bool Image_ReadDDS(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, int32_t* format, int32_t* mipCount)
{
    if (size < kDdsHeaderBytes || U32(data) != Tag("DDS ") || U32(data + 4) != 124) return false;
    const uint32_t fourCC = U32(data + 84);
    if (fourCC == Tag("DXT5"))
        *format = 5;
    else if (fourCC == 0xFFFFFFFFu)
        *format = 17;
    else if (fourCC == Tag("DX10") && size >= kDdsHeaderBytes + kDx10HeaderBytes && U32(data + kDdsHeaderBytes) == kDxgiBc7)
        *format = 16;
    else
        return false;
    const uint32_t h = U32(data + 12);
    const uint32_t w = U32(data + 16);
    const uint32_t mips = U32(data + 28);
    if (w == 0 || h == 0 || w > 65536 || h > 65536 || mips > 32) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    *mipCount = int32_t(mips);
    // Every level the header promises must lie inside the data.
    return DdsDataOffset(data, size, *width, *height, *format, *mipCount) >= 0;
}

const uint8_t* Image_ReadDDS(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    int32_t format = 0;
    int32_t mips = 0;
    if (!Image_ReadDDS(data, size, width, height, &format, &mips)) return nullptr;
    return data + DdsDataOffset(data, size, *width, *height, format, mips);
}
