#include "runner/Runner_Splash.h"

#include <chrono>
#include <thread>

#include "graphics_api/opengl/TexturesM.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "io/LoadSave.h"
#include "platform/MemoryManager.h"

namespace {

constexpr const char* kSplashName = "splash.png";

GRTexture* s_texture = nullptr;

struct Rect {
    float left, top, right, bottom;
};

// The image fitted into the window, keeping its aspect ratio: full height
// with side margins when the window is wider, full width with margins above
// and below when it is taller.
Rect Fit(float windowWidth, float windowHeight, float imageWidth, float imageHeight)
{
    const float window = windowWidth / windowHeight, image = imageWidth / imageHeight;
    if (window > image) {
        const float margin = (1.0f - image / window) * 0.5f * windowWidth;
        return {margin, 0.0f, windowWidth - margin, windowHeight};
    }
    if (window < image) {
        const float margin = (1.0f - window / image) * 0.5f * windowHeight;
        return {0.0f, margin, windowWidth, windowHeight - margin};
    }
    return {0.0f, 0.0f, windowWidth, windowHeight};
}

bool Load()
{
    if (s_texture != nullptr) return true;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(kSplashName, &size);
    if (data == nullptr) return false;
    // The texture keeps the file's bytes and frees them with itself.
    s_texture = GR_Texture_CreateFromImageData(data, size, nullptr, true);
    if (s_texture == nullptr) MEM_FREE(data);
    return s_texture != nullptr;
}

void DrawFitted()
{
    const float width = float(g_BackBufferWidth), height = float(g_BackBufferHeight);
    GR_SetView2D(0.0f, 0.0f, width, height, 0.0f);
    const Rect r = Fit(width, height, float(s_texture->width), float(s_texture->height));
    Draw_WhiteQuad(s_texture, r.left, r.top, r.right, r.bottom, 0.0f);
}

} // namespace

bool Splash_Exists() { return LoadSave_BundleFileExists(kSplashName); }

void Splash_Draw(int32_t frame)
{
    if (frame < 0) {
        GR_Texture_Delete(s_texture);
        s_texture = nullptr;
        return;
    }
    if (!Load()) return;
    DrawFitted();
    if (frame > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}
