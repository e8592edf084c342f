// obj_background_act2: act 2's background through its shader, over the
// whole view, fed by the gameplay camera (the unzoomed view size, the
// camera point and the zoom). Without a camera the reads report the
// engine's missing-instance error.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void BackgroundAct2_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_background_act2_Draw_0", 1);
    Call(self, other, fn::shader_set, {shd::background_act2});
    frame.Line(3);
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    const Value camX = GetOn(camera, var::cam_x, self, other), camY = GetOn(camera, var::cam_y, self, other);
    const Value view = GetBuiltin(self, var::view_camera, 0);
    const Value viewW = Call(self, other, fn::camera_get_view_width, {view}), viewH = Call(self, other, fn::camera_get_view_height, {view});
    const Value zoom = GetOn(camera, var::total_zoom, self, other);
    auto uniform = [&](const char* name) { return Call(self, other, fn::shader_get_uniform, {shd::background_act2, Value(StaticText{name})}); };
    frame.Line(10);
    Call(self, other, fn::shader_set_uniform_f, {uniform("iTime"), GetBuiltin(self, var::current_time).Real() / 1000});
    Call(self, other, fn::shader_set_uniform_f, {uniform("iResolution"), GetOn(camera, var::cam_view_w, self, other), GetOn(camera, var::cam_view_h, self, other)});
    Call(self, other, fn::shader_set_uniform_f, {uniform("u_CamPos"), camX, camY});
    Call(self, other, fn::shader_set_uniform_f, {uniform("u_CamZoom"), zoom});
    frame.Line(15);
    Call(self, other, fn::draw_sprite_ext,
         {spr::pixel, 0, Call(self, other, fn::camera_get_view_x, {view}), Call(self, other, fn::camera_get_view_y, {view}), viewW, viewH, 0, 16777215, 1});
    Call(self, other, fn::shader_reset);
}

} // namespace wendrake
