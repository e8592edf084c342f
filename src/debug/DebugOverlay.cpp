/*
 * Collects per-frame timing markers and console text, and draws the debug windows with Dear ImGui
 * over the game's picture. BeginFrame resets the markers, creates the ImGui context and windows
 * once a device exists, and opens an ImGui frame; EndFrame closes the timing and, when the overlay
 * is shown, draws the menu bar and the open windows. An ImGui frame left undrawn stays open over
 * later game frames until a draw closes it. Window state passes through openMask and
 * collapsedMask: read before drawing, written back after. ImGui calls that need the overlay's
 * context run inside an OverlayContext scope.
 */
#include "debug/DebugOverlay.h"

#include <imgui.h>

#include <cstring>

#include "debug/DebugOverlay_Backends.h"
#include "debug/DebugViews.h"
#include "extension/Extension_EmbeddedImages.h"
#include "form/Form_Data.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/LoadSave.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/RunState.h"
#include "platform/Timing.h"

DebugOverlayState g_DebugOverlay;

namespace {

// All bits but the shown bit (0xBFFFFFFF), so that a window's flag can neither read nor clear the
// overlay's own visibility.
constexpr uint32_t kWindowBits = ~kOverlayShown;
// Opaque dark red: 0x80 in the low byte is red, 0xFF in the top byte is alpha.
constexpr uint32_t kTotalColour = 0xFF000080;
constexpr const char* kIniName = "imgui.ini";

// Re-entrant: the console prints into the log while it holds it.
Mutex s_logMutex;
// Made by the first append, so lines logged before the ImGui context exists are kept too.
ImGuiTextBuffer* s_logText = nullptr;

DebugOverlayState& S() { return g_DebugOverlay; }

// The device's running counts at the overlay frame start.
int32_t s_bindsAtStart = 0;
// Both counters only grow, so EndFrame gets a frame's share by subtracting these starting values.
int32_t s_batchesAtStart = 0;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The first line start after `cut`, or -1: CR LF and LF CR count as one break.
int32_t FirstLineStartAfter(const char* text, int32_t length, int32_t cut)
{
    // With "ab\r\ncd\n" and cut 2, the break at 2 and 3 is one, so the result is 4. With cut 4 the
    // next line start would be 7, the end of the text, and the result is -1. Two equal characters,
    // as in "\n\n", are two breaks.
    for (int32_t i = 0; i < length; ++i) {
        if (!IsLineBreak(text[i])) continue;
        int32_t start = i + 1;
        if (start < length && IsLineBreak(text[start]) && text[start] != text[i]) ++start;
        if (start > cut) return start < length ? start : -1;
        // Resumes after the second character of a pair, so it isn't taken for another break.
        i = start - 1;
    }
    return -1;
}

void TrimLog()
{
    const int32_t length = s_logText->size();
    if (length <= kLogTextMax) return;
    // For 10300 characters the cut is 60; the kept text starts at 61 or later and holds at most
    // 10239 characters.
    const int32_t start = FirstLineStartAfter(s_logText->c_str(), length, length - kLogTextMax);
    if (start < 0) return;
    // The tail is copied to a second buffer because it lies inside the one being replaced. After
    // the swap, `kept` owns the old storage and frees it on return.
    ImGuiTextBuffer kept;
    kept.append(s_logText->c_str() + start);
    s_logText->Buf.swap(kept.Buf);
}

// The hook that was there before the overlay's still sees every line.
ConsoleHook s_previousHook = nullptr;
void* s_previousHookUser = nullptr;

// The overlay's context while in scope; the dialogs' (or none) again after.
class OverlayContext {
public:
    OverlayContext() : m_previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(g_DebugOverlay.context); }
    ~OverlayContext() { ImGui::SetCurrentContext(m_previous); }
    OverlayContext(const OverlayContext&) = delete;
    OverlayContext& operator=(const OverlayContext&) = delete;

private:
    ImGuiContext* m_previous;
};

void ConsoleToLog(ConsoleLog log, const char* text, void*)
{
    DebugOverlay_LogAppend(text);
    if (s_previousHook != nullptr) s_previousHook(log, text, s_previousHookUser);
}

// The window layout lives in the save area, written whole, never in the
// working folder.
void LoadIniSettings()
{
    int32_t size = 0;
    // ImGui parses a copy of its own, so the block can be freed right after the call.
    if (uint8_t* data = LoadSave_ReadSaveFile(kIniName, &size)) {
        ImGui::LoadIniSettingsFromMemory(reinterpret_cast<const char*>(data), size_t(size));
        MEM_FREE(data);
    }
}

