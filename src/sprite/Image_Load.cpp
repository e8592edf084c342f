/*
 * Recognises image data by its first bytes, reads its size and turns it into RGBA8 pixels, while
 * raw and DDS data are handed out as pointers into the input. Headers are checked before pixels
 * are touched, and a failed decode gives null, usually with both sides at -1. Decoded pixels come
 * from MEM_ALLOC and belong to the caller, except those of PNG_Decode, which stay in one shared
 * slot until the next call or Image_FreeDecoder. The asynchronous calls wrap the same decoders in
 * a job that passes its result to a callback, so the input must outlive that job.
 */
#include "sprite/Image_Load.h"

#include <bzlib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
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
constexpr int32_t kPngSignatureBytes = 8;
// Four bytes of tag, two 16-bit sides and a word that only the packed "2zoq" form uses, as its
// unpacked size.
constexpr int32_t kCompactHeaderBytes = 12;
constexpr uint32_t kAstcMagic = 0x5CA1AB13u;
// The same number that DDS_GetInfo reports for a DXT5 texture.
constexpr int32_t kDxt5Format = 5;
constexpr int32_t kDxt5BlockBytes = 16;

// Built byte by byte, low byte first, so the pointer needs no alignment and the result does not
// depend on the host's byte order.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Packs the letters in the order U32 reads them, so both sides compare directly: "DDS " gives
// 0x20534444. The array reference accepts only literals of exactly four characters and their
// terminator.
constexpr uint32_t Tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 | uint32_t(uint8_t(t[3])) << 24;
}

bool ReadRawHeader(const uint8_t* data, int32_t size, ImageHeader* header)
{
    if (size < kRawHeaderBytes) return false;
    const uint32_t width = U32(data + 4);
    const uint32_t height = U32(data + 8);
    header->format = U32(data + 12) == 1 ? SURFACE_RGBA4 : SURFACE_RGBA8;
    // The sizes are the file's word: the pixels they promise must be there.
    const uint64_t bytes = uint64_t(width) * height * uint64_t(Surface_FormatPixelSize(header->format));
    // The side limits are tested before the sum matters. At four bytes a pixel, the largest sides
    // that pass give a product just under 2^64, so the 64-bit arithmetic cannot wrap into a small
    // value that would fit the data.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || kRawHeaderBytes + bytes > uint64_t(size)) return false;
    header->width = int32_t(width);
    header->height = int32_t(height);
    return true;
}

