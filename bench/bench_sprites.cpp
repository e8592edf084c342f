// Rotated 16 x 16 textured quads from one page through the batcher, on the
// offscreen driver (llvmpipe): one iteration is one frame, presented and
// finished. The counter is the number of sprites that fit a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchObjects.h"
#include "code/Code_Args.h"
#include "function/Function_Graphics_Sprite.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The four corners of sprite i of a frame turned by angle, in order about it.
void TurnedCorners(int i, int ofBatch, float angle, Vertex24 (&corners)[4])
{
    const float cx = float(i * 7 % 640);
    const float cy = float(i * 13 % 480);
    const float c = 8.0f * std::cos(angle + float(ofBatch));
    const float s = 8.0f * std::sin(angle + float(ofBatch));
    corners[0] = {0, 0, 0xFFFFFFFF, cx - c + s, cy - s - c, 0};
    corners[1] = {1, 0, 0xFFFFFFFF, cx + c + s, cy + s - c, 0};
    corners[2] = {1, 1, 0xFFFFFFFF, cx + c - s, cy + s + c, 0};
    corners[3] = {0, 1, 0xFFFFFFFF, cx - c - s, cy - s + c, 0};
}

// Frames of state.range(0) sprites from the page, each frame drawn by
// draw(page, sprites, angle), presented and finished.
template <typename DrawSprites> void RunRotatedSpriteFrames(benchmark::State& state, const DrawSprites& draw)
{
    const int sprites = int(state.range(0));
    BenchDevice device;
    if (!device.Open(state, 0xFF80C0FFu)) return;
    GRTexture* page = TexturePage_GetTexture(device.page);
    float angle = 0.0f;
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        draw(page, sprites, angle);
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
        angle += 0.01f;
    }
    state.counters["sprites_per_16.7ms"] =
        benchmark::Counter(double(sprites) * double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate);
}

// Each sprite as the six vertices of its two triangles, a batch's worth at
// a time (as particles and tiles write theirs).
void BM_RotatedSprites(benchmark::State& state)
{
    RunRotatedSpriteFrames(state, [](GRTexture* page, int sprites, float angle) {
        const int perBatch = VertexBuilder_MaxBatchVertices() / 6;
        for (int done = 0; done < sprites;) {
            const int n = std::min(perBatch, sprites - done);
            auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, page, VERTEX_FORMAT_TEXTURED, n * 6));
            for (int i = 0; i < n; ++i, v += 6) {
                Vertex24 corners[4];
                TurnedCorners(done + i, i, angle, corners);
                v[0] = corners[0], v[1] = corners[1], v[2] = corners[3], v[3] = corners[1], v[4] = corners[2], v[5] = corners[3];
            }
            done += n;
        }
    });
}
BENCHMARK(BM_RotatedSprites)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sprites given to the batcher by their corners, one at a time, as
// sprites, text and page draws give theirs.
void BM_RotatedSpritesByCorners(benchmark::State& state)
{
    RunRotatedSpriteFrames(state, [](GRTexture* page, int sprites, float angle) {
        const int perBatch = VertexBuilder_MaxBatchVertices() / 6;
        for (int i = 0; i < sprites; ++i) {
            Vertex24 corners[4];
            TurnedCorners(i, i % perBatch, angle, corners);
            VertexBuilder_AddQuad(page, corners);
        }
    });
}
BENCHMARK(BM_RotatedSpritesByCorners)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// A 16 x 16 sprite of one frame on its own page, origin at its centre, on
// the offscreen driver's device; ok is false when there is no context.
class SpriteScene {
public:
    explicit SpriteScene(benchmark::State& state)
    {
        ok = m_device.Open(state, 0xFF80C0FFu);
        if (!ok) return;
        m_entry = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(m_device.page)};
        m_frames[0] = &m_entry;
        sprite.m_name = "bench";
        sprite.m_numb = 1;
        sprite.m_width = sprite.m_height = 16;
        sprite.m_xorigin = sprite.m_yorigin = 8;
        sprite.m_boundingRadius = 12;
        sprite.m_frameEntries = m_frames;
        sprite.m_frameEntryCount = 1;
        GR_SetView2D(0, 0, 640, 480, 0);
    }
    ~SpriteScene() { sprite.m_frameEntries = nullptr; }
    SpriteScene(const SpriteScene&) = delete;
    SpriteScene& operator=(const SpriteScene&) = delete;

    bool ok = false;
    CSprite sprite;
    TexturePageEntry* Entry() { return &m_entry; }

private:
    BenchDevice m_device;
    TexturePageEntry m_entry{};
    const TexturePageEntry* m_frames[1] = {};
};

