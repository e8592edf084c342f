// obj_player_menu: the small figure that walks the menu scene with the
// arrow keys, falls, and stands on the solid platforms.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "graphics/Graphics_DrawState.h"

namespace wendrake {

void PlayerMenu_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_player_menu_Create_0", 1);
    Set(self, var::move_speed, 0.5);
    Set(self, var::grav, 0.1);
    Set(self, var::v_speed, 0);
}

// The ground is tested before the move: the first airborne step keeps the
// walking sprite.
void PlayerMenu_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_menu_Step_0", 1);
    const double dir = Call(self, other, fn::keyboard_check, {39}).Real() - Call(self, other, fn::keyboard_check, {37}).Real();
    const double h = dir * Real(self, var::move_speed);
    Add(self, var::v_speed, Real(self, var::grav));
    frame.Line(4);
    const bool grounded = Call(self, other, fn::place_meeting, {Get(self, var::x), Real(self, var::y) + 1, obj::solid_rect}).Truth();
    if (grounded) Set(self, var::v_speed, 0);
    Call(self, other, fn::move_and_collide, {h, Get(self, var::v_speed), obj::solid_rect});
    frame.Line(8);
    if (!Equal(h, 0)) Set(self, var::image_xscale, Call(self, other, fn::sign, {h}));
    if (grounded) Set(self, var::sprite_index, Equal(h, 0) ? spr::menu_figure_stand : spr::menu_figure_walk);
}

// A soft shadow under the figure, then the figure; the state is left at
// alpha 1 and white for whatever draws next.
void PlayerMenu_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_menu_Draw_0", 1);
    Draw_SetAlpha(0.1f);
    Draw_SetColour(0);
    const double x = Real(self, var::x), y = Real(self, var::y);
    Call(self, other, fn::draw_ellipse, {x - 10, y - 5, x + 10, y + 5, false});
    frame.Line(4);
    Draw_SetAlpha(1);
    Draw_SetColour(16777215);
    Call(self, other, fn::draw_self);
}

} // namespace wendrake
