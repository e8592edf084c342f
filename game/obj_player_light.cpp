// obj_player_light: a wide white light that hangs 15 units above the
// player's origin.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void PlayerLight_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_light_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::light_radius, 150);
    Set(self, var::light_color, Int64(0xFFFFFFFF));
}

// Without a player the reads report the engine's "Unable to find any
// instance" error, as any read of a missing object's variable does.
void PlayerLight_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_light_Step_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::x, GetOn(obj::player, var::x, self, other));
    frame.Line(3);
    Set(self, var::y, GetOn(obj::player, var::y, self, other).Real() - 15);
}

} // namespace wendrake