// The offset of the first level, or -1 when any level would lie outside.
int32_t DdsDataOffset(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    // The pixels start at byte 128, or at 148 when the DX10 header follows the first one.
    const int32_t offset = kDdsHeaderBytes + (U32(data + 84) == Tag("DX10") ? kDx10HeaderBytes : 0);
    int64_t end = offset;
    // A mip count of 0 still means one level, the image itself.
    for (int32_t level = 0; level < std::max(1, mipCount); ++level) {
        end += Surface_FormatLevelBytes(format, width, height);
        // Sides round up, as in 5, 3, 2, 1, so they never reach 0 however many levels are counted.
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return end <= size ? offset : -1;
}

uint32_t U24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// ---- block data ----

// A 5:6:5 colour as red, green, blue bytes, the top bits repeated below.
void Expand565(uint32_t c, uint8_t* rgb)
{
    const uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    // Repeating the top bits makes full intensity reach 255: 31 becomes 248 | 7 = 255, where a
    // plain shift would stop at 248.
    rgb[0] = uint8_t(r << 3 | r >> 2);
    rgb[1] = uint8_t(g << 2 | g >> 4);
    rgb[2] = uint8_t(b << 3 | b >> 2);
}

// One DXT5 block into 16 words (red in bits 0-7, alpha in 24-31): eight
// bytes of alpha (two ends and sixteen 3-bit indices), then a colour block
// that always takes four colours, its two ends and the thirds between them.
void DecodeDxt5Block(const uint8_t* block, uint32_t* out)
{
    const uint32_t a0 = block[0], a1 = block[1];
    // The zero fill matters: when a0 <= a1 the loop never writes entry 6, which must stay 0 for
    // fully transparent texels.
    uint32_t alpha[8] = {a0, a1};
    for (uint32_t i = 1; i < 7; ++i) {
        // The order of the two ends picks the table. With a0 > a1 there are six blends: 255 and 0
        // give (6 * 255 + 3) / 7 = 219 for entry 2. Otherwise there are four, and entries 6 and 7
        // hold 0 and 255. The added 3 or 2 rounds to the nearest value.
        if (a0 > a1) alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        else if (i < 5) alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    }
    if (a0 <= a1) alpha[7] = 255;
    uint8_t colour[4][3];
    Expand565(U16(block + 8), colour[0]);
    Expand565(U16(block + 10), colour[1]);
    for (int32_t c = 0; c < 3; ++c) {
        // The added 1 rounds to nearest: ends of 255 and 0 give 511 / 3 = 170 here and 256 / 3 =
        // 85 for the other third.
        colour[2][c] = uint8_t((2 * colour[0][c] + colour[1][c] + 1) / 3);
        colour[3][c] = uint8_t((colour[0][c] + 2 * colour[1][c] + 1) / 3);
    }
    uint64_t alphaBits = 0;
    // The 48 index bits are joined first because a 3-bit index can cross a byte border: texel 2
    // uses bits 6 to 8.
    for (int32_t i = 0; i < 6; ++i) alphaBits |= uint64_t(block[2 + i]) << (8 * i);
    const uint32_t colourBits = U32(block + 12);
    for (int32_t t = 0; t < 16; ++t) {
        const uint8_t* rgb = colour[colourBits >> (2 * t) & 3];
        out[t] = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | alpha[alphaBits >> (3 * t) & 7] << 24;
    }
}

// The caller must have checked that both sides are positive and that the data holds every block;
// Image_DecodeBlocks does so. The result is a new allocation which the caller frees.
uint8_t* DecodeDxt5(const uint8_t* blocks, int32_t width, int32_t height)
{
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4));
    // Partial blocks count as whole ones: a width of 5 takes 2 blocks a row.
    const int32_t across = (width + 3) / 4;
    uint32_t texels[16];
    for (int32_t by = 0; by < (height + 3) / 4; ++by) {
        for (int32_t bx = 0; bx < across; ++bx) {
            DecodeDxt5Block(blocks + (size_t(by) * size_t(across) + size_t(bx)) * kDxt5BlockBytes, texels);
            // Edge blocks hang over the image: their outer texels are dropped.
            for (int32_t t = 0; t < 16; ++t) {
                // Texels run row by row inside the block: t = 6 in the block at bx = 1, by = 0
                // lands on x = 6, y = 1, and is dropped if the image is only 6 wide.
                const int32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
                if (x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = texels[t];
            }
        }
    }
    return reinterpret_cast<uint8_t*>(pixels);
}

// Halves an RGBA8 image in place while the global texture scale holds
// factors of two and both sides are at least 2.
void ApplyTextureScale(uint8_t* pixels, int32_t* width, int32_t* height)
{
    // A scale of 4 takes 100 x 50 to 50 x 25 and then to 25 x 12. A scale that is not a power of
    // two is cut down, so 3 halves once. The allocation keeps its first size; only the reported
    // sides shrink.
    for (int32_t scale = g_TextureScale; scale >= 2 && *width >= 2 && *height >= 2; scale /= 2) {
        // Source and target may be the same buffer because each target pixel lies at or before the
        // source pixels it is made from, and later pixels read only from further on.
        Image_HalveBox(*width / 2, *height / 2, pixels, *width, *height, pixels);
        *width /= 2;
        *height /= 2;
    }
}

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    size_t size;
    // The next byte to hand out; it never passes size.
    size_t at;
};

// Hands the library only bytes that are there; asking past the end is a
// library error, which returns through its jump.
void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // The subtraction cannot wrap: at starts at 8 with size at least 8, and grows only by counts
    // that passed this test.
    if (count > source->size - source->at) png_error(png, "read past the end of the data");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// Given to the library in place of its default handler, which would print the warning.
void PngSilentWarning(png_structp, png_const_charp) {}

