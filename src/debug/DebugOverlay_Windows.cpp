// The built-in overlay windows but the console: frame timing, audio,
// memory, texture groups, the texture page viewer, the flex-panel bench and
// the host of the script-made views.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <cstdio>
#include <strings.h>

#include "code/Code_Conversions.h"
#include "code/GC.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugOverlay_Windows.h"
#include "debug/DebugViews.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureLoadManager.h"
#include "kits/plot/Plot.h"
#include "platform/Debug_Memory.h"
#include "platform/MemoryManager.h"
#include "sound/Audio_Main.h"
#include "zbal/ZBAL_Engine.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Built anew for each plot, so a change of the overlay's alpha shows in the next frame.
// GetColorU32 reads the current ImGui style, so this needs a live ImGui context.
PlotStyle DarkPlot() { return PlotStyle{ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, g_DebugOverlay.alpha)), ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, g_DebugOverlay.alpha)), 0.5f}; }

// The markers count in microseconds: a difference of 16667 gives 0.016667.
double Seconds(const TimingMarker& m) { return double(m.end - m.start) / 1000000.0; }

} // namespace

void TimingHistory::AddPoint(float x, float y)
{
    // Fills up first, then works as a ring in which offset is the oldest point. With room for
    // three and a, b, c stored, adding d overwrites a and moves offset to 1; reading from there
    // gives b, c, d.
    if (count < maxSize) {
        points[count++] = PlotPoint{x, y};
        return;
    }
    points[offset] = PlotPoint{x, y};
    offset = (offset + 1) % maxSize;
}

QNFPSWindow::QNFPSWindow() : QNDebugWindowBase("FPS", kOverlayFPS) {}

void QNFPSWindow::Record(int32_t n)
{
    // A changed number of markers throws all the curves away, since old points would belong to
    // other markers. Marker 0 is used unconditionally, so n must be at least 1.
    if (histories == nullptr || historyMarkerCount != n) {
        delete[] histories;
        histories = new TimingHistory[size_t(n)];
        historyMarkerCount = n;
    }
    const TimingMarker* markers = g_DebugOverlay.markers;
    time += ImGui::GetIO().DeltaTime;
    histories[0].AddPoint(time, float(Seconds(markers[0])));
    double sum = 0;
    for (int32_t i = 1; i < n; ++i) {
        // Curve i stores the sum of markers 1 to i, so the lines lie above one another without
        // further work when drawn. Curve 0 is separate and holds marker 0, drawn as "FrameTime".
        sum += Seconds(markers[i]);
        histories[i].AddPoint(time, float(sum));
    }
    // The scale only grows, and only on frames whose work fits a 30-per-
    // second frame, so one slow frame does not flatten the plot for good.
    if (n - 1 < 1 || sum < 1.0 / 30.0) {
        // Rounds up to a power of ten: a sum of 0.004 s gives 0.01 and 0.02 s gives 0.1. For a sum
        // of 0 the logarithm is minus infinity and the result 0, which leaves yMax alone.
        const float candidate = std::pow(10.0f, std::ceil(std::log10(float(sum))));
        if (double(candidate) > yMax) yMax = double(candidate);
    }
}

