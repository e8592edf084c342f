// The flex-panel built-ins: node trees for scripts, their styles, layouts
// and measure functions, and insertion into UI layers that are on screen.
//
// Every built-in checks the argument count it was given before it reads an
// argument, whatever count it was registered with.
#include "uilayer/FlexPanel_Functions.h"

#include <cmath>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "support/Support_Json.h"
#include "uilayer/FlexPanel_Node.h"
#include "uilayer/UILayer_Main.h"

using namespace qnflex;
using qn::uilayer::UILayerContainer;

namespace {

// Turns the text given to flexpanel_create_node into a value. FlexPanel_InitFunctions sets it
// before it registers the built-ins, so it is in place by the time a script can reach
// F_FlexpanelCreateNode.
FlexPanelJsonParser s_parseJson = nullptr;

// The style built-ins are named by their family and property.
bool CountAtLeast(int32_t argc, int32_t need, const char* name, const char* property = "")
{
    // The error text joins name and property, so the shared style handlers can pass a family
    // prefix and a suffix. A caller that gets false must return without touching args, since the
    // missing entries may not exist.
    if (argc >= need) return true;
    RaiseScriptError("%s%s: expected at least %d arguments, got %d", name, property, need, argc);
    return false;
}

// The liveness test that NodeArg hands to Arg_GetRefChecked: a reference index is live while
// FlexNode_FromIndex still finds a node for it.
bool IsLive(int32_t index) { return FlexNode_FromIndex(index) != nullptr; }

// Resolves argument n to a node. The caller must have checked the argument count already, and must
// stop on null, because the error has been raised by then.
FlexNode* NodeArg(const RValue* args, int32_t n)
{
    const int32_t index = Arg_GetRefChecked(args, n, REFTYPE_FLEXPANEL, IsLive, false, false);
    FlexNode* node = FlexNode_FromIndex(index);
    if (node == nullptr) RaiseScriptError("invalid flexpanel node at argument %d", n);
    return node;
}

// The node of argument 0 after the count check; null with the error raised.
FlexNode* FirstNode(int32_t argc, int32_t need, const RValue* args, const char* name, const char* property = "")
{
    // The count test comes first, so args[0] is not read when the call had too few arguments.
    return CountAtLeast(argc, need, name, property) ? NodeArg(args, 0) : nullptr;
}

// Prefixes for error texts. FirstNode gets one of them with a property name, so kGetter and
// "flex_grow" report as flexpanel_node_style_get_flex_grow.
constexpr const char* kGetter = "flexpanel_node_style_get_";
constexpr const char* kSetter = "flexpanel_node_style_set_";

// The lookups below hand over whatever they found, so node may be null here, for example when no
// child has the wanted name.
void SetNodeResult(RValue& result, const FlexNode* node) { FlexNode_SetRef(&result, node); }

// Answers a style value to the script as a struct with the members value and unit. The old result
// is released first because it is overwritten with a new struct.
void SetValueStruct(RValue& result, const Value& v)
{
    Value_Free(&result);
    Value_InitUnset(&result);
    Value_NewStruct(&result);
    Struct_MakePlain(&result);
    // Undefined and auto carry no number, so their value reads as NaN and the script has to look
    // at unit to tell them apart. A width of 50 percent reads as value 50 with UNIT_PERCENT.
    result.obj->SetMemberReal("value", v.unit == UNIT_UNDEFINED || v.unit == UNIT_AUTO ? NAN : double(v.value), VALUE_FLAGS_ALL);
    result.obj->SetMemberInt("unit", v.unit, VALUE_FLAGS_ALL);
}

// Climbs from node to its root and compares each step, starting with node itself, so a node counts
// as its own ancestor. The insert built-in calls it after it has made sure that the child has no
// parent; the child can then match only as the new parent itself or as the root of the new
// parent's tree.
bool IsAncestorOrSelf(const FlexNode* candidate, const FlexNode* node)
{
    for (const FlexNode* n = node; n != nullptr; n = n->GetParent()) {
        if (n == candidate) return true;
    }
    return false;
}

// A node without a container belongs to no UI layer yet and so is not a root. Deletion and
// insertion both ask this, because a layer's root node must stay where it is for as long as the
// layer uses it.
bool IsLayerRoot(const FlexNode* node)
{
    const UILayerContainer* container = FlexNode_GetContainer(node);
    return container != nullptr && container->IsRoot();
}

// ---- nodes ----------------------------------------------------------------------

void F_FlexpanelCreateNode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The node is made and put in the result before its data is read, so the script gets a
    // reference even when the data turns out to be bad and an error is raised.
    FlexNode* node = FlexNode_Create(nullptr);
    SetNodeResult(result, node);
    // No argument, or undefined, asks for a node with default settings.
    if (argc < 1 || Value_Kind(&args[0]) == VALUE_UNDEFINED) return;
    RValue parsed;
    Value_InitUndefined(&parsed);
    const RValue* data = &args[0];
    // A struct is used directly; anything else is read as text and parsed into the local value,
    // which data then points to.
    if (!Value_IsStruct(data)) {
        if (!s_parseJson(&parsed, Arg_GetString(args, 0))) {
            RaiseScriptError("json parsing error - %s", Json_LastError());
            return;
        }
        data = &parsed;
    }
    // The outcome is kept in a local so that the parsed value can be released before the error is
    // raised. When the script passed a struct, parsed is still undefined at that point.
    const bool ok = FlexNode_FromStruct(node, data);
    Value_Free(&parsed);
    if (!ok) RaiseScriptError("%s", g_FlexPanelLastMessage);
}

