// obj_dialog_shturval: the inscription on the ship's wheel, one line.
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

// Supplies a talk of a single node, built in Create from a one-row literal table.
#define SHTURVAL_NAME(n) WENDRAKE_LITERAL_NAME(n, WENDRAKE_SHTURVAL_OWNER),
#define SHTURVAL_CONSTRUCTOR(n) dialogue::LiteralConstructor<ShturvalTree, n>,
// Names and constructors expand the same list, so they stay in step.
const char* const ShturvalTree::kNames[] = {WENDRAKE_SHTURVAL_LITERALS(SHTURVAL_NAME)};
const CompiledScriptFunction ShturvalTree::kConstructors[] = {WENDRAKE_SHTURVAL_LITERALS(SHTURVAL_CONSTRUCTOR)};
#undef SHTURVAL_NAME
#undef SHTURVAL_CONSTRUCTOR

const dialogue::Literal ShturvalTree::kLiterals[] = {
    /* 45 */ {.text = "На штурвале выгравировано имя. Что бы оно значило?"},
};

void Shturval_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_shturval_Create_0", 1);
    Call(self, other, fn::event_inherited);
    // Still an array, though it holds one node: with no choice and no nextNode, the talk runs past
    // its end.
    Set(self, var::my_dialogue_data, Array({dialogue::New<ShturvalTree>(45, self, other)}));
}

} // namespace wendrake