void QNFPSWindow::Timeline(const char* title, int32_t n)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The false makes the width count the part after "###" too, although ImGui does not show it in
    // the title.
    const ImVec2 text = ImGui::CalcTextSize(title, nullptr, false);
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // The clip rectangle is widened to the whole window because the bar is drawn in the title bar,
    // outside the normal content area.
    list->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    const float y0 = pos.y + ImGui::GetStyle().FramePadding.y;
    // Rounds up to a multiple of 75 beyond the text: 200 gives 225, and 225 gives 300. The bar
    // therefore moves in steps and does not jitter as the digits in the title change.
    const int32_t x0 = ((int32_t(text.x) + 75) / 75) * 75;
    const int32_t barLeft = int32_t(float(x0) + pos.x);
    const int32_t barWidth = int32_t(size.x - 75 - float(x0));
    const float height = float(int32_t(text.y));
    const DebugOverlayState& s = g_DebugOverlay;
    for (int32_t i = 1; i < n; ++i) {
        const TimingMarker& m = s.markers[i];
        // The bar's full width stands for one frame budget. With a budget of 16000 and a bar of
        // 400 pixels, a marker starting 4000 after the frame did begins 100 pixels in. Work beyond
        // the budget runs past the bar up to the clip edge.
        const float a = float(barLeft) + float(m.start - s.frameStartTime) / s.frameBudget * float(barWidth);
        const float b = float(barLeft) + float(m.end - s.frameStartTime) / s.frameBudget * float(barWidth);
        list->AddRectFilled(ImVec2(a, y0), ImVec2(b, y0 + height), m.colour);
    }
    // Five ticks mark the ends and quarters of the budget. The step is a whole number, so a bar of
    // 402 pixels has its last tick at 400.
    for (int32_t k = 0; k <= 4; ++k) {
        const float x = float(barLeft + k * (barWidth / 4));
        list->AddRectFilled(ImVec2(x, y0), ImVec2(x + 1, y0 + height), kWhite);
    }
    list->PopClipRect();
}

void QNFPSWindow::Plot(int32_t n)
{
    const PlotStyle style = DarkPlot();
    // The horizontal axis is a moving window: at time 50 with a history of 10 it runs from 40 to
    // 50. When Plot_Begin refuses, Plot_End is not called.
    if (!Plot_Begin("##Scrolling", ImVec2(-1, 200), double(time - historyLength), double(time), 0, yMax, style)) return;
    if (stacked) {
        for (int32_t i = 1; i < n; ++i) {
            const TimingHistory& h = histories[i];
            Plot_Line(g_DebugOverlay.markers[i].name, h.points, h.count, h.offset, g_DebugOverlay.markers[i].colour);
        }
    }
    Plot_Line("FrameTime", histories[0].points, histories[0].count, histories[0].offset, kWhite);
    Plot_End(nullptr, nullptr);
}

void QNFPSWindow::WriteTitle()
{
    // A frame shorter than the clock's tick has an infinite rate.
    std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", g_DebugOverlay.textureSwaps, g_DebugOverlay.vertexBatches,
                  Real_TruncInt32(g_DebugOverlay.fpsReal), name);
}

void QNFPSWindow::Draw()
{
    // A skipped frame leaves before Begin, so it neither shows the window nor records a point.
    if (skipFrames > 0) {
        --skipFrames;
        return;
    }
    const int32_t n = g_DebugOverlay.markerCount;
    // Must come before Plot, which reads the histories that this call creates on the first frame
    // or after a change of marker count.
    Record(n);
    ImGui::SetNextWindowSize(ImVec2(0.8f * float(g_BackBufferWidth), -1), ImGuiCond_FirstUseEver);
    WriteTitle();
    const bool shown = ImGui::Begin(title, &open);
    // Runs even when Begin returns false, so a collapsed window still shows the timing bar in its
    // title.
    Timeline(title, n);
    if (shown) {
        ImGui::BeginGroup();
        ImGui::Checkbox("Stacked", &stacked);
        ImGui::SameLine();
        ImGui::Text("       ");
        ImGui::SameLine();
        ImGui::SliderFloat("History", &historyLength, 1, 30, "%.1f s");
        ImGui::EndGroup();
        Plot(n);
    }
    TrackCollapsed();
    ImGui::End();
}

// ---- audio -------------------------------------------------------------------------------------

QNAudioWindow::QNAudioWindow() : QNDebugWindowBase("Audio", kOverlayAudio) {}

