/*
 * Turns the records of the UILR chunk into layer and panel trees, hangs them into the running room
 * and places their elements by flexbox. Loading runs in two passes: ChunkCheck walks the records
 * and proves offsets, counts and texts, then BuildAll reads them again without bounds tests, so a
 * new field needs a change in both. Attaching creates a room layer per UI layer, adds the elements
 * to it and runs a first layout. A layout computes node sizes from the root, then hands absolute
 * rectangles down the tree. Detaching drops the layers entirely, and UILayer_CreateAll rebuilds
 * them from the chunk pointer and data file pointer kept in globals.
 */
#include "uilayer/UILayer_Main.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "extension/Extension_GuiSize.h"
#include "form/Form_Data.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Views.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Layer_Record.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "uilayer/FlexPanel_Node.h"

using namespace qn::uilayer;
using qnflex::CNode;

// BuildAll appends to this array, so it has to be emptied, as UILayer_DetachAll does, before the
// layers are built again.
cOwningArrayDelete<CUILayer*> g_UILayers;
// Stays null until a chunk has passed every check; UILayer_CreateAll and
// UILayer_WriteCreationCodes do no chunk work while it is null.
const uint8_t* g_UILayerChunk = nullptr;
// The order the next element read from a record receives. It advances by 10 per element and
// returns to 10 after each layer.
int32_t g_UIElementOrder = 10;
bool g_UILayersAttached = false;

namespace {

// Borrowed, not copied: record and text offsets count from here, and they are still read after
// loading, so the data has to stay in memory as long as the chunk is used.
const uint8_t* s_dataFile = nullptr;
int64_t s_dataSize = 0;

// The index counts 4-byte words, not bytes. Copying through memcpy allows a record at an unaligned
// address; a plain pointer cast would not.
uint32_t Word(const uint8_t* at, int32_t index)
{
    uint32_t v;
    std::memcpy(&v, at + 4 * index, 4);
    return v;
}
int32_t IntWord(const uint8_t* at, int32_t index) { return int32_t(Word(at, index)); }
float FloatWord(const uint8_t* at, int32_t index)
{
    float v;
    std::memcpy(&v, at + 4 * index, 4);
    return v;
}
// Offset 0 stands for no text and gives null. Other offsets give a pointer into the data file
// itself, which the caller must not free.
const char* TextAt(uint32_t offset) { return offset == 0 ? nullptr : reinterpret_cast<const char*>(s_dataFile + offset); }
// Takes two words, the value and then its unit, so consecutive values lie two indexes apart.
FlexValue FlexValueAt(const uint8_t* at, int32_t index) { return {FloatWord(at, index), IntWord(at, index + 1)}; }

// ---- checking the chunk ------------------------------------------------------

// Words of each record kind after the header (kind and two more words).
constexpr int32_t kRootPropertyWords = 19;
// 34 words of the panel's own values plus the 16 words ReadContainerFlexProperties reads. A layer
// has 3 words before the same 16, which gives its 19.
constexpr int32_t kPanelPropertyWords = 50;
// The size is tested from the record's own offset, so it includes the header: kind 3 must have 22
// words, or 88 bytes, from its first word on.
int32_t ElementWords(uint32_t kind)
{
    switch (kind) {
    case 3: return 22;
    case 4:
    case 5: return 21;
    case 6: return 30;
    default: return 3;
    }
}

// Walks the records in the same way as the builder and stops at the first problem. After a failure
// either `problem` holds the text for the load error, or `reported` is set and `problem` may be
// null.
struct ChunkCheck {
    std::set<uint32_t> path; // the records on the way down
    const char* problem = nullptr;
    bool reported = false; // the code check has said what is wrong