void F_FlexpanelDeleteNode(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountAtLeast(argc, 1, "flexpanel_delete_node")) return;
    // Looks the node up without NodeArg, so that a reference to a node that is gone gets the
    // message about an earlier deletion instead of the general one.
    FlexNode* node = FlexNode_FromIndex(int32_t(uint32_t(Arg_GetRefIndex(args, 0, REFTYPE_FLEXPANEL, false))));
    if (node == nullptr) {
        RaiseScriptError("Flexpanel node has already been deleted");
        return;
    }
    if (IsLayerRoot(node)) {
        RaiseScriptError("The root node of a UI layer cannot be deleted");
        return;
    }
    // The second argument is optional, and leaving it out counts as false. The count is tested
    // first so that args[1] is not read when it was not passed.
    FlexNode_Delete(node, argc >= 2 && Arg_GetBool(args, 1));
}

// The orders of an inserted subtree end just below the nearest panel above
// that has elements, so its elements draw beneath that panel's.
void FitElementOrders(FlexNode* parent, UILayerContainer* inserted)
{
    // The walk starts at the new parent, so the inserted container is not compared with itself.
    for (FlexNode* n = parent; n != nullptr; n = n->GetParent()) {
        const UILayerContainer* above = FlexNode_GetContainer(n);
        const int32_t b = above != nullptr ? above->MaxElementOrder() : 0;
        // A maximum of 0 is taken as having no elements, the same as a panel without a container,
        // and the search goes on one level up. If no level has elements, the orders stay as they
        // were.
        if (b == 0) continue;
        // Moves the whole subtree by one amount, which keeps its inner order. With b = 10 and a
        // subtree maximum of 4 the shift is 5, so the highest inserted order becomes 9, one below
        // the panel's.
        inserted->ShiftElementOrders(b - inserted->MaxSubtreeOrder() - 1);
        return;
    }
}

// Works in three stages: all the checks, then the change to the node tree, then the update of the
// UI layer if the parent is in one. Nothing is changed until every check has passed, so a refused
// call leaves both trees as they were.
void F_FlexpanelNodeInsertChild(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* parent = FirstNode(argc, 3, args, "flexpanel_node_insert_child");
    if (parent == nullptr) return;
    FlexNode* child = NodeArg(args, 1);
    if (child == nullptr) return;
    // A child must be taken out of its old parent first; it is not moved over silently.
    if (child->GetParent() != nullptr) {
        RaiseScriptError("cannot insert child that is already added to another flexpanel node");
        return;
    }
    // A node inside itself would make layout and deletion recurse for ever,
    // and a recursive delete of the new parent would free the UI layer.
    if (IsAncestorOrSelf(child, parent)) {
        RaiseScriptError("cannot insert a flexpanel node into itself or its own subtree");
        return;
    }
    if (IsLayerRoot(child)) {
        RaiseScriptError("cannot insert the root node of a UI layer into another flexpanel node");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 2);
    // An index equal to the child count is allowed and appends. With 3 children, 0 to 3 are
    // accepted and 4 raises the error.
    if (index < 0 || index > parent->ChildCount()) {
        RaiseScriptError("cannot insert child at index %d, only %d children in this node", index, parent->ChildCount());
        return;
    }
    // This only reports to the console that a script measure function is about to lose its effect;
    // the insertion goes on.
    if (Value_Kind(FlexNode_MeasureFunction(parent)) != VALUE_UNDEFINED) {
        const char* name = FlexNode_Context(parent)->name;
        g_DebugConsole.Output("flexpanel_node_insert_child :: removing measure function from node %s\n", name != nullptr ? name : "");
    }
    // A node has either children or a measure callback. F_FlexpanelNodeSetMeasureFunction refuses
    // a node with children, and this line keeps the same rule from the other side, so it has to
    // come before InsertChild.
    parent->SetMeasureFunc(nullptr);
    parent->InsertChild(child, index);
    // Applies to a child that already has a container at this point, such as one that was part of
    // a layer before.
    if (UILayerContainer* inserted = FlexNode_GetContainer(child)) FitElementOrders(parent, inserted);
    // Without a layer above, the tree is not part of any UI and the node change is all there is to
    // do.
    CUILayer* layer = qn::uilayer::FindLayerAbove(parent);
    if (layer == nullptr) return;
    // Containers must exist for the child before its elements can be attached through one two
    // lines below.
    FlexNode_EnsureContainers(child);
    FlexNode_GetContainer(parent)->InstallMeasureFunctions();
    // Elements can be attached only when the layer has a room layer to hold them. The layout below
    // runs in either case, since the new child changes the sizes and positions around it.
    if (layer->m_roomLayer != nullptr) FlexNode_GetContainer(child)->AttachElements(layer->m_roomLayer, true);
    UILayer_LayoutForKind(layer);
}

