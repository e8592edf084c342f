// obj_dialog_throne: the giant skeleton on the throne in the last hall. Its
// one choice ends the talk one of two ways: the skull falls (and stays
// fallen, so later talks start at the choice and offer the blade alone), or
// the blade fells the hero and the game moves on to room 7.
#include "game/Wendrake_Dialogue.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Builds a talk whose nodes depend on skull_rubbed, a flag on the throne that one of the talk's
// own actions sets. Throne_UpdateDialogue reads the flag and stores twelve nodes, the start node
// and the choices to match. Throne_SkullAction only sets the flag and the sprite, so the update
// has to run again before the talk changes. The other branch ends in Throne_CollapseAction, which
// changes the room.
constexpr int32_t kHero = 9, kSkeleton = 10;        // portraits
constexpr int32_t kCollapseRoom = 7;
constexpr int32_t kRoomEndSound = 71;
// Node indices: kAfterSkull has to stay the index under which Throne_UpdateDialogue stores the
// choice node.
constexpr int32_t kFirstTalk = 0, kAfterSkull = 6;  // start nodes
} // namespace

#define THRONE_NAME(n) WENDRAKE_LITERAL_NAME(n, WENDRAKE_THRONE_OWNER),
#define THRONE_CONSTRUCTOR(n) dialogue::LiteralConstructor<ThroneTree, n>,
// One literal list feeds both tables, so a name and its constructor share an index.
const char* const ThroneTree::kNames[] = {WENDRAKE_THRONE_LITERALS(THRONE_NAME)};
const CompiledScriptFunction ThroneTree::kConstructors[] = {WENDRAKE_THRONE_LITERALS(THRONE_CONSTRUCTOR)};
#undef THRONE_NAME
#undef THRONE_CONSTRUCTOR

const dialogue::Literal ThroneTree::kLiterals[] = {
    /* 69 */ {.text = "Наконец герой добрался до последнего зала.", .sprite = kSkeleton},
    /* 70 */ {.text = "Сколько же здесь костей... Целые горы!", .sprite = kHero},
    /* 71 */ {.text = "Так воскликнул герой, и эхо разнеслось под сводами.", .sprite = kSkeleton},
    /* 72 */ {.text = "Погодите... Я точно что-то слышал.", .sprite = kHero},
    /* 73 */ {.text = "...", .sprite = kSkeleton},
    /* 74 */ {.text = "Похоже, это место играет со мной злые шутки.", .sprite = kHero},
    /* 75 */ {.text = "Осмотреть череп", .nextNode = 7},
    /* 76 */ {.text = "Осмотреть клинок", .nextNode = 8},
    /* 77 */ {.text = "Герой подошёл к гигантскому скелету, восседающему на троне.", .sprite = kSkeleton, .arguments = {&var::choices}},
    /* 78 */ {.text = "Вы тянетесь к черепу и неуклюже сбиваете его с плеч скелета.", .isEnd = true, .arguments = {&var::action}},
    /* 79 */ {.arguments = {&var::inst}},
    /* 80 */ {.text = "Даже обух клинка режет до крови. В глазах темнеет, и вы теряете сознание.", .nextNode = 9},
    /* 81 */ {.text = "Ох...", .sprite = kHero, .nextNode = 10},
    /* 82 */ {.text = "Бессмертие тому, кто выживет... Ха-ха-ха!", .sprite = kSkeleton, .nextNode = 11},
    /* 83 */ {.text = "", .action = Throne_CollapseAction},
};

void Throne_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_throne_Create_0", 1);
    Call(self, other, fn::event_inherited);
    // Set before the update below, which reads it to pick the start node and the choices.
    Set(self, var::skull_rubbed, false);
    Set(self, var::start_node, kFirstTalk);
    Set(self, var::update_skeleton_dialogue, Method(Throne_UpdateDialogue, self));
    frame.Line(8);
    CallMethod(self, other, Get(self, var::update_skeleton_dialogue));
}

RValue* Throne_UpdateDialogue(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@323@qnl_Object_obj_dialog_throne_Create_0", 1);
    ResultUndefined(result);
    const bool rubbed = Truth(self, var::skull_rubbed);
    Set(self, var::start_node, rubbed ? kAfterSkull : kFirstTalk);
    // The opening lines are stored even when the talk starts after them, so later nodes keep their
    // indices and the choices' nextNode values stay valid.
    for (int32_t i = 0; i <= 5; ++i) dialogue::StoreNode<ThroneTree>(self, other, i, 69 + i);
    frame.Line(40);
    const Value choices = Array({});
    // The skull choice leads to node 7 and the blade to node 8. Once the flag is set the list
    // holds the blade alone, though node 7 is still built.
    if (!rubbed) Call(self, other, fn::array_push, {choices, dialogue::New<ThroneTree>(75, self, other)});
    Call(self, other, fn::array_push, {choices, dialogue::New<ThroneTree>(76, self, other)});
    dialogue::StoreNode<ThroneTree>(self, other, 6, 77, {choices});
    frame.Line(52);
    // Literal 79 is no node but a small struct whose inst field holds this throne's id. The skull
    // action is bound to it, and so can find the throne from whatever instance runs the talk.
    const Value context = dialogue::New<ThroneTree>(79, self, other, {Get(self, var::id)});
    dialogue::StoreNode<ThroneTree>(self, other, 7, 78, {Call(self, other, fn::method, {context, Method(Throne_SkullAction, nullptr)})});
    frame.Line(60);
    // Literals 75, 76 and 79 are not nodes, so the offset is three more than in the first loop:
    // node 8 takes 80 and node 11 takes 83.
    for (int32_t i = 8; i <= 11; ++i) dialogue::StoreNode<ThroneTree>(self, other, i, 72 + i);
    return &result;
}

// The skull falls while node 7 still types: frame 1 of the throne's sprite.
RValue* Throne_SkullAction(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@2139@anon@323@qnl_Object_obj_dialog_throne_Create_0", 1);
    ResultUndefined(result);
    // Here self is the bound struct, not the throne, so the changes go through the stored id.
    const Value throne = Get(self, var::inst);
    SetOn(throne, var::image_index, 1);
    // Stops the animation, which would otherwise move on from the frame just set.
    SetOn(throne, var::image_speed, 0);
    SetOn(throne, var::skull_rubbed, true);
    return &result;
}

RValue* Throne_CollapseAction(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@3177@___struct___83@anon@323@qnl_Object_obj_dialog_throne_Create_0", 1);
    ResultUndefined(result);
    CallScript(RoomGotoTransition, self, other, {kCollapseRoom, Value(StaticText{"crt_collapse"}), 120, Value()});
    return &result;
}

void Throne_RoomEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_throne_Other_5", 1);
    // Room End comes with any way out of the room, so the sound is not tied to the collapse. It
    // plays once, without looping.
    Call(self, other, fn::audio_play_sound, {kRoomEndSound, 10, false});
}

// The instance lets go of the method bound to itself as it goes.
void Throne_CleanUp(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_dialog_throne_CleanUp_0", 1);
    // From here on the variable holds a number and can no longer be called as a method.
    Set(self, var::update_skeleton_dialogue, -1);
}

} // namespace wendrake
