// obj_interactable: the parent of everything the player talks to or uses
// with X. It shows its prompt exactly while X would act: the player within
// reach and no conversation running anywhere, so one press starts at most
// one conversation.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Decides on each step whether the player can use this instance, and on a press of X either opens
// a conversation or runs a script. A non-empty my_dialogue_data wins over my_script. Step leaves
// its answer in show_prompt, which Draw reads, so the prompt and the key follow the same test. A
// child runs the inherited Create first and then replaces the defaults it needs.
constexpr int32_t kKeyX = 88;
constexpr int32_t kPromptBubble = 17; // sprite
constexpr int32_t kPromptFont = 1;

// Lets a child leave out optional variables: reading one that was never set is a runtime error in
// GameMaker.
bool HasVariable(CInstance* self, CInstance* other, const char* name)
{
    return Call(self, other, fn::variable_instance_exists, {Get(self, var::id), Value(StaticText{name})}).Truth();
}

// Hands the conversation to a new manager and loads its first node.
void StartConversation(CInstance* self, CInstance* other)
{
    // Runs before my_dialogue_data and start_node are read, so the hook can still change both.
    if (HasVariable(self, other, "update_skeleton_dialogue")) CallMethod(self, other, Get(self, var::update_skeleton_dialogue));
    const Value manager = Call(self, other, fn::instance_create_layer, {0, 0, Value(StaticText{"Instances"}), obj::dialogue_manager});
    SetOn(manager, var::dialogue_nodes, Get(self, var::my_dialogue_data));
    SetOn(manager, var::current_node, HasVariable(self, other, "start_node") ? Get(self, var::start_node) : Value(0));
    // Comes last because the manager's own Create event ran before it had nodes or a current_node.
    With(self, other, manager, [&] { Call(self, other, fn::event_user, {0}); });
}

// The array test guards array_length. The empty array from Create counts as no conversation, which
// lets my_script run.
bool IsConversation(CInstance* self, CInstance* other, const Value& nodes)
{
    return Call(self, other, fn::is_array, {nodes}).Truth() && Call(self, other, fn::array_length, {nodes}).Real() > 0;
}

} // namespace

void Interactable_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_interactable_Create_0", 1);
    Set(self, var::interaction_radius, 22);
    Set(self, var::show_prompt, false);
    Set(self, var::my_dialogue_data, Array({}));
    // Neither a script nor a method, so X does nothing until a child sets one.
    Set(self, var::my_script, -1);
}

void Interactable_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_interactable_Step_0", 1);
    // Leaves show_prompt as it was, so a visible prompt stays up during a pause.
    if (GetGlobal(var::pause).Truth()) return;
    frame.Line(3);
    if (!Call(self, other, fn::instance_exists, {obj::player}).Truth()) {
        Set(self, var::show_prompt, false);
        return;
    }
    frame.Line(7);
    const double d = Call(self, other, fn::distance_to_object, {obj::player}).Real();
    // A distance of exactly 22 still counts as within reach. The manager test also stops a second
    // interactable from opening a conversation on the same key press, since the first has already
    // made the manager.
    if (Greater(d, Real(self, var::interaction_radius)) || Call(self, other, fn::instance_exists, {obj::dialogue_manager}).Truth()) {
        Set(self, var::show_prompt, false);
        return;
    }
    Set(self, var::show_prompt, true);
    if (!Call(self, other, fn::keyboard_check_pressed, {kKeyX}).Truth()) return;
    if (IsConversation(self, other, Get(self, var::my_dialogue_data))) {
        frame.Line(12);
        StartConversation(self, other);
        return;
    }
    frame.Line(24);
    const Value script = Get(self, var::my_script);
    // Accepts a script asset or a bound method, such as the one obj_enter_cave stores.
    if (Call(self, other, fn::script_exists, {script}).Truth() || Call(self, other, fn::is_method, {script}).Truth())
        Call(self, other, fn::script_execute, {script});
}

// Uses the font the caller has set, and leaves its alignment and colour in force. The text hangs
// by its bottom centre: at 100, 200 with raise 16, it goes to 100, 174 and the bubble to 72, 140.
void Interactable_DrawPrompt(CInstance* self, CInstance* other, double raise)
{
    Call(self, other, fn::draw_set_halign, {1});
    Call(self, other, fn::draw_set_valign, {2});
    Call(self, other, fn::draw_set_colour, {16777215});
    const double x = Real(self, var::x), y = Real(self, var::y) - raise;
    Call(self, other, fn::draw_sprite, {kPromptBubble, 0, x - 28, y - 44});
    Call(self, other, fn::draw_text, {x, y - 10, Value(StaticText{"[ X ]"})});
}

void Interactable_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_interactable_Draw_0", 1);
    // A Draw event replaces the default drawing, so the sprite has to be drawn here, beneath the
    // prompt.
    Call(self, other, fn::draw_self);
    if (!Truth(self, var::show_prompt)) return;
    frame.Line(4);
    Call(self, other, fn::draw_set_font, {kPromptFont});
    Interactable_DrawPrompt(self, other, 0);
}

} // namespace wendrake