void F_FlexpanelNodeRemoveChild(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* parent = FirstNode(argc, 2, args, "flexpanel_node_remove_child");
    FlexNode* child = parent != nullptr ? NodeArg(args, 1) : nullptr;
    if (child == nullptr) return;
    // Also catches a child that has no parent at all, and a deeper descendant: only a direct child
    // may be removed.
    if (child->GetParent() != parent) {
        RaiseScriptError("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    parent->RemoveChild(child);
}

void F_FlexpanelNodeRemoveAllChildren(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_remove_all_children")) node->RemoveAllChildren();
}

void F_FlexpanelNodeGetNumChildren(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_get_num_children")) Result_SetReal(result, node->ChildCount());
}

// The node itself when named so, else the first match below its children.
FlexNode* FindFrom(FlexNode* node, const char* name, int32_t hash)
{
    const FlexNodeContext* context = FlexNode_Context(node);
    // A null name selects the comparison by hash. In a search by name the node's own name is
    // tested for null first, because a node may be unnamed and strcmp needs two texts.
    if (name != nullptr ? context->name != nullptr && std::strcmp(context->name, name) == 0 : context->nameHash == hash) return node;
    for (int32_t i = 0; i < node->ChildCount(); ++i) {
        // The search goes depth first: everything below child 0 is tried before child 1, and the
        // first match ends it. With duplicate names the earliest in that order is found.
        if (FlexNode* found = FlexNode_FindByName(node->GetChild(i), name, hash)) return found;
    }
    return nullptr;
}

void F_FlexpanelNodeGetChild(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The result is set to undefined before any argument is checked, so a call that raises an
    // error does not leave an old value in it.
    Value_Free(&result);
    Value_InitUndefined(&result);
    FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_get_child");
    if (node == nullptr) return;
    // A string searches the node and its whole subtree by name, while a number picks a direct
    // child by its position. The hash passed with a name is not used by the comparison in
    // FindFrom.
    if (Value_Kind(&args[1]) == VALUE_STRING) SetNodeResult(result, FindFrom(node, Arg_GetString(args, 1), 0));
    else SetNodeResult(result, node->GetChild(Arg_GetInt32(args, 1)));
}

void F_FlexpanelNodeGetChildHash(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_Free(&result);
    Value_InitUndefined(&result);
    FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_get_child_hash");
    if (node == nullptr) return;
    // A string is still searched by name here; any other value is taken as a name hash, not as a
    // child position as in F_FlexpanelNodeGetChild.
    if (Value_Kind(&args[1]) == VALUE_STRING) SetNodeResult(result, FindFrom(node, Arg_GetString(args, 1), 0));
    else SetNodeResult(result, FindFrom(node, nullptr, Arg_GetInt32(args, 1)));
}

void F_FlexpanelNodeGetStruct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_get_struct")) FlexNode_ToStruct(node, &result);
}

void F_FlexpanelNodeGetParent(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_Free(&result);
    Value_InitUndefined(&result);
    if (FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_get_parent")) SetNodeResult(result, node->GetParent());
}

void F_FlexpanelNodeGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_Free(&result);
    Value_InitUndefined(&result);
    FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_get_name");
    // An unnamed node leaves the result undefined, which lets a script tell it from a node whose
    // name is an empty text.
    if (node != nullptr && FlexNode_Context(node)->name != nullptr) Value_InitStringCopy(&result, FlexNode_Context(node)->name);
}

void F_FlexpanelNodeSetName(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_set_name")) FlexNode_SetName(node, Arg_GetString(args, 1));
}

void F_FlexpanelNodeGetData(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_get_data");
    if (node == nullptr) return;
    FlexNodeContext* context = FlexNode_Context(node);
    // The first read of a node without data gives it an empty struct. The struct is stored on the
    // node and the answer is then taken from there, so the next call finds it and makes no second
    // one.
    if (!Value_IsStruct(&context->data)) {
        RValue fresh;
        Value_InitUnset(&fresh);
        Value_NewStruct(&fresh);
        Struct_MakePlain(&fresh);
        FlexNode_SetData(node, &fresh);
        Value_Free(&fresh);
    }
    Value_Free(&result);
    Value_CopyConstruct(&result, &context->data);
}

void F_FlexpanelNodeSetData(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_set_data");
    // A value that is not a struct is ignored without an error, and the node keeps the data it
    // had.
    if (node != nullptr && Value_IsStruct(&args[1])) FlexNode_SetData(node, &args[1]);
}

void F_FlexpanelNodeGetMeasureFunction(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_get_measure_function");
    if (node == nullptr) return;
    Value_Free(&result);
    Value_CopyConstruct(&result, FlexNode_MeasureFunction(node));
}

// The one callback given to the layout for every node with a script measure function. It gets the
// node as an argument, and through it the call reaches the function stored by
// FlexNode_SetMeasureFunction.
Size ScriptMeasure(FlexNode* node, float w, int32_t wm, float h, int32_t hm) { return FlexNode_CallMeasureFunction(node, w, wm, h, hm); }

void F_FlexpanelNodeSetMeasureFunction(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_set_measure_function");
    if (node == nullptr) return;
    const bool none = Value_Kind(&args[1]) == VALUE_UNDEFINED;
    // Undefined is accepted as a request to remove the function; other values must be functions. A
    // node with children is refused in both cases.
    if (node->ChildCount() > 0 || (!none && !Value_IsFunction(&args[1]))) {
        RaiseScriptError("Unable to set measure function on flexpanel node");
        return;
    }
    FlexNode_SetMeasureFunction(node, &args[1]);
    // Stores the two halves together: the script value on the node above, the native callback
    // here. With undefined the callback is null, so the layout does not call into script for this
    // node.
    node->SetMeasureFunc(none ? nullptr : ScriptMeasure);
}

void F_FlexpanelCalculateLayout(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Has its own count check because its message differs from that of CountAtLeast, and so uses
    // NodeArg directly instead of FirstNode.
    if (argc < 1) {
        RaiseScriptError("flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in \n");
        return;
    }
    FlexNode* node = NodeArg(args, 0);
    if (node == nullptr) return;
    // Width and height are optional: a missing or undefined one becomes kUndefined, which leaves
    // that dimension open for the layout to work out.
    const auto size = [&](int32_t n) {
        return argc > n && Value_Kind(&args[n]) != VALUE_UNDEFINED ? float(Arg_GetReal(args, n)) : kUndefined;
    };
    const int32_t direction = argc > 3 ? Arg_GetInt32(args, 3) : DIR_INHERIT;
    // Leaving out the fifth argument counts as true. The marking must come before CalculateLayout
    // to have any effect on this pass.
    if (argc <= 4 || Arg_GetBool(args, 4)) FlexNode_MarkMeasuredDirty(node);
    node->CalculateLayout(size(1), size(2), direction);
}

void F_FlexpanelNodeLayoutGetPosition(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 1, args, "flexpanel_node_layout_get_position");
    if (node == nullptr) return;
    // An undefined width means the node has not been laid out yet. If it sits in a UI layer, that
    // layer is laid out now so that the numbers below are current; a node outside any layer keeps
    // its undefined values.
    if (IsUndefined(node->GetLayout().width)) {
        if (CUILayer* layer = qn::uilayer::FindLayerAbove(node)) UILayer_LayoutForKind(layer);
    }
    // Positions are relative to the parent unless the second argument is given and false.
    const bool relative = argc < 2 || Value_Kind(&args[1]) == VALUE_UNDEFINED || Arg_GetBool(args, 1);
    float x = 0, y = 0;
    if (!relative) {
        // Each node's left and top count from its parent, so the absolute offset is the sum over
        // all ancestors. A node at left 5 in a parent at 20 in a root at 100 gets x = 120 and
        // reports left 125. Width and height take no offset.
        for (const FlexNode* n = node->GetParent(); n != nullptr; n = n->GetParent()) {
            x += n->GetLayout().left;
            y += n->GetLayout().top;
        }
    }
    const Layout& l = node->GetLayout();
    Value_Free(&result);
    Value_InitUnset(&result);
    Value_NewStruct(&result);
    Struct_MakePlain(&result);
    ZBObjectBase* s = result.obj;
    const struct {
        const char* name;
        float value;
    } numbers[] = {
        {"left", l.left + x},
        {"top", l.top + y},
        {"width", l.width},
        {"height", l.height},
        {"bottom", node->LayoutBottom() + y},
        {"right", node->LayoutRight() + x},
    };
    for (const auto& row : numbers) s->SetMemberReal(row.name, double(row.value), VALUE_FLAGS_ALL);
    s->SetMemberBool("hadOverflow", l.hadOverflow, VALUE_FLAGS_ALL);
    s->SetMemberInt("direction", l.direction, VALUE_FLAGS_ALL);
    const char* const paddings[4] = {"paddingLeft", "paddingTop", "paddingRight", "paddingBottom"};
    const char* const margins[4] = {"marginLeft", "marginTop", "marginRight", "marginBottom"};
    // The edge indexes the two name lists as well as the layout's arrays, so the names must stay
    // in the order of the EDGE_ values.
    for (int32_t edge = EDGE_LEFT; edge <= EDGE_BOTTOM; ++edge) {
        s->SetMemberReal(paddings[edge], double(l.padding[edge]), VALUE_FLAGS_ALL);
        s->SetMemberReal(margins[edge], double(l.margin[edge]), VALUE_FLAGS_ALL);
    }
}