    bool Fits(uint32_t offset, int64_t bytes)
    {
        // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap
        // round and pass. In a file of 100 bytes, 12 bytes at offset 88 fit and at 89 do not.
        if (offset == 0 || int64_t(offset) + bytes > s_dataSize) return problem = "a record lies outside the data file", false;
        return true;
    }
    bool Text(uint32_t offset)
    {
        if (offset == 0) return true;
        // A terminator must exist before the end of the file, because the names are later used as
        // plain C strings.
        if (offset >= s_dataSize || std::memchr(s_dataFile + offset, 0, size_t(s_dataSize - offset)) == nullptr) {
            return problem = "a text lies outside the data file", false;
        }
        return true;
    }
    // Checks a record and everything below it. The 12 header bytes come first, since the kind and
    // the child count are read from them.
    bool Record(uint32_t offset, bool root)
    {
        if (!Fits(offset, 12)) return false;
        const uint8_t* record = s_dataFile + offset;
        const uint32_t kind = Word(record, 0);
        // BuildAll and UILayer_WriteCreationCodes pass over top entries of another kind, so
        // nothing behind their header needs checking.
        if (root && kind != 0) return true;
        if (kind >= 3 && kind <= 6) return Element(record, kind, offset);
        if (kind != 0 && kind != 1) return true; // reported and skipped while building
        // The set holds just the ancestors of the current record. Meeting one of them again is a
        // cycle, on which this walk and the builder would recurse without end.
        if (!path.insert(offset).second) return problem = "a node record contains itself", false;
        const uint32_t properties = Word(record, 1), count = Word(record, 2);
        // The child list follows the three header words, so 5 children need 12 + 20 = 32 bytes.
        // The more exact message replaces the one Fits has set.
        if (!Fits(offset, 12 + 4 * int64_t(count))) return problem = "a child count runs past the data file", false;
        if (!Fits(properties, 4 * int64_t(kind == 0 ? kRootPropertyWords : kPanelPropertyWords))) return false;
        if (!Text(Word(s_dataFile + properties, 0))) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t child = Word(record, 3 + int32_t(i));
            if (child != 0 && !Record(child, false)) return false;
        }
        // Leaving the record takes it off the path, so two parents may name the same record
        // without it counting as a cycle.
        path.erase(offset);
        return true;
    }
    bool Element(const uint8_t* record, uint32_t kind, uint32_t offset)
    {
        if (!Fits(offset, 4 * int64_t(ElementWords(kind)))) return false;
        if (kind == 3) return Codes(record, offset);
        if (!Text(Word(record, 3))) return false;
        // Word 3 is a text offset in kinds 4 to 6; kind 6 has a second one in word 13.
        return kind != 6 || Text(Word(record, 13));
    }
    bool Codes(const uint8_t* record, uint32_t offset)
    {
        if (Code_CheckRecordIndex(IntWord(record, 7), "UILR: instance element at %u creation code", offset) &&
            Code_CheckRecordIndex(IntWord(record, 14), "UILR: instance element at %u variables code", offset))
            return true;
        // Keeps UILayer_LoadChunk from adding its own message, for which `problem` would have no
        // text here.
        reported = true;
        return false;
    }
};

// ---- building -------------------------------------------------------------------

void ReadContainerFlexProperties(ContainerFlexProperties* p, const uint8_t* at)
{
    p->alignItems = IntWord(at, 0);
    p->flexDirection = IntWord(at, 1);
    p->flexWrap = IntWord(at, 2);
    p->alignContent = IntWord(at, 3);
    p->gapRow = FloatWord(at, 4);
    p->gapColumn = FloatWord(at, 5);
    // Each padding fills two words, so the four take words 6 to 13 and justifyContent follows at
    // 14.
    p->paddingLeft = FlexValueAt(at, 6);
    p->paddingRight = FlexValueAt(at, 8);
    p->paddingTop = FlexValueAt(at, 10);
    p->paddingBottom = FlexValueAt(at, 12);
    p->justifyContent = IntWord(at, 14);
    p->direction = IntWord(at, 15);
}

using qnflex::Value;

