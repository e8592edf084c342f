// Graphics on the offscreen driver in a small window, and pixels of the
// screen texture read back after the batch is drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "graphics/Graphics_Window.h"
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

// A platform window of width x height (null when SDL has none) whose size
// the shared block holds as the game's client size, as the main window's
// creation makes it (or the canvas size given); the block gets its earlier
// values back with the window's end.
class BlockWindow {
public:
    BlockWindow(int32_t width, int32_t height) : BlockWindow(width, height, width, height) {}
    BlockWindow(int32_t width, int32_t height, int32_t canvasWidth, int32_t canvasHeight) : m_saved(*g_SharedRunnerBlock)
    {
        g_SharedRunnerBlock->clientWidth = g_SharedRunnerBlock->windowWidth = canvasWidth;
        g_SharedRunnerBlock->clientHeight = g_SharedRunnerBlock->windowHeight = canvasHeight;
        m_window = PlatformWindow_Create(0, 0, width, height, false, false, false);
    }
    ~BlockWindow()
    {
        PlatformWindow_Destroy(m_window);
        *g_SharedRunnerBlock = m_saved;
    }
    BlockWindow(const BlockWindow&) = delete;
    BlockWindow& operator=(const BlockWindow&) = delete;
    PlatformWindow* Get() const { return m_window; }

private:
    SharedRunnerBlock m_saved;
    PlatformWindow* m_window = nullptr;
};

// A side x side window whose device has begun a frame.
class OffscreenGraphics : public testing::Test {
protected:
    static constexpr int kSize = 32;
    void SetUp() override
    {
        blockWindow.emplace(kSize, kSize);
        window = blockWindow->Get();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GR_D3D_Init(window, kSize, kSize, 0));
        GR_D3D_BeginFrame();
    }
    void TearDown() override
    {
        GR_D3D_Shutdown();
        blockWindow.reset();
    }
    static uint32_t Pixel(int x, int y) { return Screen_Pixel(x, y); }
    std::optional<BlockWindow> blockWindow;
    PlatformWindow* window = nullptr;
};
