// The debug overlay in process on the capture device: its masks, markers,
// log text, back ends, console and built-in windows, with the batches the
// overlay draws recorded instead of pixels.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/ConsoleCapture.h"
#include "debug/DebugConsole.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugOverlay_Backends.h"
#include "debug/DebugOverlay_Windows.h"
#include "debug/DebugViews.h"
#include "function/Function_Graphics_Debug.h"
#include "function/Function_Misc_Debug.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/TextureLoadManager.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/IO_Main.h"
#include "kits/plot/Plot.h"
#include "sound/Audio_Main.h"
#include "uilayer/FlexPanel_Node.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/ZbalFixture.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// Walks the overlay's linked list of windows and compares names. The cast is unchecked, so the
// caller must pair a name with the right class. The answer is null when no window has the name, so
// callers assert on it before use.
template <class T> T* FindWindow(const char* name)
{
    for (QNDebugWindowBase* w = g_DebugOverlay.windows; w != nullptr; w = w->next) {
        if (std::strcmp(w->name, name) == 0) return static_cast<T*>(w);
    }
    return nullptr;
}

// Gives each test a new capture device and a hidden overlay at scale 1. The overlay's state lives
// in the global g_DebugOverlay and outlasts a test, so both SetUp and TearDown reset its masks and
// scale.
class OverlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory has to be in place before GR_D3D_Init, because the cast below takes the
        // resulting device for a CCaptureDevice.
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0));
        device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
        g_DebugOverlay.openMask = g_DebugOverlay.collapsedMask = 0;
        g_DebugOverlay.scale = 1;
        Frame(); // makes the context and the windows
    }
    void TearDown() override
    {
        g_DebugOverlay.openMask = g_DebugOverlay.collapsedMask = 0;
        g_DebugOverlay.scale = 1;
        // The device goes first and its factory after it, so later tests start without the capture
        // factory.
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
    }
    // One overlay frame, with a timed phase when asked; the batches it drew.
    int32_t Frame(int phaseMicroseconds = 0)
    {
        // Clearing first limits the count to this frame. The flush at the end hands over vertices
        // still waiting in the builder, which BatchCount would otherwise miss.
        device->ClearEvents();
        DebugOverlay_BeginFrame();
        if (phaseMicroseconds > 0) {
            DebugOverlay_BeginTiming(0xFF0000FF, "Update");
            std::this_thread::sleep_for(std::chrono::microseconds(phaseMicroseconds));
            DebugOverlay_EndTiming();
        }
        DebugOverlay_EndFrame();
        VertexBuilder_Flush();
        return device->BatchCount();
    }
    CCaptureDevice* device = nullptr;
};

TEST_F(OverlayTest, HiddenItDrawsNothingWhileFpsRealFollowsEveryFrame)
{
    float previous = g_DebugOverlay.fpsReal;
    // Three clearly different sleeps make the rate change each time. Marker 0 spans the whole
    // frame in microseconds, so a frame of exactly 2000 would give 1000000 / 2000 = 500 frames per
    // second.
    for (int ms : {2, 6, 12}) {
        DebugOverlay_BeginFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        device->ClearEvents();
        DebugOverlay_EndFrame();
        VertexBuilder_Flush();
        EXPECT_EQ(device->BatchCount(), 0);
        const TimingMarker& total = g_DebugOverlay.markers[0];
        EXPECT_EQ(g_DebugOverlay.fpsReal, 1000000.0f / float(total.end - total.start)) << ms;
        EXPECT_NE(g_DebugOverlay.fpsReal, previous) << ms;
        previous = g_DebugOverlay.fpsReal;
    }
    // The counter-check: with the shown bit set the same device does record batches, so the zeros
    // above come from hiding.
    g_DebugOverlay.openMask = kOverlayShown | kOverlayFPS;
    EXPECT_GT(Frame(), 0);
}

RValue Bool(bool b)
{
    RValue v;
    Value_InitBool(&v, b);
    return v;
}

