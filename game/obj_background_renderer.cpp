// obj_background_renderer: the drifting background through its shader,
// stretched over view 0 and moving with the view's exact position.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void BackgroundRenderer_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_background_renderer_Draw_0", 1);
    // The camera of view 0; its rectangle serves both the shader's position and the drawing below.
    const Value view = GetBuiltin(self, var::view_camera, 0);
    const Value x = Call(self, other, fn::camera_get_view_x, {view}), y = Call(self, other, fn::camera_get_view_y, {view});
    const Value w = Call(self, other, fn::camera_get_view_width, {view}), h = Call(self, other, fn::camera_get_view_height, {view});
    frame.Line(6);
    // Set before the uniforms, because their values go to the shader that is current at the time.
    Call(self, other, fn::shader_set, {shd::background});
    auto uniform = [&](const char* name) { return Call(self, other, fn::shader_get_uniform, {shd::background, Value(StaticText{name})}); };
    // current_time counts milliseconds and the shader gets seconds: 2500 becomes 2.5.
    Call(self, other, fn::shader_set_uniform_f, {uniform("iTime"), GetBuiltin(self, var::current_time).Real() / 1000});
    Call(self, other, fn::shader_set_uniform_f, {uniform("u_pixelSettings"), 1, 240, 0.01});
    Call(self, other, fn::shader_set_uniform_f, {uniform("u_camPos"), x, y});
    Call(self, other, fn::shader_set_uniform_f, {uniform("u_stretch_int"), 1.5});
    frame.Line(12);
    // Drawn at the view's own corner and size, so the shader covers what the camera shows and
    // nothing more.
    Call(self, other, fn::draw_sprite_stretched, {spr::pixel, 0, x, y, w, h});
    // Without the reset, later drawing would go through this shader too.
    Call(self, other, fn::shader_reset);
}

} // namespace wendrake
