// The overlay's plot widget over Dear ImGui draw lists (Debian has no
// ImPlot): a framed plot area with fixed limits, a horizontal legend in the
// north-east corner, and line series read from ring buffers or a getter.
//
// Invariant: series are drawn between Plot_Begin and Plot_End only, in the
// limits given to Plot_Begin; points outside them are clipped by the frame.
#pragma once

#include <cstdint>
#include <imgui.h>

struct PlotPoint {
    float x, y;
};
using PlotGetter = PlotPoint (*)(void* user, int32_t index);

struct PlotStyle {
    ImU32 frameBg;
    ImU32 plotBg;
    float lineWeight;
};

// False (draw no series, call no Plot_End) when the plot is clipped away.
bool Plot_Begin(const char* id, ImVec2 size, double xMin, double xMax, double yMin, double yMax, const PlotStyle& style);
// count points of a ring whose oldest point is at offset.
void Plot_Line(const char* label, const PlotPoint* points, int32_t count, int32_t offset, ImU32 colour);
void Plot_LineGetter(const char* label, PlotGetter getter, void* user, int32_t count, ImU32 colour);
// Axis labels and the legend.
void Plot_End(const char* xLabel, const char* yLabel);
// The colour of series n in the default qualitative map.
ImU32 Plot_SeriesColour(int32_t n);
