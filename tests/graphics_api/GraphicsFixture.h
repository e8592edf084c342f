// Graphics started on the capture back end: no context, every clear and
// batch recorded.
#pragma once

#include <gtest/gtest.h>

#include "graphics/Graphics_Frame.h"
#include "graphics_api/CaptureDevice.h"

class CaptureGraphics : public testing::Test {
protected:
    void SetUp() override
    {
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
        GR_D3D_BeginFrame();
        device->ClearEvents();
    }
    void TearDown() override
    {
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
    }
    CCaptureDevice* device = nullptr;
};