// Library errors end the read through its jump, without a line of their
// own: the caller prints the engine's.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The transforms of the engine's RGBA8 form: grey and palettes to RGB,
// palette transparency to alpha, an opaque filler elsewhere, 8 bits.
void PngSetTransforms(png_structp png, png_infop info)
{
    const int colourType = png_get_color_type(png, info);
    // Transparency data is honoured for palettes only; a grey or RGB image that carries it still
    // gets the opaque filler.
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Grey with alpha and RGBA already have a fourth channel, and a transparent palette gets one
    // below. A filler is added to the rest only, so that each pixel ends at four bytes.
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB || (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (paletteAlpha) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    // Must follow the transforms and come before the row size is read, since png_get_rowbytes then
    // reports the transformed row rather than the stored one.
    png_read_update_info(png, info);
}

// One read; no C++ object with a destructor lives in this frame, so the
// library's long jump leaves nothing behind. rows and pixels are freed by
// the caller on failure (pixels only when allocated here).
bool PngReadInto(PngSource* source, bool headerOnly, int32_t* width, int32_t* height, uint8_t* buffer, uint8_t** pixels, png_bytep** rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngSilentWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    // A later library error comes back here through setjmp. The three pointers do not change after
    // this line, so they still hold their values after the jump. The pixels and rows are stored
    // through the caller's pointers for the same reason: the caller can still find and free them.
    if (info == nullptr || endInfo == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return false;
    }
    png_set_read_fn(png, source, &PngRead);
    // The source starts after the signature that ReadPNGAny has compared, so the library must be
    // told not to expect those 8 bytes.
    png_set_sig_bytes(png, kPngSignatureBytes);
    png_read_info(png, info);
    PngSetTransforms(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The engine's form is four bytes a pixel; anything else is refused.
    if (w == 0 || h == 0 || w > 0x7FFF || h > 0x7FFF || rowBytes != size_t(w) * 4) png_error(png, "unsupported image");
    *width = int32_t(w);
    *height = int32_t(h);
    // A header-only read stops before any allocation, leaving pixels and rows null.
    if (!headerOnly) {
        *pixels = buffer != nullptr ? buffer : static_cast<uint8_t*>(MEM_ALLOC(rowBytes * h));
        *rows = static_cast<png_bytep*>(MEM_ALLOC(sizeof(png_bytep) * h));
        // The rows point into one block without gaps, which is the layout the scaling and the
        // callers' size arithmetic rely on.
        for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = *pixels + rowBytes * y;
        png_read_image(png, *rows);
    }
    png_destroy_read_struct(&png, &info, &endInfo);
    return true;
}

// The pixels, or (header only) the data itself as the mark of success;
// null on failure with -1, -1.
uint8_t* ReadPNGAny(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, uint8_t* buffer, bool headerOnly)
{
    *width = *height = -1;
    // The size test comes first so that the signature compare never reads beyond the data.
    if (data == nullptr || size < kPngSignatureBytes || png_sig_cmp(data, 0, kPngSignatureBytes) != 0) {
        g_DebugConsole.Output("Not a PNG\n");
        return nullptr;
    }
    PngSource source{data, size_t(size), size_t(kPngSignatureBytes)};
    uint8_t* pixels = nullptr;
    png_bytep* rows = nullptr;
    // The sides are collected in locals because PngReadInto sets them before the pixels are read.
    // An error halfway then leaves the caller's values at -1.
    int32_t w = -1;
    int32_t h = -1;
    const bool ok = PngReadInto(&source, headerOnly, &w, &h, buffer, &pixels, &rows);
    MEM_FREE(rows);
    if (!ok) {
        // A buffer the caller passed in remains the caller's, even on failure.
        if (pixels != buffer) MEM_FREE(pixels);
        g_DebugConsole.Output("ReadPNG :: a PNG error occured\n");
        return nullptr;
    }
    *width = w;
    *height = h;
    return headerOnly ? const_cast<uint8_t*>(data) : pixels;
}

// The shared reader of PNG_Decode: one image at a time, main thread only.
uint8_t* s_sharedPixels = nullptr;

// Shared by PNG_Decode and the asynchronous job, and so shaped as an ImageDecodeFunction. Scaling
// happens after the decode, in the same allocation.
uint8_t* DecodePngJob(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool scale)
{
    uint8_t* pixels = ReadPNG(data, size, width, height, nullptr);
    if (pixels != nullptr && scale) ApplyTextureScale(pixels, width, height);
    return pixels;
}

// ---- the compact format ----

struct CompactReader {
    const uint8_t* at;
    const uint8_t* end;
    // Compares the distance left rather than at + n, which could form a pointer beyond the data.
    bool Has(int32_t n) const { return end - at >= n; }
};

// Reads the low bits of value as a two's complement number. Higher bits are masked off, so callers
// may pass an unmasked shift. With 2 bits, 3 gives (3 ^ 2) - 2 = -1 and 2 gives -2, a range of -2
// to 1.
int8_t Signed(uint32_t value, int32_t bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return int8_t(int32_t((value & ((1u << bits) - 1)) ^ sign) - int32_t(sign));
}

// Runs the op stream; false when it ends before every pixel is written
// (the pixels written stay, the rest is transparent black).
bool RunCompactOps(CompactReader in, uint32_t* out, size_t count)
{
    // The current pixel starts opaque black, so a stream that opens with a run repeats that
    // colour.
    uint8_t p[4] = {0, 0, 0, 255};
    uint32_t table[64] = {};
    size_t written = 0;
    const auto word = [&p] { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    // The slot follows from the pixel alone, so the writer of the stream must use the same rule:
    // 10, 20, 30, 255 goes to slot 63. A newer pixel replaces whatever was in its slot.
    const auto remember = [&] { table[(p[0] ^ p[1] ^ p[2] ^ p[3]) & 63] = word(); };
    while (written < count) {
        if (!in.Has(1)) return false;
        const uint8_t op = *in.at++;
        size_t run = 1;
        // Recalls a remembered pixel by slot. A slot not yet filled gives 0, transparent black.
        if ((op & 0xC0) == 0x00) {
            const uint32_t w = table[op & 63];
            for (int32_t c = 0; c < 4; ++c) p[c] = uint8_t(w >> (8 * c));
        } else if ((op & 0xE0) == 0x40) {
            // Repeats the current pixel 1 to 32 times: 0x40 is one pixel and 0x5F is 32.
            run = 1 + (op & 31u);
        } else if ((op & 0xE0) == 0x60) {
            if (!in.Has(1)) return false;
            // Carries on where the short run ends, from 33 to 8224 pixels: the bytes 0x61 0x05
            // give 1 + 261 + 32 = 294.
            run = 1 + ((op & 31u) * 256 + *in.at++) + 32;
        } else if ((op & 0xC0) == 0x80) {
            // Small steps of -2 to 1 for each colour, alpha unchanged: 0xB1 means red - 1, green
            // the same, blue + 1. The cast back to a byte wraps, so 0 - 1 becomes 255; the other
            // delta ops wrap alike.
            p[0] = uint8_t(p[0] + Signed(op >> 4, 2));
            p[1] = uint8_t(p[1] + Signed(op >> 2, 2));
            p[2] = uint8_t(p[2] + Signed(op, 2));
            remember();
        } else if ((op & 0xE0) == 0xC0) {
            if (!in.Has(1)) return false;
            const uint8_t b = *in.at++;
            // Red moves by -16 to 15 from the op's low five bits, green and blue by -8 to 7 from
            // the two halves of the next byte.
            p[0] = uint8_t(p[0] + Signed(op, 5));
            p[1] = uint8_t(p[1] + Signed(b >> 4, 4));
            p[2] = uint8_t(p[2] + Signed(b, 4));
            remember();
        } else if ((op & 0xF0) == 0xE0) {
            if (!in.Has(2)) return false;
            // The op's low four bits and the two bytes form 20 bits, four steps of five bits with
            // red on top. Red's lowest bit is therefore the top bit of the first extra byte.
            const uint32_t v = uint32_t(op) << 16 | uint32_t(in.at[0]) << 8 | in.at[1];
            in.at += 2;
            p[0] = uint8_t(p[0] + Signed(v >> 15, 5));
            p[1] = uint8_t(p[1] + Signed(v >> 10, 5));
            p[2] = uint8_t(p[2] + Signed(v >> 5, 5));
            p[3] = uint8_t(p[3] + Signed(v, 5));
            remember();
        } else {
            // The low four bits say which channels follow as plain bytes, red at 8 down to alpha
            // at 1: 0xF9 is followed by a red and an alpha byte. 0xF0 brings none and writes the
            // current pixel again.
            for (int32_t c = 0; c < 4; ++c) {
                if ((op & (8 >> c)) == 0) continue;
                // Ending here may leave the current pixel half changed, but it has not been
                // written to the output.
                if (!in.Has(1)) return false;
                p[c] = *in.at++;
            }
            remember();
        }
        // A run past the last pixel stops there.
        run = std::min(run, count - written);
        for (size_t i = 0; i < run; ++i) out[written++] = word();
    }
    return true;
}

// The flag is ignored; the parameter is there to match ImageDecodeFunction.
uint8_t* DecodeCompactJob(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool)
{
    return QIOF_Decode(data, size, width, height);
}

// ---- the asynchronous job ----

struct DecodeJob {
    // Borrowed, not copied: the caller must keep the data alive until the callback has run.
    const uint8_t* data;
    int32_t size;
    bool flag;
    ImageDecodeCompletion callback;
    int32_t user;
    ImageDecodeFunction decode;
};

// Owns the job and frees it once the callback returns. The callback is called on failure too, and
// the pixels are its to free, since nothing here keeps them.
void RunDecodeJob(void* argument)
{
    auto* job = static_cast<DecodeJob*>(argument);
    int32_t width = -1;
    int32_t height = -1;
    uint8_t* pixels = job->decode(job->data, job->size, &width, &height, job->flag);
    // Makes null pixels come with -1, -1 whatever the decoder left in the sides.
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->user);
    MEM_FREE(job);
}

} // namespace

// Looks at no more than the first four bytes, so a known kind does not mean the rest is valid; the
// readers check further.
ImageKind Image_GetKind(const uint8_t* data, int32_t size)
{
    if (data == nullptr || size < 4) return IMAGE_NONE;
    const uint32_t word = U32(data);
    if (word == Tag("RAW ")) return IMAGE_RAW;
    if (word == 0x474E5089u) return IMAGE_PNG;
    if (word == Tag("GIF8")) return IMAGE_GIF;
    if (word == Tag("fioq") || word == Tag("2zoq")) return IMAGE_COMPACT;
    // Three bytes only, because the fourth differs between JPEG variants.
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return IMAGE_JPEG;
    if (word == Tag("DDS ")) return IMAGE_DDS;
    return IMAGE_NONE;
}

// Raw and DDS data with a bad header return false. The encoded kinds return true even when their
// header cannot be read, with readable false and a size of 1 x 1, so callers have to test readable
// as well as the result.
bool Image_ReadHeader(const uint8_t* data, int32_t size, ImageHeader* header)
{
    *header = ImageHeader{Image_GetKind(data, size), 1, 1, SURFACE_RGBA8, 0, true, false};
    switch (header->kind) {
    case IMAGE_NONE: return false;
    case IMAGE_RAW: header->fixedFormat = true; return ReadRawHeader(data, size, header);
    case IMAGE_DDS: {
        header->fixedFormat = true;
        int32_t extra1 = 0;
        int32_t extra2 = 0;
        return DDS_GetInfo(data, size, &header->width, &header->height, &header->mipCount, &header->format, &extra1, &extra2);
    }
    case IMAGE_PNG: header->readable = PNG_GetInfo(data, size, &header->width, &header->height); break;
    case IMAGE_COMPACT: header->readable = QIOF_GetInfo(data, size, &header->width, &header->height); break;
    case IMAGE_GIF: header->readable = GIF_GetInfo(data, size, &header->width, &header->height); break;
    case IMAGE_JPEG: header->readable = JPEG_GetInfo(data, size, &header->width, &header->height); break;
    }
    if (!header->readable || header->width <= 0 || header->height <= 0) {
        header->readable = false;
        header->width = header->height = 1;
    }
    return true;
}

// Handles only the encoded kinds. Raw and DDS data fall to the default and give null with the
// sides at -1; Image_DecodeForTexture serves those. Pixels returned here are freed with
// Image_Free.
uint8_t* Image_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    switch (Image_GetKind(data, size)) {
    case IMAGE_PNG: return ReadPNG(data, size, width, height, nullptr);
    case IMAGE_GIF: return ReadGIF(data, size, width, height, 0, true);
    case IMAGE_JPEG: return JPEG_Decode(data, size, width, height);
    case IMAGE_COMPACT: return QIOF_Decode(data, size, width, height);
    default: return nullptr;
    }
}