TEST_F(OverlayTest, HidingKeepsTheOpenWindowsAndTheFirstViewShowsTheOverlay)
{
    RValue result;
    Value_InitUndefined(&result);
    g_DebugOverlay.openMask = kOverlayShown | kOverlayLog | kOverlayMemory;
    RValue off[] = {Bool(false)};
    F_ShowDebugOverlay(result, nullptr, nullptr, 1, off);
    // Switching off clears the shown bit alone. The log and memory bits stay, so the next show
    // brings the same windows back.
    EXPECT_EQ(g_DebugOverlay.openMask, kOverlayLog | kOverlayMemory);
    EXPECT_EQ(Frame(), 0);
    // The second argument is the collapsed state: false leaves the FPS window expanded, as its
    // clear bit in collapsedMask shows.
    RValue onExpanded[] = {Bool(true), Bool(false)};
    F_ShowDebugOverlay(result, nullptr, nullptr, 2, onExpanded);
    EXPECT_EQ(g_DebugOverlay.openMask, kOverlayShown | kOverlayFPS | kOverlayLog | kOverlayMemory);
    EXPECT_EQ(g_DebugOverlay.collapsedMask & kOverlayFPS, 0u);
    Frame();
    EXPECT_EQ(g_DebugOverlay.openMask, kOverlayShown | kOverlayFPS | kOverlayLog | kOverlayMemory); // published back unchanged
    F_ShowDebugLog(result, nullptr, nullptr, 1, off);
    // Hiding the log takes the shown bit away together with the log's own bit, while FPS and
    // memory stay open.
    EXPECT_EQ(g_DebugOverlay.openMask, kOverlayFPS | kOverlayMemory);
    // Starting from an empty mask shows that creating the view sets both bits by itself.
    g_DebugOverlay.openMask = 0;
    DBGView* view = DebugView_Create("Tuning", true, -1, -1, 200, 100);
    EXPECT_EQ(g_DebugOverlay.openMask, kOverlayShown | kOverlayDebugView);
    EXPECT_TRUE(DebugViews_DeleteView(view));
    EXPECT_FALSE(DebugViews_DeleteView(view));
}

TEST_F(OverlayTest, TheThousandAndTwentyFifthMarkerIsIgnoredAndItsEndClosesAnOuterOne)
{
    DebugOverlay_BeginFrame();
    // The count starts at 1 because BeginFrame has already taken marker 0 for the frame. These
    // 1099 calls make 1100 begins in all, more than the table holds.
    for (int i = 1; i < 1100; ++i) DebugOverlay_BeginTiming(0xFF00FF00, "m");
    EXPECT_EQ(g_DebugOverlay.markerCount, kTimingMarkerMax);
    EXPECT_EQ(g_DebugOverlay.markerDepth, kTimingMarkerMax);
    // An ignored begin adds no depth, but its end still takes one level away. This end therefore
    // closes the last marker that was recorded.
    DebugOverlay_EndTiming();
    EXPECT_EQ(g_DebugOverlay.markerDepth, kTimingMarkerMax - 1);
    DebugOverlay_EndFrame();
    // EndFrame closes the markers still open, so unbalanced timing in one frame does not carry
    // over into the next.
    EXPECT_EQ(g_DebugOverlay.markerDepth, 0);
}

TEST_F(OverlayTest, TheLogKeepsItsNewestWholeLinesWithin10240Characters)
{
    DebugOverlay_ClearLog();
    const std::string first = "first line\r\n";
    DebugOverlay_LogAppend(first.c_str());
    // The first line has 12 characters with its line break, so the filler has 10228 and the two
    // add up to exactly 10240.
    const std::string filler(10240 - first.size(), 'x');
    DebugOverlay_LogAppend(filler.c_str());
    EXPECT_EQ(std::strlen(DebugOverlay_LogText()), size_t(10240)); // at the limit: kept
    DebugOverlay_LogAppend("y");                                     // 10241: the first line goes
    // One character too many costs the whole 12-character line, not a single character: 10228 + 1
    // = 10229 characters remain.
    EXPECT_EQ(std::string(DebugOverlay_LogText()), filler + "y");
    // One line longer than the limit has no line start after the cut: kept whole.
    DebugOverlay_ClearLog();
    const std::string longLine(10300, 'z');
    DebugOverlay_LogAppend(longLine.c_str());
    EXPECT_EQ(std::strlen(DebugOverlay_LogText()), longLine.size());
    DebugOverlay_ClearLog();
}

