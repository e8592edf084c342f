// obj_cave_renderer_old: the cave's tiles and fog of war in one pass of the
// tile shader, fed everything the two-pass renderer gives its two shaders.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Renderer.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

// Draws the cave in a single shader pass, with the same grid, mask and reveal helpers as the
// two-pass renderer. Create reads the tile grid and stores the shader and its handles, Step
// advances the reveal, and Draw makes sure both surfaces are there before opening the pass. The
// handles are kept in instance variables under names of their own, so this renderer and the
// two-pass one do not share slots. CleanUp frees both surfaces.
void CaveRendererOld_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_old_Create_0", 1);
    Renderer_ReadTileGrid(self, other);
    frame.Line(7);
    Set(self, var::shd_cave, shd::cave_tiles);
    Set(self, var::u_time, Renderer_Uniform(self, other, shd::cave_tiles, "iTime"));
    Set(self, var::u_cam_pos, Renderer_Uniform(self, other, shd::cave_tiles, "u_camPos"));
    Set(self, var::u_map_size, Renderer_Uniform(self, other, shd::cave_tiles, "u_mapSize"));
    Set(self, var::u_tile_size, Renderer_Uniform(self, other, shd::cave_tiles, "u_tileSize"));
    Set(self, var::u_mask_tex, Renderer_Sampler(self, other, shd::cave_tiles, "u_maskTex"));
    frame.Line(14);
    Renderer_SetRevealConstants(self, other);
    frame.Line(25);
    Set(self, var::u_reveal_tex, Renderer_Sampler(self, other, shd::cave_tiles, "u_revealTex"));
    Set(self, var::u_reveal_div, Renderer_Uniform(self, other, shd::cave_tiles, "u_revealDiv"));
    Set(self, var::u_reveal_size, Renderer_Uniform(self, other, shd::cave_tiles, "u_revealSize"));
}

void CaveRendererOld_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_old_Step_0", 1);
    // The reveal sampler's slot is passed in because each renderer keeps that handle under a
    // different name.
    if (Renderer_HasTileGrid(self)) Renderer_StepReveal(self, other, var::u_reveal_tex);
}

void CaveRendererOld_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_old_Draw_0", 1);
    if (!Renderer_HasTileGrid(self)) return;
    // This comes before the pass, which takes the texture of reveal_surf and so needs the surface
    // to exist.
    Renderer_EnsureReveal(self, other, var::u_reveal_tex);
    frame.Line(10);
    // With filtering off, a mask lookup gives one texel's own value, not a mix with its
    // neighbours.
    if (Renderer_EnsureMask(self, other)) Call(self, other, fn::gpu_set_texfilter_ext, {Get(self, var::u_mask_tex), false});
    // If there is still no mask, the draw ends before a shader is set, so no shader is left
    // active.
    if (!Call(self, other, fn::surface_exists, {Get(self, var::collision_surf)}).Truth()) return;
    frame.Line(27);
    const Value shader = Get(self, var::shd_cave);
    // The tile size and reveal inputs must be set between BeginPass and EndPass, while the shader
    // is in use. The view read here is handed on to EndPass, so the whole pass works from one
    // view.
    const RendererView view = Renderer_BeginPass(self, other, shader);
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_tile_size), Get(self, var::tile_size)});
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_reveal_tex), Call(self, other, fn::surface_get_texture, {Get(self, var::reveal_surf)})});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_reveal_div), Get(self, var::reveal_div)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_reveal_size), Get(self, var::reveal_w), Get(self, var::reveal_h)});
    frame.Line(40);
    Renderer_EndPass(self, other, shader, view);
}

// The surfaces die with the instance, not with the device.
void CaveRendererOld_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_old_CleanUp_0", 1);
    Renderer_FreeSurface(self, other, var::collision_surf);
    Renderer_FreeSurface(self, other, var::reveal_surf);
}

} // namespace wendrake