namespace {

// The legend keeps its labels' pointers until the plot ends.
const char* ChannelLabel(int32_t channel)
{
    // Each channel has its own buffer, so labels written later in the same plot do not change
    // earlier ones. Channels outside 0 to 31 share an empty label.
    static char labels[32][16];
    if (channel < 0 || channel >= 32) return "";
    std::snprintf(labels[channel], sizeof labels[channel], "ch%d", channel);
    return labels[channel];
}

struct ChannelSamples {
    const AudioDebugSignal* signal;
    int32_t channel;
    QNAudioWindow* window;
};

PlotPoint ChannelSample(void* user, int32_t i)
{
    const ChannelSamples& c = *static_cast<const ChannelSamples*>(user);
    // The samples are interleaved by frame: with two channels, frame 3 of channel 1 is at index 3
    // * 2 + 1 = 7.
    const double sample = c.signal->samples[i * c.signal->channels + c.channel];
    // Reading the curve also widens the recorded range. MainMix sets up its axis before this runs,
    // so a new peak affects the scale from the next drawing on.
    c.window->sampleMin = std::min(c.window->sampleMin, sample);
    c.window->sampleMax = std::max(c.window->sampleMax, sample);
    return PlotPoint{float(i), float(sample)};
}

// The colour of a source row by its state; sources in other states (0, not
// yet played) have no row.
bool SourceRowColour(int32_t state, ImVec4* colour)
{
    static const ImVec4 kByState[] = {ImVec4(1, 0, 1, 1), ImVec4(1, 1, 1, 1), ImVec4(1, 1, 0, 1), ImVec4(0, 1, 1, 1), ImVec4(1, 0, 0, 1)};
    // The table starts at state 1, hence the shift below: state 1 is magenta, 5 is red. When false
    // is returned the colour is left untouched.
    if (state < 1 || state > 5) return false;
    *colour = kByState[state - 1];
    return true;
}

void SourceRow(const AudioSourceDebugInfo& source, const ImVec4& colour)
{
    ImGui::TableNextRow();
    // The order of these numbers, followed by name and position, must match the order of the
    // headers set up in Contents.
    const int32_t numbers[] = {source.source, source.buffer, source.syncSource, source.buffersQueued, source.gain};
    for (int32_t n : numbers) {
        ImGui::TableNextColumn();
        ImGui::TextColored(colour, "%d", n);
    }
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%-10s", source.bufferLabel != nullptr ? source.bufferLabel : "");
    ImGui::TableNextColumn();
    ImGui::TextColored(colour, "%08x", uint32_t(source.position));
}

} // namespace

// The layer's debug mode is switched on whenever the mix is shown, not only
// the first time: a script's audio_debug(false) switches it off again, and
// taking the signal while it is off is refused as an error.
void QNAudioWindow::MainMix()
{
    if (Audio_Guard("Audio_EngineSetDebugMode")) Audio_CheckResult(ZBAL_EngineSetDebugMode(1));
    const AudioDebugSignal signal = Audio_EngineAcquireDebugSignal();
    // Leaves half the range free above and below: from -0.2 to 0.6 the margin is 0.4 and the axis
    // runs from -0.6 to 1.0. A flat signal gets 0.5, so the axis never has zero height.
    const double margin = sampleMax - sampleMin > 0.000001 ? (sampleMax - sampleMin) / 2 : 0.5;
    if (Plot_Begin("##MainMix", ImVec2(-1, 200), 0, double(signal.frames), sampleMin - margin, sampleMax + margin, DarkPlot())) {
        for (int32_t c = 0; signal.samples != nullptr && c < signal.channels; ++c) {
            // Lives for one pass of the loop, so Plot_LineGetter has to fetch its points before it
            // returns.
            ChannelSamples samples{&signal, c, this};
            Plot_LineGetter(ChannelLabel(c), ChannelSample, &samples, signal.frames, Plot_SeriesColour(c));
        }
        Plot_End(nullptr, nullptr);
    }
    // Stands outside the plot's if, so a signal that was taken is given back even when the plot is
    // not drawn, and after the curves have read its samples.
    if (signal.samples != nullptr) Audio_EngineReleaseDebugSignal();
}

