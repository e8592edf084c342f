/*
 * Keeps each texture as a CPU-side record on one linked list and makes its device object late,
 * when GR_Texture_Prepare is first asked for it. SetupD3DTexture builds that object from the CPU
 * pixels, from the encoded image or, with neither, as a render target. Binding records two things
 * per stage: the texture the engine set and the device handle really bound, which is the white
 * texture's when the stage is empty. Device objects can be dropped and made again while the record
 * lives on; GR_Texture_Delete ends both. Code that destroys a handle must clear it from the stage
 * records first.
 */
#include "graphics_api/opengl/TexturesM.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "extension/Extension_EmbeddedImages.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureLoadManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/MessageBox.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"
#include "sprite/Image_Load.h"

GRTexture* g_ScreenTexture = nullptr;
GRTexture* g_WhiteTexture = nullptr;
int32_t g_TextureBindCount = 0;
int32_t g_TextureScale = 1;

namespace {

constexpr int32_t kLargestSource = 16384;
constexpr int32_t kWhiteSize = 16;

// Head of the list through GRTexture::next. It reaches all live textures, which is how
// GR_Texture_ReleaseAllDevice finds them.
GRTexture* s_allTextures = nullptr;
// The texture set by the engine, null for an empty stage or one whose texture could not be made.
GRTexture* s_stages[SAMPLER_STAGE_COUNT];
// The handle last bound, with 0 for nothing. The state manager reads it through
// GR_Texture_BoundOnDevice to decide whether a sampler is worth building.
uint32_t s_boundOnDevice[SAMPLER_STAGE_COUNT];
// The size limit for textures that are not targets, until GR_Texture_SetMaxSize has asked the
// device.
int32_t s_maxSize = 2048;

void Unlink(GRTexture* texture)
{
    // Walks the links rather than the records, so removing the head needs no case of its own. A
    // texture that is not on the list changes nothing.
    for (GRTexture** link = &s_allTextures; *link != nullptr; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            return;
        }
    }
}

// 0 asks for no mips, 1 for mips wherever possible, 2 for mips on textures flagged
// TEXTURE_DATA_MIPS. Calls that pass -1 instead accept an existing device object as it is.
int32_t StageMipMode(int32_t stage) { return g_RenderStateManager.GetSamplerState(stage, 9); }

bool IsBlockFormat(int32_t format) { return Surface_FormatBlockSize(format) != 0; }

// Bytes from one row to the next, where a row of a block format is a row of blocks. A width of 10
// with 16-byte blocks needs (10 + 3) / 4 = 3 blocks, 48 bytes; with 4-byte pixels it is 40.
int32_t RowPitch(int32_t format, int32_t width)
{
    const int32_t block = Surface_FormatBlockSize(format);
    return block != 0 ? (width + 3) / 4 * block : width * Surface_FormatPixelSize(format);
}

// Levels by halving the larger side down to 1 (100 x 60: 7).
int32_t FullChainLevels(int32_t width, int32_t height)
{
    int32_t levels = 1;
    for (int32_t side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

// The next level of an RGBA8 image: the truncated mean of each 2 x 2 block,
// or of the two neighbours along the other side when one side is 1.
void HalveLevel(const uint8_t* from, int32_t width, int32_t height, uint8_t* to, int32_t* outWidth, int32_t* outHeight)
{
    // An odd side loses its last column or row: a width of 5 gives 2, and column 4 is not read.
    // The floor of 1 keeps a long thin image going until both sides are 1.
    const int32_t w = std::max(1, width / 2);
    const int32_t h = std::max(1, height / 2);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t c = 0; c < 4; ++c) {
                int32_t sum = 0;
                int32_t count = 0;
                for (int32_t dy = 0; dy < (height > 1 ? 2 : 1); ++dy) {
                    for (int32_t dx = 0; dx < (width > 1 ? 2 : 1); ++dx) {
                        sum += from[(size_t(y * 2 + dy) * size_t(width) + size_t(x * 2 + dx)) * 4 + size_t(c)];
                        ++count;
                    }
                }
                // Integer division truncates: 10, 11, 11 and 11 sum to 43 and give 10.
                to[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / count);
            }
        }
    }
    *outWidth = w;
    *outHeight = h;
}

