// Textures, texture pages and the screen's render targets.
//
// Least form until the texture subsystem arrives: RGBA8 textures kept as
// CPU pixels with a lazily made device texture, a table of texture pages
// made from pixels, the screen texture every frame draws into (target 0)
// and the 1 x 1 white texture that untextured drawing samples.
//
// A texture value (what scripts pass where a texture is taken) is -1 for
// none or a texture page index; anything else names no texture.
#pragma once

#include <cstdint>

struct GRTexture {
    int32_t width;
    int32_t height;
    int32_t mipCount;
    int32_t pageIndex; // -1: not a page's texture
    uint32_t flags;
    uint32_t device;   // device texture handle, 0 until made
    uint8_t* pixels;   // RGBA rows from the top; null for a render target
    bool renderTarget;
    GRTexture* next;   // the list of all textures
};

// The record's empty state (page -1, no device objects), linked at the head
// of the list of all textures.
GRTexture* GR_Texture_Init(GRTexture* texture, int32_t width, int32_t height, int32_t mipCount);
// A texture of the pixels (copied; null: cleared), or a render target.
GRTexture* GR_Texture_Create(int32_t width, int32_t height, const void* pixels, bool renderTarget);
void GR_Texture_Free(GRTexture* texture);
// The device texture, made on first use; 0 without a device.
uint32_t GR_Texture_Prepare(GRTexture* texture);
// Drops every device texture (device reset and release); pixels stay.
void GR_Texture_ReleaseDeviceTextures();
// Binds a texture to a pixel-shader stage (null shows the white texture)
// and records it with the render state manager.
void GR_Texture_SetStage(int32_t stage, GRTexture* texture);
// The device texture bound to each stage on the device, 0 for none.
uint32_t GR_Texture_BoundOnDevice(int32_t stage);

// The screen texture (the window's client size) and the white texture;
// made at display creation and after a reset.
extern GRTexture* g_ScreenTexture;
extern GRTexture* g_WhiteTexture;
void GR_D3D_CreateScreenTextures(int32_t width, int32_t height);
void GR_D3D_ReleaseScreenTextures();
// Binds the screen texture as render target 0 with its depth buffer.
void GR_RenderTarget_SetScreen();
// RGBA bytes of a rectangle of the frame drawn so far, rows from the top
// (memory manager; the caller frees them); null when the rectangle lies
// outside the screen texture or there is no device.
uint8_t* GR_Screen_ReadRect(int32_t x, int32_t y, int32_t width, int32_t height);

// Texture pages. Format 6 (rgba8unorm) pixels of width x height x 4 bytes.
int32_t TexturePage_CreateFromPixels(const void* pixels, int32_t bytes, int32_t width, int32_t height, int32_t format, uint32_t flags);
GRTexture* TexturePage_Get(int32_t page);
void TexturePage_Release(int32_t page);
// Empties the page table (graphics start).
void TexturePage_ResetTable();
int32_t TexturePage_Capacity();
// The texture a texture value names; false when it names none (-1 gives
// true and null).
bool GR_Texture_FromValue(int64_t value, GRTexture** texture);