void QNAudioWindow::Sources()
{
    int32_t count = 0;
    AudioSourceDebugInfo* sources = Audio_EngineGetDebugInfo(&count);
    ImVec4 colour;
    for (int32_t i = 0; i < count; ++i) {
        if (SourceRowColour(sources[i].state, &colour)) SourceRow(sources[i], colour);
    }
    // The list belongs to the caller and is freed here, after the rows have been written.
    MemoryManager_Free(sources);
}

void QNAudioWindow::Contents()
{
    if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) MainMix();
    if (ImGui::BeginTable("Sources", 8, 0)) {
        // Only the first entry is spelled as a pair; it fixes the element type and lets the others
        // be bare braces.
        for (const auto& [label, width] : {std::pair{"source", 45}, {"buffer", 45}, {"syncSource", 70}, {"numQueued", 65}, {"gain", 40}, {"name", 100}, {"pos", 80}})
            ImGui::TableSetupColumn(label, ImGuiTableColumnFlags_WidthFixed, float(width));
        ImGui::TableHeadersRow();
        Sources();
        ImGui::EndTable();
    }
}

void QNAudioWindow::Draw()
{
    ImGui::SetNextWindowPos(ImVec2(20, 40), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(520, 400), ImGuiCond_Once);
    // A collapsed window begins no child, so it must end none.
    if (ImGui::Begin("Audio", &open)) {
        // ImGui wants EndChild for each BeginChild whatever it returned, which is why the call
        // below is not under this condition.
        if (ImGui::BeginChild("##Audio", ImVec2(0, 0))) Contents();
        ImGui::EndChild();
    }
    TrackCollapsed();
    ImGui::End();
}

// ---- memory ------------------------------------------------------------------------------------

QNMemoryView::QNMemoryView() : QNDebugWindowBase("Memory", kOverlayMemory) {}

void QNMemoryView::Sample()
{
    uint64_t used = 0, free = 0, peak = 0;
    Debug_GetMemoryUsage(used, free, peak);
    allocatedBytes = int64_t(used);
    freeBytes = int64_t(free);
    const GCStats stats = GC_GetStats();
    // Any other generation number means there are no collection figures to use. Zeros are added in
    // that case, so the four histories stay equally long, which Graph depends on.
    const bool valid = stats.generationCollected >= 0 && stats.generationCollected <= 4;
    allocated.Add(double(used) / 1048576.0, kHistoryLength - 1);
    freed.Add(double(free) / 1048576.0, kHistoryLength - 1);
    touched.Add(valid ? double(stats.objectsTouched) : 0, kHistoryLength - 1);
    collected.Add(valid ? double(stats.objectsCollected) : 0, kHistoryLength - 1);
}

void QNMemoryView::Graph(const char* id, const char* yLabel, const MemoryHistory& a, const char* aName, const MemoryHistory& b, const char* bName)
{
    // The number of the frame at the left edge: 0 until more than kHistoryLength frames have
    // passed, then moving on by one a frame.
    const int32_t start = frameCount - kHistoryLength > 0 ? frameCount - kHistoryLength : 0;
    double top = 1;
    // Walks both histories with the count of the first, so the two must be the same length.
    // Starting from 1 gives empty or all-zero histories a usable axis; a peak of 50 makes it end
    // at 55.
    for (int32_t i = 0; i < a.count; ++i) top = std::fmax(top, std::fmax(a.values[i], b.values[i]));
    if (!Plot_Begin(id, ImVec2(-1, 200), start, start + kHistoryLength, 0, top * 1.1, DarkPlot())) return;
    struct Series {
        const MemoryHistory* h;
        int32_t start;
    };
    auto point = [](void* user, int32_t i) {
        const Series* s = static_cast<const Series*>(user);
        return PlotPoint{float(s->start + i), float(s->h->values[i])};
    };
    // These outlive both curve calls and Plot_End, as the getter reaches them through a bare
    // pointer.
    Series sa{&a, start}, sb{&b, start};
    Plot_LineGetter(aName, point, &sa, a.count, Plot_SeriesColour(0));
    Plot_LineGetter(bName, point, &sb, b.count, Plot_SeriesColour(1));
    Plot_End("frames", yLabel);
}

