// draw_text's work for 5,000 glyphs of a TrueType font already in its glyph
// cache: splitting, lookup and quads into the batch, on the capture back end
// so that only the CPU side is timed. One iteration is one frame's text.
#include <benchmark/benchmark.h>

#include <string>

#include "font/Font_Main.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Text.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"

namespace {

void BM_DrawTextCachedTrueType(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
        state.SkipWithError("no capture device");
        return;
    }
    auto* device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
    Font_Init();
    Font_SetSystemFolder("/usr/share/fonts/truetype/dejavu/");
    const int32_t font = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    if (font < 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    GR_Text_SetFont(font);
    // 50 lines of 100 glyphs: every printable ASCII character in turn.
    std::string text;
    for (int line = 0; line < 50; ++line) {
        for (int i = 0; i < 100; ++i) text += char('!' + (line * 100 + i) % 94);
        text += '\n';
    }
    GR_Text_Draw(0, 0, text.c_str(), 9, -1); // fills the cache
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        GR_Text_Draw(0, 0, text.c_str(), 9, -1);
        VertexBuilder_Flush();
        state.PauseTiming();
        device->ClearEvents();
        state.ResumeTiming();
    }
    state.counters["glyphs"] = 5000;
    GR_Text_Shutdown();
    Font_FreeAll();
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_DrawTextCachedTrueType)->Unit(benchmark::kMillisecond);

} // namespace
