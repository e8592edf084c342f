// obj_potion: a rocking, glowing pick-up (a light, so each event runs the
// light's first) that refills a hurt player and goes.
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

// Runs a light that swings about its base angle and, on contact with a hurt player, restores full
// health and destroys itself. Each event calls the inherited one first, so the values set here
// replace those of the parent.
void Potion_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_potion_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::light_color, Int64(4292598747));
    Set(self, var::light_radius, 20);
    Set(self, var::light_ignore_walls, true);
}

void Potion_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_potion_Create_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::base_angle, 0);
    Set(self, var::swing_speed, 0.05);
    Set(self, var::swing_amount, 15);
    Set(self, var::time, 0);
}

void Potion_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_potion_Step_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Add(self, var::time, Real(self, var::swing_speed));
    // time is a phase in radians, not seconds: 0.05 a step gives a full swing in about 126 steps,
    // reaching 15 degrees either side of base_angle.
    Set(self, var::image_angle, Real(self, var::base_angle) + std::sin(Real(self, var::time)) * Real(self, var::swing_amount));
}

// other is the player.
void Potion_CollisionPlayer(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_potion_Collision_obj_player", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    // At full health the potion stays where it is, with no sound; at 3 of 5 it sets 5 and goes.
    if (!Less(Real(other, var::player_hp), Real(other, var::player_hp_max))) return;
    Set(other, var::player_hp, Get(other, var::player_hp_max));
    Call(self, other, fn::audio_play_sound, {snd::potion, 10, false});
    Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
