// The transition programs from "laser" to "portal" on the offscreen driver
// (llvmpipe), inside a probe game: each program's mid-point draw over a
// GUI of 720 x 405 (the new picture stretched under it, the old one
// through the program, the inputs at the catalogue's defaults). That is
// the program's share of a transition frame, whose whole budget is
// 16.6 ms. Each iteration is a frame of its own, begun and ended (with its
// present) as the game's are, so nothing a draw leaves builds up over a run
// of every type in one process; the device is waited for at its end.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "BenchProbeGame.h"
#include "background/Background_Main.h"
#include "code/Code_VariableAccess.h"
#include "game/Wendrake_Code.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/GraphicsDevice.h"
#include "linux/window/PlatformWindow.h"
#include "object/Instance.h"
#include "platform/RunState.h"
#include "sprite/Sprite_Main.h"
#include "wendrakeprobe/ProbeGame.h"
#include "wendrakeprobe/TransitionInputs.h"

namespace {

using namespace wendrake;
using wendrakeprobe::TransitionProgram;

constexpr int32_t kGuiWidth = 720, kGuiHeight = 405;

PlatformWindow* s_window = nullptr;
bool GuiSizedGraphics()
{
    s_window = PlatformWindow_Create(0, 0, kGuiWidth, kGuiHeight, false, false, false);
    if (s_window == nullptr || !GR_D3D_Init(s_window, kGuiWidth, kGuiHeight, 0)) return false;
    Tileset_InitTextures();
    Sprite_InitTextures();
    g_TimingMethod = 0; // the frames present without pacing
    return true;
}

std::vector<uint8_t> ProgramsGame()
{
    wendrakeprobe::ProbeRoom room;
    room.width = kGuiWidth;
    room.height = kGuiHeight;
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    return file.Build();
}

// The line's words, its resolution inputs at the benchmark's GUI size.
std::vector<std::string> MidpointWords(const TransitionProgram& program)
{
    std::string inputs = program.inputs;
    for (size_t at; (at = inputs.find("640,360")) != std::string::npos;) inputs.replace(at, 7, "720,405");
    std::istringstream line(wendrakeprobe::TransitionShade(program, 0.5, program.reversed ? "old" : "new", inputs));
    std::vector<std::string> words;
    for (std::string word; line >> word;) words.push_back(word);
    return words;
}

void BM_TransitionProgram(benchmark::State& state, const TransitionProgram* program)
{
    BenchProbe_Start(ProgramsGame(), &GuiSizedGraphics);
    CInstance* none = nullptr;
    Call(none, none, fn::display_set_gui_size, {kGuiWidth, kGuiHeight});
    const Value found = Call(none, none, fn::instance_find, {wendrakeprobe::standin::kProbe, 0});
    CInstance* probe = AsInstance(Value_GetInstance(&found.v));
    const std::vector<std::string> words = MidpointWords(*program);
    for (auto _ : state) {
        GR_D3D_BeginFrame();
        WendrakeProbe_Shade(probe, words);
        GR_D3D_EndFrame(true);
        g_pGraphicsDevice->Finish();
    }
    WendrakeProbe_FreePair(probe);
    BenchProbe_Stop();
    PlatformWindow_Destroy(s_window);
    s_window = nullptr;
    g_TimingMethod = 1;
}

const bool s_registered = [] {
    for (const TransitionProgram& program : wendrakeprobe::kTransitionPrograms)
        benchmark::RegisterBenchmark((std::string("BM_TransitionProgram/") + program.type).c_str(), BM_TransitionProgram, &program)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