// Builds levels 1 and up, each from the one before, and needs 4 bytes per pixel. SetupD3DTexture
// guarantees that by asking for generated levels just on textures with TEXTURE_CAN_MIP, which it
// sets for RGBA8 alone.
void UploadGeneratedMips(GRTexture* texture, uint32_t handle, int32_t levels, const uint8_t* base, int32_t width, int32_t height)
{
    // Both buffers have the size of level 1, the largest level written. Two are enough because a
    // level is read just once, to make the next.
    uint8_t* scratch[2] = {static_cast<uint8_t*>(MEM_ALLOC(size_t(std::max(1, width / 2)) * size_t(std::max(1, height / 2)) * 4)),
                           static_cast<uint8_t*>(MEM_ALLOC(size_t(std::max(1, width / 2)) * size_t(std::max(1, height / 2)) * 4))};
    const uint8_t* previous = base;
    int32_t w = width;
    int32_t h = height;
    for (int32_t level = 1; level < levels && (w > 1 || h > 1); ++level) {
        // Odd levels go to buffer 1 and even ones to buffer 0, so the level being read is not
        // overwritten.
        uint8_t* next = scratch[level & 1];
        // The sizes go in by value and come back through the pointers, so w and h then describe
        // the new level.
        HalveLevel(previous, w, h, next, &w, &h);
        g_pGraphicsDevice->UpdateTexture(handle, level, 0, 0, w, h, next, w * 4);
        previous = next;
    }
    MEM_FREE(scratch[0]);
    MEM_FREE(scratch[1]);
    texture->flags |= TEXTURE_HAS_MIPS;
}

// The chain's levels follow each other in its data at half the last size
// rounded up; the device's level is the size halved down, and is filled
// from the top left of the chain's.
void UploadChainMips(GRTexture* texture, uint32_t handle, int32_t levels, const uint8_t* data, int32_t width, int32_t height)
{
    // Skips the full-size level, which the caller has already uploaded.
    const uint8_t* at = data + Surface_FormatLevelBytes(texture->format, width, height);
    int32_t dataWidth = width;
    int32_t dataHeight = height;
    for (int32_t level = 1; level < levels; ++level) {
        // For a width of 10 the data levels are 5, 3 and 2 wide and the device levels 5, 2 and 1.
        // The pitch must therefore come from the data's width, or rows would be read from the
        // wrong offsets.
        dataWidth = (dataWidth + 1) / 2;
        dataHeight = (dataHeight + 1) / 2;
        g_pGraphicsDevice->UpdateTexture(handle, level, 0, 0, std::max(1, width >> level), std::max(1, height >> level), at,
                                         RowPitch(texture->format, dataWidth));
        at += Surface_FormatLevelBytes(texture->format, dataWidth, dataHeight);
    }
    texture->flags |= TEXTURE_HAS_MIPS;
}

// The pixels a texture's device objects are made from: the explicit data,
// the CPU copy or the encoded image decoded now. Owned by the caller when
// *decoded is set.
const uint8_t* ChooseSource(GRTexture* texture, const void* data, int32_t* width, int32_t* height, bool* decoded)
{
    *decoded = false;
    // Without an encoded image the CPU copy is used and data is ignored. Render targets and depth
    // textures have no copy and give null here, which SetupD3DTexture does not treat as an error.
    if (texture->imageData == nullptr) {
        *width = texture->width;
        *height = texture->height;
        return texture->pixels;
    }
    // The caller's width and height stay as passed, so they must describe data.
    if (data != nullptr) return static_cast<const uint8_t*>(data);
    ImageSource source;
    // A failed decode returns null with *decoded still false, so the caller has nothing to free.
    if (!Image_DecodeForTexture(texture->imageData, texture->imageSize, (texture->flags & TEXTURE_NOT_SCALABLE) == 0, &source)) return nullptr;
    *width = source.width;
    *height = source.height;
    *decoded = source.owned;
    return source.pixels;
}

} // namespace

// Formats not listed, the block formats among them, give 1. Sizes of block formats must come from
// RowPitch or Surface_FormatLevelBytes instead.
int32_t Surface_FormatPixelSize(int32_t format)
{
    switch (format) {
    case 6:
    case 8:
    case 10: return 4;
    case 9:
    case 11:
    case 13: return 2;
    case 14: return 8;
    case 15: return 16;
    default: return 1;
    }
}

int32_t Surface_FormatBlockSize(int32_t format)
{
    switch (format) {
    case 1:
    case 2: return 8;
    case 3:
    case 4:
    case 5:
    case 16:
    case 17: return 16; // ASTC: 4 x 4 blocks, the only ASTC textures made
    default: return 0;
    }
}

// Computed in 64 bits, since 16384 x 16384 at 16 bytes a pixel is 4 GiB. A 10 x 6 level with
// 16-byte blocks takes 3 x 2 blocks, 96 bytes.
int64_t Surface_FormatLevelBytes(int32_t format, int32_t width, int32_t height)
{
    // A level smaller than a block still takes one block.
    if (IsBlockFormat(format)) return int64_t(RowPitch(format, width)) * ((height + 3) / 4);
    return int64_t(width) * height * Surface_FormatPixelSize(format);
}