// Points, percent, or (where the property has it) auto; other units leave
// the property as it was.
void ApplyValue(Value* target, const FlexValue& v, bool hasAuto)
{
    if (v.unit == 1) *target = qnflex::Points(v.value);
    else if (v.unit == 2) *target = qnflex::Percent(v.value);
    else if (v.unit == 3 && hasAuto) *target = qnflex::AutoValue();
}

// Declared ahead because ReadPanel and BuildChildren call each other, once per nesting level of
// panels.
void BuildChildren(UILayerContainer* container, const uint8_t* record);

void ReadPanel(UILayerFlexPanel* panel, const uint8_t* record, UILayerContainer* parent)
{
    panel->node = FlexNode_Create(panel);
    // Inserting at the current child count appends, which keeps the nodes in record order.
    parent->node->InsertChild(panel->node, parent->node->ChildCount());
    BuildChildren(panel, record);
    const uint8_t* p = s_dataFile + Word(record, 1);
    ContainerFlexProperties container;
    // The container block starts after the panel's own 34 words, numbered 0 to 33.
    ReadContainerFlexProperties(&container, p + 4 * 34);
    container.Apply(panel->node);
    if (const char* name = TextAt(Word(p, 0))) FlexNode_SetName(panel->node, name);
    FlexValue* values[10] = {&panel->width, &panel->height, &panel->minWidth, &panel->minHeight, &panel->maxWidth,
                             &panel->maxHeight, &panel->left, &panel->right, &panel->top, &panel->bottom};
    // Covers words 1 to 20: width comes from words 1 and 2, bottom from 19 and 20. The array order
    // has to match the record's order.
    for (int32_t i = 0; i < 10; ++i) *values[i] = FlexValueAt(p, 1 + 2 * i);
    panel->clipContent = Word(p, 21) != 0;
    panel->positionType = IntWord(p, 22);
    panel->alignSelf = IntWord(p, 23);
    FlexValue* margins[4] = {&panel->marginLeft, &panel->marginRight, &panel->marginTop, &panel->marginBottom};
    // Covers words 24 to 31, so marginBottom, the last, comes from words 30 and 31.
    for (int32_t i = 0; i < 4; ++i) *margins[i] = FlexValueAt(p, 24 + 2 * i);
    panel->flexGrow = FloatWord(p, 32);
    panel->flexShrink = FloatWord(p, 33);
    // The panel keeps the values as read, and the node's style gets its own copy for the layout.
    // Only sizes and margins accept auto; for the limits and positions unit 3 leaves the style's
    // value alone.
    qnflex::Style& s = panel->node->EditStyle();
    ApplyValue(&s.size[0], panel->width, true);
    ApplyValue(&s.size[1], panel->height, true);
    ApplyValue(&s.minSize[0], panel->minWidth, false);
    ApplyValue(&s.minSize[1], panel->minHeight, false);
    ApplyValue(&s.maxSize[0], panel->maxWidth, false);
    ApplyValue(&s.maxSize[1], panel->maxHeight, false);
    ApplyValue(&s.position[qnflex::EDGE_LEFT], panel->left, false);
    ApplyValue(&s.position[qnflex::EDGE_RIGHT], panel->right, false);
    ApplyValue(&s.position[qnflex::EDGE_TOP], panel->top, false);
    ApplyValue(&s.position[qnflex::EDGE_BOTTOM], panel->bottom, false);
    s.positionType = panel->positionType;
    s.alignSelf = panel->alignSelf;
    ApplyValue(&s.margin[qnflex::EDGE_LEFT], panel->marginLeft, true);
    ApplyValue(&s.margin[qnflex::EDGE_RIGHT], panel->marginRight, true);
    ApplyValue(&s.margin[qnflex::EDGE_TOP], panel->marginTop, true);
    ApplyValue(&s.margin[qnflex::EDGE_BOTTOM], panel->marginBottom, true);
    s.flexGrow = panel->flexGrow;
    s.flexShrink = panel->flexShrink;
}

