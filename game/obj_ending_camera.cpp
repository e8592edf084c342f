// obj_ending_camera: holds a 720 x 405 view at the room's corner for two
// seconds, then widens it over three until it shows the whole room.
#include <algorithm>

#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void EndingCamera_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_ending_camera_Create_0", 1);
    Call(self, other, fn::display_set_gui_size, {720, 405});
    Call(self, other, fn::window_set_size, {1920, 1080});
    Set(self, var::cam_id, GetBuiltin(self, var::view_camera, 0));
    Set(self, var::timer, 0);
}

void EndingCamera_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_ending_camera_Step_0", 1);
    Add(self, var::timer, GetBuiltin(self, var::delta_time).Real() / 1000000);
    const double timer = Real(self, var::timer);
    const double roomW = GetBuiltin(self, var::room_width).Real(), roomH = GetBuiltin(self, var::room_height).Real();
    const Value camera = Get(self, var::cam_id);
    Call(self, other, fn::camera_set_view_pos, {camera, 0, 0});
    if (Less(timer, 2)) {
        Call(self, other, fn::camera_set_view_size, {camera, 720, 405});
        return;
    }
    const double t = std::clamp((timer - 2) / 3, 0.0, 1.0);
    Call(self, other, fn::camera_set_view_size, {camera, 720 + (roomW - 720) * t, 405 + (roomH - 405) * t});
}

} // namespace wendrake