TEST_F(OverlayTest, ScaleTwoHalvesTheDisplayAndDoublesEveryDrawnCoordinate)
{
    g_DebugOverlay.openMask = kOverlayShown | kOverlayLog;
    g_DebugOverlay.scale = 2;
    // The first frame opens the log window at the new scale. The second is the one measured.
    Frame();
    ASSERT_GT(Frame(), 0);
    // ImGui's calls work on the current context, so the test selects the overlay's and sets it
    // back to none when done.
    ImGui::SetCurrentContext(g_DebugOverlay.context);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, kWidth / 2.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, kHeight / 2.0f);
    // The first command's first index, as drawn and as ImGui placed it.
    const ImDrawData* data = ImGui::GetDrawData();
    const ImDrawList* list = data->CmdLists[0];
    const ImDrawCmd& cmd = list->CmdBuffer[0];
    // An index is relative to the command's vertex offset, so both are added. The comparison
    // relies on the back end writing vertices in index order, which makes this the first vertex of
    // the first batch.
    const ImDrawVert& placed = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset] + cmd.VtxOffset];
    const auto* drawn = reinterpret_cast<const Vertex24*>(device->Batch(0).vertices);
    EXPECT_EQ(drawn->x, placed.pos.x * 2);
    EXPECT_EQ(drawn->y, placed.pos.y * 2);
    ImGui::SetCurrentContext(nullptr);
}

TEST_F(OverlayTest, ACommandWithAnEmptyClipRectangleDrawsNothing)
{
    ImGui::SetCurrentContext(g_DebugOverlay.context);
    ImDrawList list(ImGui::GetDrawListSharedData());
    // A list built by hand has no draw command yet. The reset adds the first one, which the clip
    // and rectangle calls then modify.
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(10, 10), ImVec2(10, 40)); // zero width
    // The rectangle crosses x = 10, where the clip area is 30 high and 0 wide. A back end that
    // skipped the clip test would record a batch here.
    list.AddRectFilled(ImVec2(0, 0), ImVec2(50, 50), 0xFFFFFFFF);
    list.PopClipRect();
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplaySize = ImVec2(kWidth, kHeight);
    data.FramebufferScale = ImVec2(1, 1);
    device->ClearEvents();
    ImGui_ImplQNGfx_RenderDrawData(&data);
    EXPECT_EQ(device->BatchCount(), 0);
    ImGui::SetCurrentContext(nullptr);
}

TEST_F(OverlayTest, ModifiersAreSentEveryFrameSoCtrlIsSeenReleased)
{
    ImGui::SetCurrentContext(g_DebugOverlay.context);
    // Key 17 is Ctrl. With no other key down on the second call, a back end that sent modifiers
    // only along with key presses would leave KeyCtrl stuck at true.
    g_InputState.keyDown[17] = 1;
    ImGui_ImplQN_NewFrame();
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    g_InputState.keyDown[17] = 0; // released with no other key down
    ImGui_ImplQN_NewFrame();
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    ImGui::SetCurrentContext(nullptr);
}