void QNMemoryView::Figures()
{
    const GCStats stats = GC_GetStats();
    const bool valid = stats.generationCollected >= 0 && stats.generationCollected <= 4;
    ImGui::Columns(2);
    // Each call fills two columns and ends in the first one again, ready for the next row. The
    // values pass unchecked into a printf-style call, so the casts below have to agree with their
    // formats.
    auto row = [](const char* label, const char* format, auto... values) {
        ImGui::TextUnformatted(label);
        ImGui::NextColumn();
        ImGui::Text(format, values...);
        ImGui::NextColumn();
    };
    row("GC Enabled", "%s", g_GCEnabled ? "true" : "false");
    row("Objects Touched", "%d", int32_t(valid ? stats.objectsTouched : 0));
    row("Objects Collected", "%d", int32_t(valid ? stats.objectsCollected : 0));
    row("Traversal Time", "%lld", static_cast<long long>(valid ? stats.traversalTime : 0));
    row("Collection Time", "%d", int32_t(stats.collectionTime));
    row("GC Frame", "%d", int32_t(stats.gcFrame));
    // Shown as it is, even when it is out of range and the figures above were replaced by 0.
    row("Generation Collected", "%d", int32_t(stats.generationCollected));
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        char label[32];
        std::snprintf(label, sizeof label, "Generation %d", g);
        row(label, "%d", int32_t(stats.objectsInGeneration[g]));
    }
    ImGui::Columns(1);
}

void QNMemoryView::Draw()
{
    // Sampling comes before Begin and the frame count goes up after End, so both go on while the
    // window is collapsed and the graph's frame numbers keep in step with its values.
    Sample();
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
    if (ImGui::Begin("Memory", &open)) {
        ImGui::Columns(1);
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::Columns(2);
            for (const auto& [label, bytes] : {std::pair{"Allocated memory", allocatedBytes}, {"Free memory", freeBytes}}) {
                ImGui::TextUnformatted(label);
                ImGui::NextColumn();
                ImGui::Text("%lld (0x%08llx) bytes %.2fMB", static_cast<long long>(bytes), static_cast<unsigned long long>(bytes), double(bytes) / 1048576.0);
                ImGui::NextColumn();
            }
            ImGui::Columns(1);
            Graph("Memory Graph", "MB", allocated, "alloc", freed, "free");
        }
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            if (ImGui::Button("Force Collection")) GC_RequestCollection();
            ImGui::SameLine();
            if (ImGui::Button("Toggle GC")) g_GCEnabled = !g_GCEnabled;
            Figures();
            Graph("GC graph", "num objects", touched, "touched", collected, "collected");
        }
    }
    TrackCollapsed();
    ImGui::End();
    ++frameCount;
}

void MemoryHistory::Add(double value, int32_t keep)
{
    // Moves everything down one place when full, so index 0 is the oldest value and Graph can use
    // the index as a frame offset. With keep 3, adding 4 to 1, 2, 3 leaves 2, 3, 4.
    if (count >= keep) {
        for (int32_t i = 1; i < count; ++i) values[i - 1] = values[i];
        --count;
    }
    values[count++] = value;
}

// ---- texture groups ----------------------------------------------------------------------------

QNTextureGroupView::QNTextureGroupView() : QNDebugWindowBase("Texture Groups", kOverlayTextureGroups) {}

const char* TextureGroupStatusText(int32_t status)
{
    static const char* const kTexts[] = {"Unloaded", "Loading", "Loaded", "Fetched"};
    // A status outside 0 to 3 reads "Unknown" and does not index the table.
    return status >= 0 && status < 4 ? kTexts[status] : "Unknown";
}

// Null has to be tested first, as strncasecmp must not be given it. Case does not matter:
// "__zb__x" is hidden too.
bool TextureGroupIsHidden(const char* name) { return name == nullptr || strncasecmp(name, "__ZB__", 6) == 0; }

