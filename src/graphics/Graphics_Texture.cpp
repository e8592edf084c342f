#include "graphics/Graphics_Texture.h"

#include <cstring>
#include <new>

#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

GRTexture* g_ScreenTexture = nullptr;
GRTexture* g_WhiteTexture = nullptr;

namespace {

GRTexture* s_allTextures = nullptr;
uint32_t s_boundOnDevice[SAMPLER_STAGE_COUNT];

GRTexture** s_pages = nullptr;
int32_t s_pageCapacity = 0;

void Unlink(GRTexture* texture)
{
    for (GRTexture** link = &s_allTextures; *link != nullptr; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            return;
        }
    }
}

void ReleaseDevice(GRTexture* texture)
{
    if (texture->device != 0 && g_pGraphicsDevice != nullptr) g_pGraphicsDevice->DestroyTexture(texture->device);
    texture->device = 0;
}

} // namespace

GRTexture* GR_Texture_Init(GRTexture* texture, int32_t width, int32_t height, int32_t mipCount)
{
    *texture = GRTexture{width, height, mipCount, -1, 0, 0, nullptr, false, s_allTextures};
    s_allTextures = texture;
    return texture;
}

GRTexture* GR_Texture_Create(int32_t width, int32_t height, const void* pixels, bool renderTarget)
{
    GRTexture* texture = GR_Texture_Init(static_cast<GRTexture*>(MEM_ALLOC(sizeof(GRTexture))), width, height, 1);
    texture->renderTarget = renderTarget;
    if (!renderTarget) {
        const size_t bytes = size_t(width) * size_t(height) * 4;
        texture->pixels = static_cast<uint8_t*>(MEM_ALLOC(bytes));
        if (pixels != nullptr) std::memcpy(texture->pixels, pixels, bytes);
    }
    return texture;
}

void GR_Texture_Free(GRTexture* texture)
{
    if (texture == nullptr) return;
    g_RenderStateManager.ForgetTexture(texture);
    for (uint32_t& bound : s_boundOnDevice) {
        if (bound == texture->device) bound = 0;
    }
    ReleaseDevice(texture);
    Unlink(texture);
    MEM_FREE(texture->pixels);
    MEM_FREE(texture);
}

uint32_t GR_Texture_Prepare(GRTexture* texture)
{
    if (texture->device == 0 && g_pGraphicsDevice != nullptr)
        texture->device = g_pGraphicsDevice->CreateTexture(texture->width, texture->height, texture->pixels, texture->renderTarget);
    return texture->device;
}

void GR_Texture_ReleaseDeviceTextures()
{
    for (GRTexture* t = s_allTextures; t != nullptr; t = t->next) ReleaseDevice(t);
    std::memset(s_boundOnDevice, 0, sizeof(s_boundOnDevice));
}

void GR_Texture_SetStage(int32_t stage, GRTexture* texture)
{
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT) return;
    g_RenderStateManager.SetTexture(stage, texture);
    GRTexture* shown = texture != nullptr ? texture : g_WhiteTexture;
    if (g_pGraphicsDevice == nullptr || shown == nullptr) return;
    const uint32_t device = GR_Texture_Prepare(shown);
    if (device == s_boundOnDevice[stage]) return;
    // A stage that carries its first texture needs its sampler built.
    if (s_boundOnDevice[stage] == 0) StateManager_MarkDirty(STATE_DIRTY_SAMPLER0 << stage);
    s_boundOnDevice[stage] = device;
    g_pGraphicsDevice->BindTexture(stage, device);
}

uint32_t GR_Texture_BoundOnDevice(int32_t stage) { return stage >= 0 && stage < SAMPLER_STAGE_COUNT ? s_boundOnDevice[stage] : 0; }

void GR_D3D_CreateScreenTextures(int32_t width, int32_t height)
{
    GR_D3D_ReleaseScreenTextures();
    g_ScreenTexture = GR_Texture_Create(width, height, nullptr, true);
    const uint32_t white = 0xFFFFFFFFu;
    g_WhiteTexture = GR_Texture_Create(1, 1, &white, false);
    GR_Texture_Prepare(g_ScreenTexture);
    GR_Texture_Prepare(g_WhiteTexture);
}

void GR_D3D_ReleaseScreenTextures()
{
    GR_Texture_Free(g_ScreenTexture);
    GR_Texture_Free(g_WhiteTexture);
    g_ScreenTexture = g_WhiteTexture = nullptr;
}

void GR_RenderTarget_SetScreen()
{
    if (g_pGraphicsDevice != nullptr && g_ScreenTexture != nullptr) g_pGraphicsDevice->SetRenderTarget(GR_Texture_Prepare(g_ScreenTexture));
}

uint8_t* GR_Screen_ReadRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (g_pGraphicsDevice == nullptr || g_ScreenTexture == nullptr || width <= 0 || height <= 0) return nullptr;
    if (x < 0 || y < 0 || x + width > g_ScreenTexture->width || y + height > g_ScreenTexture->height) return nullptr;
    uint8_t* pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4));
    if (!g_pGraphicsDevice->ReadPixels(GR_Texture_Prepare(g_ScreenTexture), x, y, width, height, pixels)) {
        MEM_FREE(pixels);
        return nullptr;
    }
    return pixels;
}

int32_t TexturePage_CreateFromPixels(const void* pixels, int32_t bytes, int32_t width, int32_t height, int32_t format, uint32_t)
{
    if (format != 6 || width <= 0 || height <= 0 || int64_t(bytes) != int64_t(width) * height * 4) {
        g_DebugConsole.Output("TexturePage_CreateFromPixels: only rgba8unorm pixels of the given size are read yet\n");
        return -1;
    }
    int32_t page = 0;
    while (page < s_pageCapacity && s_pages[page] != nullptr) ++page;
    if (page == s_pageCapacity) {
        const int32_t capacity = s_pageCapacity == 0 ? 16 : s_pageCapacity * 2;
        s_pages = static_cast<GRTexture**>(MEM_REALLOC(s_pages, sizeof(GRTexture*) * size_t(capacity)));
        s_pageCapacity = capacity;
    }
    GRTexture* texture = GR_Texture_Create(width, height, pixels, false);
    texture->pageIndex = page;
    s_pages[page] = texture;
    return page;
}

GRTexture* TexturePage_Get(int32_t page) { return page >= 0 && page < s_pageCapacity ? s_pages[page] : nullptr; }

void TexturePage_Release(int32_t page)
{
    if (TexturePage_Get(page) == nullptr) return;
    GR_Texture_Free(s_pages[page]);
    s_pages[page] = nullptr;
}

void TexturePage_ResetTable()
{
    for (int32_t page = 0; page < s_pageCapacity; ++page) TexturePage_Release(page);
    MEM_FREE(s_pages);
    s_pages = nullptr;
    s_pageCapacity = 0;
}

int32_t TexturePage_Capacity() { return s_pageCapacity; }

bool GR_Texture_FromValue(int64_t value, GRTexture** texture)
{
    *texture = nullptr;
    if (value == -1) return true;
    // Never an address: only numbers naming a live page are textures.
    if (value < 0 || value >= s_pageCapacity || s_pages[value] == nullptr) return false;
    *texture = s_pages[value];
    return true;
}
