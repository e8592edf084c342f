/*
 * Keeps every flex-panel node in one table whose index serves as the script handle, and turns
 * script structs into node styles and back. Creation appends a node, its context and an undefined
 * measure function at the same index; deletion nulls the entry and leaves the index unused from
 * then on. Script values held by nodes are reached by the collector through a single root object,
 * so they must be stored with its write barrier. Reading a struct looks up each member in a table
 * of style keys, then builds the panel and child nodes; writing walks the same style fields and
 * leaves out those at their defaults.
 */
#include "uilayer/FlexPanel_Node.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/Code_ValueText.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "uilayer/UILayer_Main.h"

using qn::uilayer::UILayerContainer;
using qn::uilayer::UILayerFlexPanel;
using namespace qnflex;

// Points into the static buffer of ReportUnknownKey, so the next unknown key overwrites the text;
// nobody frees it. Null until the first unknown key.
const char* g_FlexPanelLastMessage = nullptr;

namespace {

// One configuration shared by all nodes created here; each node is built with its address, so it
// has to outlive them.
qnflex::CConfig s_config;
// Grows by one with each created node and never shrinks. A null entry is a deleted node, so loops
// over the table must test for it.
std::vector<FlexNode*> s_nodes;
// Kept the same length as s_nodes, because the node index is used here without a range check.
std::vector<RValue> s_measureFunctions; // by node index; undefined for none

// Marks the data structs and measure functions of the live nodes.
class FlexPanel_GCProxy : public ZBObjectBase {
public:
    // The proxy has no script-visible content of its own; it exists so that the collector has one
    // object from which to reach values stored in C++ tables.
    FlexPanel_GCProxy() : ZBObjectBase(0, int32_t(VALUE_UNSET)) { RegisterAs(OBJECT_KIND_CONTAINER); }
    bool Mark(uint32_t* bitmap, int32_t bitCount) override
    {
        // When the base class answers false the walk stops here, and the tables are not visited
        // again for this call.
        if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
        // The data is read through the node's context, so a node in the table must have its
        // context set whenever a collection can run.
        for (const FlexNode* node : s_nodes) {
            if (node != nullptr) GC_MarkValue(&FlexNode_Context(node)->data, this);
        }
        for (const RValue& function : s_measureFunctions) GC_MarkValue(&function, this);
        return true;
    }
    void Free(bool keepMap) override { Object_FreeAndDelete(this, keepMap); }
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override { Object_DeleteAfterMembers(this, keepMap, batch); }
};
FlexPanel_GCProxy* s_proxy = nullptr;

void EnsureProxy()
{
    // Made on first need, by a node's creation or by a store, and then kept. Being in the root
    // container is what makes the collector visit it and, through it, the tables.
    if (s_proxy != nullptr) return;
    s_proxy = new FlexPanel_GCProxy();
    GC_AddToRootContainer(s_proxy);
}

// Stores a value the proxy marks, as a collector-safe store.
void StoreMarked(RValue* slot, const RValue* value)
{
    // The slot must already hold an initialised value, since the old one is freed before the copy.
    // The proxy is pushed as a root for the length of the store, and the write barrier tells the
    // collector that the proxy now refers to the new object; without it an object stored while
    // marking is under way could be missed.
    EnsureProxy();
    GC_PushRoot(s_proxy);
    Value_Free(slot);
    Value_CopyConstruct(slot, value);
    // Only object values get the barrier, because value->obj is meaningful for that kind alone
    // here.
    if (Value_Kind(value) == VALUE_OBJECT) GC_WriteBarrier(s_proxy, value->obj);
    GC_PopRoot();
}

void SetUndefined(RValue* slot)
{
    // For slots that give up their value: nothing new is referred to, so no write barrier is
    // needed.
    Value_Free(slot);
    Value_InitUndefined(slot);
}

template <typename Visit> void ForEachMember(ZBObjectBase* object, Visit visit)
{
    // An object that never had members may have no map at all. The walk goes over the raw map, so
    // members arrive in table order and not in the order the script wrote them; callers must not
    // depend on one key coming before another.
    if (object->m_members == nullptr) return;
    // Fetched once for the whole walk, so visit must not add members to the same object: a map
    // that grew would leave this pointer stale.
    SlotMap::Element* entries = object->m_members->Entries();
    for (int32_t i = 0; i < object->m_members->Capacity(); ++i) {
        // Skips empty cells and the reserved hidden slot, which is not a member the script named.
        if (!entries[i].IsUsed() || entries[i].key == SLOT_RESERVED_HIDDEN) continue;
        RValue* member = entries[i].value;
        const char* name = Variable_GetName(entries[i].key);
        if (name != nullptr && Value_Kind(member) != VALUE_UNSET) visit(name, member);
    }
}

// ---- enumerations -------------------------------------------------------------

struct EnumName {
    // One spelling of an enumeration value. Several rows may share a value, which gives the reader
    // aliases.
    const char* name;
    int32_t value;
};
// Row order matters for writing, as EnumToText takes the first row with the value: 4 is written as
// "stretch" and not "initial" because "stretch" comes first.
const EnumName kAlignNames[] = {{"auto", 0},     {"stretch", 4},       {"center", 2},       {"flex-start", 1}, {"flex-end", 3},
                                {"space-between", 6}, {"space-around", 7}, {"space-evenly", 8}, {"initial", 4}};
const EnumName kDisplayNames[] = {{"flex", 0}, {"none", 1}};
const EnumName kFlexDirectionNames[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
// "initial" and "no-wrap" both read as 0. Writing 0 would give "initial", but FlexNode_ToStruct
// leaves the member out for WRAP_NONE.
const EnumName kWrapNames[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const EnumName kJustifyNames[] = {{"flex-start", 0}, {"flex-end", 2},     {"center", 1},
                                  {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const EnumName kDirectionNames[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
const EnumName kPositionTypeNames[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

struct EnumTable {
    const EnumName* names;
    int32_t count;
};
// Takes the row count from the array type, so rows can be added to a name table without touching a
// count.
template <size_t N> constexpr EnumTable Table(const EnumName (&names)[N]) { return {names, int32_t(N)}; }

// Exact, case-sensitive match. On failure *out is left as it was, which ApplyStyleKey relies on to
// keep the earlier style value.
bool EnumFromText(EnumTable table, const char* text, int32_t* out)
{
    for (int32_t i = 0; i < table.count; ++i) {
        if (std::strcmp(table.names[i].name, text) == 0) return *out = table.names[i].value, true;
    }
    return false;
}

// The first row with the value wins; a value without a row gives an empty text, never null.
const char* EnumToText(EnumTable table, int32_t value)
{
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.names[i].value == value) return table.names[i].name;
    }
    return "";
}

// ---- style keys ------------------------------------------------------------

const char* ValueText(const RValue* value)
{
    // A string value hands out its own text. Other kinds are formatted into one static buffer, so
    // that result holds only until the next call with a non-string value; copy it if it has to
    // last.
    if (Value_Kind(value) == VALUE_STRING) return Value_GetStringText(value);
    static TextBuilder text{};
    TextBuilder_Free(&text);
    TextBuilder_AppendValue(&text, value);
    return TextBuilder_Text(&text);
}

// A number, or a text read as a decimal number with "%" for percent and
// (where the property has one) "auto" for its auto form.
Value LengthOf(const RValue* value, bool hasAuto)
{
    // Examples: the number 50 and the text "50" give 50 points, "50%" gives 50 percent, and "50 %"
    // gives 50 points, because the character right after the number is a space. A text with no
    // leading number reads as 0 points.
    if (Value_Kind(value) != VALUE_STRING) return Points(float(Value_ToReal(value)));
    const char* text = Value_GetStringText(value);
    // Only the first four characters are compared, so any text that starts with "auto" counts.
    // Without hasAuto the text goes on to strtof like any other.
    if (hasAuto && std::strncmp(text, "auto", 4) == 0) return AutoValue();
    char* end = nullptr;
    const float number = std::strtof(text, &end);
    return end != nullptr && *end == '%' ? Percent(number) : Points(number);
}

// Selects the case in ApplyStyleKey and with it which of the StyleKey fields are filled in:
// enumField and table, numberField, lengthField, or index.
enum KeyKind { KEY_ENUM, KEY_NUMBER, KEY_LENGTH, KEY_LENGTH_AUTO, KEY_BORDER, KEY_GAP, KEY_MARGIN, KEY_PADDING, KEY_POSITION };

// One row describes how a struct member reaches a Style field. Fields the row's kind does not use
// stay null or zero and must not be followed.
struct StyleKey {
    const char* name;
    KeyKind kind;
    int32_t Style::*enumField = nullptr;
    EnumTable table = {};
    float Style::*numberField = nullptr;
    Value* (*lengthField)(Style&) = nullptr;
    int32_t index = 0; // edge or gutter
};

// These four macros fill the row up to the field their kind needs. The expression given to
// FLEX_LENGTH is placed in a lambda with parameter s, so it has to be written in terms of s; the
// lambda captures nothing and so converts to a plain function pointer.
#define FLEX_ENUM(key, field, names) {key, KEY_ENUM, &Style::field, Table(names)}
#define FLEX_NUMBER(key, field) {key, KEY_NUMBER, nullptr, {}, &Style::field}
#define FLEX_LENGTH(key, kind, expr) {key, kind, nullptr, {}, nullptr, [](Style& s) { return &(expr); }}
#define FLEX_EDGE(key, kind, edge) {key, kind, nullptr, {}, nullptr, nullptr, edge}
// Some names are aliases of one field: "position" and "positionType", "border" and "borderWidth",
// "gapRow" and "rowGap". Index -1 on the two inline keys is not an edge but the mark SetEdge tests
// for. A new style member needs a row here to be read and a matching line in FlexNode_ToStruct to
// be written.
const StyleKey kStyleKeys[] = {
    FLEX_ENUM("alignContent", alignContent, kAlignNames),
    FLEX_ENUM("alignItems", alignItems, kAlignNames),
    FLEX_ENUM("alignSelf", alignSelf, kAlignNames),
    FLEX_ENUM("display", display, kDisplayNames),
    FLEX_ENUM("flexDirection", flexDirection, kFlexDirectionNames),
    FLEX_ENUM("flexWrap", flexWrap, kWrapNames),
    FLEX_ENUM("justifyContent", justifyContent, kJustifyNames),
    FLEX_ENUM("direction", direction, kDirectionNames),
    FLEX_ENUM("position", positionType, kPositionTypeNames),
    FLEX_ENUM("positionType", positionType, kPositionTypeNames),
    FLEX_NUMBER("aspectRatio", aspectRatio),
    FLEX_NUMBER("flex", flex),
    FLEX_NUMBER("flexGrow", flexGrow),
    FLEX_NUMBER("flexShrink", flexShrink),
    FLEX_LENGTH("flexBasis", KEY_LENGTH_AUTO, s.flexBasis),
    FLEX_LENGTH("width", KEY_LENGTH_AUTO, s.size[0]),
    FLEX_LENGTH("height", KEY_LENGTH_AUTO, s.size[1]),
    FLEX_LENGTH("minWidth", KEY_LENGTH, s.minSize[0]),
    FLEX_LENGTH("maxWidth", KEY_LENGTH, s.maxSize[0]),
    FLEX_LENGTH("minHeight", KEY_LENGTH, s.minSize[1]),
    FLEX_LENGTH("maxHeight", KEY_LENGTH, s.maxSize[1]),
    FLEX_EDGE("left", KEY_POSITION, EDGE_LEFT),
    FLEX_EDGE("right", KEY_POSITION, EDGE_RIGHT),
    FLEX_EDGE("top", KEY_POSITION, EDGE_TOP),
    FLEX_EDGE("bottom", KEY_POSITION, EDGE_BOTTOM),
    FLEX_EDGE("start", KEY_POSITION, EDGE_START),
    FLEX_EDGE("end", KEY_POSITION, EDGE_END),
    FLEX_EDGE("horizontal", KEY_POSITION, EDGE_HORIZONTAL),
    FLEX_EDGE("vertical", KEY_POSITION, EDGE_VERTICAL),
    FLEX_EDGE("marginLeft", KEY_MARGIN, EDGE_LEFT),
    FLEX_EDGE("marginRight", KEY_MARGIN, EDGE_RIGHT),
    FLEX_EDGE("marginTop", KEY_MARGIN, EDGE_TOP),
    FLEX_EDGE("marginBottom", KEY_MARGIN, EDGE_BOTTOM),
    FLEX_EDGE("marginStart", KEY_MARGIN, EDGE_START),
    FLEX_EDGE("marginEnd", KEY_MARGIN, EDGE_END),
    FLEX_EDGE("marginHorizontal", KEY_MARGIN, EDGE_HORIZONTAL),
    FLEX_EDGE("marginVertical", KEY_MARGIN, EDGE_VERTICAL),
    FLEX_EDGE("margin", KEY_MARGIN, EDGE_ALL),
    FLEX_EDGE("marginInline", KEY_MARGIN, -1),
    FLEX_EDGE("paddingLeft", KEY_PADDING, EDGE_LEFT),
    FLEX_EDGE("paddingRight", KEY_PADDING, EDGE_RIGHT),
    FLEX_EDGE("paddingTop", KEY_PADDING, EDGE_TOP),
    FLEX_EDGE("paddingBottom", KEY_PADDING, EDGE_BOTTOM),
    FLEX_EDGE("paddingStart", KEY_PADDING, EDGE_START),
    FLEX_EDGE("paddingEnd", KEY_PADDING, EDGE_END),
    FLEX_EDGE("paddingHorizontal", KEY_PADDING, EDGE_HORIZONTAL),
    FLEX_EDGE("paddingVertical", KEY_PADDING, EDGE_VERTICAL),
    FLEX_EDGE("padding", KEY_PADDING, EDGE_ALL),
    FLEX_EDGE("paddingInline", KEY_PADDING, -1),
    FLEX_EDGE("borderLeft", KEY_BORDER, EDGE_LEFT),
    FLEX_EDGE("borderRight", KEY_BORDER, EDGE_RIGHT),
    FLEX_EDGE("borderTop", KEY_BORDER, EDGE_TOP),
    FLEX_EDGE("borderBottom", KEY_BORDER, EDGE_BOTTOM),
    FLEX_EDGE("borderStart", KEY_BORDER, EDGE_START),
    FLEX_EDGE("borderEnd", KEY_BORDER, EDGE_END),
    FLEX_EDGE("borderHorizontal", KEY_BORDER, EDGE_HORIZONTAL),
    FLEX_EDGE("borderVertical", KEY_BORDER, EDGE_VERTICAL),
    FLEX_EDGE("border", KEY_BORDER, EDGE_ALL),
    FLEX_EDGE("borderWidth", KEY_BORDER, EDGE_ALL),
    FLEX_EDGE("gapColumn", KEY_GAP, GUTTER_COLUMN),
    FLEX_EDGE("gapRow", KEY_GAP, GUTTER_ROW),
    FLEX_EDGE("rowGap", KEY_GAP, GUTTER_ROW),
    FLEX_EDGE("gap", KEY_GAP, GUTTER_ALL),
};
#undef FLEX_ENUM
#undef FLEX_NUMBER
#undef FLEX_LENGTH
#undef FLEX_EDGE

void SetEdge(Value* edges, int32_t edge, Value v)
{
    // Only "marginInline" and "paddingInline" come with -1, and they set left and right together.
    // Other kinds index their arrays directly, so a -1 row is valid only for kinds that go through
    // SetEdge.
    if (edge >= 0) {
        edges[edge] = v;
        return;
    }
    edges[EDGE_LEFT] = edges[EDGE_RIGHT] = v; // the inline edges
}

void ApplyStyleKey(FlexNode* node, const StyleKey& key, const RValue* value)
{
    // Works on the node's own style in place, so keys applied later to the same field replace
    // earlier ones. Example: "marginInline" with "10%" becomes LengthOf = 10 percent, then SetEdge
    // with -1 writes it to both the left and right margin.
    Style& s = node->EditStyle();
    switch (key.kind) {
    // The result is not used: a name that is not in the table leaves the field at its earlier
    // value and does not count as an unknown key.
    case KEY_ENUM: EnumFromText(key.table, ValueText(value), &(s.*key.enumField)); break;
    case KEY_NUMBER: s.*key.numberField = float(Value_ToReal(value)); break;
    case KEY_LENGTH: *key.lengthField(s) = LengthOf(value, false); break;
    case KEY_LENGTH_AUTO: *key.lengthField(s) = LengthOf(value, true); break;
    // Borders and gaps are stored as bare floats, so unlike margins and paddings they have no
    // percent form.
    case KEY_BORDER: s.border[key.index] = float(Value_ToReal(value)); break;
    case KEY_GAP: s.gap[key.index] = float(Value_ToReal(value)); break;
    case KEY_MARGIN: SetEdge(s.margin, key.index, LengthOf(value, false)); break;
    case KEY_PADDING: SetEdge(s.padding, key.index, LengthOf(value, false)); break;
    case KEY_POSITION: SetEdge(s.position, key.index, LengthOf(value, false)); break;
    }
}

// Linear search with exact, case-sensitive names. Null tells FlexNode_FromStruct that the member
// is no style key.
const StyleKey* FindStyleKey(const char* name)
{
    for (const StyleKey& key : kStyleKeys) {
        if (std::strcmp(key.name, name) == 0) return &key;
    }
    return nullptr;
}

void ReportUnknownKey(const char* name)
{
    // Static because g_FlexPanelLastMessage keeps pointing at it after the return. Long names are
    // cut so that the message fits in 255 characters and its terminator.
    static char message[256];
    std::snprintf(message, sizeof message, "unknown flexpanel style key %s", name);
    g_FlexPanelLastMessage = message;
    g_DebugConsole.Output("%s\n", message);
}

// ---- writing back ----------------------------------------------------------

void PutNumber(ZBObjectBase* out, const char* name, float v) { out->SetMemberReal(name, double(v), VALUE_FLAGS_ALL); }

// Writes the form LengthOf reads: points as a number, auto as "auto", percent as text. A value of
// any other unit writes no member at all, which is how unset lengths stay out of the struct.
void PutValue(ZBObjectBase* out, const char* name, const Value& v)
{
    if (v.unit == UNIT_POINT) PutNumber(out, name, v.value);
    else if (v.unit == UNIT_AUTO) out->SetMemberString(name, "auto", VALUE_FLAGS_ALL);
    else if (v.unit == UNIT_PERCENT) {
        char text[64];
        // Whole percentages are written without decimals, so 50 gives "50%". The bound of 1e9
        // keeps the cast within int32_t; larger or fractional values go through the general number
        // formatting.
        if (v.value == std::floor(v.value) && std::fabs(v.value) < 1e9f) std::snprintf(text, sizeof text, "%d%%", int32_t(v.value));
        else {
            RValue number;
            Value_InitReal(&number, double(v.value));
            std::snprintf(text, sizeof text, "%s%%", ValueText(&number));
        }
        out->SetMemberString(name, text, VALUE_FLAGS_ALL);
    }
}

void PutEdges(ZBObjectBase* out, const Value* edges, const char* const names[9])
{
    // The names passed in follow this order and not the numbers of the edge constants: names[2]
    // belongs to the bottom edge and names[3] to the top. A name list in another order would write
    // values under the wrong member.
    static const int32_t kOrder[9] = {EDGE_LEFT, EDGE_RIGHT, EDGE_BOTTOM, EDGE_TOP, EDGE_START, EDGE_END, EDGE_HORIZONTAL, EDGE_VERTICAL, EDGE_ALL};
    for (int32_t i = 0; i < 9; ++i) PutValue(out, names[i], edges[kOrder[i]]);
}

void ReleaseContext(FlexNode* node)
{
    // Frees what the context owns but not its container, which the caller must have dealt with
    // first. The node's pointer is cleared at the end so that it does not refer to the deleted
    // context.
    FlexNodeContext* context = FlexNode_Context(node);
    Value_Free(&context->data);
    MemoryManager_Free(context->name);
    delete context;
    node->SetContext(nullptr);
}

} // namespace

FlexNodeContext* FlexNode_Context(const FlexNode* node) { return static_cast<FlexNodeContext*>(node->GetContext()); }

FlexNode* FlexNode_FromIndex(int64_t index)
{
    // The index is tested as a signed 64-bit number before the cast, so negative handles give null
    // like those past the end. A deleted node's entry is null already.
    return index >= 0 && index < int64_t(s_nodes.size()) ? s_nodes[size_t(index)] : nullptr;
}

// Includes deleted nodes, so it is an upper bound for indices and not the number of live nodes.
int32_t FlexNode_Count() { return int32_t(s_nodes.size()); }

qnflex::CConfig* FlexNode_Config() { return &s_config; }

FlexNode* FlexNode_Create(UILayerContainer* container)
{
    // The proxy must exist before a node can carry data for it to mark.
    EnsureProxy();
    auto* node = new FlexNode(&s_config);
    // Grows by half with a minimum of 10: capacities run 10, 15, 22, 33. Growth moves only the
    // table of pointers; the nodes themselves stay where they are.
    if (s_nodes.size() == s_nodes.capacity()) s_nodes.reserve(std::max<size_t>(10, s_nodes.capacity() * 3 / 2));
    auto* context = new FlexNodeContext();
    // Makes the data a valid value at once, since StoreMarked and the deletion code both free it
    // without asking whether it was ever set.
    Value_InitUnset(&context->data);
    // The index is the table size before the push, so it must be taken before push_back.
    context->nodeIndex = int32_t(s_nodes.size());
    // The container may be null. A given one is from now on deleted along with the node.
    context->container = container;
    node->SetContext(context);
    s_nodes.push_back(node);
    // Keeps both tables the same length; the new last cell gets an explicit undefined, which the
    // rest of the code reads as having no script function.
    s_measureFunctions.resize(s_nodes.size());
    Value_InitUndefined(&s_measureFunctions.back());
    return node;
}

void FlexNode_Delete(FlexNode* node, bool recursive)
{
    // Without recursive the children are not deleted and keep their table entries and handles.
    if (recursive) {
        // Child 0 is taken each time, for the count found at the start. This relies on deleting a
        // child also taking it out of its parent's list, so that the next one moves to the front.
        for (int32_t n = node->ChildCount(); n > 0; --n) FlexNode_Delete(node->GetChild(0), true);
    }
    // Context, container and index are fetched while the node still exists; after the delete they
    // could no longer be asked for.
    FlexNodeContext* context = FlexNode_Context(node);
    UILayerContainer* container = context->container;
    const size_t index = size_t(context->nodeIndex);
    delete node;
    SetUndefined(&s_measureFunctions[index]);
    // From here the handle resolves to null and the proxy no longer marks this node's data, which
    // is freed below.
    s_nodes[index] = nullptr;
    // The panel's elements leave their room layer with it; its destructor
    // no longer finds the node.
    if (container != nullptr) {
        container->node = nullptr;
        delete container;
    }
    Value_Free(&context->data);
    MemoryManager_Free(context->name);
    delete context;
}

void FlexNode_DeleteAll()
{
    // First pass: panels and contexts go while all the nodes still exist. The link from panel to
    // node is cleared before the panel is deleted, so its destructor has no node to go back to.
    for (FlexNode*& node : s_nodes) {
        if (node == nullptr) continue;
        FlexNodeContext* context = FlexNode_Context(node);
        if (context->container != nullptr) context->container->node = nullptr;
        delete context->container;
        ReleaseContext(node);
    }
    // Second pass: the nodes themselves. Entries are set to null but the table keeps its length,
    // so old handles still resolve to null and later nodes get fresh indices.
    for (FlexNode*& node : s_nodes) {
        delete node;
        node = nullptr;
    }
    for (RValue& function : s_measureFunctions) SetUndefined(&function);
}

// Depth first, a node before its children and children in order; the first match ends the search,
// so of two nodes with the same name the earlier one is found.
FlexNode* FlexNode_FindByName(FlexNode* node, const char* name, int32_t hash)
{
    const FlexNodeContext* context = FlexNode_Context(node);
    // With a name the texts are compared and the hash is ignored; with a null name only the hash
    // counts. Unnamed nodes have hash 0, so a search by hash needs a real slot id.
    if (name != nullptr ? context->name != nullptr && std::strcmp(context->name, name) == 0 : context->nameHash == hash) return node;
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        if (FlexNode* found = FlexNode_FindByName(node->GetChild(i), name, hash)) return found;
    }
    return nullptr;
}

void FlexNode_SetName(FlexNode* node, const char* name)
{
    FlexNodeContext* context = FlexNode_Context(node);
    // The old name is freed before the new one is copied, so name must not point at the node's own
    // stored name.
    MemoryManager_Free(context->name);
    context->name = MemoryManager_StrDup(name);
    // The hash is the variable slot id of the name, and the slot is added if there is none yet.
    // Name and hash must change together for both ways of searching to agree.
    context->nameHash = Variable_FindOrAddSlot(name);
}

// Goes through StoreMarked because the context is ordinary C++ memory that the collector sees only
// through the proxy.
void FlexNode_SetData(FlexNode* node, const RValue* data) { StoreMarked(&FlexNode_Context(node)->data, data); }

UILayerContainer* FlexNode_GetContainer(const FlexNode* node) { return FlexNode_Context(node)->container; }

// Points into the table, so the result may be stale once another node is created; copy the value
// if script code can run in between.
const RValue* FlexNode_MeasureFunction(const FlexNode* node) { return &s_measureFunctions[size_t(FlexNode_Context(node)->nodeIndex)]; }

void FlexNode_SetMeasureFunction(FlexNode* node, const RValue* function)
{
    StoreMarked(&s_measureFunctions[size_t(FlexNode_Context(node)->nodeIndex)], function);
}

void FlexNode_SetRef(RValue* out, const FlexNode* node)
{
    // A null node becomes undefined, so scripts get a testable value and not a handle with a
    // made-up index.
    if (node == nullptr) {
        Value_Free(out);
        Value_InitUndefined(out);
        return;
    }
    Value_AssignRef(out, REFTYPE_FLEXPANEL, FlexNode_Context(node)->nodeIndex);
}

qnflex::Size FlexNode_CallMeasureFunction(FlexNode* node, float width, int32_t widthMode, float height, int32_t heightMode)
{
    // The function receives width, width mode, height and height mode, in that order, with the
    // global object as both self and other.
    RValue args[4], result;
    Value_InitReal(&args[0], double(width));
    Value_InitReal(&args[1], double(widthMode));
    Value_InitReal(&args[2], double(height));
    Value_InitReal(&args[3], double(heightMode));
    RValue* argv[4] = {&args[0], &args[1], &args[2], &args[3]};
    Value_InitUnset(&result);
    RValue callee;
    // Called through a copy: the script may create nodes, which can move the table, or replace
    // this node's function while it is running.
    Value_CopyConstruct(&callee, FlexNode_MeasureFunction(node));
    auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    Method_CallValue(global, global, result, 4, callee, argv);
    Value_Free(&callee);
    // The offered size is the answer unless the result is a struct, and each member replaces only
    // its own side. Offered 200 x 100 and a returned struct with only width 50 give 50 x 100.
    qnflex::Size size{width, height};
    if (Value_IsStruct(&result)) {
        if (RValue* w = result.obj->FindMember("width")) size.width = float(Value_ToReal(w));
        if (RValue* h = result.obj->FindMember("height")) size.height = float(Value_ToReal(h));
    }
    Value_Free(&result);
    return size;
}

void FlexNode_MarkMeasuredDirty(FlexNode* node)
{
    // Only leaves are marked, and only those with both a measure hook in the layout kit and a
    // script function. Inner nodes merely pass the call on, so a whole tree can be handed in.
    if (node->ChildCount() == 0) {
        if (node->HasMeasureFunc() && Value_Kind(FlexNode_MeasureFunction(node)) != VALUE_UNDEFINED) node->MarkDirty();
        return;
    }
    for (int32_t i = 0; i < node->ChildCount(); ++i) FlexNode_MarkMeasuredDirty(node->GetChild(i));
}

void FlexNode_EnsureContainers(FlexNode* node)
{
    // Existing panels are kept, so a second call on the same tree adds only what new nodes lack.
    FlexNodeContext* context = FlexNode_Context(node);
    if (context->container == nullptr) context->container = new UILayerFlexPanel(node);
    for (int32_t i = 0; i < node->ChildCount(); ++i) FlexNode_EnsureContainers(node->GetChild(i));
}

bool FlexNode_FromStruct(FlexNode* node, const RValue* value)
{
    // A value that is not a struct changes nothing and counts as success; such an entry in "nodes"
    // therefore gives a child with default style.
    if (!Value_IsStruct(value)) return true;
    bool ok = true, hide = false, clip = false;
    // "nodes", "layerElements" and "clipContent" are only noted during the walk and acted on
    // afterwards, because members arrive in no fixed order and the panel needs the clip flag when
    // it is built.
    const RValue* nodes = nullptr;
    const RValue* elements = nullptr;
    ForEachMember(value->obj, [&](const char* name, const RValue* member) {
        if (std::strcmp(name, "nodes") == 0) nodes = member;
        else if (std::strcmp(name, "layerElements") == 0) elements = member;
        else if (std::strcmp(name, "clipContent") == 0) clip = Value_ToBool(member);
        else if (std::strcmp(name, "name") == 0) FlexNode_SetName(node, ValueText(member));
        else if (std::strcmp(name, "data") == 0) {
            if (!Value_IsStruct(member)) {
                RaiseScriptError("flexpanel data must be a struct");
                return;
            }
            FlexNode_SetData(node, member);
        } else if (const StyleKey* key = FindStyleKey(name)) {
            ApplyStyleKey(node, *key, member);
            // Noted here and applied after the walk, since the elements to hide may not have been
            // created yet. The style is read back, so only a "display" text that was understood as
            // none counts.
            if (key->kind == KEY_ENUM && key->enumField == &Style::display && node->GetStyle().display == DISPLAY_NONE) hide = true;
        } else {
            // An unknown member makes the result false but does not stop the reading; the other
            // members still take effect.
            ReportUnknownKey(name);
            ok = false;
        }
    });
    FlexNodeContext* context = FlexNode_Context(node);
    if (elements != nullptr) {
        if (Value_Kind(elements) != VALUE_ARRAY) {
            RaiseScriptError("'layerElements' property in flexpanel data must be an array");
            return false;
        }
        // A new element list replaces the panel as a whole; the old elements go with the old
        // panel.
        delete context->container;
        // Without "layerElements" a panel is made only when clipping is asked for. If neither is
        // given, a panel the node already has stays as it is.
        context->container = new UILayerFlexPanel(node, elements, clip);
    } else if (clip) {
        delete context->container;
        context->container = new UILayerFlexPanel(node);
        context->container->clipContent = true;
    }
    if (hide && context->container != nullptr) context->container->SetElementsVisible(false);
    if (nodes != nullptr) {
        if (Value_Kind(nodes) != VALUE_ARRAY) {
            RaiseScriptError("'nodes' property in flexpanel data must be an array");
            return false;
        }
        // "nodes" replaces the list of children and does not add to it, so the new children can be
        // inserted at positions 0, 1, 2 and so on.
        node->RemoveAllChildren();
        RValue list;
        // The list is held through a local copy while the recursion runs, and released after the
        // last child.
        Value_CopyConstruct(&list, nodes);
        const int32_t count = Array_GetLength(&list);
        for (int32_t i = 0; i < count; ++i) {
            // Children start without a panel; their own struct decides in the recursive call
            // whether they get one. The child is inserted before it is read.
            FlexNode* child = FlexNode_Create(nullptr);
            node->InsertChild(child, i);
            if (!FlexNode_FromStruct(child, Array_ElementForRead(&list, i))) ok = false;
        }
        Value_Free(&list);
    }
    return ok;
}

void FlexNode_ToStruct(FlexNode* node, RValue* out)
{
    // The previous value of out is released first, so out must hold an initialised value. The new
    // struct is then pushed as a root, because the members below allocate and could set off a
    // collection before the caller has stored it.
    Value_Free(out);
    Value_InitUnset(out);
    Value_NewStruct(out);
    Struct_MakePlain(out);
    ZBObjectBase* s = out->obj;
    GC_PushRoot(s);
    const FlexNodeContext* context = FlexNode_Context(node);
    const Style& style = node->GetStyle();
    // Name and data are written only when set, so a plain unnamed node gives a struct without
    // them.
    if (context->name != nullptr) s->SetMemberString("name", context->name, VALUE_FLAGS_ALL);
    if (Value_IsStruct(&context->data)) s->SetMemberObject("data", context->data.obj, VALUE_FLAGS_ALL);
    // Each row pairs a value with the default that is left out. A change of a default in the
    // layout kit has to be followed here, or a struct read back would give a different style.
    const struct {
        const char* name;
        int32_t value, fallback;
        EnumTable table;
    } enums[] = {
        {"alignContent", style.alignContent, ALIGN_FLEX_START, Table(kAlignNames)},
        {"alignItems", style.alignItems, ALIGN_STRETCH, Table(kAlignNames)},
        {"alignSelf", style.alignSelf, ALIGN_AUTO, Table(kAlignNames)},
    };
    for (const auto& e : enums) {
        if (e.value != e.fallback) s->SetMemberString(e.name, EnumToText(e.table, e.value), VALUE_FLAGS_ALL);
    }
    if (!IsUndefined(style.aspectRatio)) PutNumber(s, "aspectRatio", style.aspectRatio);
    if (style.display != DISPLAY_FLEX) s->SetMemberString("display", EnumToText(Table(kDisplayNames), style.display), VALUE_FLAGS_ALL);
    if (!IsUndefined(style.flex)) PutNumber(s, "flex", style.flex);
    // Zero and undefined both mean no member, for growing and shrinking alike.
    if (node->GetStyle().flexGrow != 0 && !IsUndefined(style.flexGrow)) PutNumber(s, "flexGrow", style.flexGrow);
    if (node->GetStyle().flexShrink != 0 && !IsUndefined(style.flexShrink)) PutNumber(s, "flexShrink", style.flexShrink);
    PutValue(s, "flexBasis", style.flexBasis);
    if (style.flexDirection != DIRECTION_COLUMN) {
        s->SetMemberString("flexDirection", EnumToText(Table(kFlexDirectionNames), style.flexDirection), VALUE_FLAGS_ALL);
    }
    if (style.flexWrap != WRAP_NONE) s->SetMemberString("flexWrap", EnumToText(Table(kWrapNames), style.flexWrap), VALUE_FLAGS_ALL);
    // Indexed by gutter number, so the order must follow the gutter constants. Row gaps are
    // written as "gapRow", though "rowGap" is read too.
    const char* const gapNames[3] = {"gapColumn", "gapRow", "gap"};
    for (int32_t g = 0; g < GUTTER_COUNT; ++g) {
        if (!IsUndefined(style.gap[g])) PutNumber(s, gapNames[g], style.gap[g]);
    }
    if (style.justifyContent != JUSTIFY_FLEX_START) {
        s->SetMemberString("justifyContent", EnumToText(Table(kJustifyNames), style.justifyContent), VALUE_FLAGS_ALL);
    }
    if (style.direction != DIR_INHERIT) s->SetMemberString("direction", EnumToText(Table(kDirectionNames), style.direction), VALUE_FLAGS_ALL);
    // These four lists follow the order in PutEdges, with bottom before top.
    static const char* const kMargins[9] = {"marginLeft", "marginRight", "marginBottom", "marginTop", "marginStart",
                                            "marginEnd", "marginHorizontal", "marginVertical", "margin"};
    static const char* const kPaddings[9] = {"paddingLeft", "paddingRight", "paddingBottom", "paddingTop", "paddingStart",
                                             "paddingEnd", "paddingHorizontal", "paddingVertical", "padding"};
    static const char* const kPositions[9] = {"left", "right", "bottom", "top", "start", "end", "horizontal", "vertical", "position"};
    static const char* const kBorders[9] = {"borderLeft", "borderRight", "borderBottom", "borderTop", "borderStart",
                                            "borderEnd", "borderHorizontal", "borderVertical", "border"};
    PutEdges(s, style.margin, kMargins);
    PutEdges(s, style.padding, kPaddings);
    PutEdges(s, style.position, kPositions);
    // Borders are stored as floats; they are turned into lengths here so that PutEdges can write
    // them like the other edges.
    Value borders[EDGE_COUNT];
    for (int32_t e = 0; e < EDGE_COUNT; ++e) borders[e] = IsUndefined(style.border[e]) ? Value{} : Points(style.border[e]);
    PutEdges(s, borders, kBorders);
    if (style.positionType != POSITION_RELATIVE) {
        s->SetMemberString("positionType", EnumToText(Table(kPositionTypeNames), style.positionType), VALUE_FLAGS_ALL);
    }
    PutValue(s, "minWidth", style.minSize[0]);
    PutValue(s, "maxWidth", style.maxSize[0]);
    PutValue(s, "minHeight", style.minSize[1]);
    PutValue(s, "maxHeight", style.maxSize[1]);
    PutValue(s, "width", style.size[0]);
    PutValue(s, "height", style.size[1]);
    // The member is left out for a leaf. Children are converted by recursion in list order, so
    // reading the struct back inserts them at the same positions.
    if (node->ChildCount() > 0) {
        RValue list;
        Value_InitUnset(&list);
        RefArray* array = Array_MakeEmptyValue(&list, s);
        (void)array;
        for (int32_t i = 0; i < node->ChildCount(); ++i) {
            RValue child;
            Value_InitUnset(&child);
            FlexNode_ToStruct(node->GetChild(i), &child);
            Array_PushValue(&list, &child);
            Value_Free(&child);
        }
        s->SetMemberValue("nodes", &list, VALUE_FLAGS_ALL);
        Value_Free(&list);
    }
    // A node with a panel writes both members even when the list is empty or clipping is off, so
    // that reading it back makes a panel again.
    if (context->container != nullptr) {
        RValue list;
        Value_InitUnset(&list);
        Array_MakeEmptyValue(&list, s);
        for (const auto& element : context->container->elements) {
            RValue item;
            Value_InitUnset(&item);
            element->ToStruct(&item);
            Array_PushValue(&list, &item);
            Value_Free(&item);
        }
        s->SetMemberValue("layerElements", &list, VALUE_FLAGS_ALL);
        Value_Free(&list);
        s->SetMemberBool("clipContent", context->container->clipContent, VALUE_FLAGS_ALL);
    }
    GC_PopRoot();
}

void FlexNode_ToStructByIndex(int32_t index, RValue* out)
{
    // Three outcomes: unset for an index outside the table, undefined for a deleted node, and the
    // struct for a live one. The undefined value is set first and simply stays when there is no
    // node.
    Value_Free(out);
    if (index < 0 || index >= FlexNode_Count()) {
        Value_InitUnset(out);
        return;
    }
    Value_InitUndefined(out);
    if (FlexNode* node = FlexNode_FromIndex(index)) FlexNode_ToStruct(node, out);
}