// Goes depth first, so a panel's elements take their orders before the siblings that follow the
// panel. Element A, a panel holding B, then element C get 10, 20 and 30.
void BuildChildren(UILayerContainer* container, const uint8_t* record)
{
    const uint32_t count = Word(record, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Word(record, 3 + int32_t(i));
        // An empty child slot is legal; ChunkCheck lets it through as well.
        if (offset == 0) continue;
        const uint8_t* child = s_dataFile + offset;
        const int32_t kind = IntWord(child, 0);
        if (kind == 1) {
            ReadPanel(new UILayerFlexPanel(), child, container); // owned through its node
            continue;
        }
        if (UILayerElement* element = ReadElementRecord(kind, child, g_UIElementOrder, s_dataFile)) {
            container->elements.emplace_back(element);
            // Advances only when an element was made, so an unknown kind leaves no gap in the
            // orders.
            g_UIElementOrder += 10;
            continue;
        }
        g_DebugConsole.Output("Unexpected node type %d in UILR chunk\n", kind);
    }
}

CUILayer* BuildLayer(const uint8_t* record)
{
    const uint8_t* p = s_dataFile + Word(record, 1);
    const char* name = TextAt(Word(p, 0));
    auto* layer = new CUILayer(name != nullptr ? name : "");
    BuildChildren(layer, record);
    // The layer is itself a ContainerFlexProperties, so the values land in its own fields. Layout
    // later takes `direction` from there.
    ReadContainerFlexProperties(layer, p + 4 * 3);
    layer->Apply(layer->node);
    layer->m_displayKind = IntWord(p, 1);
    layer->m_visible = Word(p, 2) != 0;
    return layer;
}

// The chunk is a count followed by one record offset per layer. Empty entries and records of a
// kind other than 0 are passed over and take no place in g_UILayers.
void BuildAll()
{
    const uint32_t count = Word(g_UILayerChunk, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Word(g_UILayerChunk, 1 + int32_t(i));
        if (offset == 0 || IntWord(s_dataFile + offset, 0) != 0) continue;
        const int64_t at = g_UILayers.Length();
        g_UILayers.SetLength(at + 1);
        g_UILayers[at] = BuildLayer(s_dataFile + offset);
        // Orders are numbered per layer, so the next layer's first element starts at 10 again.
        g_UIElementOrder = 10;
    }
}

// Layouts leave the GUI origin where display_set_gui_maximise put it.
float GuiOffset(float offset) { return offset == GUI_OFFSET_UNSET ? 0 : offset; }

} // namespace

// ---- containers ---------------------------------------------------------------

UILayerElement::~UILayerElement() = default;

UILayerContainer::~UILayerContainer() = default;

void ContainerFlexProperties::Apply(CNode* target) const
{
    qnflex::Style& s = target->EditStyle();
    s.alignItems = alignItems;
    s.flexDirection = flexDirection;
    s.flexWrap = flexWrap;
    s.alignContent = alignContent;
    s.gap[qnflex::GUTTER_ROW] = gapRow;
    s.gap[qnflex::GUTTER_COLUMN] = gapColumn;
    ApplyValue(&s.padding[qnflex::EDGE_LEFT], paddingLeft, false);
    ApplyValue(&s.padding[qnflex::EDGE_RIGHT], paddingRight, false);
    ApplyValue(&s.padding[qnflex::EDGE_TOP], paddingTop, false);
    ApplyValue(&s.padding[qnflex::EDGE_BOTTOM], paddingBottom, false);
    s.justifyContent = justifyContent;
    s.direction = direction;
}

namespace {

// A child node without a container is passed over together with everything below it. The visitor
// must not add or remove children of this node while the loop runs.
template <typename Visit> void ForEachChildContainer(const CNode* node, Visit visit)
{
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        if (UILayerContainer* child = FlexNode_GetContainer(node->GetChild(i))) visit(child);
    }
}

} // namespace

