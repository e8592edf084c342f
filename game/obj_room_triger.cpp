// obj_room_triger: touched by the player, it changes room through its
// transition; the rooms' pre-creation code aims each one.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace rec {
NameSlotRecord struct87 = {"qnl_Script____struct___87_40_qnl_Object_obj_room_triger_PreCreate_0", -1};
} // namespace rec

RValue* Struct_TriggerParams(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script____struct___87@qnl_Object_obj_room_triger_PreCreate_0", 1);
    ResultUndefined(result);
    static LiteralStatic s_static(rec::struct87);
    Constructor_Enter(AsObject(self), s_static.Get());
    Set(self, var::p_vortex_mode, 1);
    Set(self, var::p_vortex_angle, 180);
    return &result;
}

void RoomTrigger_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_room_triger_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::target_room, kNoone);
    Set(self, var::transition_type, Value(StaticText{"ink"}));
    Set(self, var::transition_duration, 120);
    SetGlobal(var::___struct___87, Method(Struct_TriggerParams, nullptr));
    Set(self, var::transition_params, NewObject(self, other, {GetGlobal(var::___struct___87)}));
}

// Runs every step of contact: the sound repeats, while the transition
// script ignores the calls once a transition runs.
void RoomTrigger_CollisionPlayer(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_room_triger_Collision_obj_player", 1);
    if (!Equal(GetBuiltin(self, var::room).Real(), rm::cave)) Call(self, other, fn::audio_play_sound, {snd::room_trigger, 10, false});
    frame.Line(3);
    CallScript(RoomGotoTransition, self, other,
               {Get(self, var::target_room), Get(self, var::transition_type), Get(self, var::transition_duration), Get(self, var::transition_params)});
}

} // namespace wendrake