// When owned is false the pixels point into data, which must outlive out; when true they are
// released with Image_Free. An unreadable encoded header passes the first test and fails at the
// decode instead.
bool Image_DecodeForTexture(const uint8_t* data, int32_t size, bool scalable, ImageSource* out)
{
    *out = ImageSource{nullptr, 0, 0, false};
    ImageHeader header;
    if (!Image_ReadHeader(data, size, &header)) return false;
    switch (header.kind) {
    // Raw and DDS pixels are part of the caller's const data and are not scaled, even when
    // scalable is set.
    case IMAGE_RAW: *out = ImageSource{data + kRawHeaderBytes, header.width, header.height, false}; return true;
    case IMAGE_DDS: out->pixels = DDS_GetLevels(data, size, &out->width, &out->height); return out->pixels != nullptr;
    default: {
        uint8_t* pixels = Image_Decode(data, size, &out->width, &out->height);
        if (pixels != nullptr && scalable) ApplyTextureScale(pixels, &out->width, &out->height);
        out->pixels = pixels;
        out->owned = true;
        return pixels != nullptr;
    }
    }
}

void Image_Free(uint8_t* pixels) { MEM_FREE(pixels); }

void Image_HalveBox(int32_t targetWidth, int32_t targetHeight, uint8_t* target, int32_t sourceWidth, int32_t sourceHeight,
                    const uint8_t* source)
{
    if (targetWidth <= 0 || targetHeight <= 0) return;
    // Steps are 16.16 fixed point, in 64 bits because a side of 32768 times 65536 overflows 32.
    // From 5 columns to 2 the step is 2.5: the targets start at columns 0 and 2, and column 4 is
    // not used.
    const int64_t stepX = int64_t(sourceWidth) * 65536 / targetWidth;
    const int64_t stepY = int64_t(sourceHeight) * 65536 / targetHeight;
    for (int32_t i = 0; i < targetHeight; ++i) {
        const int64_t r = (int64_t(i) * stepY) >> 16;
        // At the last row or column the neighbour is clamped to the edge, so a side of 1 averages
        // the same line with itself.
        const int64_t r1 = std::min<int64_t>(r + 1, sourceHeight - 1);
        for (int32_t j = 0; j < targetWidth; ++j) {
            const int64_t c = (int64_t(j) * stepX) >> 16;
            const int64_t c1 = std::min<int64_t>(c + 1, sourceWidth - 1);
            const uint8_t* p[4] = {source + (r * sourceWidth + c) * 4, source + (r * sourceWidth + c1) * 4, source + (r1 * sourceWidth + c) * 4,
                                   source + (r1 * sourceWidth + c1) * 4};
            uint8_t* to = target + (int64_t(i) * targetWidth + j) * 4;
            // The mean rounds down, channel by channel, alpha included.
            for (int32_t b = 0; b < 4; ++b) to[b] = uint8_t((p[0][b] + p[1][b] + p[2][b] + p[3][b]) / 4);
        }
    }
}

