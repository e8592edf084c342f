// obj_dialog_tree: a tree with a wanted poster nailed to it; two nodes, the
// second with the poster itself as the portrait. Nothing is remembered.
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {
constexpr int32_t kPoster = 7; // portrait
} // namespace

#define TREE_NAME(n) WENDRAKE_LITERAL_NAME(n, WENDRAKE_TREE_OWNER),
#define TREE_CONSTRUCTOR(n) dialogue::LiteralConstructor<TreeTree, n>,
const char* const TreeTree::kNames[] = {WENDRAKE_TREE_LITERALS(TREE_NAME)};
const CompiledScriptFunction TreeTree::kConstructors[] = {WENDRAKE_TREE_LITERALS(TREE_CONSTRUCTOR)};
#undef TREE_NAME
#undef TREE_CONSTRUCTOR

// The poster's wording breaks its lines itself.
const dialogue::Literal TreeTree::kLiterals[] = {
    /* 84 */ {.text = "На дереве висит мятый, промокший плакат, приколотый ножом."},
    /* 85 */ {.text = " \nРАЗЫСКИВАЕТСЯ\nИмя: размыто дождём\nНаграда: 500 золотых\nЖивым или мёртвым", .sprite = kPoster},
};

void Tree_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_tree_Create_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::my_dialogue_data, Array({dialogue::New<TreeTree>(84, self, other), dialogue::New<TreeTree>(85, self, other)}));
}

} // namespace wendrake