// Makes the record and, for an ordinary texture, an uninitialised CPU buffer; no device object
// yet. Targets keep the size asked for, while other textures are cut to s_maxSize on each side.
GRTexture* GR_Texture_Create(int32_t width, int32_t height, int32_t mipCount, int32_t creationFlags, int32_t format)
{
    const bool target = (creationFlags & (TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_DEPTH)) != 0;
    const int32_t requestedWidth = width;
    if (target) {
        mipCount = 0;
    } else {
        width = std::min(width, s_maxSize);
        height = std::min(height, s_maxSize);
    }
    auto* texture = static_cast<GRTexture*>(MEM_ALLOC(sizeof(GRTexture)));
    *texture = GRTexture{format, width, height, mipCount, -1, 1, 0, nullptr, nullptr, nullptr, 0, s_allTextures};
    // The record was built with the old head as its next, so this completes the insertion at the
    // front.
    s_allTextures = texture;
    // A colour target gets no pixels, and their absence is what later makes SetupD3DTexture choose
    // render-target usage. A size of 0 also gets no buffer, which GR_Texture_CreateFromImageData
    // relies on.
    if ((creationFlags & TEXTURE_CREATE_RENDER_TARGET) == 0) {
        if ((creationFlags & TEXTURE_CREATE_DEPTH) != 0) {
            texture->flags |= TEXTURE_DEPTH;
        } else if (width > 0 && height > 0) {
            // Counts the width asked for, not the one cut to the limit, so the buffer can be
            // larger than the rows need: 5000 x 100 at 4 bytes with a limit of 2048 allocates
            // 2,000,000 bytes and uses 819,200.
            const int64_t bytes = IsBlockFormat(format) ? int64_t(RowPitch(format, requestedWidth)) * ((height + 3) / 4)
                                                        : int64_t(Surface_FormatPixelSize(format)) * requestedWidth * height;
            texture->pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(std::max<int64_t>(bytes, 1))));
        }
    }
    if ((creationFlags & TEXTURE_CREATE_MIPS) != 0) texture->flags |= TEXTURE_DATA_MIPS;
    if ((creationFlags & TEXTURE_CREATE_KEEP) != 0) texture->flags |= TEXTURE_KEEP_ON_FLUSH;
    if (target) texture->flags |= TEXTURE_CLEAR_ON_FIRST_USE;
    return texture;
}

// Raw data is copied as one run of bytes, up to the smaller of size and the level's own size.
// Otherwise CopySurface goes row by row, which is needed when the limit has made the texture
// narrower than the source.
GRTexture* GR_Texture_CreateFromPixels(const void* data, int32_t size, int32_t width, int32_t height, GRImageInfo* info, int32_t format,
                                       int32_t creationFlags)
{
    GRTexture* texture = GR_Texture_Create(width, height, 0, creationFlags, format);
    if ((creationFlags & TEXTURE_CREATE_RAW) != 0) {
        if (texture->pixels != nullptr && data != nullptr)
            std::memcpy(texture->pixels, data, size_t(std::min<int64_t>(size, Surface_FormatLevelBytes(format, texture->width, texture->height))));
    } else {
        Graphics::CopySurface(texture, 0, width, height, data, size, format);
    }
    if (info != nullptr) *info = GRImageInfo{texture->width, texture->height, Surface_FormatPixelSize(format) * 8, 0, format};
    return texture;
}

// Reads just the header; the pixels are decoded when the device object is made. On success the
// texture holds on to data, and GR_Texture_Delete frees it unless it belongs to the game file or
// the embedded images. On null it stays with the caller.
GRTexture* GR_Texture_CreateFromImageData(uint8_t* data, int32_t size, GRImageInfo* info, bool scalable)
{
    ImageHeader header;
    if (!Image_ReadHeader(data, size, &header)) return nullptr;
    if (!header.readable) {
        g_OutputConsole.Output("an error occured");
        // The texture is still made, as 1 x 1, so the caller gets a valid record.
        header.width = header.height = 1;
    }
    // Created at size 0 to avoid a CPU buffer, then given its real size. This bypasses the
    // s_maxSize limit; the check in SetupD3DTexture still applies.
    GRTexture* texture = GR_Texture_Create(0, 0, 0, 0, header.format);
    texture->width = header.width;
    texture->height = header.height;
    texture->imageData = data;
    texture->imageSize = size;
    if (!header.fixedFormat && !scalable) texture->flags |= TEXTURE_NOT_SCALABLE;
    if (header.kind == IMAGE_DDS) {
        // The stored count bounds how many levels UploadChainMips reads from the data, so it must
        // not be raised later.
        texture->mipCount = header.mipCount;
        if (header.mipCount > 1) texture->flags |= TEXTURE_MIP_CHAIN;
    }
    if (info != nullptr)
        *info = GRImageInfo{texture->width, texture->height, header.format == SURFACE_RGBA8 ? 32 : 16, texture->mipCount, header.format};
    return texture;
}