void F_FlexpanelSetRoundingScale(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountAtLeast(argc, 1, "flexpanel_set_rounding_scale")) return;
    const double scale = Arg_GetReal(args, 0);
    // NaN and the infinities fail the finite test. Zero is accepted and stored.
    if (!std::isfinite(scale) || scale < 0) {
        RaiseScriptError("rounding scale factor must be a finite non-negative number");
        return;
    }
    // The factor lives in the shared configuration, not in a node, and no layout is run here; it
    // counts from the next one on.
    FlexNode_Config()->pointScaleFactor = float(scale);
}

void F_FlexpanelGetRoundingScale(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, FlexNode_Config()->pointScaleFactor);
}

// ---- styles -------------------------------------------------------------------------

// Integer styles: read and written as they are.
int32_t Style::*const kIntegerStyles[] = {&Style::alignContent, &Style::alignItems,     &Style::alignSelf,  &Style::direction,
                                           &Style::flexDirection, &Style::flexWrap,     &Style::justifyContent, &Style::positionType,
                                           &Style::display};
// Runs parallel to kIntegerStyles: Row indexes both, so an entry added or moved in one must be
// added or moved in the other.
const char* const kIntegerNames[] = {"align_content", "align_items", "align_self", "direction", "flex_direction",
                                     "flex_wrap",     "justify_content", "position_type", "display"};
