// obj_cursed_spike: the hazard the cursed player leaves behind, one of the
// player's pool of ten. It glows as a light, spins 2 degrees a step, and
// arms on its alarm 60 steps after the pool placed it.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void CursedSpike_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_spike_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::light_color, Value::Int64(4294967295));
    Set(self, var::light_radius, 50);
    Set(self, var::light_ignore_walls, true);
}

void CursedSpike_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_spike_Create_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::is_active, false);
    Set(self, var::damage, 10);
    Set(self, var::is_in_pool, false);
}

// The engine counts the alarm down during a pause too: a spike placed just
// before one may arm in it.
void CursedSpike_Alarm(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_spike_Alarm_0", 1);
    Set(self, var::is_active, true);
    Set(self, var::image_alpha, 1);
}

void CursedSpike_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_spike_Step_0", 1);
    if (Enemy_Paused()) return;
    Call(self, other, fn::event_inherited);
    Add(self, var::image_angle, 2);
}

} // namespace wendrake
