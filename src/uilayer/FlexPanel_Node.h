// Flex-panel nodes: the layout kit's nodes with the context scripts and
// UI layers hang on them, in one table whose index is the node's handle.
//
// What always holds: a node's table entry points to it from its creation to
// its deletion and is null afterwards (indices are never reused), so a
// handle to a deleted node is recognised; a node's context is owned by it,
// and a context's container, when set, is owned through it (deleting the
// node deletes the panel). Data structs and measure functions are kept alive
// by one collector proxy that marks them while their nodes live.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "kits/flex/FlexKit.h"

namespace qn::uilayer {
class UILayerContainer;
}

struct FlexNodeContext {
    char* name = nullptr;   // owned, null when unnamed
    RValue data;            // a struct, or unset when none
    int32_t nameHash = 0;   // the name's variable slot id, 0 when unnamed
    int32_t nodeIndex = -1;
    qn::uilayer::UILayerContainer* container = nullptr; // owned through the node
};

using FlexNode = qnflex::CNode;

// The reference type of node handles.
inline constexpr int32_t REFTYPE_FLEXPANEL = 0x8000007;

// The message of the last member that was not a style key.
extern const char* g_FlexPanelLastMessage;

FlexNodeContext* FlexNode_Context(const FlexNode* node);
// The live node at the index, else null.
FlexNode* FlexNode_FromIndex(int64_t index);
// The number of indices handed out so far.
int32_t FlexNode_Count();
qnflex::CConfig* FlexNode_Config();

FlexNode* FlexNode_Create(qn::uilayer::UILayerContainer* container);
void FlexNode_Delete(FlexNode* node, bool recursive);
FlexNode* FlexNode_FindByName(FlexNode* node, const char* name, int32_t hash);
// False when a member was not a style key (in the node or its subtree).
bool FlexNode_FromStruct(FlexNode* node, const RValue* value);
void FlexNode_ToStruct(FlexNode* node, RValue* out);
// Unset outside the table, undefined for a deleted node.
void FlexNode_ToStructByIndex(int32_t index, RValue* out);
void FlexNode_SetName(FlexNode* node, const char* name);
void FlexNode_SetData(FlexNode* node, const RValue* data);
qn::uilayer::UILayerContainer* FlexNode_GetContainer(const FlexNode* node);
qnflex::Size FlexNode_CallMeasureFunction(FlexNode* node, float width, int32_t widthMode, float height, int32_t heightMode);
void FlexNode_MarkMeasuredDirty(FlexNode* node);
void FlexNode_EnsureContainers(FlexNode* node);
// The node's script measure function (undefined when none).
const RValue* FlexNode_MeasureFunction(const FlexNode* node);
void FlexNode_SetMeasureFunction(FlexNode* node, const RValue* function);
void FlexNode_SetRef(RValue* out, const FlexNode* node);
// Every live node deleted and the table emptied (the end of the game).
void FlexNode_DeleteAll();