// With no IniFilename set, ImGui raises WantSaveIniSettings instead of writing a file, and leaves
// it to the application to clear. The text returned belongs to the context and must not be freed
// here.
void SaveIniSettingsWhenAsked()
{
    ImGuiIO& io = ImGui::GetIO();
    if (!io.WantSaveIniSettings) return;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    LoadSave_WriteSaveFile(kIniName, text, int64_t(size));
    io.WantSaveIniSettings = false;
}

void CreateImGui()
{
    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    S().context = ImGui::CreateContext();
    // A context made while none was current became current; it must not
    // stay so for the dialogs.
    ImGui::SetCurrentContext(previous);
    OverlayContext scope;
    ImGui::StyleColorsDark();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from reading or writing its own settings file; LoadIniSettings and
    // SaveIniSettingsWhenAsked do that work.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplQN_Init();
    ImGui_ImplQNGfx_Init();
    LoadIniSettings();
    // The earlier hook must be fetched before ours is set, or ConsoleToLog would have nothing to
    // pass the lines on to.
    s_previousHook = Console_GetHook(&s_previousHookUser);
    Console_SetHook(&ConsoleToLog, nullptr);
    S().imguiReady = true;
}

const ImWchar* GlyphRanges(ImFontAtlas* atlas, int32_t kind)
{
    switch (kind) {
    case 0: return DebugOverlay_GreekGlyphRanges();
    case 1: return atlas->GetGlyphRangesKorean();
    case 2: return atlas->GetGlyphRangesJapanese();
    case 3: return atlas->GetGlyphRangesChineseFull();
    case 4: return atlas->GetGlyphRangesChineseSimplifiedCommon();
    case 5: return atlas->GetGlyphRangesCyrillic();
    case 6: return atlas->GetGlyphRangesThai();
    case 7: return atlas->GetGlyphRangesVietnamese();
    default: return atlas->GetGlyphRangesDefault();
    }
}

// ImGui frees the data it owns with its own allocator, so the atlas gets a
// copy made by that allocator and the queue's block goes back at once.
void MergeQueuedFonts()
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    while (DebugOverlayFont* font = S().fontQueue) {
        S().fontQueue = font->next;
        // Merge mode adds glyphs to the font before it in the atlas, so there must be one already.
        if (atlas->Fonts.empty()) atlas->AddFontDefault();
        void* copy = ImGui::MemAlloc(size_t(font->size));
        std::memcpy(copy, font->data, size_t(font->size));
        ImFontConfig config;
        config.MergeMode = true;
        config.FontDataOwnedByAtlas = true;
        atlas->AddFontFromMemoryTTF(copy, font->size, float(font->pixelSize), &config, GlyphRanges(atlas, font->rangeKind));
        atlas->Build();
        // Building changes the atlas pixels and perhaps their size, so the texture is made anew
        // for each merged font.
        ImGui_ImplQNGfx_CreateFontsTexture();
        MEM_FREE(font->data);
        MEM_FREE(font);
    }
}

void BeginImGuiFrame()
{
    OverlayContext scope;
    MergeQueuedFonts();
    ImGui_ImplQN_NewFrame();
    // Dear ImGui stops the program on a display of no size; such a frame has
    // nothing to show, so none is begun.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (!(display.x > 0 && display.y > 0)) return;
    if (!ImGui_ImplQNGfx_HasFontsTexture()) ImGui_ImplQNGfx_CreateFontsTexture();
    ImGui::NewFrame();
    S().imguiFrameOpen = 1;
}

void OpenMarker(uint32_t colour, const char* name)
{
    // Each push on markerStack also uses up an entry of markers, and both have kTimingMarkerMax
    // places, so this one check bounds both.
    if (S().markerCount >= kTimingMarkerMax) return;
    TimingMarker& marker = S().markers[S().markerCount++];
    marker.start = Timing_GetTime();
    // Until it is closed, a marker has zero length.
    marker.end = marker.start;
    marker.colour = colour;
    marker.name = name;
    S().markerStack[S().markerDepth++] = &marker;
}

// An item shows a check mark while the value equals it (the lowest while
// the value is at most it), except below an item clicked in this frame.
void ChoiceMenu(const char* title, const char* const* labels, const float* values, int32_t count, float* target)
{
    if (!ImGui::BeginMenu(title)) return;
    bool clicked = false;
    for (int32_t i = 0; i < count; ++i) {
        // Exact float comparison works because picks are copied from the same table: 1 marks "x1",
        // 0.25 marks the lowest item, and 1.5 marks none.
        const bool current = !clicked && (i == 0 ? *target <= values[0] : *target == values[i]);
        if (ImGui::MenuItem(labels[i], nullptr, current)) {
            *target = values[i];
            clicked = true;
        }
    }
    ImGui::EndMenu();
}

