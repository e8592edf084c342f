// obj_point_of_interest: a marker the camera is pulled towards within its
// radius; while draw_debug is set it draws its radius and a cross, yellow
// when it is the camera's point in effect and the player is inside it.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void PointOfInterest_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_point_of_interest_Create_0", 1);
    Set(self, var::poi_radius, 200);
    Set(self, var::draw_debug, true);
}

void PointOfInterest_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_point_of_interest_Draw_0", 1);
    if (!Truth(self, var::draw_debug)) return;
    frame.Line(3);
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    const double r = Real(self, var::poi_radius), x = Real(self, var::x), y = Real(self, var::y);
    bool active = Call(self, other, fn::instance_exists, {camera}).Truth() && GetOn(camera, var::poi_active, self, other).Truth();
    if (active) {
        const Value player(obj::player);
        active = Less(Call(self, other, fn::point_distance, {GetOn(player, var::x, self, other), GetOn(player, var::y, self, other), x, y}).Real(), r);
    }
    frame.Line(8);
    const int32_t colour = active ? 65535 : 65280;
    Call(self, other, fn::draw_set_alpha, {0.25});
    Call(self, other, fn::draw_circle_colour, {x, y, r, colour, colour, true});
    Call(self, other, fn::draw_set_alpha, {0.7});
    Call(self, other, fn::draw_circle, {x, y, r, true});
    Call(self, other, fn::draw_set_alpha, {1});
    Call(self, other, fn::draw_set_colour, {colour});
    Call(self, other, fn::draw_line, {x - 8, y, x + 8, y});
    Call(self, other, fn::draw_line, {x, y - 8, x, y + 8});
    Call(self, other, fn::draw_set_colour, {16777215});
}

} // namespace wendrake