// True means the callback will be given the result by the job. On false no job was queued, so the
// callback will not come and the caller must handle the failure itself.
bool Image_SubmitDecode(ImageDecodeFunction decode, const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user,
                        int32_t token, bool flag)
{
    if (data == nullptr || size <= 0 || callback == nullptr || g_pJobManager == nullptr) return false;
    auto* job = static_cast<DecodeJob*>(MEM_ALLOC(sizeof(DecodeJob)));
    *job = DecodeJob{data, size, flag, callback, user, decode};
    // A negative result means the job was not taken, so it is freed here; once accepted,
    // RunDecodeJob frees it.
    if (g_pJobManager->Submit(&RunDecodeJob, job, token, nullptr, 0, false) < 0) {
        MEM_FREE(job);
        return false;
    }
    return true;
}

// ---- PNG ----

bool ReadPNGHeader(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    // On success the result is the data pointer itself, so there is nothing to free.
    return ReadPNGAny(data, size, width, height, nullptr, true) != nullptr;
}

// With a null buffer the pixels are newly allocated and the caller frees them. A buffer passed in
// must hold width * height * 4 bytes, so its owner needs the size first, from ReadPNGHeader.
uint8_t* ReadPNG(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, uint8_t* buffer)
{
    return ReadPNGAny(data, size, width, height, buffer, false);
}

