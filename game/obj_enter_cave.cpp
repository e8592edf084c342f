// obj_enter_cave: an interactable spot whose script, run by the parent's
// Step when the player presses X near it, leads into the cave.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void EnterCave_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enter_cave_Create_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Set(self, var::my_script, Method(EnterCave_Script, self));
}

RValue* EnterCave_Script(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@89@qnl_Object_obj_enter_cave_Create_0", 1);
    ResultUndefined(result);
    Call(self, other, fn::audio_play_sound, {snd::cave_entrance, 10, false});
    frame.Line(3);
    CallScript(RoomGotoTransition, self, other, {rm::cave, Value(StaticText{"pattern_wave"}), 200});
    return &result;
}

} // namespace wendrake