TEST_F(OverlayTest, TheFpsWindowWaitsFiveFramesThenTitlesItselfAndItsScaleOnlyGrows)
{
    auto* fps = FindWindow<QNFPSWindow>("FPS");
    ASSERT_NE(fps, nullptr);
    g_DebugOverlay.openMask = kOverlayShown | kOverlayFPS;
    // SetUp has already run a frame, so the countdown and title are put back by hand. Five frames
    // then leave the title empty and the sixth writes it.
    fps->skipFrames = 5;
    fps->title[0] = 0;
    for (int i = 0; i < 5; ++i) Frame(5000);
    EXPECT_EQ(fps->title[0], 0);
    Frame(5000);
    EXPECT_EQ(std::string(fps->title).rfind("FPS - tswaps=", 0), 0u) << fps->title;
    // ImGui takes a window's identity from what follows "###", so the changing numbers in the
    // title do not turn it into a new window.
    EXPECT_NE(std::string(fps->title).find("###FPS"), std::string::npos) << fps->title;
    // A 5 ms phase scales the plot to a power of ten; a much shorter one
    // later does not shrink it, nor does a frame longer than a 30-per-second one.
    const double grown = fps->yMax;
    // In single precision 10^-2 is about 0.00999999978, so a comparison with 0.01 would fail. The
    // next lower power of ten, 0.001, is still caught.
    EXPECT_GT(grown, 0.005); // 10^-2 in single precision
    // 50 microseconds would fit a smaller scale, and 40 ms is longer than the 33.3 ms of a
    // 30-per-second frame. Neither may move yMax.
    for (int us : {50, 40000}) {
        Frame(us);
        EXPECT_EQ(fps->yMax, grown) << us;
    }
}

// fps_real truncated as the processor truncates: a frame that took no
// measurable time has an infinite rate, which no int holds.
TEST_F(OverlayTest, TheFpsTitleTruncatesEveryRate)
{
    auto* fps = FindWindow<QNFPSWindow>("FPS");
    ASSERT_NE(fps, nullptr);
    // 59.9 gives 59, not 60, and 0.5 gives 0 padded to two places. The other rates do not fit an
    // int (3e9 is above 2147483647), where a plain C++ cast is undefined, so all three must show
    // the lowest int.
    const struct {
        float rate;
        const char* shown;
    } rows[] = {{59.9f, "59fps"}, {0.5f, " 0fps"}, {INFINITY, "-2147483648fps"}, {-INFINITY, "-2147483648fps"}, {3e9f, "-2147483648fps"}};
    const float kept = g_DebugOverlay.fpsReal;
    for (const auto& row : rows) {
        g_DebugOverlay.fpsReal = row.rate;
        fps->WriteTitle();
        EXPECT_NE(std::string(fps->title).find(std::string(row.shown) + "###FPS"), std::string::npos) << fps->title;
    }
    g_DebugOverlay.fpsReal = kept;
}

TEST(OverlayNames, TextureGroupStatusesAndHiddenEngineGroups)
{
    // Values 0 to 3 have names. 4 and -1 lie just outside on either side and must fall back to
    // "Unknown" instead of indexing past the names.
    const struct {
        int32_t status;
        const char* text;
    } statuses[] = {{0, "Unloaded"}, {1, "Loading"}, {2, "Loaded"}, {3, "Fetched"}, {4, "Unknown"}, {-1, "Unknown"}};
    for (const auto& s : statuses) EXPECT_STREQ(TextureGroupStatusText(s.status), s.text);
    // The prefix matches in either letter case, but only at the start and with both underscores:
    // "tg__ZB__" and "_ZB__x" stay visible.
    for (const char* hidden : {"__ZB__fonts", "__zb__x", "__Zb__"}) EXPECT_TRUE(TextureGroupIsHidden(hidden)) << hidden;
    for (const char* shown : {"Default", "_ZB__x", "tg__ZB__"}) EXPECT_FALSE(TextureGroupIsHidden(shown)) << shown;
}

// How many vertices of the overlay's last frame carry each colour (alpha
// left out: the overlay's opacity scales it).
std::map<ImU32, int32_t> DrawnColours()
{
    // Reads ImGui's own draw data, which stays valid until its next frame, so call this right
    // after Frame. Looking up a colour that was not drawn answers 0.
    std::map<ImU32, int32_t> colours;
    ImGui::SetCurrentContext(g_DebugOverlay.context);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int32_t l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) ++colours[v.col & 0x00FFFFFFu];
    }
    ImGui::SetCurrentContext(nullptr);
    return colours;
}

