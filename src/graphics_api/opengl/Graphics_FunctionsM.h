// Where drawing goes and how pixels come back: the stack of render-target
// sets (four colour targets and a depth target each), the viewport and
// scissor, the copy of a texture region, and texel and depth read-back.
//
// Invariant: entry 0 is the base set, empty while frames draw into the
// screen texture; a push copies the top into the next entry and the stack
// never passes entry 8. A texture deleted or flushed leaves every entry.
#pragma once

#include <cstdint>

struct GRTexture;

inline constexpr int32_t RENDER_TARGET_SLOTS = 4;
inline constexpr int32_t RENDER_TARGET_SETS = 9;

struct GRRenderTargetSet {
    GRTexture* colour[RENDER_TARGET_SLOTS];
    GRTexture* depth;
};

bool GR_RenderTarget_Push();
bool GR_RenderTarget_Pop();
bool GR_RenderTarget_Set(int32_t slot, GRTexture* colour, GRTexture* depth);
void GR_RenderTarget_Apply();
// The top index (0: the base set) and the top set.
int32_t GR_RenderTarget_Depth();
const GRRenderTargetSet& GR_RenderTarget_Top();
// Whether any entry holds the texture as a colour target; removes it from
// every entry.
bool GR_RenderTarget_IsColourTarget(const GRTexture* texture);
void GR_RenderTarget_Forget(const GRTexture* texture);
// Empties the stack (graphics start and shutdown).
void GR_RenderTarget_Reset();
// Binds the top set (the screen texture while the base set is empty).
void GR_RenderTarget_SetScreen();

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_GetViewport(int32_t out[4]);
void GR_D3D_GetScissor(int32_t out[4]);

void GR_Texture_CopyRegion(GRTexture* destination, int32_t x, int32_t y, GRTexture* source, int32_t left, int32_t top, int32_t width, int32_t height);
// False, with a console message, for a read-back larger than any texture
// the device makes: the size may come from a script, and no buffer of it is
// allocated.
bool GR_Texture_ReadFits(int32_t width, int32_t height);
// w x h texels in the texture's format (memory manager; the caller frees
// them), zero outside the texture; null when nothing of it is inside or
// the rectangle does not fit a texture.
uint8_t* GR_Texture_ReadRect(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
uint8_t* GR_Texture_ReadRectSimple(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// The whole screen texture when *width or *height is not positive.
uint8_t* GR_Screen_ReadRect(int32_t x, int32_t y, int32_t* width, int32_t* height, int32_t* format);
float* GR_Texture_ReadDepth(GRTexture* depth);
bool GR_Texture_WriteDepth(const float* values, GRTexture* depth);
void GR_Texture_WriteRect(const void* pixels, GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