bool PNG_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height) { return ReadPNGHeader(data, size, width, height); }

// The pixels belong to the shared slot: the caller must not free them, and they are valid only
// until the next call or Image_FreeDecoder. A failed decode leaves the slot empty.
uint8_t* PNG_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool scale)
{
    // A held image belongs to an earlier decode: reporting it again for new
    // data would hand out the wrong picture.
    Image_FreeDecoder();
    s_sharedPixels = DecodePngJob(data, size, width, height, scale);
    return s_sharedPixels;
}

void Image_FreeDecoder()
{
    MEM_FREE(s_sharedPixels);
    // Cleared so that a second call, or the one at the start of PNG_Decode, does not free the same
    // block twice.
    s_sharedPixels = nullptr;
}

// Does not touch the shared slot: each job's pixels go straight to its callback.
bool PNG_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool scale)
{
    return Image_SubmitDecode(&DecodePngJob, data, size, callback, user, token, scale);
}

// ---- the compact format ----

bool QIOF_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    // Only the length is tested. The tag is for the caller to check, as Image_ReadHeader does
    // through Image_GetKind, and a side of 0 is passed on for it to turn into an unreadable image.
    if (data == nullptr || size < kCompactHeaderBytes) return false;
    *width = int32_t(U16(data + 4));
    *height = int32_t(U16(data + 6));
    return true;
}

