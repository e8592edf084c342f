// The debug overlay's cost: a hidden overlay's frame start and end around
// six phase markers (what every frame pays), on the capture back end; and
// our renderer back end drawing one shown frame's draw data (the FPS
// window, a full Log and a view of 50 controls) on the offscreen driver's
// OpenGL device (llvmpipe).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debug/DebugOverlay.h"
#include "debug/DebugOverlay_Backends.h"
#include "debug/DebugViews.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"

namespace {

constexpr const char* kPhases[] = {"TimingWait", "IO&Zebbo", "Update", "Draw", "Garbage Collector", "Extra"};

void BM_OverlayHidden(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) return state.SkipWithError("no capture device");
    g_DebugOverlay.openMask = 0;
    for (auto _ : state) {
        DebugOverlay_BeginFrame();
        for (const char* phase : kPhases) {
            DebugOverlay_BeginTiming(0xFF00FF00, phase);
            DebugOverlay_EndTiming();
        }
        DebugOverlay_EndFrame();
    }
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_OverlayHidden);

// One shown frame (FPS window, a full Log, a view of 50 controls) drawn by
// the overlay on the offscreen device; its draw data stays for the timing.
ImDrawData* ShownFrame(benchmark::State& state, PlatformWindow** window)
{
    *window = PlatformWindow_Create(0, 0, 1280, 720, false, false, false);
    if (*window == nullptr || !GR_D3D_Init(*window, 1280, 720, 0)) {
        state.SkipWithError("no OpenGL context");
        return nullptr;
    }
    const std::string line(100, 'x');
    for (int i = 0; i < 100; ++i) DebugOverlay_LogAppend((line + "\n").c_str());
    static DBGView* view = nullptr;
    if (view == nullptr) {
        view = DebugView_Create("Bench", true, 10, 40, 400, 600);
        for (int i = 0; i < 50; ++i) DebugControl_CreateText(("control " + std::to_string(i)).c_str(), -1);
    }
    g_DebugOverlay.openMask = kOverlayShown | kOverlayFPS | kOverlayLog | kOverlayDebugView;
    for (int i = 0; i < 8; ++i) {
        GR_D3D_BeginFrame();
        GR_D3D_EndFrame(false);
    }
    ImGui::SetCurrentContext(g_DebugOverlay.context);
    return ImGui::GetDrawData();
}

void EndShownFrame(PlatformWindow* window)
{
    ImGui::SetCurrentContext(nullptr);
    g_DebugOverlay.openMask = 0;
    GR_D3D_Shutdown();
    PlatformWindow_Destroy(window);
}

// Our renderer on that draw data, waiting for the device each time. Each
// draw is a frame's, as in the game: the vertex rings written in the frame
// before are free again (without the frame's start every draw would take
// new ones, which no frame does).
void BM_OverlayRender(benchmark::State& state)
{
    PlatformWindow* window = nullptr;
    ImDrawData* data = ShownFrame(state, &window);
    if (data == nullptr) return;
    for (auto _ : state) {
        VertexBuilder_BeginFrame();
        ImGui_ImplQNGfx_RenderDrawData(data);
        VertexBuilder_Flush();
        glFinish();
    }
    EndShownFrame(window);
}
BENCHMARK(BM_OverlayRender)->Unit(benchmark::kMicrosecond);

// The same frame's draw lists for Dear ImGui's own OpenGL3 back end: copies
// whose commands name the peer's font texture (a GL texture name) where
// ours name the engine's texture object.
struct PeerDrawData {
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> pointers;
    ImDrawData data;
};

void CopyForPeer(const ImDrawData& source, ImTextureID peerFont, PeerDrawData* peer)
{
    for (int i = 0; i < source.CmdListsCount; ++i) {
        peer->lists.emplace_back(source.CmdLists[i]->CloneOutput());
        for (ImDrawCmd& cmd : peer->lists.back()->CmdBuffer) cmd.TextureId = peerFont;
        peer->pointers.push_back(peer->lists.back().get());
    }
    peer->data = source;
    peer->data.CmdLists = peer->pointers.data();
}

// The peer's device objects (program, buffers, font texture) in the
// overlay's context. The peer names itself the context's renderer while it
// lives; the atlas keeps naming our texture for our side.
struct PeerRenderer {
    const char* ourName;
    ImGuiBackendFlags ourFlags;
    ImTextureID font;
};

PeerRenderer StartPeer()
{
    ImGuiIO& io = ImGui::GetIO();
    const PeerRenderer peer{io.BackendRendererName, io.BackendFlags, nullptr};
    const ImTextureID ours = io.Fonts->TexID;
    io.BackendRendererName = nullptr;
    ImGui_ImplOpenGL3_Init("#version 330 core");
    ImGui_ImplOpenGL3_NewFrame();
    const ImTextureID font = io.Fonts->TexID;
    io.Fonts->SetTexID(ours);
    return {peer.ourName, peer.ourFlags, font};
}

void StopPeer(const PeerRenderer& peer)
{
    ImGui_ImplOpenGL3_Shutdown();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = peer.ourName;
    io.BackendFlags = peer.ourFlags;
}

// Whether the peer's draw changes the frame at all, so that its time is
// that of real drawing: the frame it draws into cleared, drawn once, read.
bool PeerDraws(ImDrawData* data)
{
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    const int width = int(data->DisplaySize.x * data->FramebufferScale.x);
    const int height = int(data->DisplaySize.y * data->FramebufferScale.y);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
}

// Dear ImGui's OpenGL3 back end on the same draw data, waiting for the
// device each time, in the same context as ours.
void BM_OverlayRenderImGuiOpenGL3(benchmark::State& state)
{
    PlatformWindow* window = nullptr;
    ImDrawData* data = ShownFrame(state, &window);
    if (data == nullptr) return;
    const PeerRenderer renderer = StartPeer();
    PeerDrawData peer;
    CopyForPeer(*data, renderer.font, &peer);
    if (!PeerDraws(&peer.data)) state.SkipWithError("Dear ImGui's OpenGL3 back end drew nothing");
    for (auto _ : state) {
        ImGui_ImplOpenGL3_RenderDrawData(&peer.data);
        glFinish();
    }
    StopPeer(renderer);
    EndShownFrame(window);
}
BENCHMARK(BM_OverlayRenderImGuiOpenGL3)->Unit(benchmark::kMicrosecond);

} // namespace
