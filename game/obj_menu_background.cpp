// obj_menu_background: the menu room drawn through the rain shader, with
// a room-sized mask the mouse wipes the rain from.
//
// The mask's darkening pass subtracts white (source factor zero,
// destination factor one minus the source colour), which clears the mask
// every frame whatever the alpha: the wiped place is the brush of the
// current frame, not a fading trail.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Draws one room-sized quad through the rain shader each frame, handing it a mask surface that
// marks where the mouse is. Create looks up the shader handles once; Draw then makes sure the mask
// exists, paints it, and only afterwards sets the shader, its uniforms and the mask texture. Blend
// mode, colour, alpha and render target are global drawing state, so the mask painting puts them
// back before the quad is drawn.
constexpr double kWhite = 16777215;
// In room pixels, as the mask has the size of the room and mouse_x and mouse_y are room
// coordinates.
constexpr double kBrushRadius = 85;

// Created black on the first frame, and again whenever it was lost.
void EnsureMask(CInstance* self, CInstance* other, const Value& width, const Value& height)
{
    if (Call(self, other, fn::surface_exists, {Get(self, var::wipe_surface)}).Truth()) return;
    Set(self, var::wipe_surface, Call(self, other, fn::surface_create, {width, height}));
    Call(self, other, fn::surface_set_target, {Get(self, var::wipe_surface)});
    // A new surface holds undefined pixels until it is cleared.
    Call(self, other, fn::draw_clear, {0});
    Call(self, other, fn::surface_reset_target);
}

void PaintMask(CInstance* self, CInstance* other, const Value& width, const Value& height)
{
    Call(self, other, fn::surface_set_target, {Get(self, var::wipe_surface)});
    Call(self, other, fn::gpu_set_blendmode, {3});
    Call(self, other, fn::draw_set_colour, {kWhite});
    Call(self, other, fn::draw_set_alpha, {0.002});
    Call(self, other, fn::draw_rectangle, {0, 0, width, height, false});
    // Additive blending scales the source by its alpha, so alpha has to return to 1 before the
    // circle; at 0.002 the brush would be all but invisible.
    Call(self, other, fn::gpu_set_blendmode, {1});
    Call(self, other, fn::draw_set_alpha, {1});
    // White at the centre fading to black at the rim gives the wiped place a soft edge: about half
    // strength 42 pixels from the mouse.
    Call(self, other, fn::draw_circle_colour, {GetBuiltin(self, var::mouse_x), GetBuiltin(self, var::mouse_y), kBrushRadius, kWhite, 0, false});
    // Without these resets, whatever is drawn next would be added to the screen instead of blended
    // normally.
    Call(self, other, fn::gpu_set_blendmode, {0});
    Call(self, other, fn::draw_set_alpha, {1});
    Call(self, other, fn::draw_set_colour, {kWhite});
    // Drawing returns to the previous target, and the mask must no longer be the target when the
    // shader samples it.
    Call(self, other, fn::surface_reset_target);
}

} // namespace

void MenuBackground_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_background_Create_0", 1);
    Set(self, var::uni_time, Call(self, other, fn::shader_get_uniform, {shd::rain, Value(StaticText{"iTime"})}));
    Set(self, var::uni_res, Call(self, other, fn::shader_get_uniform, {shd::rain, Value(StaticText{"iResolution"})}));
    Set(self, var::samp_wipe, Call(self, other, fn::shader_get_sampler_index, {shd::rain, Value(StaticText{"wipeTexture"})}));
    Set(self, var::uni_rain_amount, Call(self, other, fn::shader_get_uniform, {shd::rain, Value(StaticText{"u_rainAmount"})}));
    Set(self, var::uni_rain_speed, Call(self, other, fn::shader_get_uniform, {shd::rain, Value(StaticText{"u_rainSpeed"})}));
    Set(self, var::uni_drop_scale, Call(self, other, fn::shader_get_uniform, {shd::rain, Value(StaticText{"u_dropScale"})}));
    Set(self, var::uni_refraction, Call(self, other, fn::shader_get_uniform, {shd::rain, Value(StaticText{"u_refraction"})}));
    frame.Line(9);
    Set(self, var::timer, 0);
    // No surface yet, so the first Draw creates one.
    Set(self, var::wipe_surface, -1);
}

void MenuBackground_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_background_Draw_0", 1);
    // Counts frames, not real time: at a room_speed of 60, sixty draws add 1, and a slow frame
    // slows the rain.
    Add(self, var::timer, 1 / GetBuiltin(self, var::room_speed).Real());
    const Value width = GetBuiltin(self, var::room_width), height = GetBuiltin(self, var::room_height);
    frame.Line(3);
    EnsureMask(self, other, width, height);
    frame.Line(10);
    // Stays ahead of shader_set, or the mask itself would be painted through the rain shader.
    PaintMask(self, other, width, height);
    frame.Line(25);
    Call(self, other, fn::shader_set, {shd::rain});
    // Uniforms apply to the shader now set, so these calls have to stand between shader_set and
    // shader_reset.
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_time), Get(self, var::timer)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_res), width, height});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_rain_amount), 0.4});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_rain_speed), 0.15});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_drop_scale), 1.15});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::uni_refraction), 0.22});
    // The texture is fetched every frame because EnsureMask may have replaced the surface.
    Call(self, other, fn::texture_set_stage, {Get(self, var::samp_wipe), Call(self, other, fn::surface_get_texture, {Get(self, var::wipe_surface)})});
    frame.Line(35);
    // A triangle strip: the first three corners make one triangle and the last three the other, so
    // the order of the vertices matters. Texture coordinates run from 0 to 1 across the whole
    // room.
    Call(self, other, fn::draw_primitive_begin, {5});
    Call(self, other, fn::draw_vertex_texture, {0, 0, 0, 0});
    Call(self, other, fn::draw_vertex_texture, {width, 0, 1, 0});
    Call(self, other, fn::draw_vertex_texture, {0, height, 0, 1});
    Call(self, other, fn::draw_vertex_texture, {width, height, 1, 1});
    Call(self, other, fn::draw_primitive_end);
    Call(self, other, fn::shader_reset);
}

} // namespace wendrake