// Alpha is 0 so that the result equals the masked keys of DrawnColours: Rgb(255, 0, 255) is
// 0x00FF00FF.
ImU32 Rgb(int r, int g, int b) { return IM_COL32(r, g, b, 0); }

// The height of what the Audio window's child laid out in the last frame:
// every row of the table adds to it, drawn or clipped. ImGui measures it
// at the next frame's Begin.
float AudioContentHeight()
{
    // ImGui names a child after its parent and appends an id, so only the 13 characters before the
    // id are compared.
    for (ImGuiWindow* window : g_DebugOverlay.context->Windows) {
        if (std::strncmp(window->Name, "Audio/##Audio", 13) == 0) return window->ContentSize.y;
    }
    return -1;
}

// The window switches the layer's debug mode on, plots each channel of the
// mix, and lists only the sources that have played, each in its state's
// colour (1 magenta, 5 red; the 126 initial ones have no row).
TEST_F(OverlayTest, TheAudioWindowPlotsTheMixAndListsSourcesThatPlayedInTheirStatesColour)
{
    ALCdevice_struct* (*savedFactory)() = g_OutputDeviceFactory;
    // An offline device replaces the real output, so sound is mixed only when the test calls
    // MixDeviceBuffer. It must be set before Audio_Init.
    g_OutputDeviceFactory = [] { return static_cast<ALCdevice_struct*>(new zbaltest::ALCdevice_offline(0x10011, 48000)); };
    Audio_Init();
    AudioDebugSignal signal{};
    EXPECT_EQ(ZBAL_EngineAcquireDebugSignal(&signal), ZBAL_INVALID_OPERATION) << "debug mode starts off";
    auto* window = FindWindow<QNAudioWindow>("Audio");
    ASSERT_NE(window, nullptr);
    g_DebugOverlay.openMask = kOverlayShown | kOverlayAudio;
    Frame();
    ASSERT_EQ(ZBAL_EngineAcquireDebugSignal(&signal), ZBAL_OK) << "the window switched it on";
    ZBAL_EngineReleaseDebugSignal();
    // 512 samples for each of two channels: 1024 floats.
    std::vector<float> mixed(2 * 512);
    MixDeviceBuffer(AudioContext::GetCurrent()->GetDevice(), mixed.data(), 512);
    Frame();
    std::map<ImU32, int32_t> colours = DrawnColours();
    // A line through 512 samples has 511 segments, and each puts at least one vertex in the
    // channel's colour.
    for (int32_t channel : {0, 1}) EXPECT_GE(colours[Plot_SeriesColour(channel) & 0x00FFFFFFu], 511) << "a line of 512 samples, channel " << channel;
    EXPECT_EQ(colours[Plot_SeriesColour(2) & 0x00FFFFFFu], 0) << "two channels only";
    EXPECT_EQ(window->sampleMin, 0.0) << "the silent mix widened the range";
    EXPECT_EQ(colours[Rgb(255, 0, 255)], 0);
    EXPECT_EQ(colours[Rgb(255, 0, 0)], 0);

    // The table lies below the 240 lines of the display: lift the window.
    ImGui::SetCurrentContext(g_DebugOverlay.context);
    ImGui::SetWindowPos("Audio", ImVec2(20, -250));
    ImGui::SetCurrentContext(nullptr);
    // The first frame lays the table out at the new position, and the second measures it.
    Frame();
    Frame();
    const float idle = AudioContentHeight();
    // If the 126 unplayed sources had rows, even 4 pixels each would come to 504.
    EXPECT_LT(idle, 400) << "128 sources, no row";
    // Nothing is mixed after these calls, so source 1 stays pending while source 2 goes straight
    // to stopped.
    zbalSourcePlay(1);
    zbalSourcePlay(2);
    zbalSourceStop(2);
    Frame();
    Frame();
    colours = DrawnColours();
    EXPECT_GT(colours[Rgb(255, 0, 255)], 0) << "source 1 is pending";
    EXPECT_GT(colours[Rgb(255, 0, 0)], 0) << "source 2 has stopped";
    EXPECT_GT(AudioContentHeight(), idle);
    EXPECT_LT(AudioContentHeight(), idle + 60) << "two rows";
    // Audio shuts down while the offline factory is still set. The saved one is put back for later
    // tests.
    Audio_Quit();
    g_OutputDeviceFactory = savedFactory;
}