void QNTextureGroupView::Row(int32_t i, TextureGroup* group)
{
    // The rows repeat the labels "prefetch", "Load" and "Unload"; the slot number on the ID stack
    // is what tells their widgets apart.
    ImGui::PushID(i);
    const int32_t status = TextureGroup_GetStatus(i);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(group->name);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(TextureGroupStatusText(status));
    ImGui::TableNextColumn();
    bool fetch = prefetch[i] != 0;
    if (ImGui::Checkbox("prefetch", &fetch)) prefetch[i] = fetch;
    ImGui::TableNextColumn();
    // The status was read once at the top, so a click on Load cannot bring up Unload in the same
    // frame. Status 1, "Loading", offers neither button.
    if (status == 0 && ImGui::Button("Load")) g_TextureLoadManager.LoadGroup(i, fetch, g_TextureLoadManager.m_asynchronous);
    if ((status == 2 || status == 3) && ImGui::Button("Unload")) g_TextureLoadManager.UnloadGroup(i);
    ImGui::PopID();
}

void QNTextureGroupView::Draw()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
    if (ImGui::Begin("TextureGroup", &open)) {
        ImGui::Checkbox("Autoload textures", &g_TextureLoadManager.m_automatic);
        ImGui::Checkbox("Async textures", &g_TextureLoadManager.m_asynchronous);
        ImGui::Text("Default Sprite : %d", -1);
        const int32_t groups = TextureGroup_SlotCount();
        if (ImGui::BeginTable("Texture Groups", 4, 9991)) {
            ImGui::TableSetupColumn("Name  ");
            ImGui::TableSetupColumn("Status");
            ImGui::TableHeadersRow();
            if (groups != prefetchCount) {
                // Asks for at least one byte, so the size is never 0. Going from 3 groups to 5
                // keeps the first three choices and switches prefetch on for slots 3 and 4. This
                // must happen before Row reads the array.
                prefetch = static_cast<uint8_t*>(MEM_REALLOC(prefetch, size_t(groups > 0 ? groups : 1)));
                for (int32_t i = prefetchCount; i < groups; ++i) prefetch[i] = 1;
                prefetchCount = groups;
            }
            for (int32_t i = 0; i < groups; ++i) {
                // Skipped groups still use up their index, so i remains the slot number that Row
                // passes to the load manager.
                TextureGroup* group = TextureGroup_Get(i);
                if (group != nullptr && group->valid && !TextureGroupIsHidden(group->name)) Row(i, group);
            }
            ImGui::EndTable();
        }
    }
    TrackCollapsed();
    ImGui::End();
}

// ---- texture pages -----------------------------------------------------------------------------

QNTextureView::QNTextureView() : QNDebugWindowBase("Texture", kOverlayTexture) {}

void QNTextureView::PageFacts(const TexturePage* page)
{
    int32_t groupIndex = -1;
    const TextureGroup* group = TextureGroup_FindByPage(textureIndex);
    if (group != nullptr) TextureGroup_FindByName(group->name, &groupIndex);
    // Relies on the two columns Draw has set up, and leaves the layout in the first of them.
    // Without a group the index stays -1 and the name reads "<unknown>".
    auto row = [](const char* label, const char* format, auto value) {
        ImGui::TextUnformatted(label);
        ImGui::NextColumn();
        ImGui::Text(format, value);
        ImGui::NextColumn();
    };
    row("width", "%d", page->width);
    row("height", "%d", page->height);
    row("group", "%s", group != nullptr && group->name != nullptr ? group->name : "<unknown>");
    row("index in group", "%d", groupIndex);
    row("num mips", "%d", 1);
}

