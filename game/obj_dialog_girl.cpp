// obj_dialog_girl: the heroine at the ship's stern. Both paths end without
// an action: the first on next_node -1, the second past the last node.
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {
// Supplies a short talk with one choice as a fixed list of nodes that Create builds once. The talk
// moves through the list by position, and a choice jumps to the position in its nextNode, so the
// order of the list and those numbers must change together.
constexpr int32_t kHeroine = 6, kHero = 9; // portraits
} // namespace

#define GIRL_NAME(n) WENDRAKE_LITERAL_NAME(n, WENDRAKE_GIRL_OWNER),
#define GIRL_CONSTRUCTOR(n) dialogue::LiteralConstructor<GirlTree, n>,
// The names and the constructors come from one literal list, so their entries line up.
const char* const GirlTree::kNames[] = {WENDRAKE_GIRL_LITERALS(GIRL_NAME)};
const CompiledScriptFunction GirlTree::kConstructors[] = {WENDRAKE_GIRL_LITERALS(GIRL_CONSTRUCTOR)};
#undef GIRL_NAME
#undef GIRL_CONSTRUCTOR

const dialogue::Literal GirlTree::kLiterals[] = {
    /* 36 */ {.text = "Девушка стоит на корме, глядя на берег, и оборачивается к герою."},
    /* 37 */ {.text = "Этот остров похож на безобидный рай, правда?", .sprite = kHeroine, .choices = {38, 39}},
    /* 38 */ {.text = "Ради тебя я пройду через любой ад.", .nextNode = 2},
    /* 39 */ {.text = "Меня тревожат тёмные скалы в глубине острова.", .nextNode = 5},
    /* 40 */ {.text = "Она улыбается и касается его плеча."},
    /* 41 */ {.text = "Спасибо, что ты со мной.", .sprite = kHeroine},
    /* 42 */ {.text = "Я пойду с тобой до самой вечности.", .sprite = kHero, .nextNode = -1},
    /* 43 */ {.text = "Она вздыхает и снова отворачивается к океану."},
    /* 44 */ {.text = "Надеюсь, наша цель в зелени, а не среди камней.", .sprite = kHeroine},
};

void Girl_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_girl_Create_0", 1);
    Call(self, other, fn::event_inherited);
    auto node = [&](int32_t literal) { return dialogue::New<GirlTree>(literal, self, other); };
    // Literals 38 and 39 are absent because literal 37 carries them as its choices. That shifts
    // the positions: nextNode 2 is literal 40 and nextNode 5 is literal 43. Without the -1 on
    // literal 42, the first path would run on into the second.
    Set(self, var::my_dialogue_data, Array({node(36), node(37), node(40), node(41), node(42), node(43), node(44)}));
}

} // namespace wendrake
