// The in-game debug overlay: a Dear ImGui frame drawn into the game's frame,
// its timing markers, the log text and the built-in windows' chain.
//
// Invariants: openMask bit 0x40000000 shows the overlay, the other bits say
// which built-in windows are open; collapsedMask the same for collapsed.
// The masks are the one source of truth: every window forces its collapsed
// state from them each frame and writes back what the user did. The markers
// are a fixed array reset at every overlay frame start; the ImGui context
// is the overlay's own (the dialogs keep theirs) and is made at the first
// graphics frame, then lives for the run. Main thread only, except
// DebugOverlay_LogAppend (any thread, under the log mutex).
#pragma once

#include <cstdint>

struct GRTexture;
struct ImGuiContext;
class QNDebugWindowBase;

inline constexpr uint32_t kOverlayShown = 0x40000000;
inline constexpr uint32_t kOverlayFPS = 0x2;
inline constexpr uint32_t kOverlayLog = 0x4;
inline constexpr uint32_t kOverlayAudio = 0x10;
inline constexpr uint32_t kOverlayTextureGroups = 0x80;
inline constexpr uint32_t kOverlayDebugView = 0x100;
inline constexpr uint32_t kOverlayMemory = 0x200;
inline constexpr uint32_t kOverlayTexture = 0x400;
inline constexpr uint32_t kOverlayFlexPanel = 0x1000;
inline constexpr int32_t kTimingMarkerMax = 1024;
inline constexpr int32_t kLogTextMax = 10240;

struct TimingMarker {
    int64_t start;
    int64_t end;
    uint32_t colour; // ImGui order: red in the low byte
    const char* name; // borrowed
};

struct DebugOverlayFont {
    DebugOverlayFont* next;
    void* data; // TrueType bytes, handed to the atlas when merged
    int32_t size;
    int32_t pixelSize;
    int32_t rangeKind;
};

struct DebugOverlayState {
    uint32_t openMask = 0;
    uint32_t collapsedMask = 0;
    float scale = 1.0f;
    float alpha = 0.8f;
    bool gamepadEnabled = true;
    int32_t gamepadIndex = -1;
    bool imguiReady = false;
    int32_t imguiFrameOpen = 0;
    bool frameBegun = false;
    QNDebugWindowBase* windows = nullptr;
    TimingMarker markers[kTimingMarkerMax];
    int32_t markerCount = 0;
    TimingMarker* markerStack[kTimingMarkerMax];
    int32_t markerDepth = 0;
    int64_t frameStartTime = 0;
    float frameBudget = 66666.664f;
    float fpsReal = 0;
    int32_t textureSwaps = 0;
    int32_t vertexBatches = 0;
    DebugOverlayFont* fontQueue = nullptr;
    GRTexture* whiteTexture = nullptr;
    ImGuiContext* context = nullptr;
};
extern DebugOverlayState g_DebugOverlay;

// The graphics frame's start (after the device frame begins) and end
// (before the present); graphics start and shutdown.
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
void DebugOverlay_OnGraphicsInit();
void DebugOverlay_OnGraphicsShutdown();
// The frame loop's phase markers; the 1025th of a frame is ignored.
void DebugOverlay_BeginTiming(uint32_t colour, const char* name);
void DebugOverlay_EndTiming();
// The event passes skip keyboard, respectively mouse, events while true.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();
void DebugOverlay_AddInputCharacter(uint32_t character);
// Takes the TrueType data (memory manager block) for the next frame's atlas.
void DebugOverlay_QueueFont(void* data, int32_t size, int32_t pixelSize, int32_t rangeKind);
// Every console line; the log keeps its newest whole lines within 10240
// characters.
void DebugOverlay_LogAppend(const char* text);

// The log text under its mutex (the Log window draws and clears it).
void DebugOverlay_LockLog();
void DebugOverlay_UnlockLog();
const char* DebugOverlay_LogText();
void DebugOverlay_ClearLog();

// The runtime's own version (the start-up banner and the menu bar).
inline constexpr int32_t kQuarnelVersion[4] = {2026, 0, 0, 23};

// A built-in window (no virtual destructor: the windows live for the run).
class QNDebugWindowBase {
public:
    QNDebugWindowBase(const char* windowName, uint32_t bit);
    virtual void SyncOpen();
    virtual void Prepare();
    virtual void Draw() {}
    virtual void AfterDraw() {}
    virtual void TrackCollapsed();
    virtual void PublishOpen();

    QNDebugWindowBase* next = nullptr;
    char* name;
    bool open = false;
    uint32_t flagBit;
};

// The chain FPS, Log, Audio, Memory, Texture Groups, Texture, FlexPanel,
// DebugView (the windows' own files make them).
QNDebugWindowBase* DebugOverlay_CreateWindows();