namespace {

// savedBlend and the factors in TextureView_SetAlphaBlend are indexed in this order, so all three
// have to change together.
constexpr int32_t kBlendStates[4] = {RS_SRCBLEND, RS_SRCBLENDALPHA, RS_DESTBLEND, RS_DESTBLENDALPHA};

// The callbacks run when the draw list is rendered, after the window code has finished, so they
// reach the view through the command and the view must still exist then.
QNTextureView* ViewOf(const ImDrawCmd* cmd) { return static_cast<QNTextureView*>(cmd->UserCallbackData); }

void TextureView_SaveSampler(const ImDrawList*, const ImDrawCmd* cmd)
{
    for (int32_t i = 0; i < 2; ++i) {
        ViewOf(cmd)->savedSampler[i] = g_RenderStateManager.GetSamplerState(0, i);
        // The old value is read before it is overwritten, and TextureView_RestoreSampler puts it
        // back once the image is drawn.
        g_RenderStateManager.SetSamplerState(0, i, 0);
    }
}

void TextureView_SaveBlend(const ImDrawList*, const ImDrawCmd* cmd)
{
    for (int32_t i = 0; i < 4; ++i) ViewOf(cmd)->savedBlend[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
}

// The image's alpha as grey over the white rectangle below it.
void TextureView_SetAlphaBlend(const ImDrawList*, const ImDrawCmd*)
{
    const int32_t factors[4] = {1, 1, 5, 2};
    for (int32_t i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], factors[i]);
}

void TextureView_RestoreBlend(const ImDrawList*, const ImDrawCmd* cmd)
{
    for (int32_t i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], ViewOf(cmd)->savedBlend[i]);
}

void TextureView_RestoreSampler(const ImDrawList*, const ImDrawCmd* cmd)
{
    for (int32_t i = 0; i < 2; ++i) g_RenderStateManager.SetSamplerState(0, i, ViewOf(cmd)->savedSampler[i]);
}

} // namespace

void QNTextureView::DrawPage(ImDrawList* list, const TexturePage* page, ImVec2 p, ImVec2 size, float square, ImVec2 uv0, ImVec2 uv1)
{
    // The callbacks are queued among the shapes and take effect in this order, so the saves must
    // come before the grid and the restores after the image. The view has one set of saved values;
    // that is enough because one page's commands are complete before another's begin.
    list->AddCallback(TextureView_SaveSampler, this);
    list->AddCallback(TextureView_SaveBlend, this);
    if (grid) {
        const ImU32 colours[2] = {ImGui::GetColorU32(ImVec4(dark[0], dark[1], dark[2], 1)), ImGui::GetColorU32(ImVec4(light[0], light[1], light[2], 1))};
        // The square must be above zero or the loops would not advance. Tiles at the right and
        // lower edge are cut to the image. The colour follows the sum of column and row: tile (1,
        // 0) is light, (1, 1) is dark.
        for (float y = 0; y < size.y; y += square) {
            for (float x = 0; x < size.x; x += square)
                list->AddRectFilled(ImVec2(p.x + x, p.y + y), ImVec2(p.x + std::fmin(x + square, size.x), p.y + std::fmin(y + square, size.y)),
                                    colours[(int32_t(x / square) + int32_t(y / square)) & 1]);
        }
    }
    if (drawAlpha) {
        // The white goes down with the normal blending; the factors change just for the image that
        // follows.
        list->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), kWhite);
        list->AddCallback(TextureView_SetAlphaBlend, this);
    }
    list->AddImage(page->texture, p, ImVec2(p.x + size.x, p.y + size.y), uv0, uv1, kWhite);
    list->AddCallback(TextureView_RestoreBlend, this);
    list->AddCallback(TextureView_RestoreSampler, this);
}

void QNTextureView::Tooltip(const TexturePage* page, float d, float h, ImVec2 origin)
{
    // A higher zoom shows a smaller part of the displayed image: zoom 1 takes 64 pixels and draws
    // them 128 wide, zoom 2 takes 32 and draws them 256 wide, zoom 5 takes 4, also 256 wide.
    const float v = float(1 << zoom);
    const float w = 128 / v;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Centres the part on the mouse and keeps it within the image. The lower limit is applied
    // last, so an image narrower than the part starts at 0.
    const float left = std::fmax(0.0f, std::fmin(mouse.x - origin.x - w / 2, d - w));
    const float top = std::fmax(0.0f, std::fmin(mouse.y - origin.y - w / 2, h - w));
    const float s = std::fmin(64 * v, 256.0f);
    ImGui::BeginTooltip();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    DrawPage(ImGui::GetWindowDrawList(), page, p, ImVec2(s, s), 16, ImVec2(left / d, top / h), ImVec2((left + w) / d, (top + w) / h));
    // Drawing on the list does not move the layout, so this reserves the space; without it the
    // tooltip would not be sized for the picture.
    ImGui::Dummy(ImVec2(s, s));
    ImGui::EndTooltip();
}