const char* GeneralSettingsText()
{
    const GeneralInfo& info = g_GeneralInfo;
    // The offset occupies bytes 4 to 7 of the chunk, hence the minimum length of 8.
    if (info.chunk == nullptr || info.length < 8 || g_pGameFileBuffer == nullptr) return "";
    uint32_t offset = 0;
    std::memcpy(&offset, info.chunk + 4, sizeof offset);
    // The offset counts from the start of the game file buffer and is accepted only inside it. The
    // text returned is borrowed from that buffer.
    return offset > 0 && int64_t(offset) < g_GameFileLength ? reinterpret_cast<const char*>(g_pGameFileBuffer + offset) : "";
}

void VersionText()
{
    ImGui::SameLine(ImGui::GetWindowWidth() - 400);
    const int32_t* v = kQuarnelVersion;
    ImGui::Text("Quarnel v%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    if (!g_GeneralInfo.read) return;
    const int32_t* game = g_OptionChunk.version;
    ImGui::SameLine();
    ImGui::Text(" - v%d.%d.%d.%d %s", game[0], game[1], game[3], game[2], GeneralSettingsText());
}

void MainMenuBar()
{
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("Debug")) {
        // The item toggles `open` directly; the change reaches openMask in PublishOpen at the end
        // of the draw.
        for (QNDebugWindowBase* w = S().windows; w != nullptr; w = w->next) ImGui::MenuItem(w->name, nullptr, &w->open);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Views")) {
        DebugViews_MenuItems();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("System")) {
        static const char* const kScaleLabels[] = {"x0.5", "x1", "x2", "x3", "x4"};
        static const float kScales[] = {0.5f, 1, 2, 3, 4};
        static const char* const kAlphaLabels[] = {"0.5", "0.8", "1.0"};
        static const float kAlphas[] = {0.5f, 0.8f, 1.0f};
        ChoiceMenu("Scale", kScaleLabels, kScales, 5, &S().scale);
        ChoiceMenu("Alpha", kAlphaLabels, kAlphas, 3, &S().alpha);
        ImGui::EndMenu();
    }
    VersionText();
    ImGui::EndMainMenuBar();
}

void DrawOverlay()
{
    // Taken before the menu bar can change the scale, so a new pick doesn't rescale a frame
    // already laid out; it takes effect in the next one.
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(S().scale, S().scale);
    // Must come before the menu bar: run later, it would overwrite a click in the Debug menu with
    // the old mask.
    for (QNDebugWindowBase* w = S().windows; w != nullptr; w = w->next) w->SyncOpen();
    MainMenuBar();
    for (QNDebugWindowBase* w = S().windows; w != nullptr; w = w->next) {
        if (!w->open) continue;
        // Prepare sets properties of the next ImGui window, so it has to come right before the
        // Draw that begins that window.
        w->Prepare();
        w->Draw();
        w->AfterDraw();
    }
    ImGui::Render();
    ImGui_ImplQNGfx_RenderDrawData(ImGui::GetDrawData());
    // Lets the next BeginFrame open a new ImGui frame.
    S().imguiFrameOpen = 0;
    for (QNDebugWindowBase* w = S().windows; w != nullptr; w = w->next) w->PublishOpen();
    SaveIniSettingsWhenAsked();
}

} // namespace

// Copies the name, so the caller's string need not outlive the constructor.
QNDebugWindowBase::QNDebugWindowBase(const char* windowName, uint32_t bit) : flagBit(bit)
{
    const size_t length = std::strlen(windowName);
    name = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(name, windowName, length + 1);
}

void QNDebugWindowBase::SyncOpen() { open = (flagBit & S().openMask & kWindowBits) != 0; }

