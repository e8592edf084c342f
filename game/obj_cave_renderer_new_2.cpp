// obj_cave_renderer_new_2: draws a cave from its solid tiles in two shader
// passes over the view, the tiles from the mask, then the fog of war, clear
// where the reveal surface remembers the player.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Renderer.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// The inputs both passes share, in the order they are set.
void SetSharedInputs(CInstance* self, CInstance* other, const NameSlotRecord* const (&handles)[5], const RendererView& view)
{
    // The runner's clock is in milliseconds and the shader gets seconds. Each handle is picked by
    // its place in the array, so these five calls must keep the order of kSharedNames.
    Call(self, other, fn::shader_set_uniform_f, {Get(self, *handles[0]), GetBuiltin(self, var::current_time).Real() / 1000});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, *handles[1]), view.x, view.y});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, *handles[2]), view.w, view.h});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, *handles[3]), GetBuiltin(self, var::room_width), GetBuiltin(self, var::room_height)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, *handles[4]), Get(self, var::tile_size)});
}

// Index i here names the uniform whose handle is stored in slot i of kTileHandles and kFogHandles.
// A change to the order must be made in all three arrays and in SetSharedInputs, or values reach
// the wrong uniforms without an error.
const char* const kSharedNames[5] = {"iTime", "u_camPos", "u_camSize", "u_mapSize", "u_tileSize"};
const NameSlotRecord* const kTileHandles[5] = {&var::u_tile_time, &var::u_tile_cam_pos, &var::u_tile_cam_size, &var::u_tile_map_size,
                                               &var::u_tile_tile_size};
const NameSlotRecord* const kFogHandles[5] = {&var::u_fog_time, &var::u_fog_cam_pos, &var::u_fog_cam_size, &var::u_fog_map_size,
                                              &var::u_fog_tile_size};

// Fills one shader's five slots. It runs once for each shader, because a uniform handle belongs to
// the shader it was looked up in.
void LookUpShared(CInstance* self, CInstance* other, const Value& shader, const NameSlotRecord* const (&handles)[5])
{
    for (int32_t i = 0; i < 5; ++i) Set(self, *handles[i], Renderer_Uniform(self, other, shader, kSharedNames[i]));
}

} // namespace

// Reads the tile grid, then stores every handle Draw will need, so that no uniform is looked up by
// name while drawing. The mask sampler is looked up in both shaders, since each pass binds the
// mask for itself.
void CaveRendererNew_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_new_2_Create_0", 1);
    Renderer_ReadTileGrid(self, other);
    frame.Line(7);
    Set(self, var::shd_tile, shd::cave_tiles);
    LookUpShared(self, other, shd::cave_tiles, kTileHandles);
    Set(self, var::u_tile_mask_tex, Renderer_Sampler(self, other, shd::cave_tiles, "u_maskTex"));
    frame.Line(15);
    Set(self, var::shd_fog, shd::cave_fog);
    LookUpShared(self, other, shd::cave_fog, kFogHandles);
    Set(self, var::u_fog_mask_tex, Renderer_Sampler(self, other, shd::cave_fog, "u_maskTex"));
    Set(self, var::u_fog_player_pos, Renderer_Uniform(self, other, shd::cave_fog, "u_playerPos"));
    Set(self, var::u_fog_reveal_tex, Renderer_Sampler(self, other, shd::cave_fog, "u_revealTex"));
    Set(self, var::u_fog_reveal_div, Renderer_Uniform(self, other, shd::cave_fog, "u_revealDiv"));
    Set(self, var::u_fog_reveal_size, Renderer_Uniform(self, other, shd::cave_fog, "u_revealSize"));
    frame.Line(27);
    Renderer_SetRevealConstants(self, other);
}

void CaveRendererNew_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_new_2_Step_0", 1);
    // Step updates the reveal and Draw shows it. Both do nothing without a tile grid.
    if (Renderer_HasTileGrid(self)) Renderer_StepReveal(self, other, var::u_fog_reveal_tex);
}

void CaveRendererNew_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_new_2_Draw_0", 1);
    if (!Renderer_HasTileGrid(self)) return;
    // Surfaces are volatile and can be lost at any time, so the reveal surface is ensured on each
    // draw before its texture is taken below.
    Renderer_EnsureReveal(self, other, var::u_fog_reveal_tex);
    frame.Line(10);
    // Filtering is switched off for the mask's sampler in both shaders, so a lookup returns one
    // texel and does not blend neighbouring ones.
    if (Renderer_EnsureMask(self, other)) {
        Call(self, other, fn::gpu_set_texfilter_ext, {Get(self, var::u_tile_mask_tex), false});
        Call(self, other, fn::gpu_set_texfilter_ext, {Get(self, var::u_fog_mask_tex), false});
    }
    // The mask may still be missing at this point, and then nothing is drawn this frame.
    if (!Call(self, other, fn::surface_exists, {Get(self, var::collision_surf)}).Truth()) return;
    frame.Line(28);
    // View, feet and mask texture are read once before the passes, so tiles and fog are drawn from
    // the same values and line up.
    const RendererView view = Renderer_ReadView(self, other);
    const RendererFeet feet = Renderer_PlayerFeet(self, other);
    const Value mask = Call(self, other, fn::surface_get_texture, {Get(self, var::collision_surf)});
    // Uniforms and textures apply to the shader now set, so shader_set has to come before them in
    // each pass.
    Call(self, other, fn::shader_set, {Get(self, var::shd_tile)});
    SetSharedInputs(self, other, kTileHandles, view);
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_tile_mask_tex), mask});
    Renderer_DrawViewStrip(self, other, view);
    Call(self, other, fn::shader_reset);
    frame.Line(45);
    // The fog is drawn second so that it lies over the tiles. Its shader takes the shared inputs
    // through its own handles, then the player's feet and the reveal data.
    Call(self, other, fn::shader_set, {Get(self, var::shd_fog)});
    SetSharedInputs(self, other, kFogHandles, view);
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_fog_player_pos), feet.x, feet.y});
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_fog_reveal_tex), Call(self, other, fn::surface_get_texture, {Get(self, var::reveal_surf)})});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_fog_reveal_div), Get(self, var::reveal_div)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_fog_reveal_size), Get(self, var::reveal_w), Get(self, var::reveal_h)});
    // The mask is bound again because the fog shader has its own sampler for it.
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_fog_mask_tex), mask});
    Renderer_DrawViewStrip(self, other, view);
    // Without the reset, whatever is drawn next would go through the fog shader.
    Call(self, other, fn::shader_reset);
}

// The surfaces die with the instance, not with the device.
void CaveRendererNew_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cave_renderer_new_2_CleanUp_0", 1);
    Renderer_FreeSurface(self, other, var::collision_surf);
    Renderer_FreeSurface(self, other, var::reveal_surf);
}

} // namespace wendrake
