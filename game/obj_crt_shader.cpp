// obj_crt_shader: takes over putting the application surface on the
// screen and draws it, stretched to the GUI, through the CRT shader.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

// Replaces the runner's own drawing of the application surface with a draw through a shader.
// Create turns the automatic draw off, since the picture would otherwise be drawn twice, and
// stores the uniform handles and effect strengths in the instance. DrawGui reads them back each
// frame, so a changed strength shows at the next draw.
void CrtShader_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_crt_shader_Create_0", 1);
    Call(self, other, fn::application_surface_draw_enable, {false});
    frame.Line(2);
    const std::pair<const NameSlotRecord*, const char*> handles[] = {{&var::uni_resolution, "u_resolution"},
                                                                      {&var::uni_distortion, "u_distortion"},
                                                                      {&var::uni_scanline, "u_scanline_weight"},
                                                                      {&var::uni_mask, "u_mask_weight"}};
    for (const auto& [member, name] : handles) Set(self, *member, Call(self, other, fn::shader_get_uniform, {shd::crt, Value(StaticText{name})}));
    frame.Line(6);
    Set(self, var::crt_distortion, 0.1);
    Set(self, var::crt_scanlines, 0.35);
    Set(self, var::crt_mask, 0.15);
}

void CrtShader_DrawGui(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_crt_shader_Draw_64", 1);
    Call(self, other, fn::shader_set, {shd::crt});
    // The GUI size serves both as the shader's resolution and as the size of the stretched draw,
    // so the two always agree.
    const Value w = Call(self, other, fn::display_get_gui_width), h = Call(self, other, fn::display_get_gui_height);
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_resolution), w, h});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_distortion), Get(self, var::crt_distortion)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_scanline), Get(self, var::crt_scanlines)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_mask), Get(self, var::crt_mask)});
    Call(self, other, fn::draw_surface_stretched, {GetBuiltin(self, var::application_surface), 0, 0, w, h});
    // Without the reset, later GUI drawing would also go through the CRT shader.
    Call(self, other, fn::shader_reset);
}

} // namespace wendrake