void UILayerContainer::AttachElements(CLayer* layer, bool runEvents)
{
    ForEachChildContainer(node, [&](UILayerContainer* child) { child->AttachElements(layer, runEvents); });
    for (auto& element : elements) element->AddToLayer(layer, runEvents);
    // Has to come after the elements were added: SetElementsVisible finds them by id and passes
    // over those whose id is -1.
    if (node->GetStyle().display == qnflex::DISPLAY_NONE) SetElementsVisible(false);
}

void UILayerContainer::SetElementsVisible(bool visible)
{
    // A node with display none overrides a request to show, and the changed value goes down to its
    // whole subtree. Hiding needs no such test.
    if (node->GetStyle().display == qnflex::DISPLAY_NONE) visible = false;
    ForEachChildContainer(node, [&](UILayerContainer* child) { child->SetElementsVisible(visible); });
    CRoom* room = Layer_GetTargetRoom();
    for (auto& element : elements) {
        if (element->elementId == -1 || room == nullptr) continue;
        if (CLayerElement* made = Layer_FindElement(room, element->elementId, nullptr)) made->m_visible = visible;
    }
}

// Runs before each layout because the tree can change between layouts: a leaf that gained a child
// loses its measure function, and a node that lost its last child gets one.
void UILayerContainer::InstallMeasureFunctions()
{
    ForEachChildContainer(node, [](UILayerContainer* child) { child->InstallMeasureFunctions(); });
    if (node->ChildCount() > 0) {
        node->SetMeasureFunc(nullptr);
        return;
    }
    node->SetMeasureFunc(LeafMeasure);
}

void UILayerContainer::PositionElements(const UILayerRect& parent, UILayerRect clip, bool clipped)
{
    // The node's layout is relative to its parent, while elements need absolute positions. With
    // the parent's left at 10, l.left 5 and width 100, the rectangle runs from 15 to 114, both
    // edges included.
    const qnflex::Layout& l = node->GetLayout();
    UILayerRect rect;
    rect.left = parent.left + l.left;
    rect.top = parent.top + l.top;
    rect.right = rect.left + l.width - 1;
    rect.bottom = rect.top + l.height - 1;
    if (clipContent) {
        // Nested clips intersect, so an inner panel can narrow the area but not widen it. `clip`
        // and `clipped` are passed by value, which keeps the change from reaching this panel's
        // siblings.
        clip = {std::max(rect.left, clip.left), std::max(rect.top, clip.top), std::min(rect.right, clip.right),
                std::min(rect.bottom, clip.bottom)};
        clipped = true;
    }
    ForEachChildContainer(node, [&](UILayerContainer* child) { child->PositionElements(rect, clip, clipped); });
    for (auto& element : elements) element->Position(rect, clip, clipped);
}

// Starts from 0, so a container without elements gives 0, and the result is not negative even if
// the orders are.
int32_t UILayerContainer::MaxElementOrder() const
{
    int32_t most = 0;
    for (const auto& element : elements) most = std::max(most, element->layerOrder);
    return most;
}

int32_t UILayerContainer::MaxSubtreeOrder() const
{
    int32_t most = MaxElementOrder();
    ForEachChildContainer(node, [&](UILayerContainer* child) { most = std::max(most, child->MaxSubtreeOrder()); });
    return most;
}

// Adds the same amount throughout the subtree, which keeps the elements' order among themselves.
void UILayerContainer::ShiftElementOrders(int32_t delta)
{
    for (auto& element : elements) element->layerOrder += delta;
    ForEachChildContainer(node, [&](UILayerContainer* child) { child->ShiftElementOrders(delta); });
}

// Sets only the panel's side of the link; unlike the constructor below, it does not enter the
// panel in the node's context.
UILayerFlexPanel::UILayerFlexPanel(CNode* existing) { node = existing; }

UILayerFlexPanel::UILayerFlexPanel(CNode* existing, const RValue* elementArray, bool clip)
{
    node = existing;
    clipContent = clip;
    // The context points here before the elements are read, so a panel an
    // element error leaves half read is still owned by its node.
    FlexNode_Context(node)->container = this;
    ReadElementArray(this, elementArray);
}

