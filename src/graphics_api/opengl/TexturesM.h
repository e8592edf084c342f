// The device-independent texture object and its lazily made device side.
//
// Invariants: a GRTexture lives from creation until GR_Texture_Delete and is
// on the list of all textures for that time; its device objects come and go
// (first bind, upload or preparation; texture flush; display reset) and are
// rebuilt from the CPU copy or the encoded image it keeps. Flag 0x80 is set
// exactly while device objects exist, and every change of it updates the
// page's group state. A stage slot names the texture bound to that
// pixel-shader stage on the device, null when the white texture stands in.
#pragma once

#include <cstdint>

// Flags of a GRTexture.
inline constexpr uint32_t TEXTURE_NOT_SCALABLE = 0x2;
inline constexpr uint32_t TEXTURE_DATA_MIPS = 0x10;
inline constexpr uint32_t TEXTURE_HAS_MIPS = 0x20;
inline constexpr uint32_t TEXTURE_CAN_MIP = 0x40;
inline constexpr uint32_t TEXTURE_DEVICE_MADE = 0x80;
inline constexpr uint32_t TEXTURE_KEEP_ON_FLUSH = 0x100;
inline constexpr uint32_t TEXTURE_DEPTH = 0x200;
inline constexpr uint32_t TEXTURE_MIP_CHAIN = 0x400;
// A render target not drawn into yet: cleared when first bound, so that it
// never shows what the device left in new memory. Uploads clear it.
inline constexpr uint32_t TEXTURE_CLEAR_ON_FIRST_USE = 0x800;

// Creation flags of GR_Texture_Create.
inline constexpr int32_t TEXTURE_CREATE_RENDER_TARGET = 0x2;
inline constexpr int32_t TEXTURE_CREATE_DEPTH = 0x4;
inline constexpr int32_t TEXTURE_CREATE_MIPS = 0x20;
inline constexpr int32_t TEXTURE_CREATE_KEEP = 0x40;
inline constexpr int32_t TEXTURE_CREATE_RAW = 0x80;

// Surface format codes.
inline constexpr int32_t SURFACE_RGBA8 = 6;
inline constexpr int32_t SURFACE_RGBA4 = 11;

struct GRTextureDevice {
    uint32_t texture; // the device's handle
    int32_t mipLevels;
    uint32_t flags;   // 0x2 multisampled, 0x1 a resolve is pending
};
inline constexpr uint32_t DEVICE_MULTISAMPLED = 0x2;
inline constexpr uint32_t DEVICE_RESOLVE_PENDING = 0x1;

struct GRTexture {
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t mipCount;
    int32_t page; // -1: not a page's texture
    int32_t sampleCount;
    uint32_t flags;
    GRTextureDevice* device;
    uint8_t* pixels;    // CPU copy in the texture's format, or null
    uint8_t* imageData; // the encoded image it was made from, or null
    int32_t imageSize;
    GRTexture* next;
};

// What a texture creation reports.
struct GRImageInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t mipCount;
    int32_t format;
};

// Bytes per pixel of a surface format (1 for the block formats and unknown
// codes); block bytes per 4 x 4 block, 0 when not block-compressed.
int32_t Surface_FormatPixelSize(int32_t format);
int32_t Surface_FormatBlockSize(int32_t format);
// Bytes of one level of w x h texels in the format.
int64_t Surface_FormatLevelBytes(int32_t format, int32_t width, int32_t height);

GRTexture* GR_Texture_Create(int32_t width, int32_t height, int32_t mipCount, int32_t creationFlags, int32_t format);
GRTexture* GR_Texture_CreateFromPixels(const void* data, int32_t size, int32_t width, int32_t height, GRImageInfo* info, int32_t format,
                                       int32_t creationFlags);
// A texture that refers to the encoded image (decoded when its device
// texture is made); null for data that is no image.
GRTexture* GR_Texture_CreateFromImageData(uint8_t* data, int32_t size, GRImageInfo* info, bool scalable);
namespace Graphics {
bool CopySurface(GRTexture* destination, int32_t ignored, int32_t width, int32_t height, const void* source, int32_t sourceSize,
                 int32_t format);
}
// The mip count the game data gives a texture; a DDS chain keeps no more
// levels than it holds.
void GR_Texture_SetSuppliedMips(GRTexture* texture, int32_t count);
void SetupD3DTexture(GRTexture* texture, int32_t mipMode, const void* data, int32_t width, int32_t height);
// True when the texture has device objects afterwards.
bool GR_Texture_Prepare(GRTexture* texture, bool resolve, int32_t mipMode, const void* data, int32_t width, int32_t height);
bool GR_Texture_EnsureCreated(GRTexture* texture);
bool GR_Texture_Upload(GRTexture* texture, const void* pixels, int32_t width, int32_t height);
bool GR_Texture_UploadRect(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void GR_Texture_Unbind(GRTexture* texture);
void GR_Texture_ReleaseDevice(GRTexture* texture);
void GR_Texture_Delete(GRTexture* texture);
void GR_Texture_ReleaseAllDevice(bool all);
void GR_Texture_SetStage(int32_t stage, GRTexture* texture);
void GR_Texture_BindStage(int32_t stage, GRTexture* texture, bool force);
void GR_Texture_ResetStages();
// The texture in a stage slot (null: none, or the white texture).
GRTexture* GR_Texture_GetStage(int32_t stage);
// The device texture bound to each stage on the device, 0 for none.
uint32_t GR_Texture_BoundOnDevice(int32_t stage);
void GR_Texture_CreateWhite();
void GR_Texture_CreateScreen();
void GR_Texture_ReleaseBuiltins();
void GR_Texture_RecreateBuiltins();
void GR_Texture_RecreateScreen();
void GR_Texture_SetMaxSize();
bool GR_D3D_CheckFormatSupport(int32_t format);
// Whether the texture is the depth entry, or one of the colour targets,
// of the top render-target set (the set stack decides).
bool GR_RenderTarget_TopHoldsDepth(const GRTexture* texture);
bool GR_RenderTarget_TopHoldsColour(const GRTexture* texture);

// Shader-resource binds since start (the debug overlay reads it).
extern int32_t g_TextureBindCount;
// The global texture scale: decoders halve scalable images while it
// allows (1: full size).
extern int32_t g_TextureScale;
// The screen texture (frames are drawn into it) and the white texture
// bound where a stage has none.
extern GRTexture* g_ScreenTexture;
extern GRTexture* g_WhiteTexture;
