// One vector sprite shape of 2,000 solid triangles drawn 1,000 times a frame,
// from the vector cache (one device buffer under a changed world matrix per
// draw) against the immediate path (every vertex transformed and written
// into the batch). One iteration is one frame, finished.
//
// Argument 0: the offscreen driver (llvmpipe), the shapes outside the view.
// Its vertex stage runs on the drawing thread and takes the same time for
// both paths (six million vertices a frame), so it bounds the gain there.
// Argument 1: the capture back end, which rasterises nothing but copies
// every draw's vertices once more: the engine's own cost of the two paths.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchObjects.h"
#include "datafile/VectorShapes.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/GraphicsDevice.h"
#include "sprite/Sprite_Main.h"
#include "sprite/VectorCache.h"

namespace {

constexpr int kTriangles = 2000;
constexpr int kDrawsPerFrame = 1000;

// A strip of kTriangles triangles over kTriangles + 2 points in one pixel.
std::vector<uint8_t> StripPayload()
{
    datafile::VectorSubshapeRecord strip;
    strip.fillStyle = 0;
    for (int i = 0; i < kTriangles + 2; ++i) strip.points.push_back({float(i % 50) * 0.02f, float(i / 50) * 0.02f});
    for (int i = 0; i < kTriangles; ++i) strip.triangles.push_back({uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    datafile::VectorShapeRecord shape{0, 1, 0, 1, {}};
    datafile::VectorFillRecord fill;
    fill.colour = 0xFF20C0FFu;
    shape.groups.push_back({{fill}, {}, {strip}});
    datafile::VectorPayload payload;
    payload.frameShapes = {0};
    payload.shapes = {shape};
    return datafile::Vector_PayloadBytes(payload);
}

// The device of the argument, open while it lives.
class VectorBenchDevice {
public:
    VectorBenchDevice(benchmark::State& state, bool capture) : m_capture(capture)
    {
        if (!capture) {
            ok = m_gl.Open(state, 0xFFFFFFFFu);
            return;
        }
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ok = GR_D3D_Init(nullptr, 640, 480, 0);
        if (!ok) state.SkipWithError("no capture device");
    }
    ~VectorBenchDevice()
    {
        if (!m_capture) return;
        if (ok) GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
    }
    VectorBenchDevice(const VectorBenchDevice&) = delete;
    VectorBenchDevice& operator=(const VectorBenchDevice&) = delete;
    // The capture device keeps what it drew until told to forget it.
    void EndFrame()
    {
        if (m_capture) static_cast<CCaptureDevice*>(g_pGraphicsDevice)->ClearEvents();
    }

    bool ok = false;

private:
    bool m_capture;
    BenchDevice m_gl;
};

void DrawFrames(benchmark::State& state, int64_t cacheLimit)
{
    VectorBenchDevice device(state, state.range(0) == 1);
    if (!device.ok) return;
    GR_SetView2D(0, 0, 640, 480, 0);
    VectorCache_Reset();
    VectorCache_SetLimit(cacheLimit);
    CSprite sprite;
    const std::vector<uint8_t> payload = StripPayload();
    if (!sprite.LoadVector(payload.data(), int64_t(payload.size()), 0, 0, 4)) return state.SkipWithError("the payload did not load");
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        for (int i = 0; i < kDrawsPerFrame; ++i) sprite.DrawVector(0, 0, 0, -1000 - float(i % 40) * 16, float(i / 40) * 16, 1, 1, 0, 0xFFFFFF, 1);
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
        device.EndFrame();
    }
    state.counters["triangles_per_frame"] = double(kTriangles) * kDrawsPerFrame;
    sprite.Clear();
    VectorCache_Reset();
}

void BM_VectorShapeCached(benchmark::State& state) { DrawFrames(state, 33554432); }
BENCHMARK(BM_VectorShapeCached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorShapeImmediate(benchmark::State& state) { DrawFrames(state, 0); }
BENCHMARK(BM_VectorShapeImmediate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