// The default draw of instances: each instance turned by its own angle goes
// through CSprite::DrawInstance (frame choice, view test, GR_TPE_DrawExt)
// into the batcher. The counter is the instances that fit a 16.7 ms frame.
void BM_DefaultDrawRotatedInstances(benchmark::State& state)
{
    const int count = int(state.range(0));
    SpriteScene scene(state);
    if (!scene.ok) return;
    CSprite& sprite = scene.sprite;
    std::vector<CInstance*> instances;
    for (int i = 0; i < count; ++i) {
        auto* instance = new CInstance(float(i * 7 % 640), float(i * 13 % 480), i + 1, 0, false);
        instance->i_imageangle = float(i % 360);
        instances.push_back(instance);
    }
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        for (CInstance* instance : instances) sprite.DrawInstance(instance);
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
        for (CInstance* instance : instances) instance->i_imageangle += 1.0f;
    }
    state.counters["instances_per_16.7ms"] =
        benchmark::Counter(double(count) * double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate);
    for (CInstance* instance : instances) delete instance;
}
BENCHMARK(BM_DefaultDrawRotatedInstances)->Arg(37000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of rotated 16 x 16 sprites drawn the way scripts draw them: every
// sprite is one call of draw_sprite_ext's handler with nine argument values
// (sprite reference check, argument reads, the drawing-instance mark,
// CSprite::Draw), each at its own position, turned by (i mod 360) + turn
// degrees.
class SpriteExtCalls {
public:
    SpriteExtCalls(SpriteScene& scene, double scale) : m_table(&scene.sprite)
    {
        g_SpriteTable = {&m_table, 1};
        const double fixed[9] = {0, 0, 0, 0, scale, scale, 0, 0xFFFFFF, 1};
        for (int i = 0; i < 9; ++i) Result_SetReal(m_args[i], fixed[i]);
        Result_SetReal(m_result, 0);
    }
    ~SpriteExtCalls() { g_SpriteTable = {nullptr, 0}; }
    SpriteExtCalls(const SpriteExtCalls&) = delete;
    SpriteExtCalls& operator=(const SpriteExtCalls&) = delete;

    void DrawFrame(int count, float turn)
    {
        GR_D3D_BeginFrame();
        for (int i = 0; i < count; ++i) {
            m_args[2].real = double(i * 7 % 640);
            m_args[3].real = double(i * 13 % 480);
            m_args[6].real = double(float(i % 360) + turn);
            F_DrawSpriteExt(m_result, nullptr, nullptr, 9, m_args);
        }
        GR_D3D_EndFrame(true);
    }

private:
    CSprite* m_table;
    RValue m_args[9];
    RValue m_result;
};

// Each frame finished before the next: the main thread's calls and the
// driver's drawing one after the other. The counter is the calls that fit
// a 16.7 ms frame.
void BM_DrawSpriteExtHandler(benchmark::State& state)
{
    const int count = int(state.range(0));
    SpriteScene scene(state);
    if (!scene.ok) return;
    SpriteExtCalls calls(scene, 1);
    float turn = 0;
    for (auto _ : state) {
        calls.DrawFrame(count, turn);
        g_pGraphicsDevice->Finish();
        turn += 1.0f;
    }
    state.counters["sprites_per_16.7ms"] = benchmark::Counter(double(count) * double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawSpriteExtHandler)->Arg(37000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same calls as a game's frames run them, presented back to back with
// nothing waiting for the driver: the rasteriser's threads may draw one
// frame while the main thread builds the next, so a frame costs the larger
// of the two where nothing in the frame makes one wait for the other. Scale
// 1.5, 5 frames to warm up, as the LOVE program of bench/compare.sh draws.
void BM_DrawSpriteExtFrames(benchmark::State& state)
{
    const int count = int(state.range(0));
    SpriteScene scene(state);
    if (!scene.ok) return;
    SpriteExtCalls calls(scene, 1.5);
    float turn = 0;
    for (; turn < 5; turn += 1.0f) calls.DrawFrame(count, turn);
    for (auto _ : state) {
        calls.DrawFrame(count, turn);
        turn += 1.0f;
    }
    g_pGraphicsDevice->Finish();
    state.counters["sprites"] = count;
}
BENCHMARK(BM_DrawSpriteExtFrames)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same instances as the program draws a room: each on the room's layer
// of its depth, the layer walk picking the default draw for an object with a
// sprite and no Draw event. The counter is the instances that fit a 16.7 ms
// frame.
void BM_LayerWalkDefaultDraw(benchmark::State& state)
{
    const int count = int(state.range(0));
    SpriteScene scene(state);
    if (!scene.ok) return;
    datafile::ObjectRecord arrow;
    arrow.name = "obj_arrow";
    arrow.sprite = 0;
    const std::vector<uint8_t> objects = Bench_LoadObjects({arrow});
    CSprite* table = &scene.sprite;
    g_SpriteTable = {&table, 1};
    Layer_InitPools();
    CRoom room;
    g_RunRoom = &room;
    std::vector<CInstance*> instances;
    for (int i = 0; i < count; ++i) {
        auto* instance = new CInstance(float(i * 7 % 640), float(i * 13 % 480), i + 1, 0, false);
        instance->SetSprite(0);
        instance->SetImageAngle(float(i % 360));
        Layer_AddInstance(&room, instance);
        instances.push_back(instance);
    }
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        Render_DrawLayers(0, 0, 640, 480, LAYER_KIND_ROOM);
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
    }
    state.counters["instances_per_16.7ms"] =
        benchmark::Counter(double(count) * double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate);
    room.RemoveAllLayers();
    g_RunRoom = nullptr;
    for (CInstance* instance : instances) delete instance;
    g_SpriteTable = {nullptr, 0};
    Object_Free();
}
BENCHMARK(BM_LayerWalkDefaultDraw)->Arg(37000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rotated 16 x 16 page entries through GR_TPE_DrawGeneral: four corner
// colours, the region clipped to the trimmed image, the quad written
// through GR_DrawQuad4. The counter is the entries that fit a 16.7 ms frame.
void BM_RotatedEntriesDrawGeneral(benchmark::State& state)
{
    const int count = int(state.range(0));
    SpriteScene scene(state);
    if (!scene.ok) return;
    const uint32_t corners[4] = {0xFFFFFFFFu, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    float turn = 0;
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        for (int i = 0; i < count; ++i) {
            const float angle = (float(i % 360) + turn) * 0.017453292f;
            GR_TPE_DrawGeneral(scene.Entry(), 0, 0, 16, 16, float(i * 7 % 640), float(i * 13 % 480), 1, 1, angle, corners, 1.0f);
        }
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
        turn += 1.0f;
    }
    state.counters["entries_per_16.7ms"] = benchmark::Counter(double(count) * double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RotatedEntriesDrawGeneral)->Arg(37000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
