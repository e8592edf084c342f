// Encoded images as texture data: recognition by the first bytes, header
// reads, and the decoders this engine has (raw pixels, PNG through libpng,
// the data of DDS files). GIF, JPEG and the compact format are recognised
// but have no decoder yet: they give no pixels.
//
// Invariant: a header read never trusts the sizes it finds; raw pixels and
// DDS levels must lie inside the data, else the image is refused.
#pragma once

#include <cstdint>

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
    bool owned; // free with Image_FreeDecoder
};

ImageKind Image_GetKind(const uint8_t* data, int32_t size);
// False for data that is no image (or a refused raw or DDS header).
bool Image_ReadHeader(const uint8_t* data, int32_t size, ImageHeader* header);
// The texels a texture is made from; false when there is no decoder or
// decoding fails.
bool Image_DecodeForTexture(const uint8_t* data, int32_t size, bool scalable, ImageSource* out);
void Image_FreeDecoder(uint8_t* pixels);

// PNG: the header; the decode (RGBA8, halved while the global texture scale
// allows when scalable); a decode on a worker that calls completion.
using ImageDecodeCompletion = void (*)(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);
bool ReadPNG(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
uint8_t* ReadPNG(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, bool scalable);
bool ReadPNG(const uint8_t* data, int32_t size, ImageDecodeCompletion completion, int32_t requestId, int32_t token, bool scalable);

// DDS: the header (format 5 for "DXT5", 17 for the value -1, 16 for "DX10"
// with DXGI format 98), and the block data of every level.
bool Image_ReadDDS(const uint8_t* data, int32_t size, int32_t* width, int32_t* height, int32_t* format, int32_t* mipCount);
const uint8_t* Image_ReadDDS(const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