// A "fioq" image holds the op stream right after its header. A "2zoq" one holds a bzip2 stream
// that unpacks to a whole "fioq" image with a header of its own. The outer header's sides set the
// allocation, the pixel count and the reported size; the sides are set only on success.
uint8_t* QIOF_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (data == nullptr || size < kCompactHeaderBytes || (U32(data) != Tag("fioq") && U32(data) != Tag("2zoq"))) return nullptr;
    const uint32_t w = U16(data + 4);
    const uint32_t h = U16(data + 6);
    if (w == 0 || h == 0) return nullptr;
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * h * 4));
    const uint8_t* image = data;
    int32_t imageSize = size;
    char* unpacked = nullptr;
    if (U32(data) == Tag("2zoq")) {
        // Goes in as the room available and comes back as the length really unpacked, which then
        // bounds the op reader.
        unsigned int unpackedSize = U32(data + 8);
        unpacked = static_cast<char*>(MEM_ALLOC(std::max(unpackedSize, 1u)));
        const int status = BZ2_bzBuffToBuffDecompress(unpacked, &unpackedSize, const_cast<char*>(reinterpret_cast<const char*>(data + 12)),
                                                      unsigned(size - kCompactHeaderBytes), 1, 0);
        if (status != BZ_OK) {
            MEM_FREE(unpacked);
            MEM_FREE(pixels);
            return nullptr;
        }
        image = reinterpret_cast<const uint8_t*>(unpacked);
        imageSize = int32_t(unpackedSize);
    }
    // Checks the unpacked image as well as the plain one, since its inner header has not been seen
    // before. Both allocations are released on this path.
    if (imageSize < kCompactHeaderBytes || U32(image) != Tag("fioq") || U16(image + 4) == 0 || U16(image + 6) == 0) {
        MEM_FREE(unpacked);
        MEM_FREE(pixels);
        return nullptr;
    }
    // A stream that ends early leaves the remaining pixels transparent.
    RunCompactOps(CompactReader{image + kCompactHeaderBytes, image + imageSize}, pixels, size_t(w) * h);
    MEM_FREE(unpacked);
    *width = int32_t(w);
    *height = int32_t(h);
    return reinterpret_cast<uint8_t*>(pixels);
}

