// Encoded images as pixels: recognition by the first bytes, header reads,
// and the decoders (PNG through libpng, GIF and JPEG through their
// libraries, the engine's compact format and its bzip2 form, and the data
// of DDS files, which is handed on as it is).
//
// Decoded pixels are width x height words, rows from the top, each the four
// bytes red, green, blue, alpha.
//
// Invariant: no reader trusts the sizes it finds. Headers are read only
// when the data is long enough to hold them; raw pixels and DDS levels must
// lie inside the data; the compact decoder never reads past its data nor
// writes past width x height pixels; the PNG and JPEG sources hand the
// libraries no byte beyond the given size.
#pragma once

#include <cstdint>

// An ASTC file's header, before its blocks.
inline constexpr int32_t kAstcHeaderBytes = 16;

enum ImageKind : int32_t {
    IMAGE_NONE = 0,
    IMAGE_RAW,
    IMAGE_PNG,
    IMAGE_GIF,
    IMAGE_COMPACT,
    IMAGE_JPEG,
    IMAGE_DDS,
};

struct ImageHeader {
    ImageKind kind;
    int32_t width;
    int32_t height;
    int32_t format;   // surface format code
    int32_t mipCount; // DDS
    bool readable;    // false: the header of a known kind could not be read
    bool fixedFormat; // RAW and DDS keep their size whatever the scale
};

struct ImageSource {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    bool owned; // free with Image_Free
};

ImageKind Image_GetKind(const uint8_t* data, int32_t size);
// False for data that is no image (or a refused raw or DDS header).
bool Image_ReadHeader(const uint8_t* data, int32_t size, ImageHeader* header);
// The texels a texture is made from; false when decoding fails.
bool Image_DecodeForTexture(const uint8_t* data, int32_t size, bool scalable, ImageSource* out);
// Decoded pixels of any decoder here.
void Image_Free(uint8_t* pixels);
// Any decoder by the image's first bytes (PNG, GIF with bleed, JPEG,
// compact); null for other data. The pixels are the caller's.
uint8_t* Image_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// 2 x 2 box reduction; the target may be the source.
void Image_HalveBox(int32_t targetWidth, int32_t targetHeight, uint8_t* target, int32_t sourceWidth, int32_t sourceHeight,
                    const uint8_t* source);

// Asynchronous decodes run on a job worker and end in the callback there,
// which owns the pixels (null with -1, -1 on failure). False at once when
// the data, size or callback is missing or the job system refuses the job.
using ImageDecodeCompletion = void (*)(uint8_t* pixels, int32_t width, int32_t height, int32_t user);

// PNG. ReadPNG decodes into the caller's buffer when one is given, else
// into a new one; ReadPNGHeader stops after the header.
bool ReadPNGHeader(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
uint8_t* ReadPNG(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, uint8_t* buffer);
bool PNG_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// The pixels stay the shared reader's until Image_FreeDecoder or the next
// PNG_Decode, which releases them first.
uint8_t* PNG_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool scale);
void Image_FreeDecoder();
bool PNG_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool scale);

// The compact format ("fioq", and "2zoq" for its bzip2 form).
bool QIOF_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
uint8_t* QIOF_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
bool QIOF_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool flag);

// GIF (the first image over the logical screen) and JPEG, in JPEG_Main.
bool GIF_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
uint8_t* ReadGIF(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, int32_t ignored, bool bleed);
void GIF_Free(uint8_t* pixels);
bool GIF_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool flag);
bool JPEG_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// A fatal library error raises a runtime error with the library's message.
uint8_t* JPEG_Decode(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
void JPEG_Free(uint8_t* pixels);
bool JPEG_DecodeAsync(const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user, int32_t token, bool flag);

// DDS: the header (format 5 for "DXT5", 17 for the value -1 with the two
// extra values, 16 for "DX10" with DXGI format 98), and the block data.
bool DDS_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, int32_t* mipCount, int32_t* format, int32_t* extra1,
                 int32_t* extra2);
// The data of every level, in place.
const uint8_t* DDS_GetLevels(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);

// ASTC files: the 16-byte header's width and height (24-bit values at bytes
// 7 and 10); false for shorter data, another signature or a zero size.
bool ASTC_GetInfo(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);

// The RGBA pixels of the first level of block data in a surface format:
// DXT5 (format 5) blocks decoded, rgba8 copied. Null for the formats
// without a decoder here (BC7, ASTC) and for data shorter than the level.
uint8_t* Image_DecodeBlocks(int32_t format, const uint8_t* blocks, int32_t size, int32_t width, int32_t height);

// The job that runs one decoder on a worker (shared by every format).
using ImageDecodeFunction = uint8_t* (*)(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool flag);
bool Image_SubmitDecode(ImageDecodeFunction decode, const uint8_t* data, int32_t size, ImageDecodeCompletion callback, int32_t user,
                        int32_t token, bool flag);
