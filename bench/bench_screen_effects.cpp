// Wendrake's screen effects on the offscreen driver (llvmpipe), inside a
// probe game: the smoke text's Create for a 300 x 32 text (render, read
// back, one quad a pixel, freeze), the Draw of ten clouds of about 5,000
// quads each, and the transition's live capture with the fallback draw at
// a GUI of 720 x 405, and each transition type's middle frame (live
// capture and effect) at that size. Targets: 5 ms, 2 ms, 3 ms and 16.6 ms. The drawing benchmarks
// flush the batch and wait for the device in every iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchProbeGame.h"
#include "background/Background_Main.h"
#include "code/Code_VariableAccess.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_SmokeText.h"
#include "game/Wendrake_Transition.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "object/Instance.h"
#include "platform/RunState.h"
#include "sprite/Sprite_Main.h"
#include "wendrakeprobe/ProbeGame.h"

namespace {

using namespace wendrake;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kClouds = 10;

std::vector<uint8_t> EffectsGame()
{
    wendrakeprobe::ProbeRoom room;
    room.width = 720;
    room.height = 405;
    for (int32_t i = 0; i < kClouds; ++i) {
        datafile::RoomInstance placed;
        placed.objectIndex = standin::kSmokeText;
        placed.id = 100001 + i;
        placed.x = 60 + 60 * (i % 5);
        placed.y = 100 + 150 * (i / 5);
        room.instances.push_back(placed);
    }
    wendrakeprobe::ProbeObjects objects;
    objects.boxFonts = true;
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room}, objects);
    return file.Build();
}

// The probe game on the offscreen driver's OpenGL device, so that surfaces
// draw and read back for real; its textures as the program makes them.
PlatformWindow* s_window = nullptr;
bool OffscreenGraphics()
{
    s_window = PlatformWindow_Create(0, 0, 720, 405, false, false, false);
    if (s_window == nullptr || !GR_D3D_Init(s_window, 720, 405, 0)) return false;
    Tileset_InitTextures();
    Sprite_InitTextures();
    g_TimingMethod = 0; // the frames present without pacing
    return true;
}
void Start() { BenchProbe_Start(EffectsGame(), &OffscreenGraphics); }
// The clean-ups run while the built-ins are still there.
void Stop()
{
    CInstance* none = nullptr;
    Call(none, none, fn::instance_destroy, {standin::kSmokeText});
    Call(none, none, fn::instance_destroy, {obj::transition});
    BenchProbe_Stop();
    PlatformWindow_Destroy(s_window);
    s_window = nullptr;
    g_TimingMethod = 1;
}

CInstance* Cloud(int32_t n)
{
    CInstance* none = nullptr;
    const Value found = Call(none, none, fn::instance_find, {standin::kSmokeText, n});
    return AsInstance(Value_GetInstance(&found.v));
}

// Builds the cloud again from a text of box glyphs (8 x 16 each, "." 5 wide).
void Rebuild(CInstance* cloud, const std::string& text)
{
    SmokeText_Free(cloud, cloud);
    Value value;
    Value_InitStringCopy(&value.v, text.c_str());
    Set(cloud, var::text, value);
    SmokeText_Create(cloud, cloud);
}

void WaitForDevice()
{
    VertexBuilder_Flush();
    g_pGraphicsDevice->Finish();
}

void BM_SmokeTextBuild(benchmark::State& state)
{
    Start();
    const std::string line = std::string(30, 'a') + std::string(12, '.'); // 300 wide
    CInstance* cloud = Cloud(0);
    Rebuild(cloud, line + "\n" + line);
    const double vertices = Call(cloud, cloud, fn::vertex_get_number, {Get(cloud, var::v_buffer)}).Real();
    for (auto _ : state) {
        state.PauseTiming();
        SmokeText_Free(cloud, cloud);
        state.ResumeTiming();
        SmokeText_Create(cloud, cloud);
    }
    if (vertices != 6 * 300 * 32) state.SkipWithError("the cloud is not one quad for each of the text's 300 x 32 pixels");
    Stop();
}
BENCHMARK(BM_SmokeTextBuild)->Unit(benchmark::kMillisecond);

void BM_SmokeTextDraw(benchmark::State& state)
{
    Start();
    std::vector<CInstance*> clouds;
    for (int32_t i = 0; i < kClouds; ++i) {
        clouds.push_back(Cloud(i));
        Rebuild(clouds.back(), std::string(39, 'a')); // 312 x 16: 4,992 quads
    }
    for (auto _ : state) {
        for (CInstance* cloud : clouds) SmokeText_Draw(cloud, cloud);
        WaitForDevice();
    }
    state.SetItemsProcessed(state.iterations() * kClouds);
    Stop();
}
BENCHMARK(BM_SmokeTextDraw)->Unit(benchmark::kMillisecond);

// A transition of the type towards the room it is in, its first capture made.
CInstance* StartTransition(const char* type)
{
    Start();
    CInstance* none = nullptr;
    Call(none, none, fn::display_set_gui_size, {720, 405});
    const Value made = Call(none, none, fn::instance_create_depth, {0, 0, -9999, obj::transition});
    CInstance* transition = AsInstance(Value_GetInstance(&made.v));
    Set(transition, var::target_room, GetBuiltin(transition, var::room));
    Set(transition, var::type, Value(StaticText{type}));
    Transition_DrawEnd(transition, transition);
    return transition;
}

void BM_TransitionCapture(benchmark::State& state)
{
    CInstance* transition = StartTransition("none_such");
    const Value screenshot = Get(transition, var::surf_screenshot);
    for (auto _ : state) {
        Transition_DrawEnd(transition, transition);
        Transition_DrawStretched(transition, transition, screenshot, {0, 0, 720, 405});
        WaitForDevice();
    }
    if (!Call(transition, transition, fn::surface_exists, {Get(transition, var::surf_live)}).Truth())
        state.SkipWithError("no live capture was made");
    Stop();
}
BENCHMARK(BM_TransitionCapture)->Unit(benchmark::kMillisecond);

// One type's frame at its middle: the live capture and the effect over it,
// in a frame begun and ended as the game's are, so that a run of every type
// in one process keeps nothing of the frames before.
void BM_TransitionFrame(benchmark::State& state, const char* type)
{
    CInstance* transition = StartTransition(type);
    Set(transition, var::progress, 0.5);
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        Transition_DrawEnd(transition, transition);
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
    }
    Stop();
}
const bool s_transitionFrames = [] {
    for (const char* type : {"wave", "shatter", "spiral", "fire_vortex", "matrix", "glitch", "ink", "pixel_blur", "pattern_wave",
                             "classic_fade", "laser", "zoom_blur", "shards", "page_flip", "page_peel", "cinema_bokeh", "dither_wave",
                             "black_hole", "hollow_purple", "fire_tornado", "plasma_lightning", "neon_zatvor", "neon_gate", "blizzard",
                             "hole", "organic_roots", "crt_collapse", "shredder_snap", "gears_mesh", "portal"})
        benchmark::RegisterBenchmark((std::string("BM_TransitionFrame/") + type).c_str(), BM_TransitionFrame, type)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