// Must be the index of display in the two lists above, because F_SetInteger uses it to recognise
// the one style with an effect outside the node.
constexpr int kDisplayRow = 8;

// Each row becomes a function of its own. A built-in gets no hint which name it was called by, so
// the property has to be fixed in the function itself.
template <int Row> void F_GetInteger(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (FlexNode* node = FirstNode(argc, 1, args, kGetter, kIntegerNames[Row])) Result_SetReal(result, node->GetStyle().*kIntegerStyles[Row]);
}

template <int Row> void F_SetInteger(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 2, args, kSetter, kIntegerNames[Row]);
    if (node == nullptr) return;
    const int32_t value = Arg_GetInt32(args, 1);
    node->EditStyle().*kIntegerStyles[Row] = value;
    // Changing display also shows or hides the elements of the node's container. A node without a
    // container has just its style changed.
    if (Row == kDisplayRow) {
        if (UILayerContainer* container = FlexNode_GetContainer(node)) container->SetElementsVisible(value != DISPLAY_NONE);
    }
}

// Number styles; the factors read 0 while unset, as the kit's own do.
float Style::*const kNumberStyles[] = {&Style::aspectRatio, &Style::flex, &Style::flexGrow, &Style::flexShrink};
// Runs parallel to kNumberStyles. The two flex factors must stay at index 2 and 3, because
// F_GetNumber tells them apart by Row >= 2.
const char* const kNumberNames[] = {"aspect_ratio", "flex", "flex_grow", "flex_shrink"};

template <int Row> void F_GetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 1, args, kGetter, kNumberNames[Row]);
    if (node == nullptr) return;
    const float v = node->GetStyle().*kNumberStyles[Row];
    // An unset flex_grow or flex_shrink reads as 0, while an unset aspect_ratio or flex is passed
    // on as undefined.
    Result_SetReal(result, Row >= 2 && IsUndefined(v) ? 0.0 : double(v));
}

template <int Row> void F_SetNumber(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (FlexNode* node = FirstNode(argc, 2, args, kSetter, kNumberNames[Row])) node->EditStyle().*kNumberStyles[Row] = float(Arg_GetReal(args, 1));
}

// Tests the half-open range from 0 up to, but not including, count. The callers use -1 to stand
// for a missing node, which fails here.
bool InRange(int32_t v, int32_t count) { return v >= 0 && v < count; }