void QNDebugWindowBase::Prepare()
{
    // The condition Always makes the mask win over ImGui's own collapsed state in every frame.
    ImGui::SetNextWindowCollapsed((flagBit & S().collapsedMask & kWindowBits) != 0, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(S().alpha);
}

// Must be called between the window's Begin and End, as ImGui answers for the current window.
// Without it, Prepare would undo a collapse by the user in the next frame.
void QNDebugWindowBase::TrackCollapsed()
{
    if (ImGui::IsWindowCollapsed()) S().collapsedMask |= flagBit;
    else S().collapsedMask &= ~(flagBit & kWindowBits);
}

void QNDebugWindowBase::PublishOpen()
{
    if (open) S().openMask |= flagBit;
    else S().openMask &= ~(flagBit & kWindowBits);
}

void DebugOverlay_BeginFrame()
{
    DebugOverlayState& s = S();
    s.markerDepth = 0;
    s.frameBegun = true;
    s.frameStartTime = Timing_GetTime();
    s.markerCount = 0;
    s.textureSwaps = s.vertexBatches = 0;
    s_bindsAtStart = g_TextureBindCount;
    s_batchesAtStart = g_VertexBatchCount;
    // ImGui waits for the first frame with a device: its font texture is one.
    if (s.windows == nullptr && g_pGraphicsDevice != nullptr) {
        // Tested apart from the window chain, so the context is made only once even if no windows
        // come back.
        if (!s.imguiReady) CreateImGui();
        s.windows = DebugOverlay_CreateWindows();
    }
    // ImGui doesn't allow a second NewFrame before the first is ended, so a frame that was not
    // drawn is carried on.
    if (s.imguiReady && s.imguiFrameOpen == 0) BeginImGuiFrame();
    // Opened last, right after the reset, which makes it marker 0; EndFrame relies on that for the
    // frame rate.
    OpenMarker(kTotalColour, "Total");
}

void DebugOverlay_EndFrame()
{
    DebugOverlayState& s = S();
    // Guarantees that marker 0 exists even when nothing began this frame.
    if (!s.frameBegun) DebugOverlay_BeginFrame();
    if (s.markerDepth > 0) s.markerStack[s.markerDepth - 1]->end = Timing_GetTime();
    s.markerDepth = 0;
    s.textureSwaps = g_TextureBindCount - s_bindsAtStart;
    s.vertexBatches = g_VertexBatchCount - s_batchesAtStart;
    const TimingMarker& total = s.markers[0];
    // Based on the time between BeginFrame and EndFrame, not between two frames: a Total of 20000
    // gives 50.
    s.fpsReal = 1000000.0f / float(total.end - total.start);
    if (s.imguiReady && s.imguiFrameOpen != 0 && (s.openMask & kOverlayShown) != 0 && g_DrawEventsEnabled) {
        OverlayContext scope;
        DrawOverlay();
    }
    s.frameBegun = false;
}

void DebugOverlay_OnGraphicsInit()
{
    S().frameBudget = 66666.664f;
    S().markerDepth = 0;
    // Graphics may start more than once; the texture is kept from the first time.
    if (S().whiteTexture == nullptr) S().whiteTexture = EmbeddedImage_CreateTexture(15);
    S().frameBegun = false;
}

void DebugOverlay_OnGraphicsShutdown() {}

void DebugOverlay_BeginTiming(uint32_t colour, const char* name)
{
    // A phase timed outside a begun frame starts one, so Total still gets marker 0 and the phase
    // nests inside it.
    if (!S().frameBegun) DebugOverlay_BeginFrame();
    OpenMarker(colour, name);
}

void DebugOverlay_EndTiming()
{
    // An end without an open marker is ignored.
    if (S().markerDepth == 0) return;
    S().markerStack[--S().markerDepth]->end = Timing_GetTime();
}

bool DebugOverlay_WantsKeyboard()
{
    // A hidden overlay claims no input, whatever ImGui's flag last said; before the context exists
    // there is no IO to ask.
    if (!S().imguiReady || (S().openMask & kOverlayShown) == 0) return false;
    OverlayContext scope;
    return ImGui::GetIO().WantCaptureKeyboard;
}

bool DebugOverlay_WantsMouse()
{
    if (!S().imguiReady || (S().openMask & kOverlayShown) == 0) return false;
    OverlayContext scope;
    return ImGui::GetIO().WantCaptureMouse;
}

void DebugOverlay_AddInputCharacter(uint32_t character)
{
    // Characters typed before the context exists are dropped.
    if (!S().imguiReady) return;
    OverlayContext scope;
    ImGui::GetIO().AddInputCharacter(character);
}

// Needs neither a context nor a device: the font waits in the list until an ImGui frame is about
// to begin.
void DebugOverlay_QueueFont(void* data, int32_t size, int32_t pixelSize, int32_t rangeKind)
{
    auto* font = static_cast<DebugOverlayFont*>(MEM_ALLOC(sizeof(DebugOverlayFont)));
    *font = DebugOverlayFont{S().fontQueue, data, size, pixelSize, rangeKind};
    S().fontQueue = font;
}

// Since the mutex is re-entrant, a holder may still call DebugOverlay_ClearLog or print to the
// console.
void DebugOverlay_LockLog() { Mutex_Lock(&s_logMutex); }
void DebugOverlay_UnlockLog() { Mutex_Unlock(&s_logMutex); }

void DebugOverlay_LogAppend(const char* text)
{
    MutexGuard lock(&s_logMutex);
    if (s_logText == nullptr) s_logText = IM_NEW(ImGuiTextBuffer)();
    // Appended as plain text, not as a format string, so percent signs in a console line do no
    // harm.
    s_logText->append(text);
    TrimLog();
}

// Hold the log lock while using the pointer: an append from another thread can move or trim the
// text.
const char* DebugOverlay_LogText() { return s_logText != nullptr ? s_logText->c_str() : ""; }

void DebugOverlay_ClearLog()
{
    MutexGuard lock(&s_logMutex);
    if (s_logText != nullptr) s_logText->clear();
}