// `node` stays null until ReadPanel creates it, so the panel cannot be used as a container before
// that.
UILayerFlexPanel::UILayerFlexPanel() = default;

UILayerFlexPanel::~UILayerFlexPanel() = default;

UILayer* qn::uilayer::FindLayerAbove(CNode* from)
{
    // The search begins with the given node itself, so a layer's root node finds its own layer. A
    // null node, or a tree without a layer at its top, gives null.
    for (CNode* n = from; n != nullptr; n = n->GetParent()) {
        UILayerContainer* container = FlexNode_GetContainer(n);
        // The cast relies on UILayer being the container class that answers true to IsRoot;
        // another such class would break it.
        if (container != nullptr && container->IsRoot()) return static_cast<UILayer*>(container);
    }
    return nullptr;
}

// ---- layers ---------------------------------------------------------------------

UILayer::UILayer(const char* name) : m_name(MemoryManager_StrDup(name))
{
    node = FlexNode_Create(this);
    FlexNode_SetName(node, name);
}

// Does not touch the room layer, so a placed layer has to go through Detach first, as
// UILayer_DetachAll does.
UILayer::~UILayer()
{
    MemoryManager_Free(m_name);
    if (node == nullptr) return;
    // The layer owns its root: the panels below go with their nodes, the
    // layer itself is being deleted already.
    FlexNode_Context(node)->container = nullptr;
    elements.clear();
    FlexNode_Delete(node, true);
}

int32_t UILayer::RootIndex() const { return FlexNode_Context(node)->nodeIndex; }

void UILayer::Attach(int32_t depth)
{
    // Layout compares its mode with the kind chosen here, so the two have to agree: display kind 1
    // needs LAYER_KIND_UI_SCREEN and kind 2 needs LAYER_KIND_UI.
    const int32_t kind = m_displayKind == 1 ? LAYER_KIND_UI_SCREEN : m_displayKind == 2 ? LAYER_KIND_UI : LAYER_KIND_ROOM;
    m_roomLayer = Layer_Create(g_RunRoom, depth, m_name, kind);
    // Without a room layer the UI layer simply stays detached, and a later Detach does nothing.
    if (m_roomLayer == nullptr) return;
    m_roomLayer->m_visible = m_visible;
    AttachElements(m_roomLayer, false);
}

void UILayer::Detach()
{
    if (m_roomLayer == nullptr) return;
    // The elements go with their room layer; their records forget them.
    std::vector<UILayerContainer*> pending{this};
    // Visits the tree with a list of its own instead of recursion; the order of the visits does
    // not matter, since each one only resets ids.
    while (!pending.empty()) {
        UILayerContainer* c = pending.back();
        pending.pop_back();
        for (auto& element : c->elements) element->elementId = -1;
        ForEachChildContainer(c->node, [&](UILayerContainer* child) { pending.push_back(child); });
    }
    if (g_RunRoom != nullptr) g_RunRoom->DestroyLayer(m_roomLayer->m_id);
    m_roomLayer = nullptr;
}

void UILayer::Layout(const UILayerRect& rect, int32_t mode)
{
    // This test comes before the slot is stored, so a refused layout leaves the last accepted
    // rectangle and mode in place. A detached layer has no room layer to compare with and is laid
    // out for any mode.
    if (m_roomLayer != nullptr && ((!m_roomLayer->m_visible && m_laidOut) || mode != m_roomLayer->m_kind)) return;
    // Stores the rectangle without the offsets. They are added anew each time, so repeating a
    // layout does not move the layer further.
    m_layoutRect = rect;
    m_layoutMode = mode;
    InstallMeasureFunctions();
    node->CalculateLayout(rect.right - rect.left, rect.bottom - rect.top, direction);
    UILayerRect placed = rect;
    // The offsets shift the finished placement and do not change the size used for the
    // calculation. With the GUI offset unset and m_offsetX at 20, everything moves right by 20.
    const float dx = GuiOffset(g_GuiSize.offsetX) + m_offsetX, dy = GuiOffset(g_GuiSize.offsetY) + m_offsetY;
    placed.left += dx;
    placed.right += dx;
    placed.top += dy;
    placed.bottom += dy;
    PositionElements(placed, placed, false);
    m_laidOut = true;
}

