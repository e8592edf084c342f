// One pixel of the screen texture read back after the batch is drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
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
