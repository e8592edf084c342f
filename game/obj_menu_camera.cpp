// obj_menu_camera: sways the room's own view 0 camera around where it
// started, a slow roll and a small bob, by elapsed real time.
#include <cmath>

#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

// The view's starting position is read once and kept, and the step adds its offset to these stored
// values, never to the live view, so the sway cannot drift.
void MenuCamera_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_camera_Create_0", 1);
    Set(self, var::time, 0);
    Call(self, other, fn::display_set_gui_size, {720, 405});
    Call(self, other, fn::window_set_size, {1920, 1080});
    frame.Line(4);
    const Value camera = GetBuiltin(self, var::view_camera, 0);
    Set(self, var::cam_id, camera);
    Set(self, var::base_x, Call(self, other, fn::camera_get_view_x, {camera}));
    Set(self, var::base_y, Call(self, other, fn::camera_get_view_y, {camera}));
    Set(self, var::sway_speed, 1.5);
    Set(self, var::angle_intensity, 1.5);
    Set(self, var::y_intensity, 4);
}

void MenuCamera_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_camera_Step_0", 1);
    // delta_time is in microseconds: a step of 20000 is 0.02 seconds, which at sway_speed 1.5 adds
    // 0.03.
    Add(self, var::time, GetBuiltin(self, var::delta_time).Real() / 1000000 * Real(self, var::sway_speed));
    const double time = Real(self, var::time);
    // The roll stays within 1.5 degrees either way and the bob within 4. At time 0 the sine gives
    // no roll while the cosine gives the full bob.
    const double angle = std::sin(time) * Real(self, var::angle_intensity), bob = std::cos(time * 0.8) * Real(self, var::y_intensity);
    const Value camera = Get(self, var::cam_id);
    Call(self, other, fn::camera_set_view_angle, {camera, angle});
    Call(self, other, fn::camera_set_view_pos, {camera, Get(self, var::base_x), Real(self, var::base_y) + bob});
}

} // namespace wendrake
