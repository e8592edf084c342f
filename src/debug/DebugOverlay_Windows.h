// The eight built-in overlay windows, chained in the order of the Debug
// menu and of drawing.
#pragma once

#include <cfloat>
#include <cstdint>
#include <imgui.h>

#include "debug/DebugOverlay.h"
#include "kits/plot/Plot.h"

inline constexpr int32_t kHistoryPoints = 2000;
// A ring of (x, y) points: appended until full, then the oldest overwritten.
struct TimingHistory {
    int32_t maxSize = kHistoryPoints;
    int32_t offset = 0;
    int32_t count = 0;
    PlotPoint points[kHistoryPoints];

    void AddPoint(float x, float y);
};

struct TexturePage;
struct TextureGroup;
namespace qnflex {
class CNode;
}

class QNFPSWindow : public QNDebugWindowBase {
public:
    QNFPSWindow();
    void Draw() override;
    // The title of this frame: its counts, `fps_real` and the stable id.
    void WriteTitle();

    TimingHistory* histories = nullptr;
    double yMax = 0;
    float time = 0;
    float historyLength = 10;
    bool stacked = false;
    int32_t skipFrames = 5;
    int32_t historyMarkerCount = 0;
    char title[256] = {};

private:
    void Record(int32_t n);
    void Timeline(const char* title, int32_t n);
    void Plot(int32_t n);
};

// The Log window and script console (DebugOverlay_Console.cpp).
class QNLogWindow : public QNDebugWindowBase {
public:
    QNLogWindow();
    void Draw() override;
    // The input callback's three kinds.
    void Complete(struct ImGuiInputTextCallbackData* data);
    void History(struct ImGuiInputTextCallbackData* data);
    void Always(struct ImGuiInputTextCallbackData* data);
    void RebuildCandidates(const char* word, int32_t length);
    void Enter();

    bool scrollToBottom = true;
    bool focusInput = true;
    char input[1024] = {};
    bool scrollToChoice = false;
    bool popupOpen = false;
    int32_t chosen = -1;
    int32_t highlighted = -1;
    int32_t lastWordLength = -1;
    const char** candidates = nullptr;
    int32_t candidateCount = 0;
    int32_t candidateCapacity = 0;
    class LogText* historyFirst = nullptr;
    class LogText* historyLast = nullptr;
    class LogText* historyCursor = nullptr;

private:
    void Popup(float x, float y, float width, float height, bool consoleFocused);
};

class QNAudioWindow : public QNDebugWindowBase {
public:
    QNAudioWindow();
    void Draw() override;
    // The range of every sample shown so far: the plot's scale only widens.
    double sampleMin = DBL_MAX;
    double sampleMax = DBL_MIN;

private:
    // The child's plot and source table.
    void Contents();
    void MainMix();
    void Sources();
};

inline constexpr int32_t kHistoryLength = 1000;
struct MemoryHistory {
    double values[kHistoryLength];
    int32_t count = 0;
    // Drops the oldest value once `keep` are held.
    void Add(double value, int32_t keep);
};

class QNMemoryView : public QNDebugWindowBase {
public:
    QNMemoryView();
    void Draw() override;

    MemoryHistory allocated, freed, touched, collected;
    int64_t allocatedBytes = 0, freeBytes = 0;
    int32_t frameCount = 0;

private:
    void Sample();
    void Figures();
    void Graph(const char* id, const char* yLabel, const MemoryHistory& a, const char* aName, const MemoryHistory& b, const char* bName);
};

// "Unloaded", "Loading", "Loaded", "Fetched", else "Unknown".
const char* TextureGroupStatusText(int32_t status);
// Groups the engine makes for itself ("__ZB__" in any case) are not listed.
bool TextureGroupIsHidden(const char* name);

class QNTextureGroupView : public QNDebugWindowBase {
public:
    QNTextureGroupView();
    void Draw() override;

    uint8_t* prefetch = nullptr;
    int32_t prefetchCount = 0;

private:
    void Row(int32_t i, TextureGroup* group);
};

class QNTextureView : public QNDebugWindowBase {
public:
    QNTextureView();
    void Draw() override;

    int32_t textureIndex = 0;
    bool grid = true;
    bool drawAlpha = false;
    bool tooltipZoom = true;
    float dark[3] = {0.125f, 0.125f, 0.125f};
    float light[3] = {0.5f, 0.5f, 0.5f};
    int32_t zoom = 1;
    // What the draw callbacks keep while the page is drawn point-sampled.
    int32_t savedSampler[2] = {};
    int32_t savedBlend[4] = {};

private:
    void PageFacts(const TexturePage* page);
    void Image(const TexturePage* page);
    // The page (or the tooltip's part of it) into the draw list, between the
    // callbacks that switch the sampler and blend states.
    void DrawPage(ImDrawList* list, const TexturePage* page, ImVec2 p, ImVec2 size, float square, ImVec2 uv0, ImVec2 uv1);
    void Tooltip(const TexturePage* page, float d, float h, ImVec2 origin);
};

// The flex-panel bench (DebugOverlay_FlexPanel.cpp).
class QNFlexPanelView : public QNDebugWindowBase {
public:
    QNFlexPanelView();
    void Draw() override;

    char* source;
    int32_t capacity = 16384;
    qnflex::CNode* root = nullptr;
    const char* error = nullptr;
    bool dirty = true;

private:
    void Parse();
    void DrawNodes();
};
// The bench's initial text.
extern const char kFlexPanelSample[];

class QNDebugViewControl : public QNDebugWindowBase {
public:
    QNDebugViewControl();
    void Draw() override;
};
