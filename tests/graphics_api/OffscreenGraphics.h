// Graphics on the offscreen driver in a small window, and pixels of the
// screen texture read back after the batch is drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

// The pixel (x, y), 0xAABBGGRR.
inline uint32_t Screen_Pixel(int x, int y)
{
    VertexBuilder_Flush();
    int32_t width = 1;
    int32_t height = 1;
    uint8_t* p = GR_Screen_ReadRect(x, y, &width, &height, nullptr);
    EXPECT_NE(p, nullptr);
    const uint32_t rgba = p != nullptr ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
    MEM_FREE(p);
    return rgba;
}

// A side x side window whose device has begun a frame.
class OffscreenGraphics : public testing::Test {
protected:
    static constexpr int kSize = 32;
    void SetUp() override
    {
        window = PlatformWindow_Create(0, 0, kSize, kSize, false, false);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GR_D3D_Init(window, kSize, kSize, 0));
        GR_D3D_BeginFrame();
    }
    void TearDown() override
    {
        GR_D3D_Shutdown();
        PlatformWindow_Destroy(window);
    }
    static uint32_t Pixel(int x, int y) { return Screen_Pixel(x, y); }
    PlatformWindow* window = nullptr;
};