// Copies the overlap of source and destination into the CPU pixels, then refreshes the device
// object if there is one. An empty size on either side counts as success; a wrong format, a
// missing buffer or too little data is reported and copies nothing.
bool Graphics::CopySurface(GRTexture* destination, int32_t, int32_t width, int32_t height, const void* source, int32_t sourceSize, int32_t format)
{
    if (destination->width == 0 || destination->height == 0 || width == 0 || height == 0) return true;
    if (format != destination->format) {
        g_OutputConsole.Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    const int32_t bpp = Surface_FormatPixelSize(format);
    const int32_t rows = std::min(destination->height, height);
    // The source must hold complete rows of its own width, even if fewer columns are copied. The
    // product is formed in 64 bits so that large sizes cannot wrap past the test.
    if (source == nullptr || int64_t(sourceSize) < int64_t(bpp) * rows * width || destination->pixels == nullptr) {
        g_OutputConsole.Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    const auto* from = static_cast<const uint8_t*>(source);
    uint8_t* to = destination->pixels;
    const int32_t columns = std::min(destination->width, width);
    // The two pitches differ when the widths do, so each side steps by its own.
    const size_t toPitch = size_t(destination->width) * size_t(bpp);
    const size_t fromPitch = size_t(width) * size_t(bpp);
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(to + size_t(y) * toPitch, from + size_t(y) * fromPitch, size_t(columns) * size_t(bpp));
        // Edge extension for filtering: the last source pixel once more.
        if (width < destination->width)
            std::memcpy(to + size_t(y) * toPitch + size_t(width) * size_t(bpp), from + size_t(y) * fromPitch + size_t(width - 1) * size_t(bpp),
                        size_t(bpp));
    }
    // The same extension downwards: row height of the destination repeats the last source row.
    // Linear filtering at the border then blends with the edge colour, not with whatever the
    // buffer held.
    if (height < destination->height)
        std::memcpy(to + size_t(height) * toPitch, from + size_t(height - 1) * fromPitch, size_t(columns) * size_t(bpp));
    // The corner pixel belongs to neither the extra column nor the extra row, so it is filled
    // separately.
    if (width < destination->width && height < destination->height)
        std::memcpy(to + size_t(height) * toPitch + size_t(width) * size_t(bpp),
                    from + size_t(height - 1) * fromPitch + size_t(width - 1) * size_t(bpp), size_t(bpp));
    if (destination->device != nullptr)
        g_pGraphicsDevice->UpdateTexture(destination->device->texture, 0, 0, 0, destination->width, destination->height, destination->pixels,
                                         int32_t(toPitch));
    return true;
}

// Takes effect when the device object is next built. Without a chain, a count of 3 allows up to 4
// levels, the full-size one included; a chain whose header says 5 stays at 5 when 8 is asked for.
void GR_Texture_SetSuppliedMips(GRTexture* texture, int32_t count)
{
    texture->flags |= TEXTURE_DATA_MIPS;
    // A chain's levels are read one after the other from its data, which
    // holds only as many as its own header says.
    texture->mipCount = (texture->flags & TEXTURE_MIP_CHAIN) != 0 ? std::min(count, texture->mipCount) : count;
}

// Makes the device object and its record. The texture must not have one already, since
// texture->device is overwritten; GR_Texture_Prepare releases the old one first. On failure
// texture->device stays null, which is how the caller learns of it.
void SetupD3DTexture(GRTexture* texture, int32_t mipMode, const void* data, int32_t width, int32_t height)
{
    if (g_pGraphicsDevice == nullptr) return;
    // Describes the object about to be made, so it starts clear and is set again when levels are
    // uploaded.
    texture->flags &= ~TEXTURE_HAS_MIPS;
    bool decoded = false;
    const uint8_t* source = ChooseSource(texture, data, &width, &height, &decoded);
    const bool depth = (texture->flags & TEXTURE_DEPTH) != 0;
    // An encoded image that gives no pixels makes no texture.
    if (texture->imageData != nullptr && source == nullptr) return;
    if (width > kLargestSource || height > kLargestSource) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum allowable dimension (%d)\n",
                      texture->width, texture->height, kLargestSource);
        ShowMessageBox(text);
        // A decoded image belongs to this function, so each way out after the decode has to free
        // it.
        if (decoded) Image_Free(const_cast<uint8_t*>(source));
        return;
    }
    if (source != nullptr && texture->format == SURFACE_RGBA8) texture->flags |= TEXTURE_CAN_MIP;
    DeviceTextureDesc desc{width, height, depth ? 8 : texture->format, 1, 0, 0};
    // Mode 2 leaves the choice to the texture's own flag.
    const bool wantMips = mipMode == 1 || (mipMode == 2 && (texture->flags & TEXTURE_DATA_MIPS) != 0);
    if ((texture->flags & TEXTURE_CAN_MIP) != 0 && wantMips) {
        // 256 x 64 has 9 levels in full; a mipCount of 3 cuts that to 3 + 1 = 4.
        desc.mipLevels = FullChainLevels(width, height);
        if (texture->mipCount > 0) desc.mipLevels = std::min(desc.mipLevels, texture->mipCount + 1);
    }
    // A chain brings its own levels, so its count replaces the computed one whatever the mode, and
    // is at least 1.
    if ((texture->flags & TEXTURE_MIP_CHAIN) != 0) desc.mipLevels = std::max(1, texture->mipCount);
    uint32_t deviceFlags = 0;
    if (depth) {
        desc.usage = DEVICE_TEXTURE_DEPTH;
    } else if (source == nullptr) {
        // No pixels and no depth flag means a colour target. One that is kept across flushes also
        // gets a depth buffer of its own.
        desc.usage = DEVICE_TEXTURE_RENDER_TARGET | ((texture->flags & TEXTURE_KEEP_ON_FLUSH) != 0 ? DEVICE_TEXTURE_OWN_DEPTH : 0);
    }
    // Colour targets and depth textures are multisampled alike: a target
    // draws only with a depth of its own sample count. The count is that of
    // the device objects made now, not of earlier ones.
    texture->sampleCount = 1;
    // A level above what the device offers falls back to single sampling and is not lowered to the
    // maximum.
    if ((depth || source == nullptr) && g_MultisampleLevel > 0 && g_MultisampleLevel <= g_pGraphicsDevice->MaxSamples()) {
        desc.samples = texture->sampleCount = g_MultisampleLevel;
        deviceFlags |= DEVICE_MULTISAMPLED;
    }
    const uint32_t handle = g_pGraphicsDevice->CreateTexture(desc);
    if (handle == 0) {
        GR_D3D_CheckHResult(kDeviceNothingMade, "IGraphicsDevice::CreateTexture", "TexturesM", __LINE__);
        if (decoded) Image_Free(const_cast<uint8_t*>(source));
        return;
    }
    // Level 0 goes first; then the lower levels come from the chain's data or are computed from
    // this same source, which is why it is freed afterwards.
    if (source != nullptr && !depth) {
        g_pGraphicsDevice->UpdateTexture(handle, 0, 0, 0, width, height, source, RowPitch(texture->format, width));
        if (desc.mipLevels > 1 && (texture->flags & TEXTURE_MIP_CHAIN) != 0)
            UploadChainMips(texture, handle, desc.mipLevels, source, width, height);
        else if (desc.mipLevels > 1)
            UploadGeneratedMips(texture, handle, desc.mipLevels, source, width, height);
    }
    texture->device = static_cast<GRTextureDevice*>(MEM_ALLOC(sizeof(GRTextureDevice)));
    *texture->device = GRTextureDevice{handle, desc.mipLevels, deviceFlags};
    if (decoded) Image_Free(const_cast<uint8_t*>(source));
    // The flag makes the log line and the group update happen once per device object;
    // GR_Texture_ReleaseDevice clears it.
    if ((texture->flags & TEXTURE_DEVICE_MADE) == 0) {
        texture->flags |= TEXTURE_DEVICE_MADE;
        if (g_TextureDebugLevel != 0) GR_Texture_LogUnpacked(texture);
        TexturePage_UpdateGroupState(texture->page);
    }
}

