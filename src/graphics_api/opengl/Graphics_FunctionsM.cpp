/*
 * Keeps a stack of render-target sets and binds its top entry to the device, remembers the
 * viewport and scissor, and moves texels and depth values between textures and memory. Set and Pop
 * change the stack and then go through Apply, which turns the top set into device handles and
 * falls back to the screen texture when that set yields no target. Vertices still queued in the
 * vertex builder belong to the state they were queued under, so Set, Pop and the copy, read and
 * write functions flush them before going on. Blocks returned by the read functions belong to the
 * caller.
 */
#include "graphics_api/opengl/Graphics_FunctionsM.h"

#include <algorithm>
#include <cstring>

#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Static storage starts out null, which is the empty base set. s_top is the index of the set in
// use; entries above it may still hold copies of popped sets.
GRRenderTargetSet s_sets[RENDER_TARGET_SETS];
int32_t s_top = 0;
// The last rectangles asked for, as x, y, width, height. They are stored even while there is no
// device.
int32_t s_viewport[4] = {0, 0, 0, 0};
int32_t s_scissor[4] = {0, 0, 0, 0};

uint32_t DeviceHandle(GRTexture* texture) { return texture != nullptr && texture->device != nullptr ? texture->device->texture : 0; }

// The intersection of a rectangle with the texture; false when empty.
bool Clip(const GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t box[4])
{
    // The box is left, top, right, bottom, with the right and bottom edges excluded. On a texture
    // 100 wide, x = -10 and width = 30 give 0 to 20.
    box[0] = std::max(0, x);
    box[1] = std::max(0, y);
    // A rectangle near the end of the int range must not wrap around.
    box[2] = int32_t(std::min<int64_t>(texture->width, int64_t(x) + width));
    box[3] = int32_t(std::min<int64_t>(texture->height, int64_t(y) + height));
    // A zero width or height leaves the edges equal or crossed and so counts as empty.
    // GR_Texture_WriteRect relies on this, having no size test of its own.
    return box[2] > box[0] && box[3] > box[1];
}

} // namespace

bool GR_RenderTarget_Push()
{
    // With 9 sets the last index is 8, so a push at 8 fails and changes nothing; the caller must
    // then skip the matching pop. The new top equals the old one, so nothing needs flushing or
    // binding.
    if (s_top >= RENDER_TARGET_SETS - 1) return false;
    s_sets[s_top + 1] = s_sets[s_top];
    ++s_top;
    return true;
}

bool GR_RenderTarget_Pop()
{
    // Queued vertices must reach the set being left. A pop at the base set removes nothing but
    // still binds it again and returns true.
    VertexBuilder_Flush();
    if (s_top > 0) --s_top;
    GR_RenderTarget_Apply();
    return true;
}

bool GR_RenderTarget_Set(int32_t slot, GRTexture* colour, GRTexture* depth)
{
    VertexBuilder_Flush();
    if (slot < 0 || slot >= RENDER_TARGET_SLOTS) return false;
    GRRenderTargetSet& top = s_sets[s_top];
    // A null colour empties the slot. The depth argument counts for slot 0 alone; slots 1 to 3
    // leave the depth entry as it was.
    top.colour[slot] = colour;
    // A colour texture standing as depth has no depth view: no depth buffer.
    if (slot == 0) top.depth = depth != nullptr ? depth : colour;
    GR_RenderTarget_Apply();
    return true;
}

