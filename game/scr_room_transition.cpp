// scr_transition_room: room changes through the transition object, one at
// a time (obj_transition does the capturing and drawing).
#include <algorithm>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Copies every member of the parameter struct onto the transition, so a
// member may override any of Create's defaults.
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
    StackFrameGuard frame("qnl_GlobalScript_scr_transition_room", 1);
    ResultUndefined(result);
    SetGlobal(var::room_goto_transition, Method(RoomGotoTransition, nullptr));
    frame.Line(2);
    SetGlobal(var::gui_objects, Array({}));
    return &result;
}

RValue* RoomGotoTransition(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_room_goto_transition", 1);
    ResultUndefined(result);
    if (Call(self, other, fn::instance_exists, {obj::transition}).Truth()) return &result;
    // A transition only advances in its target room: one towards a room that
    // does not exist would never end, and would block every later one and
    // keep the game paused.
    const Value target(Arg(argc, argv, 0));
    if (!Call(self, other, fn::room_exists, {target}).Truth()) return &result;
    frame.Line(3);
    const Value transition = Call(self, other, fn::instance_create_depth, {0, 0, -9999, obj::transition});
    SetOn(transition, var::target_room, target);
    SetOn(transition, var::type, Value(Arg(argc, argv, 1)));
    // A negative duration would never bring progress to 1: it counts as 0,
    // which ends the transition at its first step in the target room.
    SetOn(transition, var::fade_speed, 1 / std::max(Value(Arg(argc, argv, 2)).Real(), 0.0));
    frame.Line(7);
    ApplyParameters(self, other, transition, Value(Arg(argc, argv, 3)));
    return &result;
}

} // namespace wendrake