// Makes sure the device object exists and suits the mip mode, and resolves pending multisampled
// drawing if asked. Returns false for a null texture or when nothing could be made, and the
// binding code then uses the white texture.
bool GR_Texture_Prepare(GRTexture* texture, bool resolve, int32_t mipMode, const void* data, int32_t width, int32_t height)
{
    if (texture == nullptr) return false;
    const uint32_t f = texture->flags;
    bool rebuild = texture->device == nullptr;
    if (!rebuild) {
        switch (mipMode) {
        case 0: rebuild = (f & TEXTURE_HAS_MIPS) != 0; break;
        // Without the TEXTURE_CAN_MIP test, a texture in a format that gets no generated mips
        // would be rebuilt at each use.
        case 1: rebuild = (f & TEXTURE_HAS_MIPS) == 0 && (f & TEXTURE_CAN_MIP) != 0; break;
        case 2:
            // Two mismatches: mips are flagged but the object has none, or the object has mips
            // although neither the flag nor a chain calls for them.
            rebuild = (f & (TEXTURE_DATA_MIPS | TEXTURE_HAS_MIPS)) == TEXTURE_DATA_MIPS ||
                      ((f & TEXTURE_HAS_MIPS) != 0 && (f & (TEXTURE_DATA_MIPS | TEXTURE_MIP_CHAIN)) == 0);
            break;
        default: break;
        }
    }
    if (rebuild) {
        // The old handle has to go first, as SetupD3DTexture would overwrite the pointer to it.
        if (texture->device != nullptr) GR_Texture_ReleaseDevice(texture);
        SetupD3DTexture(texture, mipMode, data, width, height);
    }
    GRTextureDevice* device = texture->device;
    // Both flags are needed: a single-sampled target has nothing to resolve, and one not marked
    // pending is already up to date.
    if (resolve && device != nullptr && (device->flags & (DEVICE_MULTISAMPLED | DEVICE_RESOLVE_PENDING)) == (DEVICE_MULTISAMPLED | DEVICE_RESOLVE_PENDING)) {
        g_pGraphicsDevice->ResolveTexture(device->texture);
        device->flags &= ~DEVICE_RESOLVE_PENDING;
    }
    return texture->device != nullptr;
}