void GR_RenderTarget_Apply()
{
    if (g_pGraphicsDevice == nullptr) return;
    const GRRenderTargetSet& top = s_sets[s_top];
    uint32_t colour[RENDER_TARGET_SLOTS] = {0, 0, 0, 0};
    bool any = false;
    for (int32_t slot = 0; slot < RENDER_TARGET_SLOTS; ++slot) {
        GRTexture* t = top.colour[slot];
        if (t == nullptr) continue;
        // A target may arrive here without a device texture, so one is set up on demand. If that
        // fails the slot stays 0 and the other slots are still bound.
        if (t->device == nullptr) SetupD3DTexture(t, -1, nullptr, 0, 0);
        if (t->device == nullptr) continue;
        // Drawing changes the samples, so the texture is marked for a resolve as soon as it is
        // bound as a target.
        if ((t->device->flags & DEVICE_MULTISAMPLED) != 0) t->device->flags |= DEVICE_RESOLVE_PENDING;
        colour[slot] = t->device->texture;
        any = true;
        // OpenGL leaves the result undefined when a texture is sampled while it is drawn into, so
        // the target is taken off each of the eight stages that holds it.
        for (int32_t stage = 0; stage < 8; ++stage) {
            if (GR_Texture_GetStage(stage) == t) GR_Texture_BindStage(stage, nullptr, true);
        }
    }
    uint32_t depth = 0;
    if (top.depth != nullptr) {
        if (top.depth->device == nullptr) SetupD3DTexture(top.depth, -1, nullptr, 0, 0);
        depth = DeviceHandle(top.depth);
        // A real depth texture is enough by itself and gives a pass with no colour handles. A
        // colour texture standing in the depth entry lacks TEXTURE_DEPTH, so it does not count as
        // a target here.
        any = any || ((top.depth->flags & TEXTURE_DEPTH) != 0 && depth != 0);
    }
    if (!any) {
        // The display's own targets: the screen texture with its depth buffer.
        if (g_ScreenTexture != nullptr && g_ScreenTexture->device == nullptr) SetupD3DTexture(g_ScreenTexture, -1, nullptr, 0, 0);
        colour[0] = depth = DeviceHandle(g_ScreenTexture);
    }
    g_pGraphicsDevice->SetRenderTargets(colour, depth);
}

int32_t GR_RenderTarget_Depth() { return s_top; }

const GRRenderTargetSet& GR_RenderTarget_Top() { return s_sets[s_top]; }

// The top set's depth entry, also where a colour target stands in it (no
// depth buffer then).
bool GR_RenderTarget_TopHoldsDepth(const GRTexture* texture) { return texture != nullptr && s_sets[s_top].depth == texture; }

bool GR_RenderTarget_TopHoldsColour(const GRTexture* texture)
{
    const GRRenderTargetSet& top = s_sets[s_top];
    // Empty slots hold null, so without the first test a null texture would match one of them.
    return texture != nullptr && std::find(std::begin(top.colour), std::end(top.colour), texture) != std::end(top.colour);
}

bool GR_RenderTarget_IsColourTarget(const GRTexture* texture)
{
    // Looks from the base set up to the top, so a target that a later pop will bring back also
    // counts, while leftovers above the top do not.
    for (int32_t i = 0; i <= s_top; ++i) {
        if (std::find(std::begin(s_sets[i].colour), std::end(s_sets[i].colour), texture) != std::end(s_sets[i].colour)) return true;
    }
    return false;
}

void GR_RenderTarget_Forget(const GRTexture* texture)
{
    // Covers all nine entries, including those above s_top, so that no set keeps the pointer. The
    // device binding stays as it is until the next Apply.
    for (GRRenderTargetSet& set : s_sets) {
        for (GRTexture*& colour : set.colour) {
            if (colour == texture) colour = nullptr;
        }
        if (set.depth == texture) set.depth = nullptr;
    }
}

void GR_RenderTarget_Reset()
{
    std::memset(s_sets, 0, sizeof(s_sets));
    s_top = 0;
}

void GR_RenderTarget_SetScreen() { GR_RenderTarget_Apply(); }

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The stored scissor follows the viewport, so a narrower scissor has to be set after it.
    s_viewport[0] = s_scissor[0] = x;
    s_viewport[1] = s_scissor[1] = y;
    s_viewport[2] = s_scissor[2] = width;
    s_viewport[3] = s_scissor[3] = height;
    if (g_pGraphicsDevice != nullptr) g_pGraphicsDevice->SetViewport(x, y, width, height);
}

void GR_D3D_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    s_scissor[0] = x, s_scissor[1] = y, s_scissor[2] = width, s_scissor[3] = height;
    if (g_pGraphicsDevice != nullptr) g_pGraphicsDevice->SetScissor(x, y, width, height);
}