// Collapsed, the window begins no child, so it ends none: the overlay's
// frame stays whole and the window keeps its collapsed bit.
TEST_F(OverlayTest, TheCollapsedAudioWindowEndsOnlyWhatItBegan)
{
    g_DebugOverlay.openMask = kOverlayShown | kOverlayAudio;
    g_DebugOverlay.collapsedMask = kOverlayAudio;
    EXPECT_GT(Frame(), 0);
    EXPECT_EQ(g_DebugOverlay.collapsedMask & kOverlayAudio, kOverlayAudio);
    g_DebugOverlay.collapsedMask = 0;
    EXPECT_GT(Frame(), 0);
    EXPECT_EQ(g_DebugOverlay.collapsedMask & kOverlayAudio, 0u);
}

TEST_F(OverlayTest, TheTextureWindowShowsNoPageAndRestoresAutoload)
{
    g_DebugOverlay.openMask = kOverlayShown | kOverlayTexture;
    // Both values are tried because a window that left the flag at one fixed value would still
    // pass with the other.
    for (bool autoload : {true, false}) {
        g_TextureLoadManager.m_automatic = autoload;
        Frame();
        EXPECT_EQ(g_TextureLoadManager.m_automatic, autoload);
    }
    g_TextureLoadManager.m_automatic = true;
}

TEST_F(OverlayTest, TheFlexPanelBenchShowsJsonErrorsAndLaysOutOnceFixed)
{
    DebugControls_InstallServices(); // the JSON decoder
    auto* bench = FindWindow<QNFlexPanelView>("FlexPanel");
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(std::strlen(kFlexPanelSample), size_t(744));
    EXPECT_EQ(std::string(bench->source), kFlexPanelSample);
    g_DebugOverlay.openMask = kOverlayShown | kOverlayFlexPanel;
    // Written straight into the window's edit buffer. The dirty flag makes the next frame parse
    // it, and the object left open ends the text too early.
    std::strcpy(bench->source, "{ \"width\" : 100, ");
    bench->dirty = true;
    Frame();
    EXPECT_STREQ(bench->error, json_tokener_error_desc(json_tokener_error_parse_eof));
    std::strcpy(bench->source, "{ \"width\" : 100, \"height\" : 50, \"nodes\" : [ { \"flex\" : 1 } ] }");
    bench->dirty = true;
    Frame();
    // A successful parse must also clear the error of the one before.
    EXPECT_EQ(bench->error, nullptr);
    ASSERT_NE(bench->root, nullptr);
    EXPECT_EQ(bench->root->ChildCount(), 1);
}

TEST(OverlayConsole, CandidatesBeginningWithTheWordComeFirstThenShorterThenByteOrder)
{
    std::vector<const char*> names = {"draw_sprite", "sprite_get", "is_sprite", "sp", "sprite", "a_sp", "sprite_add"};
    // "sp", "sprite", "sprite_add" and "sprite_get" begin with the word. The last two are both 10
    // long, so bytes decide: 'a' before 'g'. The rest follow by length: 4, 9, 11.
    DebugConsole_SortCandidates(names.data(), int32_t(names.size()), "sp");
    const std::vector<std::string> expected = {"sp", "sprite", "sprite_add", "sprite_get", "a_sp", "is_sprite", "draw_sprite"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);
}

TEST(OverlayConsole, AnUnknownWordIsReportedEvenQuietly)
{
    for (bool quiet : {false, true}) {
        // A new capture for each round keeps the first round's message out of the second
        // comparison.
        ConsoleCapture capture;
        char word[] = "foo";
        char* words[] = {word};
        DebugOverlay_RunCommand(1, words, quiet);
        EXPECT_EQ(capture.Output(), "ERROR : unknown command \"foo\"\n") << quiet;
    }
}

} // namespace