bool GR_Texture_EnsureCreated(GRTexture* texture) { return GR_Texture_Prepare(texture, true, StageMipMode(0), nullptr, 0, 0); }

// The pixels are read just when the device object has to be made, and then for a texture with an
// encoded image. They have to hold width x height in the texture's format.
bool GR_Texture_Upload(GRTexture* texture, const void* pixels, int32_t width, int32_t height)
{
    return GR_Texture_Prepare(texture, true, StageMipMode(0), pixels, width, height);
}

// Sends a changed box of the CPU copy to level 0. With no device object there is nothing to do,
// since making it uploads the whole copy.
bool GR_Texture_UploadRect(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (texture->device == nullptr) return true;
    if (texture->pixels == nullptr) return false;
    // Clips to the texture: x = -5 with a width of 20 gives columns 0 to 15, the right edge
    // excluded. A box wholly outside is a success without an upload.
    const int32_t left = std::max(0, x);
    const int32_t top = std::max(0, y);
    const int32_t right = std::min(texture->width, x + width);
    const int32_t bottom = std::min(texture->height, y + height);
    if (right <= left || bottom <= top) return true;
    const int32_t bpp = Surface_FormatPixelSize(texture->format);
    // The CPU copy's rows are the texture's width apart: the device reads
    // the box straight out of it.
    g_pGraphicsDevice->UpdateTexture(texture->device->texture, 0, left, top, right - left, bottom - top,
                                     texture->pixels + (size_t(top) * size_t(texture->width) + size_t(left)) * size_t(bpp), texture->width * bpp);
    return true;
}

// Drops the device side and keeps the record with its pixels or encoded image, so a later
// GR_Texture_Prepare can make the object again.
void GR_Texture_Unbind(GRTexture* texture)
{
    VertexBuilder_ForgetTexture(texture);
    GR_RenderTarget_Forget(texture);
    GR_Texture_ReleaseDevice(texture);
}

void GR_Texture_ReleaseDevice(GRTexture* texture)
{
    DeferredScreen_ForgetDevice(texture);
    if ((texture->flags & TEXTURE_DEVICE_MADE) != 0) {
        texture->flags &= ~TEXTURE_DEVICE_MADE;
        if (g_TextureDebugLevel != 0) GR_Texture_LogFlushed(texture);
        TexturePage_UpdateGroupState(texture->page);
    }
    if (texture->device == nullptr) return;
    for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
        // The driver may hand out the same number again. A stale handle here would let
        // GR_Texture_BindStage take the new texture for one already bound and skip the bind.
        if (s_boundOnDevice[stage] == texture->device->texture) s_boundOnDevice[stage] = 0;
    }
    if (g_pGraphicsDevice != nullptr) g_pGraphicsDevice->DestroyTexture(texture->device->texture);
    MEM_FREE(texture->device);
    texture->device = nullptr;
}