bool UILayer_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    s_dataFile = dataFile;
    s_dataSize = fileSize;
    // The length is tested first because the count itself takes 4 bytes and the subtraction is
    // unsigned. A chunk of 16 bytes has room for (16 - 4) / 4 = 3 offsets.
    if (length < 4 || Word(chunk, 0) > (length - 4) / 4) {
        Error_FailLoad("Error on load\nUILR: the layer count does not fit the chunk of %u bytes\n", length);
        return false;
    }
    ChunkCheck check;
    for (uint32_t i = 0; i < Word(chunk, 0); ++i) {
        const uint32_t offset = Word(chunk, 1 + int32_t(i));
        if (offset != 0 && !check.Record(offset, true)) {
            if (!check.reported) Error_FailLoad("Error on load\nUILR: layer entry %u: %s\n", i, check.problem);
            return false;
        }
    }
    // Set only after all entries have passed, since later builds read this chunk without checking
    // it again.
    g_UILayerChunk = chunk;
    BuildAll();
    return true;
}

void UILayer_CreateAll()
{
    if (g_UILayerChunk != nullptr) BuildAll();
}

void UILayer_AttachAllToRoom()
{
    if (g_UILayersAttached) return;
    const UILayerRect gui = UILayer_GetGuiRect(), view = UILayer_GetViewRect();
    int32_t depth = 0;
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) {
        CUILayer* layer = g_UILayers[i];
        // Counted before the test below, so a layer that is not shown still uses up a depth:
        // display kinds 1, 0, 2 give depths 1 and 3 to the layers shown.
        ++depth;
        // A layer of display kind 0 has no room-layer kind: it is never shown.
        if (layer->m_displayKind == 0) continue;
        layer->Attach(depth);
        if (layer->m_displayKind == 1) layer->Layout(gui, LAYER_KIND_UI_SCREEN);
        else if (layer->m_displayKind == 2) layer->Layout(view, LAYER_KIND_UI);
    }
    g_UILayersAttached = true;
}

void UILayer_DetachAll()
{
    // Each layer leaves the room before Clear drops the array, because Detach needs the layer's
    // tree and its room layer pointer.
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) g_UILayers[i]->Detach();
    g_UILayers.Clear();
    g_UIElementOrder = 10;
    g_UILayersAttached = false;
}

void UILayer_RelayoutAll(const UILayerRect& rect, int32_t mode)
{
    // Layout does the filtering: an attached layer whose room layer has another kind ignores the
    // call.
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) g_UILayers[i]->Layout(rect, mode);
}

CUILayer* UILayer_FindByName(const char* name)
{
    // With duplicate names the first layer in chunk order is returned. The name must not be null,
    // since strcmp reads it.
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) {
        if (std::strcmp(g_UILayers[i]->m_name, name) == 0) return g_UILayers[i];
    }
    return nullptr;
}

CUILayer* UILayer_FindForLayer(const CLayer* layer)
{
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) {
        if (g_UILayers[i]->m_roomLayer == layer) return g_UILayers[i];
    }
    return nullptr;
}

void UILayer_Relayout(CUILayer* layer)
{
    if (layer != nullptr) layer->Layout(layer->m_layoutRect, layer->m_layoutMode);
}

namespace {

// The first visible view decides: its target surface's size, else its port
// size; its camera's view size over either.
UILayerRect ViewRect(const CView& view)
{
    float width = float(view.wport), height = float(view.hport);
    if (Surface_Exists(view.surfaceId)) {
        width = float(Surface_GetWidth(view.surfaceId));
        height = float(Surface_GetHeight(view.surfaceId));
    }
    if (const CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) {
        width = camera->m_viewWidth;
        height = camera->m_viewHeight;
    }
    return {0, 0, width, height};
}

} // namespace

