// UI layers: trees of flex panels from the data file's UILR chunk, laid out
// by flexbox rules over the GUI area or a view, whose leaves are ordinary
// room-layer elements (instances, sequences, sprites, texts) that the layout
// places, stretches and clips.
//
// What always holds: `g_UILayers` owns its layers, in chunk order (the
// position gives the depth of the layer's room layer, first = 1); a
// container owns its elements; a panel is owned through its node's context
// (deleting the node deletes the panel) while a layer owns its root node. A
// layer's layout slot (rect and mode) is that of its last layout, which a
// relayout repeats. A layout is refused while the layer's room layer is
// hidden once it has been laid out, and for a mode that is not its room
// layer's kind. Node rectangles handed to elements are inclusive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "code/Code_Value.h"
#include "kits/flex/FlexKit.h"
#include "platform/cArray.h"

struct CLayer;
class IBuffer;

// Left, top, right, bottom.
struct UILayerRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The head of a UI layer's text or sprite item, which the layer element the
// item made (its owner) reads: the layout places and scales the element from
// the item's position and scale.
struct UILayerItem {
    float x = 0, y = 0;
    float xscale = 1, yscale = 1;
};

namespace qn::uilayer {

// {value, unit}: units 0 undefined, 1 points, 2 percent, 3 auto.
struct FlexValue {
    float value = 0;
    int32_t unit = 0;
};

struct ElementFlexProperties {
    bool flexVisible = true;
    int32_t flexAnchor = 0;
    bool flexStretchWidth = false, flexStretchHeight = false;
    bool flexTileHorizontal = false, flexTileVertical = false;
    bool flexStretchKeepAspect = false;
};

class UILayerElement {
public:
    virtual ~UILayerElement();
    virtual void AddToLayer(CLayer* layer, bool runEvents) = 0;
    virtual qnflex::Size Measure(qnflex::CNode* node, float availableWidth, float availableHeight) = 0;
    virtual void Position(const UILayerRect& panel, const UILayerRect& clip, bool clipped) = 0;
    virtual void ToStruct(RValue* out) = 0;

    int32_t layerOrder = 0;
    int32_t elementId = -1;
    ElementFlexProperties flex;
};

class UILayerBase {};

class UILayerRoot : public UILayerBase {
public:
    virtual ~UILayerRoot() = default;
    virtual void Attach(int32_t depth) = 0;
    virtual void Detach() = 0;
    virtual void Layout(const UILayerRect& rect, int32_t mode) = 0;
};

class UILayerChild : public UILayerBase {
public:
    virtual ~UILayerChild() = default;
};

class UILayerContainer : public UILayerBase {
public:
    virtual ~UILayerContainer();
    virtual bool IsRoot() const = 0;

    void AttachElements(CLayer* layer, bool runEvents);
    void SetElementsVisible(bool visible);
    void InstallMeasureFunctions();
    void PositionElements(const UILayerRect& parent, UILayerRect clip, bool clipped);
    int32_t MaxElementOrder() const;
    // The largest order in the whole subtree.
    int32_t MaxSubtreeOrder() const;
    void ShiftElementOrders(int32_t delta);

    std::vector<std::unique_ptr<UILayerElement>> elements;
    qnflex::CNode* node = nullptr; // null once its node was deleted
    bool clipContent = false;
};

struct ContainerFlexProperties {
    int32_t alignItems = 4, flexDirection = 0, flexWrap = 0, alignContent = 1;
    float gapRow = 0, gapColumn = 0;
    FlexValue paddingLeft, paddingRight, paddingTop, paddingBottom;
    int32_t justifyContent = 0, direction = 0;

    void Apply(qnflex::CNode* node) const;
};

class UILayer : public UILayerRoot, public UILayerContainer, public ContainerFlexProperties {
public:
    // An empty layer of that name with a fresh root node.
    explicit UILayer(const char* name);
    ~UILayer() override;
    UILayer(const UILayer&) = delete;
    UILayer& operator=(const UILayer&) = delete;

    void Attach(int32_t depth) override;
    void Detach() override;
    void Layout(const UILayerRect& rect, int32_t mode) override;
    bool IsRoot() const override { return true; }
    // The node-table index of the root node, the layer's flex-panel handle.
    int32_t RootIndex() const;

    char* m_name;
    int32_t m_displayKind = 0; // 1 GUI, 2 view, any other non-zero value room
    bool m_visible = true;
    bool m_laidOut = false;
    CLayer* m_roomLayer = nullptr; // null while detached
    UILayerRect m_layoutRect;
    int32_t m_layoutMode = 0;
    float m_offsetX = 0;
    float m_offsetY = 0;
};

class UILayerFlexPanel : public UILayerChild, public UILayerContainer {
public:
    // A panel for a node that exists, without elements.
    explicit UILayerFlexPanel(qnflex::CNode* existing);
    // A panel for the node with the elements of a "layerElements" array.
    UILayerFlexPanel(qnflex::CNode* existing, const RValue* elementArray, bool clip);
    // A panel read from a UILR record, its node made and inserted last under
    // the parent's node (in the constructor's body, from the record).
    UILayerFlexPanel();
    ~UILayerFlexPanel() override;
    bool IsRoot() const override { return false; }

    FlexValue width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom;
    int32_t positionType = 1, alignSelf = 0;
    FlexValue marginLeft, marginRight, marginTop, marginBottom;
    float flexGrow = 0, flexShrink = 0;
};

// The leaf measure function of UI-layer leaves.
qnflex::Size LeafMeasure(qnflex::CNode* node, float width, int32_t widthMode, float height, int32_t heightMode);
// Reads the elements of a "layerElements" array into the container.
void ReadElementArray(UILayerContainer* container, const RValue* elementArray);
// Reads one UILR element record (kind 3 to 6); null for another kind.
UILayerElement* ReadElementRecord(int32_t kind, const uint8_t* record, int32_t order, const uint8_t* dataFile);
// The UI layer whose container holds the node or one of its ancestors.
UILayer* FindLayerAbove(qnflex::CNode* node);

} // namespace qn::uilayer

using CUILayer = qn::uilayer::UILayer;

extern cOwningArrayDelete<CUILayer*> g_UILayers;
extern const uint8_t* g_UILayerChunk;
extern int32_t g_UIElementOrder;
extern bool g_UILayersAttached;

// Keeps the chunk and builds its layers; false (the load fails) for a chunk
// whose offsets, counts or texts lie outside the data file or whose node
// records reach themselves again.
bool UILayer_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
// Builds the layers again from the kept chunk (play after a restart).
void UILayer_CreateAll();
void UILayer_AttachAllToRoom();
void UILayer_DetachAll();
// The debugger's list of the UI layers' placed instances that have creation
// code: a count, then per instance its code index, code identity, name
// (the debug information's instance names from firstName on) and object.
void UILayer_WriteCreationCodes(IBuffer* buffer, int32_t firstName);
void UILayer_RelayoutAll(const UILayerRect& rect, int32_t mode);
// Exact comparison of names.
CUILayer* UILayer_FindByName(const char* name);
CUILayer* UILayer_FindForLayer(const CLayer* layer);
// Lays the record out again in its layout slot; nothing for null.
void UILayer_Relayout(CUILayer* layer);
// (0, 0, W, H) of the view that UI layers of display kind 2 fill.
UILayerRect UILayer_GetViewRect();
// The GUI rect the window shows.
UILayerRect UILayer_GetGuiRect();
// Lays the layer out over the rect its display kind takes: the GUI rect for
// kind 1, the view rect for kind 2; nothing for other kinds.
void UILayer_LayoutForKind(CUILayer* layer);