void F_GetGap(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_style_get_gap");
    // With a null node the gutter becomes -1 and the range test below fails, so node is not used.
    // The same pattern guards the border and edge built-ins. A gutter out of range is ignored
    // without an error.
    const int32_t gutter = node != nullptr ? Arg_GetInt32(args, 1) : -1;
    if (InRange(gutter, GUTTER_COUNT)) Result_SetReal(result, node->GetStyle().gap[gutter]);
}

void F_SetGap(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 3, args, "flexpanel_node_style_set_gap");
    const int32_t gutter = node != nullptr ? Arg_GetInt32(args, 1) : -1;
    if (InRange(gutter, GUTTER_COUNT)) node->EditStyle().gap[gutter] = float(Arg_GetReal(args, 2));
}

void F_GetBorder(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 2, args, "flexpanel_node_style_get_border");
    const int32_t edge = node != nullptr ? Arg_GetInt32(args, 1) : -1;
    if (InRange(edge, EDGE_COUNT)) Result_SetReal(result, node->GetStyle().border[edge]);
}

void F_SetBorder(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 3, args, "flexpanel_node_style_set_border");
    const int32_t edge = node != nullptr ? Arg_GetInt32(args, 1) : -1;
    if (InRange(edge, EDGE_COUNT)) node->EditStyle().border[edge] = float(Arg_GetReal(args, 2));
}

// Styles with a unit, and what each setter makes of a unit: 'A' auto for
// every other unit (width, height), 'B' auto for 3 and nothing for others
// (flex basis), 'L' undefined for 0 and nothing for others (limits).
struct UnitStyle {
    // The property part of the built-in's name, joined to kGetter or kSetter in error texts.
    const char* name;
    // A function instead of a pointer to member, since C++ has no pointer to member for a single
    // array element such as size[0].
    Value* (*field)(Style&);
    char rule;
};
// The position in this table is the Row number used in kFlexPanelBuiltins: F_SetUnit<3> there is
// min_width here.
const UnitStyle kUnitStyles[] = {
    {"flex_basis", [](Style& s) { return &s.flexBasis; }, 'B'},
    {"width", [](Style& s) { return &s.size[0]; }, 'A'},
    {"height", [](Style& s) { return &s.size[1]; }, 'A'},
    {"min_width", [](Style& s) { return &s.minSize[0]; }, 'L'},
    {"max_width", [](Style& s) { return &s.maxSize[0]; }, 'L'},
    {"min_height", [](Style& s) { return &s.minSize[1]; }, 'L'},
    {"max_height", [](Style& s) { return &s.maxSize[1]; }, 'L'},
};

template <int Row> void F_GetUnit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 1, args, kGetter, kUnitStyles[Row].name);
    if (node == nullptr) return;
    // The field functions need a style they could change, so the getter gives them a copy and the
    // node's own style is not opened for editing.
    Style copy = node->GetStyle();
    SetValueStruct(result, *kUnitStyles[Row].field(copy));
}

template <int Row> void F_SetUnit(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const UnitStyle& row = kUnitStyles[Row];
    FlexNode* node = FirstNode(argc, 3, args, kSetter, row.name);
    if (node == nullptr) return;
    const float value = float(Arg_GetReal(args, 1));
    // An undefined unit reads as 0.
    const int32_t unit = Value_Kind(&args[2]) == VALUE_UNDEFINED ? 0 : Arg_GetInt32(args, 2);
    // Points and percent are handled alike for every row; the rule decides on the rest. With an
    // undefined unit, width becomes auto, min_width becomes undefined and flex_basis stays as it
    // was. The number is ignored in all of these cases.
    Value* target = row.field(node->EditStyle());
    if (unit == UNIT_POINT) *target = Points(value);
    else if (unit == UNIT_PERCENT) *target = Percent(value);
    else if (row.rule == 'A' || (row.rule == 'B' && unit == UNIT_AUTO)) *target = AutoValue();
    else if (row.rule == 'L' && unit == UNIT_UNDEFINED) *target = Value{};
}

// Edge styles with a unit.
Value* EdgesOf(Style& s, int Row)
{
    // Each array decays to a pointer to its first edge, so the caller can index the answer by
    // edge. The order must match kEdgeGetters and kEdgeSetters.
    Value* const all[3] = {s.margin, s.padding, s.position};
    return all[Row];
}
// Full names instead of prefix and property, because F_SetEdge also prints them whole in its own
// messages.
const char* const kEdgeGetters[] = {"flexpanel_node_style_get_margin", "flexpanel_node_style_get_padding", "flexpanel_node_style_get_position"};
const char* const kEdgeSetters[] = {"flexpanel_node_style_set_margin", "flexpanel_node_style_set_padding", "flexpanel_node_style_set_position"};
constexpr int kMarginRow = 0, kPaddingRow = 1;

