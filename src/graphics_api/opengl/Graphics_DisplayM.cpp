/*
 * Runs the display on the OpenGL back end: makes the graphics device and swap chain, switches
 * between windowed and full-screen modes, and puts each finished frame on the window.
 * GR_D3D_CreateDisplay builds everything and ends in GraphicsResetM, which later applies waiting
 * size, position or mode changes and calls CreateSwapChain. Each frame, Flip copies the screen
 * texture to the back buffer, then GR_D3D_Present paces towards the game speed and presents.
 * Requests travel through the g_Pending globals and the shared runner block, so they must be set
 * before a reset, which consumes them. The pacing state lives in file statics that carry timing
 * error from frame to frame.
 */
#include "graphics_api/opengl/Graphics_DisplayM.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "code/Code_Array.h"
#include "code/ObjectBase.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Graphics_WindowServices.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "platform/RunState.h"
#include "shader/Shader_Native.h"

// The setting wanted now. s_savedSync keeps the value the current swap chain was made with, and a
// difference between the two makes GR_D3D_SwapChainNeedsRecreate answer true.
bool g_Sync = false;
bool g_DeviceReady = false;
bool g_VerboseDisplayLog = false;
uint32_t g_ScreenFlags = 0;
bool g_DisplayInterpolate = false;
bool g_DisplayKeepAspect = false;
int32_t g_SwapChainWidth = 0;
int32_t g_SwapChainHeight = 0;
// Each set bit is itself a sample count, so a level can be tested against the mask directly: 14
// means 2, 4 and 8 samples.
int32_t g_SupportedSampleMask = 0;
int32_t g_MultisampleLevel = 0;
// While this is 1, GR_D3D_Present returns without showing anything and the pacing functions
// neither wait nor report a late frame. Flip sets it when the window changes monitor.
int32_t g_DisplayResetCountdown = 0;
bool g_FirstFrameShowPending = false;
bool g_AllowSoftVSync = true;
// The 60 stands until Flip gets a positive rate from the device; the pacing code divides by this
// value, so it must not become zero.
float g_RefreshRate = 60.0f;
float g_CompositionRate = 60.0f;
int32_t g_PresentCount = 0;
bool g_VBlankTimingFailed = false;
int64_t g_PaceTime = 0;
// Both must differ from -1 for a size to count as waiting. CreateSwapChain clears the pair once
// the chain has its size, and GraphicsResetM clears it at its end in any case.
int32_t g_PendingWindowWidth = -1;
int32_t g_PendingWindowHeight = -1;
bool g_UserSizeRequest = false;
// A waiting X of -1 means no position was asked for; Y is read only together with X.
int32_t g_PendingWindowX = -1;
int32_t g_PendingWindowY = -1;
bool g_RecentreWindow = false;
int32_t g_DisplayWidth = 640;
int32_t g_DisplayHeight = 480;

