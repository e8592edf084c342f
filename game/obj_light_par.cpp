// obj_light_par: every light's defaults, read by the light map, and the
// animation of its cookie sprite.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void LightPar_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_light_par_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::light_color, Int64(0xFF5DD3DD));
    Set(self, var::light_radius, 100);
    Set(self, var::light_intensity, 1);
    Set(self, var::light_falloff, 1);
    Set(self, var::center_brightness, 0.3);
    Set(self, var::light_direction, 0);
    Set(self, var::light_fov, 360);
    Set(self, var::light_ignore_walls, false);
}

void LightPar_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_light_par_Create_0", 1);
    Set(self, var::light_cookie_sprite, -1);
    Set(self, var::cookie_index, 0);
}

// The cookie's frame advances at the sprite's own speed; a speed in frames
// per second is turned into frames per step at the game's speed.
void LightPar_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_light_par_Step_0", 1);
    const Value cookie = Get(self, var::light_cookie_sprite);
    if (!Call(self, other, fn::sprite_exists, {cookie}).Truth()) return;
    frame.Line(3);
    const double speed = Call(self, other, fn::sprite_get_speed, {cookie}).Real();
    const double frames = Call(self, other, fn::sprite_get_number, {cookie}).Real();
    const double kind = Call(self, other, fn::sprite_get_speed_type, {cookie}).Real();
    const double advance = Equal(kind, 0) ? speed / Call(self, other, fn::game_get_speed, {0}).Real() : speed;
    Add(self, var::cookie_index, advance);
    if (GreaterEqual(Real(self, var::cookie_index), frames)) Add(self, var::cookie_index, -frames);
}

} // namespace wendrake