void GR_D3D_GetViewport(int32_t out[4]) { std::copy_n(s_viewport, 4, out); }

void GR_D3D_GetScissor(int32_t out[4]) { std::copy_n(s_scissor, 4, out); }

// Draws the region unscaled as a textured quad. The destination supplies just the size of the 2D
// view and is not bound here, so the caller must already have made it the render target.
void GR_Texture_CopyRegion(GRTexture* destination, int32_t x, int32_t y, GRTexture* source, int32_t left, int32_t top, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    GRSavedTransforms saved;
    GR_Matrix_SaveTransforms(&saved);
    GR_SetView2D(0, 0, float(destination->width), float(destination->height), 0);
    // Copied byte for byte into the vertex builder, so the field order and sizes must match
    // VERTEX_FORMAT_TEXTURED.
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    // Texels become fractions of the source size: left = 64 and width = 128 in a source 256 wide
    // give u from 0.25 to 0.75.
    const float u0 = float(left) / float(source->width);
    const float v0 = float(top) / float(source->height);
    const float u1 = float(left + width) / float(source->width);
    const float v1 = float(top + height) / float(source->height);
    const float x0 = float(x);
    const float y0 = float(y);
    const float x1 = float(x + width);
    const float y1 = float(y + height);
    const Vertex quad[6] = {{u0, v0, 0xFFFFFFFF, x0, y0, 0}, {u1, v0, 0xFFFFFFFF, x1, y0, 0}, {u1, v1, 0xFFFFFFFF, x1, y1, 0},
                            {u1, v1, 0xFFFFFFFF, x1, y1, 0}, {u0, v1, 0xFFFFFFFF, x0, y1, 0}, {u0, v0, 0xFFFFFFFF, x0, y0, 0}};
    void* room = VertexBuilder_AllocVertices(4, source, VERTEX_FORMAT_TEXTURED, 6);
    std::memcpy(room, quad, sizeof(quad));
    // The quad has to be drawn while the 2D view is in force, before the saved matrices return.
    VertexBuilder_Flush();
    GR_Matrix_SetWorldViewProjection(saved.world, saved.view, saved.projection);
    GR_D3D_SetViewport(s_viewport[0], s_viewport[1], s_viewport[2], s_viewport[3]);
}

bool GR_Texture_ReadFits(int32_t width, int32_t height)
{
    // Without a device the limit is 0, so any positive size is refused. GR_Texture_ReadRect counts
    // on that before it uses the device.
    const int32_t limit = g_pGraphicsDevice != nullptr ? g_pGraphicsDevice->MaxTextureSize() : 0;
    if (width <= limit && height <= limit) return true;
    g_OutputConsole.Output("GR_Texture_ReadRect: a %d x %d rectangle is larger than a texture can be (%d x %d)\n", width, height, limit, limit);
    return false;
}

uint8_t* GR_Texture_ReadRect(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    int32_t box[4];
    if (texture == nullptr || width <= 0 || height <= 0 || !GR_Texture_ReadFits(width, height) || !Clip(texture, x, y, width, height, box))
        return nullptr;
    DeferredScreen_BeforeUse(texture);
    if (!GR_Texture_Prepare(texture, true, -1, nullptr, 0, 0)) return nullptr;
    const int32_t bpp = Surface_FormatPixelSize(texture->format);
    const int32_t boxWidth = box[2] - box[0];
    const int32_t boxHeight = box[3] - box[1];
    auto* staging = static_cast<uint8_t*>(MEM_ALLOC(size_t(boxWidth) * size_t(boxHeight) * size_t(bpp)));
    // The device fills a tightly packed block of just the visible box. On failure that block is
    // freed here, so the caller gets null and owns nothing.
    if (!g_pGraphicsDevice->ReadTexture(texture->device->texture, box[0], box[1], boxWidth, boxHeight, staging)) {
        GR_D3D_CheckHResult(kDeviceNothingMade, "IGraphicsDevice::ReadTexture", "Graphics_FunctionsM", __LINE__);
        MEM_FREE(staging);
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(size_t(width) * size_t(height) * size_t(bpp)));
    // For an 8 x 8 request at (-2, -2) the box starts at (0, 0), and its first row lands 2 * 8 + 2
    // = 18 texels into the output.
    std::memset(out, 0, size_t(width) * size_t(height) * size_t(bpp));
    // Parts outside the texture stay zero.
    for (int32_t row = 0; row < boxHeight; ++row)
        std::memcpy(out + (size_t(box[1] - y + row) * size_t(width) + size_t(box[0] - x)) * size_t(bpp), staging + size_t(row) * size_t(boxWidth) * size_t(bpp),
                    size_t(boxWidth) * size_t(bpp));
    MEM_FREE(staging);
    return out;
}

