// Graphics started on the capture back end: no context, every clear and
// batch recorded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "graphics/Graphics_Frame.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"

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
    // The vertices of every batch drawn since the last call, as Vertex.
    template <typename Vertex> std::vector<Vertex> TakeDrawnVertices()
    {
        VertexBuilder_Flush();
        std::vector<Vertex> out;
        for (int32_t b = 0; b < device->BatchCount(); ++b) {
            const CaptureBatch& batch = device->Batch(b);
            const auto* v = reinterpret_cast<const Vertex*>(batch.vertices);
            out.insert(out.end(), v, v + batch.vertexCount);
        }
        device->ClearEvents();
        return out;
    }
    CCaptureDevice* device = nullptr;
};