// Ends the texture and all that refers to it. Users are told first, then the stages are emptied,
// then the device object and memory go, since those steps still read the record.
void GR_Texture_Delete(GRTexture* texture)
{
    if (texture == nullptr) return;
    DeferredScreen_ForgetTexture(texture);
    g_RenderStateManager.ForgetTexture(texture);
    VertexBuilder_ForgetTexture(texture);
    // The screen texture is exempt, so it can be replaced while it is the current target.
    if (texture != g_ScreenTexture && GR_RenderTarget_IsColourTarget(texture)) {
        RaiseScriptErrorText("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    GR_RenderTarget_Forget(texture);
    for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
        if (s_stages[stage] != texture) continue;
        s_stages[stage] = nullptr;
        s_boundOnDevice[stage] = 0;
        if (g_pGraphicsDevice != nullptr) g_pGraphicsDevice->BindTexture(stage, 0);
    }
    GR_Texture_ReleaseDevice(texture);
    if (!GameData_IsStaticPointer(texture->imageData) && !EmbeddedImage_IsEmbedded(texture->imageData)) MEM_FREE(texture->imageData);
    MEM_FREE(texture->pixels);
    // Must come before the free, or the list would lead later walks into released memory.
    Unlink(texture);
    MEM_FREE(texture);
}

// With all false, textures flagged TEXTURE_KEEP_ON_FLUSH are spared. The walk can read t->next
// after the call because unbinding leaves the record in place.
void GR_Texture_ReleaseAllDevice(bool all)
{
    for (GRTexture* t = s_allTextures; t != nullptr; t = t->next) {
        if (all || (t->flags & TEXTURE_KEEP_ON_FLUSH) == 0) GR_Texture_Unbind(t);
    }
    if (all) std::memset(s_boundOnDevice, 0, sizeof(s_boundOnDevice));
}

// Lets the deferred screen act before the texture is used, then records it with the render state
// manager and binds it, skipping the bind if it is already there.
void GR_Texture_SetStage(int32_t stage, GRTexture* texture)
{
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT) return;
    DeferredScreen_BeforeUse(texture);
    g_RenderStateManager.SetTexture(stage, texture);
    GR_Texture_BindStage(stage, texture, false);
}

// Binds the texture, or white in its place. With force the shortcut and the target checks are
// skipped, so the bind is issued even if the records say it is in place.
void GR_Texture_BindStage(int32_t stage, GRTexture* texture, bool force)
{
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT) return;
    if (!force) {
        // The handle is compared as well as the record, because a rebuilt texture is the same
        // record with a new device object.
        if (texture != nullptr && texture == s_stages[stage] && texture->device != nullptr &&
            s_boundOnDevice[stage] == texture->device->texture)
            return;
        // Sampling from a texture that is being drawn into is undefined in OpenGL, so the call is
        // refused and the stage keeps what it had.
        if (texture != nullptr && GR_RenderTarget_Depth() > 0) {
            if (GR_RenderTarget_TopHoldsDepth(texture)) {
                g_OutputConsole.Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            if (GR_RenderTarget_TopHoldsColour(texture)) {
                g_OutputConsole.Output("Trying to set texture that is also bound as surface - bailing...\n");
                return;
            }
        }
    }
    if (g_pGraphicsDevice == nullptr) return;
    if (texture == nullptr) {
        s_stages[stage] = nullptr;
        uint32_t white = 0;
        // An empty stage samples white, so a shader that multiplies by the texture leaves its
        // colour unchanged. Handle 0 is bound if even the white texture cannot be made.
        if (g_WhiteTexture != nullptr && GR_Texture_Prepare(g_WhiteTexture, true, -1, nullptr, 0, 0)) white = g_WhiteTexture->device->texture;
        if (s_boundOnDevice[stage] != white) {
            if (s_boundOnDevice[stage] == 0) StateManager_MarkDirty(STATE_DIRTY_SAMPLER0 << stage);
            s_boundOnDevice[stage] = white;
            g_pGraphicsDevice->BindTexture(stage, white);
        }
        ++g_TextureBindCount;
        return;
    }
    // A stage that carries its first texture needs its sampler built.
    if (s_boundOnDevice[stage] == 0) StateManager_MarkDirty(STATE_DIRTY_SAMPLER0 << stage);
    // The first-texture test above must come before the prepare call, which may release the old
    // object and zero this stage's handle.
    s_stages[stage] = texture;
    uint32_t handle = 0;
    if (GR_Texture_Prepare(texture, true, StageMipMode(stage), nullptr, 0, 0)) {
        handle = texture->device->texture;
    } else {
        // The stage counts as empty, so the next attempt does not take the shortcut and tries to
        // make the texture again.
        s_stages[stage] = nullptr;
        if (g_WhiteTexture != nullptr && GR_Texture_Prepare(g_WhiteTexture, true, -1, nullptr, 0, 0)) handle = g_WhiteTexture->device->texture;
    }
    s_boundOnDevice[stage] = handle;
    g_pGraphicsDevice->BindTexture(stage, handle);
    ++g_TextureBindCount;
}