uint8_t* GR_Texture_ReadRectSimple(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return GR_Texture_ReadRect(texture, x, y, width, height);
}

uint8_t* GR_Screen_ReadRect(int32_t x, int32_t y, int32_t* width, int32_t* height, int32_t* format)
{
    VertexBuilder_Flush();
    if (g_ScreenTexture == nullptr) return nullptr;
    if (format != nullptr) *format = g_ScreenTexture->format;
    // One size that is not positive replaces both, and the caller reads the size used from the
    // same variables. x and y still apply, so the whole picture needs 0, 0.
    if (*width <= 0 || *height <= 0) {
        *width = g_ScreenTexture->width;
        *height = g_ScreenTexture->height;
    }
    return GR_Texture_ReadRect(g_ScreenTexture, x, y, *width, *height);
}

float* GR_Texture_ReadDepth(GRTexture* depth)
{
    if (depth == nullptr || depth->sampleCount > 1) return nullptr;
    DeferredScreen_BeforeUse(depth);
    VertexBuilder_Flush();
    if (!GR_Texture_Prepare(depth, true, -1, nullptr, 0, 0)) return nullptr;
    // One float per texel, row after row; the caller frees the block.
    auto* values = static_cast<float*>(MEM_ALLOC(size_t(depth->width) * size_t(depth->height) * sizeof(float)));
    if (!g_pGraphicsDevice->ReadDepth(depth->device->texture, values)) {
        GR_D3D_CheckHResult(kDeviceNothingMade, "IGraphicsDevice::ReadTexture", "Graphics_FunctionsM", __LINE__);
        MEM_FREE(values);
        return nullptr;
    }
    return values;
}

bool GR_Texture_WriteDepth(const float* values, GRTexture* depth)
{
    if (depth == nullptr || depth->sampleCount > 1) return false;
    VertexBuilder_Flush();
    if (!GR_Texture_Prepare(depth, true, -1, nullptr, 0, 0)) return false;
    // The texture is about to receive contents, so a clear still due on first use must not wipe
    // them.
    depth->flags &= ~TEXTURE_CLEAR_ON_FIRST_USE;
    return g_pGraphicsDevice->WriteDepth(depth->device->texture, values);
}

void GR_Texture_WriteRect(const void* pixels, GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    int32_t box[4];
    if (texture == nullptr || pixels == nullptr || !Clip(texture, x, y, width, height, box)) return;
    DeferredScreen_BeforeUse(texture);
    if (!GR_Texture_Prepare(texture, false, -1, nullptr, 0, 0)) return;
    texture->flags &= ~TEXTURE_CLEAR_ON_FIRST_USE;
    const int32_t bpp = Surface_FormatPixelSize(texture->format);
    // The source keeps its own pitch; the device takes the visible box.
    const auto* first = static_cast<const uint8_t*>(pixels) + (size_t(box[1] - y) * size_t(width) + size_t(box[0] - x)) * size_t(bpp);
    // For a rectangle 8 wide at (-2, -1), the first visible texel is 1 * 8 + 2 = 10 texels into
    // the source, and each row still advances by 8.
    g_pGraphicsDevice->UpdateTexture(texture->device->texture, 0, box[0], box[1], box[2] - box[0], box[3] - box[1], first, width * bpp);
}
