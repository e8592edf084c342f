// obj_dialog_boss: the talk before the boss fight, with the heroine who has
// become the boss. Accepting her offer leaves for room 9; refusing starts
// the fight: the boss enters, the manager and object 16 go.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Builds a branching talk as numbered nodes on the instance and supplies the actions that end its
// two branches. The literal table holds the lines, and DialogBoss_UpdateDialogue turns them into
// nodes 0 to 8, with the choice at node 4. A choice's nextNode is a node index, not a literal
// number: refusing goes to 7 and then 8, accepting to 5 and on to 6. Create must build the nodes
// before a talk can use them.
constexpr int32_t kHero = 8, kHeroine = 5; // portraits
constexpr int32_t kAcceptRoom = 9;
constexpr int32_t kFightTrigger = 16; // object, gone when the fight starts
} // namespace

#define BOSS_NAME(n) WENDRAKE_LITERAL_NAME(n, WENDRAKE_BOSS_OWNER),
#define BOSS_CONSTRUCTOR(n) dialogue::LiteralConstructor<BossTree, n>,
// Both tables expand the same literal list, which keeps their entries in the same order; a literal
// added to the list needs its row in kLiterals too.
const char* const BossTree::kNames[] = {WENDRAKE_BOSS_LITERALS(BOSS_NAME)};
const CompiledScriptFunction BossTree::kConstructors[] = {WENDRAKE_BOSS_LITERALS(BOSS_CONSTRUCTOR)};
#undef BOSS_NAME
#undef BOSS_CONSTRUCTOR

const dialogue::Literal BossTree::kLiterals[] = {
    /* 25 */ {.text = "Ты... жива? Но что с тобой стало?", .sprite = kHero},
    /* 26 */ {.text = "Я обрела величие, что выше самой жизни.", .sprite = kHeroine},
    /* 27 */ {.text = "Что с тобой случилось?", .sprite = kHero},
    /* 28 */ {.text = "Я дарую тебе вечность рядом со мной. Преклони колени.", .sprite = kHeroine},
    /* 29 */ {.text = "Никогда.", .nextNode = 7},
    /* 30 */ {.text = "Клянусь тебе в верности и принимаю твой дар.", .nextNode = 5},
    /* 31 */ {.text = "Она протягивает руку. Настал миг выбора.", .arguments = {&var::choices}},
    /* 32 */ {.text = "Он преклоняет колени. Смерть касается его, и неземная сила наполняет тело."},
    /* 33 */ {.text = "", .action = DialogBoss_AcceptAction},
    /* 34 */ {.text = "Тогда ты будешь служить мне в смерти!", .sprite = kHeroine, .nextNode = 8},
    /* 35 */ {.text = "", .isEnd = true, .action = DialogBoss_FightAction},
};

void DialogBoss_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_boss_Create_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::start_node, 0);
    // Bound to this instance, so the nodes are stored here whoever calls the method later.
    Set(self, var::update_boss_dialogue, Method(DialogBoss_UpdateDialogue, self));
    frame.Line(7);
    CallMethod(self, other, Get(self, var::update_boss_dialogue));
}

// Every call makes fresh nodes and a fresh choice list: the same nine.
RValue* DialogBoss_UpdateDialogue(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@111@qnl_Object_obj_dialog_boss_Create_0", 1);
    ResultUndefined(result);
    // Nodes 0 to 3 take literals 25 to 28.
    for (int32_t i = 0; i <= 3; ++i) dialogue::StoreNode<BossTree>(self, other, i, 25 + i);
    frame.Line(30);
    const Value choices = Array({});
    Call(self, other, fn::array_push, {choices, dialogue::New<BossTree>(29, self, other)});
    Call(self, other, fn::array_push, {choices, dialogue::New<BossTree>(30, self, other)});
    dialogue::StoreNode<BossTree>(self, other, 4, 31, {choices});
    frame.Line(40);
    // The offset grows from 25 to 27 because literals 29 and 30 are choices, not nodes: node 5
    // takes 32 and node 8 takes 35.
    for (int32_t i = 5; i <= 8; ++i) dialogue::StoreNode<BossTree>(self, other, i, 27 + i);
    return &result;
}

RValue* DialogBoss_AcceptAction(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@1869@___struct___33@anon@111@qnl_Object_obj_dialog_boss_Create_0", 1);
    ResultUndefined(result);
    CallScript(RoomGotoTransition, self, other, {kAcceptRoom, Value(StaticText{"wave"}), 120, Value()});
    return &result;
}

// Without a boss nothing changes, and the empty node waits for X.
RValue* DialogBoss_FightAction(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@2371@___struct___35@anon@111@qnl_Object_obj_dialog_boss_Create_0", 1);
    ResultUndefined(result);
    if (!Call(self, other, fn::instance_exists, {obj::boss}).Truth()) return &result;
    frame.Line(4);
    // With points self at each matched instance in turn, and the lambda captures self by
    // reference, so the state is set on the boss and not on the caller.
    With(self, other, Value(obj::boss), [&] { Set(self, var::state, 1); });
    frame.Line(6);
    With(self, other, Value(obj::dialogue_manager), [&] {
        // instance_destroy does not stop the running code, so the next line still executes for the
        // manager. As that line sits inside this With, object 16 stays if there is no manager.
        Call(self, other, fn::instance_destroy);
        if (Call(self, other, fn::instance_exists, {kFightTrigger}).Truth()) Call(self, other, fn::instance_destroy, {kFightTrigger});
    });
    return &result;
}

// The prompt 20 pixels higher than the parent's, in whatever font is set.
void DialogBoss_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_boss_Draw_0", 1);
    // A Draw event replaces the engine's default drawing, so the sprite has to be drawn here even
    // when no prompt is shown.
    Call(self, other, fn::draw_self);
    if (!Truth(self, var::show_prompt)) return;
    frame.Line(4);
    Interactable_DrawPrompt(self, other, 20);
}

} // namespace wendrake
