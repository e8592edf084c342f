/*
 * Draws one plot at a time into the current ImGui window, with its frame, limits and legend held
 * in a single shared state. Plot_Begin fills that state and pushes a clip rectangle, the series
 * calls map their points through it and note a legend entry, and Plot_End pops the clip and draws
 * what lies over or outside the frame. A second Plot_Begin before Plot_End would overwrite the
 * first plot's state.
 */
#include "kits/plot/Plot.h"

#include <imgui_internal.h>

namespace {

constexpr int32_t kLegendMax = 32;

struct LegendEntry {
    // Only the pointer is kept, so the text must live until Plot_End.
    const char* label;
    ImU32 colour;
};

struct PlotState {
    ImRect frame;
    double xMin, xMax, yMin, yMax;
    float lineWeight;
    LegendEntry legend[kLegendMax];
    int32_t legendCount;
};
PlotState s_plot;

// Screen y grows downwards, so values rise from the frame's bottom edge. With limits 0 to 10 and a
// width of 200, x 2.5 lands 50 pixels in. An empty span maps to the left or bottom edge instead of
// dividing by zero.
ImVec2 ToScreen(PlotPoint p)
{
    const PlotState& s = s_plot;
    const double xSpan = s.xMax - s.xMin, ySpan = s.yMax - s.yMin;
    const float fx = xSpan != 0 ? float((p.x - s.xMin) / xSpan) : 0;
    const float fy = ySpan != 0 ? float((p.y - s.yMin) / ySpan) : 0;
    return ImVec2(s.frame.Min.x + fx * s.frame.GetWidth(), s.frame.Max.y - fy * s.frame.GetHeight());
}

void AddLegend(const char* label, ImU32 colour)
{
    // Series beyond the limit are still drawn, just not listed.
    if (s_plot.legendCount < kLegendMax) s_plot.legend[s_plot.legendCount++] = LegendEntry{label, colour};
}

template <class PointAt> void DrawLine(const char* label, int32_t count, ImU32 colour, PointAt at)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Fewer than two points draw no line but still get a legend entry. Inner points are fetched
    // twice, so a getter should give the same answer each time.
    for (int32_t i = 1; i < count; ++i) list->AddLine(ToScreen(at(i - 1)), ToScreen(at(i)), colour, s_plot.lineWeight);
    AddLegend(label, colour);
}

} // namespace

bool Plot_Begin(const char* id, ImVec2 size, double xMin, double xMax, double yMin, double yMax, const PlotStyle& style)
{
    ImGui::PushID(id);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 full(size.x < 0 ? avail.x : size.x, size.y < 0 ? avail.y : size.y);
    ImGui::Dummy(full);
    ImGui::PopID();
    // Asks about the Dummy just placed. Nothing has been pushed or stored at this point, which is
    // why a false result needs no Plot_End.
    if (!ImGui::IsItemVisible()) return false;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(pos, ImVec2(pos.x + full.x, pos.y + full.y), style.frameBg);
    const float pad = ImGui::GetTextLineHeight();
    // The wider left and bottom margins leave room for the axis labels.
    s_plot.frame = ImRect(ImVec2(pos.x + pad * 2, pos.y + pad * 0.5f), ImVec2(pos.x + full.x - pad * 0.5f, pos.y + full.y - pad * 1.5f));
    list->AddRectFilled(s_plot.frame.Min, s_plot.frame.Max, style.plotBg);
    list->PushClipRect(s_plot.frame.Min, s_plot.frame.Max, true);
    s_plot.xMin = xMin;
    s_plot.xMax = xMax;
    s_plot.yMin = yMin;
    s_plot.yMax = yMax;
    s_plot.lineWeight = style.lineWeight;
    s_plot.legendCount = 0;
    return true;
}

void Plot_Line(const char* label, const PlotPoint* points, int32_t count, int32_t offset, ImU32 colour)
{
    // With count 4 and offset 3 the points are read as 3, 0, 1, 2.
    DrawLine(label, count, colour, [&](int32_t i) { return points[(offset + i) % count]; });
}

void Plot_LineGetter(const char* label, PlotGetter getter, void* user, int32_t count, ImU32 colour)
{
    DrawLine(label, count, colour, [&](int32_t i) { return getter(user, i); });
}

void Plot_End(const char* xLabel, const char* yLabel)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Must come before the labels, which lie outside the frame and would be cut off.
    list->PopClipRect();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImRect& f = s_plot.frame;
    list->AddRect(f.Min, f.Max, ImGui::GetColorU32(ImGuiCol_Border));
    if (xLabel != nullptr) list->AddText(ImVec2(f.GetCenter().x - ImGui::CalcTextSize(xLabel).x / 2, f.Max.y + 2), text, xLabel);
    if (yLabel != nullptr) list->AddText(ImVec2(f.Min.x - ImGui::CalcTextSize(yLabel).x - 2, f.Min.y), text, yLabel);
    // Legend: a row of swatches and labels ending at the north-east corner.
    const float line = ImGui::GetTextLineHeight();
    float x = f.Max.x - 4;
    // Runs backwards because x moves left from the corner, so the first series ends up leftmost.
    for (int32_t i = s_plot.legendCount - 1; i >= 0; --i) {
        const LegendEntry& e = s_plot.legend[i];
        x -= ImGui::CalcTextSize(e.label).x;
        list->AddText(ImVec2(x, f.Min.y + 2), text, e.label);
        x -= line;
        list->AddRectFilled(ImVec2(x + 2, f.Min.y + 4), ImVec2(x + line - 4, f.Min.y + line - 2), e.colour);
        x -= 6;
    }
}

ImU32 Plot_SeriesColour(int32_t n)
{
    static const ImU32 kColours[] = {IM_COL32(0, 114, 189, 255), IM_COL32(217, 83, 25, 255), IM_COL32(237, 177, 32, 255),
                                     IM_COL32(126, 47, 142, 255), IM_COL32(119, 172, 48, 255), IM_COL32(77, 190, 238, 255)};
    // Colours repeat after six series, so 7 gives the second one; n must not be negative.
    return kColours[n % 6];
}