namespace {

constexpr int64_t kUnset = -1;

// Remembered by CreateSwapChain so that a later GraphicsResetM, which is given no window, can
// build the chain on the same one.
PlatformWindow* s_window = nullptr;
bool s_swapChainExists = false;
bool s_savedSync = false;
uint32_t s_savedFlags = 0;
bool s_legacy = false;
int32_t s_outputDisplay = -1;
bool s_forceRecreate = false;
bool s_deviceFrameOpen = false;
// It can't start at -1, because a negative display index is an answer the device may give when no
// output is available.
int32_t s_lastDisplay = -2; // -2: no present yet

int64_t s_lastPace = kUnset;
// Microseconds by which the next target moves: negative after a frame that ended late, positive
// after one that ended early.
int64_t s_carried = 0;
// The part of a microsecond lost when the frame time is cut to a whole number. At 60 frames a
// second that is about 0.67 a frame, so roughly two frames in three gain one extra microsecond.
double s_fraction = 0.0;
int32_t s_pacedFrames = 0;
// Starts one short of 4095, so the first overridden sync is logged at once and then one in every
// 4096.
int32_t s_overrideCounter = 4094;
int64_t s_lastVBlankTime = kUnset;

void EngineSleepUntil(int64_t target)
{
    // A target already past returns at once, so a late caller loses no more time.
    const int64_t now = Timing_GetTime();
    if (target > now) Timing_Sleep(target - now, true, g_SleepMargin);
}

// The pooled script objects are deleted while the present waits.
const PresentClock kEngineClock = {&Timing_GetTime, &EngineSleepUntil, &ObjectBase_ReleasePooled};
// Borrowed, not copied: a clock set through GR_D3D_SetPresentClock must outlive its use here.
const PresentClock* s_clock = &kEngineClock;

// The attribute lets the compiler check the arguments against the format. Text beyond 255
// characters is cut off.
__attribute__((format(printf, 1, 2))) void Verbose(const char* format, ...)
{
    if (!g_VerboseDisplayLog) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it isn't read as a format again.
    g_DebugConsole.Output("%s", line);
}

bool ExclusiveFullScreenWanted() { return false; }

// Leaves the statics as if no chain had been made, so that CreateSwapChain takes its creating
// branch. No GL object is freed, since the window's default framebuffer stands for the chain.
void ForgetSwapChain()
{
    s_swapChainExists = false;
    s_outputDisplay = -1;
    s_legacy = false;
    s_savedSync = false;
    s_savedFlags = 0;
}

float GameSpeed() { return float(Timing_GetFPS(&g_GameTiming)); }

// A game speed so slow that its frame would outlast any clock (a float speed
// of 0 gives an infinite frame) paces to this longest frame instead, so the
// pacing sums stay inside 64 bits; it is about twelve days.
constexpr double kLongestFrameTime = double(int64_t(1) << 40);

double BoundFrameTime(double microseconds) { return std::min(microseconds, kLongestFrameTime); }

constexpr int64_t kLongestVBlankWait = 1'000'000;

// Sleep pacing towards the game speed (method 1); answers whether the
// frame was late.
bool PaceBySleep()
{
    // Keeps the value from before the unset case is filled in; it decides below whether there is a
    // real interval to measure an error from.
    const int64_t previous = s_lastPace;
    const int64_t now = s_clock->now();
    if (s_lastPace == kUnset) s_lastPace = now;
    float rate = GameSpeed();
    // A speed within one frame a second of the display's rate follows the display instead. With a
    // game speed of 60 on a 59.94 Hz display, the frame becomes about 16683 microseconds rather
    // than 16666, which avoids a slow drift between the two.
    if (std::fabs(rate - g_CompositionRate) < 1.0f) rate = g_CompositionRate;
    const double frameTime = BoundFrameTime(1'000'000.0 / double(rate));
    const int64_t integral = int64_t(frameTime);
    const int64_t period = int64_t(1'000'000.0f / g_RefreshRate);
    // The first frame has no previous time, so it is late by definition.
    const int64_t target = previous + s_carried + integral;
    // Late tells GR_D3D_Present that it may drop the wait for the vertical blank. An unlimited
    // frame rate counts as late, because nothing was waited for.
    bool late = false;
    if (g_DisplayResetCountdown != 1) {
        if (!g_FrameRateLimited) {
            late = true;
        } else {
            if (now < target)
                s_clock->sleepUntil(target);
            else
                late = true;
            ++s_pacedFrames;
        }
    }
    s_fraction += frameTime - double(integral);
    if (s_fraction >= 1.0) {
        s_fraction -= 1.0;
        s_carried += 1;
    }
    // The error is the ideal end of the frame minus the real one. With a base of 0, a frame of
    // 16666 and a wake-up at 16966, s_carried becomes -300 and the next target is 16966 - 300 +
    // 16666 = 33332, exactly two frames from the start. The limit of one refresh period stops a
    // long stall from being repaid by a burst of short frames.
    const int64_t base = s_lastPace;
    s_lastPace = s_clock->now();
    if (previous != kUnset) s_carried = std::clamp<int64_t>(base + s_carried + integral - s_lastPace, -period, period);
    return late;
}

// Waits for vertical blanks; the GL back end has no wait of its own, so the
// first attempt turns vertical-blank timing off for good.
void WaitForVBlanks(int32_t count)
{
    // A count of zero leaves vertical-blank timing in force, so a game running near the refresh
    // rate can keep using this method.
    if (count <= 0) return;
    g_DebugConsole.Output("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
    g_VBlankTimingFailed = true;
    g_VBlankTimingUnavailable = true;
}

// Vertical-blank pacing (method 3); answers whether the frame was late. Whole refresh periods are
// left to WaitForVBlanks, and the rest is slept.
bool PaceByVBlank()
{
    const float period = 1'000'000.0f / g_RefreshRate;
    const int64_t now = s_clock->now();
    const int64_t previous = s_lastPace;
    // Unlike PaceBySleep, the first frame here takes the present moment as its start, so its
    // target lies a whole frame ahead and it waits.
    if (s_lastPace == kUnset) s_lastPace = now;
    const int64_t frame = int64_t(BoundFrameTime(1'000'000.0f / GameSpeed()));
    int64_t target = s_lastPace + s_carried + frame;
    int64_t snapped = 0;
    int64_t correction = 0;
    if (g_SyncInterval > 0 && s_lastVBlankTime != kUnset) {
        const int64_t d = target - s_lastVBlankTime;
        const int64_t n = int64_t(float(d) / period);
        snapped = int64_t(float(s_lastVBlankTime) + float(n) * period);
        const int64_t remainder = int64_t(float(d) - float(n) * period);
        correction = int64_t((period * 0.5f - float(remainder)) * 0.125f);
        target += correction;
    }
    bool late = false;
    if (g_DisplayResetCountdown == 1) {
        late = false;
    } else if (!g_FrameRateLimited) {
        late = true;
    } else {
        // The margin of a tenth of a period keeps a nearly complete period from being rounded into
        // a blank too many. On a 60 Hz display, a 30 frame game just starting its frame has (33333
        // - 1666) / 16667 = 1.9, so one blank; a 60 frame game has 0.9, so none.
        const int64_t margin = int64_t(period * 0.1f);
        int32_t count = int32_t(float(target - margin - now) / period);
        if (count == 0 && snapped > 0 && now < snapped - margin) count = 1;
        WaitForVBlanks(count);
        // The clock is read again because the blank wait may have used up time.
        const int64_t left = target - s_clock->now();
        if (left > 0) {
            // However slow the game, the present waits a second at most.
            int64_t wait = std::min(left, kLongestVBlankWait);
            // The idle work gets the time available and answers how much is left to sleep. The end
            // is then counted from a fresh clock reading, so the work's own time isn't slept a
            // second time.
            if (s_clock->idle != nullptr) wait = s_clock->idle(wait);
            s_clock->sleepUntil(s_clock->now() + wait);
        } else {
            late = true;
        }
        ++s_pacedFrames;
    }
    const int64_t base = s_lastPace;
    s_lastPace = s_clock->now();
    // The same error sum as in PaceBySleep, but limited to one game frame instead of one refresh
    // period.
    if (previous != kUnset) s_carried = std::clamp<int64_t>(base + s_carried + correction + frame - s_lastPace, -frame, frame);
    return late;
}

void Present(int32_t interval)
{
    // Set before every present, because a late frame may change the interval for itself alone.
    g_pGraphicsDevice->SetSwapInterval(interval);
    g_pGraphicsDevice->Present();
}

void GR_D3D_Present()
{
    // Stays zero on the paths that don't pace, so a reader doesn't see the previous frame's
    // waiting time.
    g_PaceTime = 0;
    if (g_DisplayResetCountdown == 1) return;
    const int32_t method = g_TimingMethod;
    if (method == 2) {
        // The swap interval itself waits for the vertical blank.
        Present(g_Sync ? 1 : 0);
        return;
    }
    // With other methods, or once blank timing has failed, this present does no pacing of its own.
    // GraphicsResetM and a monitor change clear the failure, so blank timing gets another try.
    if ((method != 1 && method != 3) || g_VBlankTimingFailed) {
        Present(g_Sync ? 1 : 0);
        ++g_PresentCount;
        return;
    }
    const int64_t start = s_clock->now();
    const bool late = method == 1 ? PaceBySleep() : PaceByVBlank();
    g_PaceTime = s_clock->now() - start;
    int32_t interval = g_Sync ? 1 : 0;
    // Soft vsync: a late frame is shown at once with interval 0 rather than held for another
    // vertical blank, which trades possible tearing for a steadier rate.
    if (late && (g_SyncInterval == 0 || (g_AllowSoftVSync && g_Sync))) {
        interval = 0;
        if (g_Sync && (++s_overrideCounter & 0xFFF) == 0xFFF)
            g_DebugConsole.Output("Sync overridden g_SyncInterval %d overflow %d g_AllowSoftVSync %d g_Sync %d\n", g_SyncInterval, int(late),
                                  int(g_AllowSoftVSync), int(g_Sync));
    }
    Present(interval);
    ++g_PresentCount;
}

void BindBackBuffer()
{
    const uint32_t none[4] = {0, 0, 0, 0};
    g_pGraphicsDevice->SetRenderTargets(none, 0);
}

// A texture (the screen's, or a surface standing for it) drawn over the
// swap chain's viewport as a quad.
void DrawToBackBuffer(GRTexture* source)
{
    GRSavedTransforms saved;
    GR_Matrix_SaveTransforms(&saved);
    // With identity matrices the quad's positions are already clip coordinates, so -1 to 1 fills
    // the viewport whatever the sizes. V is 1 at the bottom, so the texture's top row lands at the
    // top.
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_SetWorldViewProjection(identity.m, identity.m, identity.m);
    StateManager_SaveState();
    StateManager_SetRenderState(RS_BLENDENABLE, 0);
    StateManager_SetRenderState(RS_COLORWRITEENABLE, 15);
    StateManager_SetRenderState(RS_ALPHATESTENABLE, 0);
    StateManager_SetRenderState(RS_CULLMODE, 0);
    StateManager_SetRenderState(RS_ZTESTENABLE, 0);
    g_pGraphicsDevice->SetViewport(0, 0, g_SwapChainWidth, g_SwapChainHeight);
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    const Vertex quad[4] = {{0, 1, 0xFFFFFFFF, -1, -1, 0}, {0, 0, 0xFFFFFFFF, -1, 1, 0}, {1, 1, 0xFFFFFFFF, 1, -1, 0}, {1, 0, 0xFFFFFFFF, 1, 1, 0}};
    void* room = VertexBuilder_AllocVertices(5, source, VERTEX_FORMAT_TEXTURED, 4);
    std::copy_n(reinterpret_cast<const uint8_t*>(quad), sizeof(quad), static_cast<uint8_t*>(room));
    // The vertices must be drawn while the matrices and render states set above still hold;
    // restoring first would draw the quad with the game's own.
    VertexBuilder_Flush();
    // The screen texture becomes a target again: no stage may keep it.
    GR_Texture_SetStage(0, nullptr);
    GR_Matrix_SetWorldViewProjection(saved.world, saved.view, saved.projection);
    StateManager_RestoreState();
}

// The screen's pixels onto the window: copied whole where they are the
// swap chain's size, else drawn stretched over it.
void ShowScreen(GRTexture* pixels)
{
    // The tests run from left to right, so the texture's device data is read only after both
    // pointers are known to be set. A failed or unsuitable copy falls through to the drawn quad.
    const bool sameSize = pixels != nullptr && pixels->device != nullptr && pixels->width == g_SwapChainWidth && pixels->height == g_SwapChainHeight;
    if (!sameSize || !g_pGraphicsDevice->CopyToWindow(pixels->device->texture)) DrawToBackBuffer(pixels);
}

// The screen texture onto the window; with the application surface's
// stretch still waiting, the surface drawn over it instead, or shown as the
// screen where it holds the screen's pixels.
void CopyScreenToBackBuffer()
{
    BindBackBuffer();
    if (!DeferredScreen_DrawToWindow(DrawToBackBuffer, ShowScreen)) ShowScreen(g_ScreenTexture);
    // The window drawing ends here, so the back-buffer-sized viewport and the screen target are
    // put back for whatever is drawn next.
    StateManager_SetRenderState(RS_BLENDENABLE, 1);
    g_pGraphicsDevice->SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GR_RenderTarget_SetScreen();
}

// A runner that owns the shared block starts full screen when its settings
// say so; one started by game_change keeps its parent's mode. The size it
// asked for is the windowed size it returns to.
void StartFullScreenIfWanted(uint32_t flags, int32_t* width, int32_t* height)
{
    // The width and height are both input and output: in full screen they come back as the
    // monitor's size, which the caller then gives to the swap chain.
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    const bool owner = SharedRunnerBlock_IsOwned();
    const bool wanted = owner ? (flags & SCREEN_FLAG_FULL_SCREEN) != 0 : block.fullScreen != 0;
    if (!wanted || g_WallpaperMode) {
        block.fullScreen = block.displayFullScreen = 0;
        return;
    }
    const bool borderless = block.borderlessFullScreen != 0;
    block.fullScreen = 1;
    block.displayFullScreen = borderless ? 0 : 1;
    // Must come before the monitor size overwrites the values. LeaveStartingFullScreen later reads
    // this saved size to return to the window.
    if (owner) Window_SetSavedSize(*width, *height);
    GR_D3D_GetMonitorSize(width, height);
    block.clientWidth = *width;
    block.clientHeight = *height;
    PlatformWindow_SetFullScreenMode(borderless ? 2 : 1);
    PlatformWindow_SetClientSize(*width, *height);
}

} // namespace

bool GR_D3D_CreateDevice(PlatformWindow* window)
{
    g_DeviceLostReported = false;
    if (g_pGraphicsDevice == nullptr) g_pGraphicsDevice = GraphicsDevice_Make();
    if (!g_pGraphicsDevice->Create(window)) {
        // A failed device isn't kept: the pointer goes back to null, which the guards in the frame
        // and reset functions test for.
        delete g_pGraphicsDevice;
        g_pGraphicsDevice = nullptr;
        return false;
    }
    g_DebugConsole.Output("OpenGL: Using %s renderer %s, OpenGL %s\n", g_pGraphicsDevice->IsSoftware() ? "software" : "hardware",
                          g_pGraphicsDevice->AdapterDescription(), g_pGraphicsDevice->DriverVersion());
    return true;
}

bool GR_D3D_CreateDisplay(PlatformWindow* window, int32_t width, int32_t height, uint32_t flags)
{
    g_MultisampleLevel = 0;
    // Set before the swap chain is made, since CreateSwapChain reads g_Sync for its first
    // interval.
    g_Sync = (flags & SCREEN_FLAG_VSYNC) != 0;
    if (!GR_D3D_CreateDevice(window)) return false;
    PlatformWindow_GetScreenSize(&g_DisplayWidth, &g_DisplayHeight);
    StartFullScreenIfWanted(flags, &width, &height);
    CreateSwapChain(window, width, height, flags);
    GR_Texture_RecreateBuiltins();
    VertexBuilder_InitBuiltinShaders();
    NativeShader_RecreateAll();
    StateManager_MarkDirty(~0u);
    g_DeviceReady = true;
    g_DisplayInterpolate = (flags & SCREEN_FLAG_INTERPOLATE) != 0;
    g_DisplayKeepAspect = (flags & SCREEN_FLAG_KEEP_ASPECT) != 0;
    g_SupportedSampleMask = 0;
    const int32_t samples = g_pGraphicsDevice->MaxSamples();
    // Counts of 2, 4, 8 and 16 are tried against the device's limit. A limit of 8 gives 2 + 4 + 8
    // = 14, and a limit of 1 gives 0.
    for (int32_t bit = 1; bit <= 4; ++bit) {
        if ((1 << bit) <= samples) g_SupportedSampleMask |= 1 << bit;
    }
    g_MultisampleLevels = g_SupportedSampleMask;
    // Runs last because it needs the window remembered by CreateSwapChain and the device resources
    // made above; it also makes the screen texture at the final size.
    GraphicsResetM();
    return true;
}

void CreateSwapChain(PlatformWindow* window, int32_t width, int32_t height, uint32_t flags)
{
    // The window, flags and size are stored before the early returns, so a minimised window still
    // leaves them for the next GraphicsResetM to use.
    s_window = window;
    g_ScreenFlags = flags;
    g_BackBufferWidth = g_SwapChainWidth = width;
    g_BackBufferHeight = g_SwapChainHeight = height;
    if (g_pGraphicsDevice->IsMinimised()) {
        Verbose("Not recreating swapchain as current window is minimised\n");
        return;
    }
    if (width < 1 || height < 1) {
        g_DebugConsole.Output("Not recreating swapchain as requested dimensions (%d) by (%d) are invalid\n", width, height);
        return;
    }
    if (s_swapChainExists) {
        // Asked before the saved sync and flags are updated below; afterwards there would be no
        // difference left to find.
        const bool recreate = GR_D3D_SwapChainNeedsRecreate(flags) || s_forceRecreate;
        s_forceRecreate = false;
        if (recreate) {
            Verbose("Destroying swap chain for recreation\n");
            ForgetSwapChain();
        } else {
            // The default framebuffer follows the window's size by itself.
            Verbose("Resizing swap chain to %d by %d...\n", width, height);
        }
    }
    if (!s_swapChainExists) {
        if (flags & SCREEN_FLAG_LEGACY_SWAP_CHAIN)
            g_DebugConsole.Output("DXGI_FEATURE_PRESENT_ALLOW_TEARING is not supported when using DXGI_SWAP_EFFECT_DISCARD - frame rate may be "
                                  "capped to monitor refresh rate\n");
        Verbose("Creating swap chain at %d by %d\n", width, height);
        g_pGraphicsDevice->SetSwapInterval(g_Sync ? 1 : 0);
        s_legacy = (flags & SCREEN_FLAG_LEGACY_SWAP_CHAIN) != 0;
        // Remembered so that a later reset can tell that the window has moved to another display.
        s_outputDisplay = g_pGraphicsDevice->DisplayIndex();
        s_swapChainExists = true;
    }
    s_savedSync = g_Sync;
    s_savedFlags = flags;
    Verbose("Setting viewport to %d by %d\n\n", width, height);
    BindBackBuffer();
    g_pGraphicsDevice->SetViewport(0, 0, width, height);
    const float black[4] = {0, 0, 0, 1};
    g_pGraphicsDevice->Clear(1, black, 1.0f, 0);
    // The swap chain has its size: no window size waits any longer.
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    s_lastVBlankTime = kUnset;
}

// Changes nothing itself; it compares the wanted state with the one saved by CreateSwapChain and
// logs most reasons. It reads the device, so one must exist.
bool GR_D3D_SwapChainNeedsRecreate(uint32_t flags)
{
    if (g_Sync != s_savedSync) {
        g_DebugConsole.Output("VSync setting changed (was: %d, want: %d) - need to recreate swap chain\n", int(s_savedSync), int(g_Sync));
        return true;
    }
    if (flags != s_savedFlags) {
        g_DebugConsole.Output("Screen flags changed (was: 0x%08X, want: 0x%08X) - need to recreate swap chain\n", s_savedFlags, flags);
        return true;
    }
    const bool needLegacy = ExclusiveFullScreenWanted() || (flags & SCREEN_FLAG_LEGACY_SWAP_CHAIN) != 0;
    if (s_legacy != needLegacy) {
        g_DebugConsole.Output("Swapchain API type changed (was legacy: %d, need legacy: %d) - need to recreate swap chain\n", int(s_legacy),
                              int(needLegacy));
        return true;
    }
    const int32_t display = g_pGraphicsDevice->DisplayIndex();
    if (display < 0) {
        g_DebugConsole.Output("Swap chain output not currently available (window spanning monitors?) - will recreate\n");
        return true;
    }
    return display != s_outputDisplay;
}

void GR_D3D_ReleaseDisplay()
{
    // Everything made on the device is released while the device still exists, and the device
    // itself goes last.
    GR_Texture_ReleaseBuiltins();
    VertexBuilder_ReleaseAll();
    NativeShader_ReleaseAll();
    StateManager_Release();
    ForgetSwapChain();
    if (g_pGraphicsDevice != nullptr) {
        GR_Texture_ReleaseAllDevice(true);
        g_pGraphicsDevice->Release();
        delete g_pGraphicsDevice;
        g_pGraphicsDevice = nullptr;
    }
    g_DeviceReady = false;
    // Without this, GR_D3D_BeginDeviceFrame on a new device would take the old frame as still open
    // and skip its setup.
    s_deviceFrameOpen = false;
}

// An unsupported level turns anti-aliasing off rather than falling back to a lower one: with a
// mask of 14, 4 is kept and 16 becomes 0.
void GR_D3D_SetAntiAliasLevel(int32_t level) { g_MultisampleLevel = level != 0 && (level & g_SupportedSampleMask) != 0 ? level : 0; }

void GR_D3D_SetVSync(bool on)
{
    // The swap chain isn't touched here. GR_D3D_Present reads g_Sync for its next interval, and
    // the next CreateSwapChain finds the difference and makes the chain anew.
    g_Sync = on;
    g_VSyncOn = on;
}

bool GR_D3D_ShadersSupported() { return true; }

void GR_D3D_FinishDisplaySetup() {}

void GR_D3D_Nop() {}

namespace {

bool HasPendingSize() { return g_PendingWindowWidth != -1 && g_PendingWindowHeight != -1; }

// A rectangle of the back-buffer size centred on the monitor.
void CentreOnMonitor(int32_t* x, int32_t* y)
{
    // The rectangle holds left, top, right and bottom. For a monitor from 1920 to 3840 and a back
    // buffer 1280 wide, x is 1920 + 641 / 2 = 2240.
    int32_t monitor[4];
    GR_D3D_GetMonitorRect(monitor);
    *x = monitor[0] + (monitor[2] - monitor[0] - g_BackBufferWidth + 1) / 2;
    *y = monitor[1] + (monitor[3] - monitor[1] - g_BackBufferHeight + 1) / 2;
}

// Leaving a full screen the game started in: back to the size it asked
// for at start, once. Answers whether the display was exclusive.
bool LeaveStartingFullScreen()
{
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    int32_t savedWidth, savedHeight;
    Window_GetSavedSize(&savedWidth, &savedHeight);
    if (block.fullScreen || savedWidth == -1 || savedHeight == -1) return block.displayFullScreen != 0;
    // A size asked for since then wins over the saved one.
    if (!HasPendingSize()) {
        g_PendingWindowWidth = savedWidth;
        g_PendingWindowHeight = savedHeight;
    }
    // Clearing the saved size is what makes this happen once. The true answer also covers a
    // borderless start, where displayFullScreen is 0, so that the reset still switches the
    // window's full-screen mode off.
    Window_SetSavedSize(-1, -1);
    return true;
}

void EnterFullScreen()
{
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    const bool borderless = block.borderlessFullScreen != 0;
    PlatformWindow_SetFullScreenMode(borderless ? 2 : 1);
    // Borderless mode isn't counted as exclusive, so a later reset enters full screen again
    // instead of treating the mode as unchanged.
    block.displayFullScreen = borderless ? 0 : 1;
    int32_t width, height;
    GR_D3D_GetMonitorSize(&width, &height);
    g_BackBufferWidth = block.clientWidth = width;
    g_BackBufferHeight = block.clientHeight = height;
    // The client area covers the monitor, as the full-screen swap chain's
    // output does; a video driver that does not size the window itself
    // (the offscreen one) gets the size here.
    PlatformWindow_SetClientSize(width, height);
    Verbose("GraphicsResetM setting width to %d height to %d\n", g_BackBufferWidth, g_BackBufferHeight);
    g_DisplayWidth = g_BackBufferWidth;
    g_DisplayHeight = g_BackBufferHeight;
    // Makes PlaceFullScreenWindow move the borderless window onto the monitor and size it.
    if (borderless) g_RecentreWindow = true;
}

void PlaceFullScreenWindow(bool stayingExclusive)
{
    // The waiting size goes to the window's record and not to the swap chain, which keeps the
    // monitor's size. It must be read before CreateSwapChain clears it.
    if (HasPendingSize() && !stayingExclusive) Window_SetCurrentSize(g_PendingWindowWidth, g_PendingWindowHeight);
    if (g_RecentreWindow) {
        g_DebugConsole.Output("Resizing fullscreen window...\n");
        int32_t x, y;
        CentreOnMonitor(&x, &y);
        PlatformWindow_SetClientPosition(x, y);
        PlatformWindow_SetClientSize(g_BackBufferWidth, g_BackBufferHeight);
        Verbose("GraphicsResetM3 setting windowrect to %d %d %d %d pos to %d %d\n", x, y, x + g_BackBufferWidth, y + g_BackBufferHeight, x, y);
    }
    CreateSwapChain(s_window, g_BackBufferWidth, g_BackBufferHeight, g_ScreenFlags);
}

// The windowed back buffer takes the size asked for, and the window is
// placed around it: centred on its monitor when asked, else where its
// client area is, at a pending position when one was set.
void PlaceWindowedWindow(bool sameSize)
{
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    // Stored first, because the size is read back just below and CreateSwapChain clears the
    // waiting values.
    if (HasPendingSize()) Window_SetCurrentSize(g_PendingWindowWidth, g_PendingWindowHeight);
    if (!sameSize) {
        Window_GetCurrentSize(&block.clientWidth, &block.clientHeight);
        g_BackBufferWidth = block.clientWidth;
        g_BackBufferHeight = block.clientHeight;
        Verbose("GraphicsResetM(3) setting width to %d height to %d\n", g_BackBufferWidth, g_BackBufferHeight);
    }
    CreateSwapChain(s_window, g_BackBufferWidth, g_BackBufferHeight, g_ScreenFlags);
    int32_t x, y;
    const char* line = "GraphicsResetM setting windowrect to %d %d %d %d pos to %d %d\n";
    if (g_RecentreWindow) {
        g_DebugConsole.Output("Resizing window...\n");
        CentreOnMonitor(&x, &y);
        line = "GraphicsResetM2 setting windowrect to %d %d %d %d pos to %d %d\n";
    } else {
        PlatformWindow_GetClientPosition(&x, &y);
    }
    // A position asked for outright wins over both centring and the present place.
    if (g_PendingWindowX != -1) {
        x = g_PendingWindowX;
        y = g_PendingWindowY;
    }
    const int32_t width = g_RecentreWindow ? g_BackBufferWidth : block.clientWidth;
    const int32_t height = g_RecentreWindow ? g_BackBufferHeight : block.clientHeight;
    PlatformWindow_SetClientSize(width, height);
    PlatformWindow_SetClientPosition(x, y);
    Verbose(line, x, y, x + width, y + height, x, y);
    Window_KeepOnMonitor();
}

} // namespace

void GraphicsResetM()
{
    if (g_pGraphicsDevice == nullptr) return;
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    Verbose("GraphicsResetM called with %d %d\n", g_PendingWindowWidth, g_PendingWindowHeight);
    g_VBlankTimingFailed = false;
    // Runs before the sizes are worked out, because it may add the saved window size as a waiting
    // one.
    const bool wasExclusive = LeaveStartingFullScreen();
    const bool fullScreen = block.fullScreen != 0;
    // A display that is exclusive and stays so keeps its size: the waiting size is ignored and the
    // mode isn't entered again.
    const bool stayingExclusive = fullScreen && wasExclusive;
    const bool usePending = HasPendingSize() && !stayingExclusive;
    const int32_t targetWidth = usePending ? g_PendingWindowWidth : g_BackBufferWidth;
    const int32_t targetHeight = usePending ? g_PendingWindowHeight : g_BackBufferHeight;
    // Worked out before the back-buffer size changes below. With a back buffer of 640 by 480 and a
    // waiting 1280 by 720 this is false, so PlaceWindowedWindow takes up the new size; compared
    // afterwards, the two would look equal.
    const bool sameSize = (targetWidth == g_BackBufferWidth && targetHeight == g_BackBufferHeight) || stayingExclusive;
    if (!fullScreen) {
        if (wasExclusive) PlatformWindow_SetFullScreenMode(0);
        PlatformWindow_SetBordered(Window_IsFramed());
        block.displayFullScreen = 0;
        if (!HasPendingSize() && !sameSize) Window_GetCurrentSize(&block.clientWidth, &block.clientHeight);
    } else if (!stayingExclusive) {
        EnterFullScreen();
    }
    if (usePending && !fullScreen) {
        g_BackBufferWidth = g_PendingWindowWidth;
        g_BackBufferHeight = g_PendingWindowHeight;
        Verbose("GraphicsResetM(2) setting width to %d height to %d\n", g_BackBufferWidth, g_BackBufferHeight);
    }
    if (fullScreen)
        PlaceFullScreenWindow(stayingExclusive);
    else
        PlaceWindowedWindow(sameSize);
    // Follows the placing, so that the screen texture is made after the back-buffer size is
    // settled.
    GR_Texture_RecreateScreen();
    GR_SetScreenSize(g_BackBufferWidth, g_BackBufferHeight);
    GR_D3D_Clear(0, 1.0f, 0, 7);
    // Each request serves one reset; left in place, it would move or resize the window again at
    // the next one.
    g_PendingWindowX = g_PendingWindowY = -1;
    g_RecentreWindow = false;
    g_PendingWindowWidth = g_PendingWindowHeight = -1;
    g_UserSizeRequest = false;
    // Flip shows the window after its next present, so that the window comes up with a frame
    // already sent to it.
    g_FirstFrameShowPending = true;
    g_VSyncOn = g_Sync;
    // The present paces on GL (sleep pacing) until vertical-blank timing fails.
    g_VBlankTimingUnavailable = false;
}

void GR_D3D_ApplyPendingWindowSize()
{
    const SharedRunnerBlock& block = *g_SharedRunnerBlock;
    // Full screen keeps the monitor's size, so nothing is applied there. The waiting size is left
    // set, and the next GraphicsResetM still finds it and resizes the back buffer.
    if (block.fullScreen || block.displayFullScreen || !HasPendingSize() || Window_GetMain() == nullptr) return;
    PlatformWindow_SetClientSize(g_PendingWindowWidth, g_PendingWindowHeight);
    GR_SetScreenSize(g_PendingWindowWidth, g_PendingWindowHeight);
}

void GR_D3D_GetMonitorRect(int32_t rect[4])
{
    if (PlatformWindow_GetMonitorRect(rect)) return;
    // With no monitor rectangle available, the whole screen counts as one monitor starting at 0,
    // 0.
    rect[0] = rect[1] = 0;
    PlatformWindow_GetScreenSize(&rect[2], &rect[3]);
}

void GR_D3D_GetMonitorSize(int32_t* width, int32_t* height)
{
    int32_t rect[4];
    GR_D3D_GetMonitorRect(rect);
    *width = rect[2] - rect[0];
    *height = rect[3] - rect[1];
}

int32_t GR_D3D_GetClientWidth() { return g_SharedRunnerBlock->clientWidth; }
int32_t GR_D3D_GetClientHeight() { return g_SharedRunnerBlock->clientHeight; }

int32_t GR_D3D_GetDisplayWidth() { return g_DisplayWidth; }
int32_t GR_D3D_GetDisplayHeight() { return g_DisplayHeight; }

int32_t GR_D3D_GetMouseScreenX()
{
    int32_t x, y;
    PlatformDisplay_GetMousePosition(&x, &y);
    return x;
}

int32_t GR_D3D_GetMouseScreenY()
{
    int32_t x, y;
    PlatformDisplay_GetMousePosition(&x, &y);
    return y;
}

void GR_D3D_SetMouseScreenPos(int32_t x, int32_t y)
{
    // Without focus the pointer belongs to another window and is left where it is.
    if (g_SharedRunnerBlock->hasFocus) PlatformDisplay_SetMousePosition(x, y);
}

void GR_D3D_BeginDeviceFrame()
{
    // Repeated calls do nothing until GR_D3D_EndDeviceFrame closes the frame, so callers needn't
    // know whether one is open.
    if (s_deviceFrameOpen || g_pGraphicsDevice == nullptr) return;
    VertexBuilder_BeginFrame();
    // Textures left from the previous frame are unbound before the screen becomes the target.
    for (int32_t stage = 0; stage < SAMPLER_STAGE_COUNT; ++stage) GR_Texture_SetStage(stage, nullptr);
    GR_RenderTarget_SetScreen();
    s_deviceFrameOpen = true;
}

void GR_D3D_EndDeviceFrame()
{
    if (!s_deviceFrameOpen) return;
    // Vertices still waiting are drawn before the frame closes; with the device gone, only the
    // flag is cleared.
    if (g_pGraphicsDevice != nullptr) VertexBuilder_Flush();
    s_deviceFrameOpen = false;
}

bool Flip()
{
    // The copy must come before the present, which shows whatever the back buffer holds.
    CopyScreenToBackBuffer();
    GR_D3D_Present();
    if (g_FirstFrameShowPending) {
        const int times = (g_ScreenFlags & SCREEN_FLAG_SHOW_ONCE) ? 1 : 10;
        for (int i = 0; i < times; ++i) {
            g_pGraphicsDevice->ShowWindow();
            Window_PumpMessages();
        }
        g_FirstFrameShowPending = false;
    }
    if (g_PresentCount == 1 && g_SharedRunnerBlock != nullptr) ++g_SharedRunnerBlock->presentedFrames;
    // A rate of zero or less is taken as unknown, and the last good one stays in use for pacing.
    if (const float rate = g_pGraphicsDevice->RefreshRate(); rate > 0.0f) {
        g_RefreshRate = g_CompositionRate = rate;
        g_DisplayRefreshRate = rate;
    }
    const int32_t display = g_pGraphicsDevice->DisplayIndex();
    if (s_lastDisplay == -2) {
        s_lastDisplay = display;
    } else if (display != s_lastDisplay) {
        s_lastDisplay = display;
        // Blank timing that failed on the old monitor may be tried again on the new one.
        g_VBlankTimingFailed = false;
        g_DisplayResetCountdown = 1;
        Verbose("Flip() calling to reset in response to monitor change detection\n");
    }
    return true;
}

// Paces without presenting and answers whether the frame was late; method 2 doesn't wait. It moves
// the same pacing state as GR_D3D_Present, so a frame put through both would be paced twice.
bool GR_D3D_PaceFrame()
{
    if (g_TimingMethod == 2) return true;
    if (g_TimingMethod == 3) return PaceByVBlank();
    return PaceBySleep();
}

int64_t GR_D3D_MeasureFrameInterval()
{
    // No frame statistics on this back end: the loop measures with its clock.
    return -1;
}

// Null brings the engine's clock back. Of a clock's functions only idle may be null; the other two
// are called without a test.
void GR_D3D_SetPresentClock(const PresentClock* clock) { s_clock = clock != nullptr ? clock : &kEngineClock; }

int64_t GR_D3D_CarriedAdjustment() { return s_carried; }

int64_t GR_D3D_LastPaceTime() { return s_lastPace; }

void GR_D3D_ResetPacing()
{
    // The next sleep-paced frame then counts as the first again and isn't measured against a time
    // from before the reset.
    s_lastPace = kUnset;
    s_carried = 0;
    s_fraction = 0.0;
    s_pacedFrames = 0;
    s_overrideCounter = 4094;
}