template <int Row> void F_GetEdge(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    FlexNode* node = FirstNode(argc, 2, args, kEdgeGetters[Row]);
    const int32_t edge = node != nullptr ? Arg_GetInt32(args, 1) : -1;
    if (!InRange(edge, EDGE_COUNT)) return;
    Style copy = node->GetStyle();
    SetValueStruct(result, EdgesOf(copy, Row)[edge]);
}

template <int Row> void F_SetEdge(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Position differs from margin and padding in two ways: its unit is a required argument, and a
    // bad edge or unit is ignored where the other two raise an error.
    const bool position = Row != kMarginRow && Row != kPaddingRow;
    FlexNode* node = FirstNode(argc, position ? 4 : 3, args, kEdgeSetters[Row]);
    if (node == nullptr) return;
    const int32_t edge = Arg_GetInt32(args, 1);
    const float value = float(Arg_GetReal(args, 2));
    if (position) {
        const int32_t unit = Value_Kind(&args[3]) == VALUE_UNDEFINED ? 0 : Arg_GetInt32(args, 3);
        if (!InRange(edge, EDGE_COUNT)) return;
        Value* target = &EdgesOf(node->EditStyle(), Row)[edge];
        // An undefined unit clears the position on that edge. Auto and unknown units match no
        // branch and leave the old value.
        if (unit == UNIT_UNDEFINED) *target = Value{};
        else if (unit == UNIT_POINT) *target = Points(value);
        else if (unit == UNIT_PERCENT) *target = Percent(value);
        return;
    }
    // Margin and padding take points when no unit is given, so a margin call with just the value 8
    // stores Points(8).
    const int32_t unit = argc > 3 ? Arg_GetInt32(args, 3) : UNIT_POINT;
    if (!InRange(edge, EDGE_COUNT)) {
        RaiseScriptError("%s() - invalid edge parameter value", kEdgeSetters[Row]);
        return;
    }
    // Auto is allowed for margins but not for paddings.
    if (unit != UNIT_POINT && unit != UNIT_PERCENT && !(Row == kMarginRow && unit == UNIT_AUTO)) {
        RaiseScriptError("%s() - invalid unit parameter value", kEdgeSetters[Row]);
        return;
    }
    // Only auto on a margin can reach the last branch, since the check above has turned away every
    // other unit. The value is then not used.
    EdgesOf(node->EditStyle(), Row)[edge] = unit == UNIT_POINT ? Points(value) : unit == UNIT_PERCENT ? Percent(value) : AutoValue();
}

