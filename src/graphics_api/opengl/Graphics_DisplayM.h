// The display: the device and the window's swap chain (its default
// framebuffer), presents with vertical sync, frame pacing and the window's
// first show.
//
// Invariants: the saved vertical-sync and flag values describe the swap
// chain in existence and are cleared with it, so the next update after a
// destruction is a recreation; the carried pacing adjustment stays within
// one refresh period (sleep pacing) or one frame (vertical-blank pacing).
#pragma once

#include <cstdint>

struct PlatformWindow;

inline constexpr uint32_t SCREEN_FLAG_FULL_SCREEN = 1u << 0;
inline constexpr uint32_t SCREEN_FLAG_VSYNC = 1u << 1;
inline constexpr uint32_t SCREEN_FLAG_INTERPOLATE = 1u << 3;
inline constexpr uint32_t SCREEN_FLAG_KEEP_ASPECT = 1u << 4;
inline constexpr uint32_t SCREEN_FLAG_SHOW_ONCE = 1u << 14;
inline constexpr uint32_t SCREEN_FLAG_LEGACY_SWAP_CHAIN = 1u << 18;

extern bool g_Sync;
extern bool g_DeviceReady;
extern bool g_VerboseDisplayLog;
extern uint32_t g_ScreenFlags;
extern bool g_DisplayInterpolate;
extern bool g_DisplayKeepAspect;
extern int32_t g_SwapChainWidth;
extern int32_t g_SwapChainHeight;
extern int32_t g_SupportedSampleMask;
extern int32_t g_MultisampleLevel;
// 0 none, 1 reset before the next frame, larger values count down.
extern int32_t g_DisplayResetCountdown;
// Set by the start-up sequence and the display reset.
extern bool g_FirstFrameShowPending;
extern bool g_AllowSoftVSync;
extern float g_RefreshRate;
extern float g_CompositionRate;
extern int32_t g_PresentCount;
extern bool g_VBlankTimingFailed;
extern int64_t g_PaceTime;

bool GR_D3D_CreateDisplay(PlatformWindow* window, int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_CreateDevice(PlatformWindow* window);
void CreateSwapChain(PlatformWindow* window, int32_t width, int32_t height, uint32_t flags);
bool GR_D3D_SwapChainNeedsRecreate(uint32_t flags);
void GR_D3D_ReleaseDisplay();
void GR_D3D_SetAntiAliasLevel(int32_t level);
void GR_D3D_SetVSync(bool on);
bool GR_D3D_ShadersSupported();
void GR_D3D_FinishDisplaySetup();
void GR_D3D_Nop();
// The requests a display reset consumes: the pending client size (-1, -1
// none) and whether a script asked for it, the pending position (-1 none)
// and the re-centre flag.
extern int32_t g_PendingWindowWidth;
extern int32_t g_PendingWindowHeight;
extern bool g_UserSizeRequest;
extern int32_t g_PendingWindowX;
extern int32_t g_PendingWindowY;
extern bool g_RecentreWindow;
// The display size as last measured (640 x 480 until then).
extern int32_t g_DisplayWidth;
extern int32_t g_DisplayHeight;

// The display reset of the frame loop: styles, back-buffer size, swap
// chain, window placement and screen texture from the pending requests,
// which it consumes.
void GraphicsResetM();
// While the reset counts down: the window takes the pending size at once.
void GR_D3D_ApplyPendingWindowSize();
// The monitor the window is on (left, top, right, bottom), else the
// primary screen from (0, 0).
void GR_D3D_GetMonitorRect(int32_t rect[4]);
void GR_D3D_GetMonitorSize(int32_t* width, int32_t* height);
// The window's client size in the shared block: the largest the screen
// texture and the graphics screen size may be.
int32_t GR_D3D_GetClientWidth();
int32_t GR_D3D_GetClientHeight();
int32_t GR_D3D_GetDisplayWidth();
int32_t GR_D3D_GetDisplayHeight();
// The system cursor in desktop pixels; the move happens only while the
// window has focus.
int32_t GR_D3D_GetMouseScreenX();
int32_t GR_D3D_GetMouseScreenY();
void GR_D3D_SetMouseScreenPos(int32_t x, int32_t y);

void GR_D3D_BeginDeviceFrame();
void GR_D3D_EndDeviceFrame();
bool Flip();
bool GR_D3D_PaceFrame();
int64_t GR_D3D_MeasureFrameInterval();

// The pacing clock: microseconds now, a precise sleep until a time, and
// idle work that may use up to a budget of microseconds of a wait,
// answering what is left of it (null: none).
struct PresentClock {
    int64_t (*now)();
    void (*sleepUntil)(int64_t target);
    int64_t (*idle)(int64_t budget);
};
// Tests pace against their own clock; null restores the engine clock.
void GR_D3D_SetPresentClock(const PresentClock* clock);
// The pacing state, for tests: the adjustment carried into the next frame
// and the time of the last paced frame.
int64_t GR_D3D_CarriedAdjustment();
int64_t GR_D3D_LastPaceTime();
// Forgets the pacing history (and the soft-sync log counter).
void GR_D3D_ResetPacing();