// Binds white to each stage without comparing handles, so records and device agree afterwards
// whatever was bound before.
void GR_Texture_ResetStages()
{
    for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) {
        s_stages[stage] = nullptr;
        uint32_t white = 0;
        if (g_WhiteTexture != nullptr && GR_Texture_Prepare(g_WhiteTexture, true, -1, nullptr, 0, 0)) white = g_WhiteTexture->device->texture;
        s_boundOnDevice[stage] = white;
        if (g_pGraphicsDevice != nullptr) g_pGraphicsDevice->BindTexture(stage, white);
        ++g_TextureBindCount;
    }
}

GRTexture* GR_Texture_GetStage(int32_t stage) { return stage >= 0 && stage < SAMPLER_STAGE_COUNT ? s_stages[stage] : nullptr; }

// White counts as bound, so an empty stage that samples it still gets its sampler updates.
uint32_t GR_Texture_BoundOnDevice(int32_t stage) { return stage >= 0 && stage < SAMPLER_STAGE_COUNT ? s_boundOnDevice[stage] : 0; }

void GR_Texture_CreateWhite()
{
    uint32_t white[kWhiteSize * kWhiteSize];
    // All bytes are the same, so the order of the channels does not matter.
    std::fill(std::begin(white), std::end(white), 0xFFFFFFFFu);
    g_WhiteTexture = GR_Texture_CreateFromPixels(white, sizeof(white), kWhiteSize, kWhiteSize, nullptr, SURFACE_RGBA8, 0);
}

void GR_Texture_CreateScreen()
{
    // The floor of 1 keeps the target valid when the back buffer has no size. The keep flag spares
    // it in GR_Texture_ReleaseAllDevice(false).
    g_ScreenTexture = GR_Texture_Create(std::max(1, g_BackBufferWidth), std::max(1, g_BackBufferHeight), 0,
                                        TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_KEEP, SURFACE_RGBA8);
    GR_Texture_Prepare(g_ScreenTexture, false, -1, nullptr, 0, 0);
}

void GR_Texture_ReleaseBuiltins()
{
    DeferredScreen_Release();
    GR_Texture_Delete(g_ScreenTexture);
    GR_Texture_Delete(g_WhiteTexture);
    // Binding code tests these pointers for null, so they must not outlive the textures.
    g_ScreenTexture = g_WhiteTexture = nullptr;
}

void GR_Texture_RecreateBuiltins()
{
    GR_Texture_ReleaseBuiltins();
    // Has to precede the creation of the white texture, which is cut to this limit.
    GR_Texture_SetMaxSize();
    GR_Texture_CreateWhite();
    GR_Texture_CreateScreen();
}

void GR_Texture_RecreateScreen()
{
    // The global is cleared after the call, since GR_Texture_Delete compares against it to allow
    // freeing the current target.
    GR_Texture_Delete(g_ScreenTexture);
    g_ScreenTexture = nullptr;
    GR_Texture_CreateScreen();
}

void GR_Texture_SetMaxSize()
{
    // The device's own limit stands in for the feature level; 16384 and
    // above is what feature level 11 gives.
    const int32_t limit = g_pGraphicsDevice != nullptr ? g_pGraphicsDevice->MaxTextureSize() : 0;
    // Rounds down to a step: a limit of 10000 gives 8192. Without a device the limit is 0 and the
    // result 2048.
    if (limit >= 16384)
        s_maxSize = 16384;
    else if (limit >= 8192)
        s_maxSize = 8192;
    else if (limit >= 4096)
        s_maxSize = 4096;
    else
        s_maxSize = 2048;
}

// Before the device is ready the answer comes from a fixed list, so early callers get a usable
// reply; afterwards the device decides, and the two may differ.
bool GR_D3D_CheckFormatSupport(int32_t format)
{
    if (g_pGraphicsDevice == nullptr || !g_DeviceReady) {
        switch (format) {
        case 6:
        case 9:
        case 10:
        case 12:
        case 13:
        case 14:
        case 15: return true;
        default: return false;
        }
    }
    return g_pGraphicsDevice->SupportsFormat(format);
}