// Each row holds the script name, the handler and the argument count it is registered with. The
// template numbers are positions in the style tables above, so F_SetInteger<8> is display and
// F_SetEdge<2> is position; reordering one of those tables means renumbering both its get and set
// rows here.
const BuiltinRow kFlexPanelBuiltins[] = {
    {"flexpanel_create_node", F_FlexpanelCreateNode, -1},
    {"flexpanel_delete_node", F_FlexpanelDeleteNode, -1},
    {"flexpanel_node_insert_child", F_FlexpanelNodeInsertChild, 3},
    {"flexpanel_node_remove_child", F_FlexpanelNodeRemoveChild, 2},
    {"flexpanel_node_remove_all_children", F_FlexpanelNodeRemoveAllChildren, 1},
    {"flexpanel_node_get_num_children", F_FlexpanelNodeGetNumChildren, 1},
    {"flexpanel_node_get_child", F_FlexpanelNodeGetChild, 2},
    {"flexpanel_node_get_child_hash", F_FlexpanelNodeGetChildHash, 2},
    {"flexpanel_node_get_struct", F_FlexpanelNodeGetStruct, 1},
    {"flexpanel_node_get_parent", F_FlexpanelNodeGetParent, 1},
    {"flexpanel_node_get_name", F_FlexpanelNodeGetName, 1},
    {"flexpanel_node_set_name", F_FlexpanelNodeSetName, 2},
    {"flexpanel_node_get_data", F_FlexpanelNodeGetData, 1},
    {"flexpanel_node_set_data", F_FlexpanelNodeSetData, 2},
    {"flexpanel_node_get_measure_function", F_FlexpanelNodeGetMeasureFunction, 1},
    {"flexpanel_node_set_measure_function", F_FlexpanelNodeSetMeasureFunction, 2},
    {"flexpanel_calculate_layout", F_FlexpanelCalculateLayout, 4},
    {"flexpanel_node_layout_get_position", F_FlexpanelNodeLayoutGetPosition, -1},
    {"flexpanel_set_rounding_scale", F_FlexpanelSetRoundingScale, 1},
    {"flexpanel_get_rounding_scale", F_FlexpanelGetRoundingScale, 0},
    {"flexpanel_node_style_get_align_content", F_GetInteger<0>, 1},
    {"flexpanel_node_style_get_align_items", F_GetInteger<1>, 1},
    {"flexpanel_node_style_get_align_self", F_GetInteger<2>, 1},
    {"flexpanel_node_style_get_aspect_ratio", F_GetNumber<0>, 1},
    {"flexpanel_node_style_get_display", F_GetInteger<8>, 1},
    {"flexpanel_node_style_get_flex", F_GetNumber<1>, 1},
    {"flexpanel_node_style_get_flex_grow", F_GetNumber<2>, 1},
    {"flexpanel_node_style_get_flex_shrink", F_GetNumber<3>, 1},
    {"flexpanel_node_style_get_flex_basis", F_GetUnit<0>, 1},
    {"flexpanel_node_style_get_flex_direction", F_GetInteger<4>, 1},
    {"flexpanel_node_style_get_flex_wrap", F_GetInteger<5>, 1},
    {"flexpanel_node_style_get_gap", F_GetGap, 2},
    {"flexpanel_node_style_get_position", F_GetEdge<2>, 2},
    {"flexpanel_node_style_get_justify_content", F_GetInteger<6>, 1},
    {"flexpanel_node_style_get_direction", F_GetInteger<3>, 1},
    {"flexpanel_node_style_get_margin", F_GetEdge<0>, 2},
    {"flexpanel_node_style_get_padding", F_GetEdge<1>, 2},
    {"flexpanel_node_style_get_border", F_GetBorder, 2},
    {"flexpanel_node_style_get_position_type", F_GetInteger<7>, 1},
    {"flexpanel_node_style_get_min_width", F_GetUnit<3>, 1},
    {"flexpanel_node_style_get_max_width", F_GetUnit<4>, 1},
    {"flexpanel_node_style_get_min_height", F_GetUnit<5>, 1},
    {"flexpanel_node_style_get_max_height", F_GetUnit<6>, 1},
    {"flexpanel_node_style_get_width", F_GetUnit<1>, 1},
    {"flexpanel_node_style_get_height", F_GetUnit<2>, 1},
    {"flexpanel_node_style_set_align_content", F_SetInteger<0>, 2},
    {"flexpanel_node_style_set_align_items", F_SetInteger<1>, 2},
    {"flexpanel_node_style_set_align_self", F_SetInteger<2>, 2},
    {"flexpanel_node_style_set_aspect_ratio", F_SetNumber<0>, 2},
    {"flexpanel_node_style_set_display", F_SetInteger<8>, 2},
    {"flexpanel_node_style_set_flex", F_SetNumber<1>, 2},
    {"flexpanel_node_style_set_flex_grow", F_SetNumber<2>, 2},
    {"flexpanel_node_style_set_flex_shrink", F_SetNumber<3>, 2},
    {"flexpanel_node_style_set_flex_basis", F_SetUnit<0>, 3},
    {"flexpanel_node_style_set_flex_direction", F_SetInteger<4>, 2},
    {"flexpanel_node_style_set_flex_wrap", F_SetInteger<5>, 2},
    {"flexpanel_node_style_set_gap", F_SetGap, 3},
    {"flexpanel_node_style_set_position", F_SetEdge<2>, 4},
    {"flexpanel_node_style_set_justify_content", F_SetInteger<6>, 2},
    {"flexpanel_node_style_set_direction", F_SetInteger<3>, 2},
    {"flexpanel_node_style_set_margin", F_SetEdge<0>, 3},
    {"flexpanel_node_style_set_padding", F_SetEdge<1>, 3},
    {"flexpanel_node_style_set_border", F_SetBorder, 3},
    {"flexpanel_node_style_set_position_type", F_SetInteger<7>, 2},
    {"flexpanel_node_style_set_min_width", F_SetUnit<3>, 3},
    {"flexpanel_node_style_set_max_width", F_SetUnit<4>, 3},
    {"flexpanel_node_style_set_min_height", F_SetUnit<5>, 3},
    {"flexpanel_node_style_set_max_height", F_SetUnit<6>, 3},
    {"flexpanel_node_style_set_width", F_SetUnit<1>, 3},
    {"flexpanel_node_style_set_height", F_SetUnit<2>, 3},
};

} // namespace

// The parser is stored before the rows are added, so no built-in is known to scripts while
// s_parseJson is still null. parseJson must not be null, as F_FlexpanelCreateNode calls it without
// a test.
void FlexPanel_InitFunctions(FlexPanelJsonParser parseJson)
{
    s_parseJson = parseJson;
    Function_AddRows(kFlexPanelBuiltins);
}
