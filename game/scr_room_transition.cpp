// scr_room_transition: room changes through the transition object, one at
// a time. The transition here changes room at its first step and ends,
// unpausing the game.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Copies every member of the parameter struct onto the transition.
void ApplyParameters(CInstance* self, CInstance* other, const Value& transition, const Value& parameters)
{
    if (parameters.IsUndefined()) return;
    const Value names = Call(self, other, fn::variable_struct_get_names, {parameters});
    const int32_t count = int32_t(Call(self, other, fn::array_length, {names}).Real());
    for (int32_t i = 0; i < count; ++i) {
        const Value name = Element(names, i);
        Call(self, other, fn::variable_instance_set, {transition, name, Call(self, other, fn::variable_struct_get, {parameters, name})});
    }
}

} // namespace

RValue* ScrRoomTransition_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_room_transition", 1);
    ResultUndefined(result);
    SetGlobal(var::room_goto_transition, Method(RoomGotoTransition, nullptr));
    return &result;
}

RValue* RoomGotoTransition(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_room_goto_transition", 1);
    ResultUndefined(result);
    if (Call(self, other, fn::instance_exists, {obj::transition}).Truth()) return &result;
    frame.Line(3);
    const Value transition = Call(self, other, fn::instance_create_depth, {0, 0, -9999, obj::transition});
    SetOn(transition, var::target_room, Value(Arg(argc, argv, 0)));
    SetOn(transition, var::type, Value(Arg(argc, argv, 1)));
    SetOn(transition, var::fade_speed, 1 / Value(Arg(argc, argv, 2)).Real());
    frame.Line(7);
    ApplyParameters(self, other, transition, Value(Arg(argc, argv, 3)));
    return &result;
}

void Transition_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Step_0", 1);
    Call(self, other, fn::room_goto, {Get(self, var::target_room)});
    frame.Line(2);
    SetGlobal(var::pause, false);
    Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