UILayerRect UILayer_GetViewRect()
{
    // Without a running room the rectangle is all zeros. With views off, or none of them visible,
    // the room's own size is used.
    if (g_RunRoom == nullptr) return {};
    if (g_RunRoom->m_viewsEnabled) {
        for (const CView& view : g_RunRoom->m_views) {
            if (view.visible) return ViewRect(view);
        }
    }
    return {0, 0, float(g_RunRoom->m_width), float(g_RunRoom->m_height)};
}

UILayerRect UILayer_GetGuiRect()
{
    int32_t gui[4];
    Render_GetGuiVisibleRange(gui);
    return {float(gui[0]), float(gui[1]), float(gui[2]), float(gui[3])};
}

void UILayer_LayoutForKind(CUILayer* layer)
{
    // Fetches the rectangle afresh, so a changed window or view size takes effect, whereas
    // UILayer_Relayout repeats the stored one.
    if (layer->m_displayKind == 1) layer->Layout(UILayer_GetGuiRect(), LAYER_KIND_UI_SCREEN);
    else if (layer->m_displayKind == 2) layer->Layout(UILayer_GetViewRect(), LAYER_KIND_UI);
}

namespace {

// The instance records of a record's subtree whose creation code the
// debugger can show, depth first through the panels.
void WriteInstanceCodes(IBuffer* buffer, const uint8_t* record, int32_t firstName, uint32_t* written)
{
    for (uint32_t i = 0; i < Word(record, 2); ++i) {
        const uint32_t offset = Word(record, 3 + int32_t(i));
        if (offset == 0) continue;
        const uint8_t* child = s_dataFile + offset;
        const uint32_t kind = Word(child, 0);
        if (kind == 1) WriteInstanceCodes(buffer, child, firstName, written);
        // Only instance elements with an object index of 0 or more are listed; a negative index in
        // word 5 means there is no object to report.
        if (kind != 3 || IntWord(child, 5) < 0) continue;
        const CCode* code = Code_FindByIndex(IntWord(child, 7));
        if (code == nullptr) continue;
        Buffer_WriteU32(buffer, uint32_t(Code_GetIndex(code)));
        Buffer_WriteU64(buffer, Code_Identity(code));
        // Names are numbered by entries written, across all layers, so a skipped instance uses up
        // no name. With firstName 40 and two entries written, the next takes name 42.
        const char* name = Runner_GetDebugInstanceName(uint32_t(firstName) + *written);
        if (name == nullptr) name = "<null>";
        const uint32_t length = uint32_t(std::strlen(name));
        // The length counts the terminating zero, which is written with the text.
        Buffer_WriteU32(buffer, length + 1);
        buffer->WriteBlock(name, 1, int32_t(length + 1));
        Buffer_WriteU32(buffer, Word(child, 5));
        ++*written;
    }
}

} // namespace

void UILayer_WriteCreationCodes(IBuffer* buffer, int32_t firstName)
{
    if (g_UILayerChunk == nullptr) {
        // The reader expects a count in any case, so an absent chunk still writes a zero.
        Buffer_WriteU32(buffer, 0);
        return;
    }
    // The number of entries is known only after the walk, so a zero holds its place and is
    // overwritten afterwards.
    const uint32_t countAt = buffer->m_Position;
    Buffer_WriteU32(buffer, 0);
    uint32_t written = 0;
    for (uint32_t i = 0; i < Word(g_UILayerChunk, 0); ++i) {
        const uint32_t offset = Word(g_UILayerChunk, 1 + int32_t(i));
        if (offset != 0 && Word(s_dataFile + offset, 0) == 0) WriteInstanceCodes(buffer, s_dataFile + offset, firstName, &written);
    }
    const uint32_t end = buffer->m_Position;
    buffer->m_Position = countAt;
    Buffer_WriteU32(buffer, written);
    // Back to the end of the list; otherwise the next write would land on the first entry.
    buffer->m_Position = end;
}
