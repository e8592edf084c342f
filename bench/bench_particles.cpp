// 100,000 live particles of one type that uses speed, a direction
// increment, gravity, both wiggles, two colours and three alphas: one
// iteration of the update is ParticleSystem_UpdateAll (on one core), one of
// the drawing is ParticleSystem_Draw building their 2 x 2 pixel quads into
// the batch, and the frame variant draws them on the offscreen driver
// (llvmpipe) through to glFinish. The steady stream emits as many each step as
// die, and counts what the memory manager handed out meanwhile.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "extension/Extension_EmbeddedImages.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "particle/Particle_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

namespace {

constexpr int32_t kParticles = 100000;

// A system on no layer holding `count` particles of the busy type over a
// 640 x 480 region, each living `life` steps.
int32_t BusySystem(int32_t count, int32_t life)
{
    Particle_Reset();
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, 2);
    // 2 x 2 pixels of the 64 x 64 shape.
    ParticleType_SetSize(type, 3, 1.0f / 32, 1.0f / 32, 0, 0.002f);
    ParticleType_SetSpeed(type, 0.5f, 2, 0, 0.2f);
    ParticleType_SetDirection(type, 0, 360, 0.5f, 10);
    ParticleType_SetGravity(type, 0.05f, 270);
    const uint32_t colours[2] = {0x0000FF, 0xFF8000};
    ParticleType_SetColours(type, 1, colours, 2);
    ParticleType_SetAlpha3(type, 1, 0.5f, 0);
    ParticleType_SetLife(type, life, life);
    const int32_t system = ParticleSystem_Create(-1, true, nullptr, -1);
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, 0, 640, 0, 480, 0, 0);
    ParticleEmitter_Burst(system, emitter, type, float(count));
    return system;
}

void BM_ParticleUpdate(benchmark::State& state)
{
    g_RunRoom = nullptr;
    BusySystem(kParticles, 1 << 30);
    for (auto _ : state) ParticleSystem_UpdateAll();
    state.counters["particles"] = kParticles;
    Particle_Reset();
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);

// The stream: a life of 100 steps and 1,000 new particles a step keep
// 100,000 alive once it is steady.
void BM_ParticleSteadyStream(benchmark::State& state)
{
    g_RunRoom = nullptr;
    const int32_t system = BusySystem(0, 100);
    ParticleEmitter_SetStream(system, 0, 0, 1000);
    for (int i = 0; i < 200; ++i) ParticleSystem_Update(system);
    const MemoryCounters before = MemoryManager_GetCounters();
    const uint64_t poolFreeBefore = MemoryManager_PoolFreeBytes();
    for (auto _ : state) ParticleSystem_UpdateAll();
    const MemoryCounters after = MemoryManager_GetCounters();
    state.counters["particles"] = ParticleSystem_CountParticles(system);
    state.counters["heap_blocks_added"] = double(int64_t(after.headerBlocks) - int64_t(before.headerBlocks));
    state.counters["pool_bytes_taken"] = double(int64_t(poolFreeBefore) - int64_t(MemoryManager_PoolFreeBytes()));
    Particle_Reset();
}
BENCHMARK(BM_ParticleSteadyStream)->Unit(benchmark::kMillisecond);

// The shape textures on the started device (from the program's images, as
// the runtime's start registers them), and the busy system after one update
// (its particles have their colours and alphas).
int32_t DrawnSystem()
{
    const int32_t system = BusySystem(kParticles, 1 << 30);
    EmbeddedImage_Register(g_EmbeddedImageTable);
    Particle_CreateShapeTextures();
    ParticleSystem_Update(system);
    return system;
}

class DrawingWindow {
public:
    DrawingWindow() : m_window(PlatformWindow_Create(0, 0, 640, 480, false, false, false))
    {
        m_ready = m_window != nullptr && GR_D3D_Init(m_window, 640, 480, 0);
        g_TimingMethod = 0; // present without pacing
    }
    ~DrawingWindow()
    {
        if (m_ready) {
            Particle_Shutdown();
            GR_D3D_Shutdown();
        }
        if (m_window != nullptr) PlatformWindow_Destroy(m_window);
        g_TimingMethod = 1;
    }
    DrawingWindow(const DrawingWindow&) = delete;
    DrawingWindow& operator=(const DrawingWindow&) = delete;
    bool Ready() const { return m_ready; }

private:
    PlatformWindow* m_window;
    bool m_ready = false;
};

// The vertices alone: on the capture device, which notes each batch it is
// handed (without a copy of its vertices) instead of drawing it, so the
// driver's own vertex work is left out. The vertices each draw handed over
// are counted, so that a draw which built nothing is never timed as fast.
void BM_ParticleDrawVertices(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) return state.SkipWithError("no capture device");
    auto* device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
    device->m_keepVertices = false;
    const int32_t system = DrawnSystem();
    int64_t vertices = 0;
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        state.PauseTiming();
        vertices = 0;
        for (int32_t n = 0; n < device->BatchCount(); ++n) vertices += device->Batch(n).vertexCount;
        // The frame ends as the game's frames do, so that the batcher's
        // ring buffers serve the next frame again.
        GR_D3D_EndDeviceFrame();
        device->ClearEvents();
        state.ResumeTiming();
    }
    // (No counter of its own: the figures' CSV wants the same counters on
    // every row.)
    state.counters["particles"] = kParticles;
    if (vertices != 6 * int64_t(kParticles)) state.SkipWithError("the draw did not hand over six vertices a particle");
    Particle_Shutdown();
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_ParticleDrawVertices)->Unit(benchmark::kMillisecond);

void BM_ParticleDrawFrame(benchmark::State& state)
{
    DrawingWindow window;
    if (!window.Ready()) return state.SkipWithError("no OpenGL context");
    const int32_t system = DrawnSystem();
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        g_pGraphicsDevice->Finish();
        GR_D3D_EndFrame(true);
    }
    state.counters["particles"] = kParticles;
}
BENCHMARK(BM_ParticleDrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