void QNTextureView::Image(const TexturePage* page)
{
    const float contentWidth = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
    // Takes the largest power of two whose double is not below the content width: 500 gives 256,
    // and so does exactly 512. The height follows the page, so 2048 by 1024 is shown as 256 by
    // 128.
    float d = 1;
    while (d * 2 < contentWidth) d *= 2;
    const float h = page->width > 0 ? float(page->height) * d / float(page->width) : 0;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    DrawPage(ImGui::GetWindowDrawList(), page, p, ImVec2(d, h), 32, ImVec2(0, 0), ImVec2(1, 1));
    ImGui::Dummy(ImVec2(d, h));
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // A page without width or height gives h = 0, which is kept away from Tooltip because it
    // divides by h.
    if (tooltipZoom && h > 0 && mouse.x >= p.x && mouse.y >= p.y && mouse.x < p.x + d && mouse.y < p.y + h) Tooltip(page, d, h, p);
}

void QNTextureView::Draw()
{
    // Looking at a page must not load it.
    const bool autoload = g_TextureLoadManager.m_automatic;
    g_TextureLoadManager.m_automatic = false;
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
    if (ImGui::Begin("Textures", &open)) {
        ImGui::Columns(2);
        ImGui::TextUnformatted("Texture Index");
        ImGui::NextColumn();
        ImGui::SliderInt("##1", &textureIndex, 0, TexturePage_Count() - 1, "%d");
        ImGui::NextColumn();
        // May return null, so both the facts and the image below are guarded separately.
        const TexturePage* page = TexturePage_Get(textureIndex, true, false, false, false);
        if (page != nullptr) PageFacts(page);
        ImGui::Columns(1);
        ImGui::Checkbox("Grid Enable", &grid);
        ImGui::SameLine();
        ImGui::ColorEdit3("dark", dark, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine();
        ImGui::ColorEdit3("light", light, ImGuiColorEditFlags_NoInputs);
        ImGui::SameLine();
        ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
        ImGui::SameLine();
        ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
        ImGui::Text("zoom");
        ImGui::SameLine();
        ImGui::SliderInt("##2", &zoom, 1, 5, "%d");
        if (page != nullptr && page->texture != nullptr) Image(page);
        else ImGui::TextUnformatted("texture is NULL");
    }
    TrackCollapsed();
    ImGui::End();
    // The flag is shared with the "Autoload textures" box of the texture group window, so it has
    // to be put back on every way out; a return added above would leave autoloading off.
    g_TextureLoadManager.m_automatic = autoload;
}

// ---- script-made views -------------------------------------------------------------------------

QNDebugViewControl::QNDebugViewControl() : QNDebugWindowBase("DebugView", kOverlayDebugView) {}

void QNDebugViewControl::Draw() { DebugViews_Draw(); }

QNDebugWindowBase* DebugOverlay_CreateWindows()
{
    QNDebugWindowBase* chain[] = {new QNFPSWindow(),        new QNLogWindow(),   new QNAudioWindow(),   new QNMemoryView(),
                                  new QNTextureGroupView(), new QNTextureView(), new QNFlexPanelView(), new QNDebugViewControl()};
    // Links the eight windows through next and stops one short, so the last one's next is left as
    // constructed. The caller gets the head of the chain, through which the other windows are
    // reached.
    for (size_t i = 0; i + 1 < sizeof chain / sizeof chain[0]; ++i) chain[i]->next = chain[i + 1];
    return chain[0];
}
