// The flexbox kit and UI-layer layout. BM_FlexLayout lays out 1,000 nodes:
// a wrapping row of leaves 10% wide (rows of ten) whose heights a measure
// function gives. BM_UILayerRelayout lays out a GUI layer of 200 panels in
// a wrapping row, each holding a sprite or a text element, as every GUI
// pass does: measure functions installed, the layout calculated and the
// elements positioned (the layer is detached, so no room-layer element is
// moved and texts measure as empty).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kits/flex/FlexKit.h"
#include "uilayer/FlexPanel_Node.h"
#include "uilayer/UILayer_Main.h"

namespace {

qnflex::Size RowHeight(qnflex::CNode*, float width, int32_t widthMode, float, int32_t)
{
    return {widthMode == qnflex::MEASURE_UNDEFINED ? 40.0f : width, 12.0f};
}

void BM_FlexLayout(benchmark::State& state)
{
    qnflex::CConfig config;
    std::vector<std::unique_ptr<qnflex::CNode>> nodes;
    nodes.push_back(std::make_unique<qnflex::CNode>(&config));
    qnflex::CNode* root = nodes.back().get();
    root->EditStyle().flexDirection = qnflex::DIRECTION_ROW;
    root->EditStyle().flexWrap = qnflex::WRAP_WRAP;
    root->EditStyle().size[0] = qnflex::Points(1000);
    for (int i = 0; i < 999; ++i) {
        nodes.push_back(std::make_unique<qnflex::CNode>(&config));
        qnflex::CNode* leaf = nodes.back().get();
        leaf->EditStyle().size[0] = qnflex::Percent(10);
        leaf->SetMeasureFunc(RowHeight);
        root->InsertChild(leaf, root->ChildCount());
    }
    for (auto _ : state) {
        root->CalculateLayout(qnflex::kUndefined, qnflex::kUndefined, qnflex::DIR_LTR);
        benchmark::DoNotOptimize(root->GetLayout().height);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FlexLayout);

// A UILR element record of the kind: sprite 0 stretched with keep aspect,
// or an unwrapped text of font 0.
std::vector<uint32_t> ElementRecord(int32_t kind)
{
    std::vector<uint32_t> words(kind == 5 ? 21 : 30, 0);
    words[0] = uint32_t(kind);
    const float one = 1.0f;
    uint32_t oneBits;
    std::memcpy(&oneBits, &one, 4);
    if (kind == 5) {
        words[7] = words[8] = oneBits; // scales
        words[14] = 1;                 // visible
        words[16] = words[17] = words[20] = 1;
    } else {
        words[7] = words[8] = oneBits;
        words[23] = 1;
    }
    return words;
}

void BM_UILayerRelayout(benchmark::State& state)
{
    using namespace qn::uilayer;
    auto* layer = new CUILayer("bench");
    layer->m_displayKind = 1;
    layer->node->EditStyle().flexDirection = qnflex::DIRECTION_ROW;
    layer->node->EditStyle().flexWrap = qnflex::WRAP_WRAP;
    const std::vector<uint32_t> records[2] = {ElementRecord(5), ElementRecord(6)};
    for (int i = 0; i < 200; ++i) {
        FlexNode* node = FlexNode_Create(nullptr);
        node->EditStyle().size[0] = qnflex::Points(30);
        node->EditStyle().margin[qnflex::EDGE_ALL] = qnflex::Points(2);
        auto* panel = new UILayerFlexPanel(node);
        FlexNode_Context(node)->container = panel;
        const std::vector<uint32_t>& record = records[i % 2];
        panel->elements.emplace_back(ReadElementRecord(int32_t(record[0]), reinterpret_cast<const uint8_t*>(record.data()), 10 * (i + 1),
                                                       reinterpret_cast<const uint8_t*>(record.data())));
        layer->node->InsertChild(node, layer->node->ChildCount());
    }
    const UILayerRect gui{0, 0, 640, 480};
    for (auto _ : state) {
        layer->Layout(gui, 4);
        benchmark::DoNotOptimize(layer->node->GetLayout().height);
    }
    state.SetItemsProcessed(state.iterations() * 200);
    delete layer;
}
BENCHMARK(BM_UILayerRelayout);

} // namespace