// The flag travels with the job but has no effect, because DecodeCompactJob ignores it.
bool QIOF_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool flag)
{
    return Image_SubmitDecode(&DecodeCompactJob, data, size, callback, user, token, flag);
}

// ---- DDS ----

bool DDS_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, int32_t* mipCount, int32_t* format, int32_t* extra1,
                 int32_t* extra2)
{
    // Beyond the tag, this requires the standard header size of 124, a pixel format block of 32
    // bytes, and flags saying that only a four-character code describes the format.
    if (data == nullptr || size < kDdsHeaderBytes || U32(data) != Tag("DDS ") || U32(data + 4) != 124 || U32(data + 76) != 32 ||
        U32(data + 80) != 4)
        return false;
    const uint32_t fourCC = U32(data + 84);
    if (fourCC == Tag("DXT5")) {
        *format = 5;
    } else if (fourCC == 0xFFFFFFFFu) {
        *format = 17;
        *extra1 = int32_t(U32(data + 32));
        *extra2 = int32_t(U32(data + 36));
    } else if (fourCC == Tag("DX10") && size >= kDdsHeaderBytes + kDx10HeaderBytes) {
        // For other DX10 formats the caller's value stays, so format must be set before the call;
        // both callers here start with SURFACE_RGBA8. The extras are likewise written only for
        // format 17.
        if (U32(data + kDdsHeaderBytes) == kDxgiBc7) *format = 16;
    } else {
        return false;
    }
    const uint32_t h = U32(data + 12);
    const uint32_t w = U32(data + 16);
    const uint32_t mips = U32(data + 28);
    // These limits keep the casts to int32_t exact and bound the level loop in DdsDataOffset.
    if (w == 0 || h == 0 || w > 65536 || h > 65536 || mips > 32) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    *mipCount = int32_t(mips);
    // Every level the header promises must lie inside the data.
    return DdsDataOffset(data, size, *width, *height, *format, *mipCount) >= 0;
}

// The sides are 24-bit fields at bytes 7 and 10, so they are at most 16777215 and cannot turn
// negative. Only the header is checked, not the blocks behind it.
bool ASTC_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    if (data == nullptr || size < kAstcHeaderBytes || U32(data) != kAstcMagic || U24(data + 7) == 0 || U24(data + 10) == 0) return false;
    *width = int32_t(U24(data + 7));
    *height = int32_t(U24(data + 10));
    return true;
}

uint8_t* Image_DecodeBlocks(int32_t format, const uint8_t* blocks, int32_t size, int32_t width, int32_t height)
{
    // Compares the size the format needs with the size given before anything is read; the block
    // decoder depends on this test.
    if (blocks == nullptr || width <= 0 || height <= 0 || Surface_FormatLevelBytes(format, width, height) > size) return nullptr;
    if (format == kDxt5Format) return DecodeDxt5(blocks, width, height);
    if (format != SURFACE_RGBA8) return nullptr;
    auto* pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4));
    // Plain pixels are copied rather than returned in place, so the caller owns and frees the
    // result whichever format came in.
    std::memcpy(pixels, blocks, size_t(width) * size_t(height) * 4);
    return pixels;
}

// Returns a pointer into data, 128 or 148 bytes in, and copies nothing; it is valid only as long
// as data is.
const uint8_t* DDS_GetLevels(const uint8_t* data, int32_t size, int32_t* width, int32_t* height)
{
    int32_t format = SURFACE_RGBA8;
    int32_t mips = 0;
    int32_t extra1 = 0;
    int32_t extra2 = 0;
    if (!DDS_GetInfo(data, size, width, height, &mips, &format, &extra1, &extra2)) return nullptr;
    // The offset cannot be -1 here, because DDS_GetInfo has just made the same check with the same
    // values.
    return data + DdsDataOffset(data, size, *width, *height, format, mips);
}
