// obj_level_renderer: draws a level's solid ground with grass on it in one
// shader pass over the view. The grass surface keeps, per four-pixel column
// and tile row, the growth since the last cut (red, 8 a step), the side it
// was cut to (green) and whether it was ever cut (blue); Z cuts in front of
// the player.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Renderer.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

constexpr int32_t kKeyZ = 90;
constexpr double kCutOffset = 24, kCutWidth = 32, kCutHeight = 16;
constexpr double kGrassColumn = 4; // room pixels a grass texel spans across

bool MakeGrass(CInstance* self, CInstance* other, int32_t colour)
{
    if (Call(self, other, fn::surface_exists, {Get(self, var::grass_surf)}).Truth()) return false;
    Set(self, var::grass_surf, Call(self, other, fn::surface_create, {Get(self, var::grass_surf_width), Get(self, var::grass_surf_height)}));
    Call(self, other, fn::surface_set_target, {Get(self, var::grass_surf)});
    Call(self, other, fn::draw_clear, {colour});
    Call(self, other, fn::surface_reset_target);
    return true;
}

// Red 8 added everywhere, saturating; green and blue kept.
void Regrow(CInstance* self, CInstance* other)
{
    Call(self, other, fn::surface_set_target, {Get(self, var::grass_surf)});
    Call(self, other, fn::gpu_set_blendmode_ext, {2, 2});
    Call(self, other, fn::draw_set_colour, {8});
    Call(self, other, fn::draw_rectangle, {0, 0, Get(self, var::grass_surf_width), Get(self, var::grass_surf_height), false});
    Call(self, other, fn::gpu_set_blendmode, {0});
    Call(self, other, fn::draw_set_colour, {kRendererWhite});
    Call(self, other, fn::surface_reset_target);
}

// The rectangle in front of the player replaces what was there: growth 0,
// the side faced, cut once.
void Cut(CInstance* self, CInstance* other)
{
    const Value x = GetOn(obj::player, var::x, self, other);
    const bool right = GreaterEqual(GetOn(obj::player, var::image_xscale, self, other).Real(), 0);
    const double px = right ? x.Real() : CallScript(LevelRenderer_CutLeftEdge, self, other, {x, kCutOffset, kCutWidth}).Real();
    const double py = GetOn(obj::player, var::bbox_bottom, self, other).Real();
    const double tile = Real(self, var::tile_size);
    auto down = [&](double v) { return Call(self, other, fn::floor, {v}); };
    const Value side = right ? 255 : 0;
    Call(self, other, fn::surface_set_target, {Get(self, var::grass_surf)});
    Call(self, other, fn::gpu_set_blendmode_ext_sepalpha, {2, 1, 2, 1});
    Call(self, other, fn::draw_set_colour, {Call(self, other, fn::make_colour_rgb, {0, side, 255})});
    Call(self, other, fn::draw_rectangle,
         {down(px / kGrassColumn), down((py - kCutHeight) / tile), down((px + kCutWidth) / kGrassColumn), down(py / tile), false});
    Call(self, other, fn::gpu_set_blendmode, {0});
    Call(self, other, fn::draw_set_colour, {kRendererWhite});
    Call(self, other, fn::surface_reset_target);
}

} // namespace

void LevelRenderer_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_level_renderer_Create_0", 1);
    Renderer_ReadTileGrid(self, other);
    frame.Line(7);
    Set(self, var::shd_earth, shd::earth);
    Set(self, var::u_time, Renderer_Uniform(self, other, shd::earth, "iTime"));
    Set(self, var::u_cam_pos, Renderer_Uniform(self, other, shd::earth, "u_camPos"));
    Set(self, var::u_map_size, Renderer_Uniform(self, other, shd::earth, "u_mapSize"));
    Set(self, var::u_mask_tex, Renderer_Sampler(self, other, shd::earth, "u_maskTex"));
    Set(self, var::u_grass_tex, Renderer_Sampler(self, other, shd::earth, "u_grassTex"));
    frame.Line(14);
    Set(self, var::grass_surf_width, GetBuiltin(self, var::room_width).Real() / kGrassColumn);
    Set(self, var::grass_surf_height, GetBuiltin(self, var::room_height).Real() / Real(self, var::tile_size));
    Set(self, var::grass_surf, -1);
}

// function(x, offset, width): the cut's left edge for a player facing left.
RValue* LevelRenderer_CutLeftEdge(CInstance*, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@1290@qnl_Object_obj_level_renderer_Step_0", 1);
    Value_InitReal(ResultUndefined(result),
                   Value_GetReal(&Arg(argc, argv, 0)) - Value_GetReal(&Arg(argc, argv, 1)) - Value_GetReal(&Arg(argc, argv, 2)));
    return &result;
}

void LevelRenderer_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_level_renderer_Step_0", 1);
    if (!Renderer_HasTileGrid(self)) return;
    MakeGrass(self, other, 0);
    frame.Line(8);
    Regrow(self, other);
    frame.Line(17);
    if (Call(self, other, fn::keyboard_check_pressed, {kKeyZ}).Truth()) Cut(self, other);
}

void LevelRenderer_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_level_renderer_Draw_0", 1);
    if (!Renderer_HasTileGrid(self)) return;
    if (MakeGrass(self, other, kRendererWhite)) Call(self, other, fn::gpu_set_texfilter_ext, {Get(self, var::u_grass_tex), false});
    frame.Line(9);
    if (Renderer_EnsureMask(self, other)) Call(self, other, fn::gpu_set_texfilter_ext, {Get(self, var::u_mask_tex), false});
    if (!Call(self, other, fn::surface_exists, {Get(self, var::collision_surf)}).Truth()) return;
    frame.Line(26);
    const Value shader = Get(self, var::shd_earth);
    const RendererView view = Renderer_BeginPass(self, other, shader);
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_grass_tex), Call(self, other, fn::surface_get_texture, {Get(self, var::grass_surf)})});
    Renderer_EndPass(self, other, shader, view);
}

// The surfaces die with the instance, not with the device.
void LevelRenderer_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_level_renderer_CleanUp_0", 1);
    Renderer_FreeSurface(self, other, var::collision_surf);
    Renderer_FreeSurface(self, other, var::grass_surf);
}

} // namespace wendrake
