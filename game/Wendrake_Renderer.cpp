// The renderers' shared surfaces, view strip and player feet
// (Wendrake_Renderer.h).
#include "game/Wendrake_Renderer.h"

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Keeps the variables and GPU surfaces that the renderers draw from, all stored on the calling
// instance rather than in C++ state. Renderer_ReadTileGrid and Renderer_SetRevealConstants prepare
// the sizes and must run before the Ensure functions use them. The surfaces are made on demand,
// because GameMaker may drop a surface at any time, and an Ensure function redraws one that has
// gone. A one-pass draw then runs from Renderer_BeginPass to Renderer_EndPass, handing the same
// view from one to the other.
constexpr int32_t kBlendNormal = 0, kBlendOne = 2;
constexpr int32_t kEquationAdd = 1, kEquationMax = 2;

Value CollisionTileMap(CInstance* self, CInstance* other)
{
    const Value layer = Call(self, other, fn::layer_get_id, {str::Tiles_Collision});
    return Call(self, other, fn::layer_tilemap_get_id, {layer});
}

// Leaves the new surface as the render target, so the caller draws into it and must then call
// surface_reset_target.
void MakeTarget(CInstance* self, CInstance* other, const NameSlotRecord& surface, const Value& w, const Value& h)
{
    Set(self, surface, Call(self, other, fn::surface_create, {w, h}));
    Call(self, other, fn::surface_set_target, {Get(self, surface)});
}

bool Exists(CInstance* self, CInstance* other, const NameSlotRecord& surface)
{
    return Call(self, other, fn::surface_exists, {Get(self, surface)}).Truth();
}

} // namespace

void Renderer_ReadTileGrid(CInstance* self, CInstance* other)
{
    const Value tileSize = Call(self, other, fn::tilemap_get_tile_width, {CollisionTileMap(self, other)});
    Set(self, var::tile_size, tileSize);
    // The division keeps its fraction: a room 1000 wide with 16-pixel tiles gives 62.5 columns. A
    // tile size of -1 gives a negative count, which Renderer_HasTileGrid rejects.
    Set(self, var::map_width, GetBuiltin(self, var::room_width).Real() / tileSize.Real());
    Set(self, var::map_height, GetBuiltin(self, var::room_height).Real() / tileSize.Real());
    Set(self, var::collision_surf, -1);
}

bool Renderer_HasTileGrid(CInstance* self)
{
    return Greater(Real(self, var::tile_size), 0) && GreaterEqual(Real(self, var::map_width), 1) && GreaterEqual(Real(self, var::map_height), 1);
}

void Renderer_SetRevealConstants(CInstance* self, CInstance* other)
{
    constexpr double kDiv = 4, kForget = 3, kInterval = 6;
    // Rounds up so that a remainder at the room's edge still gets a texel: 1001 / 4 is 250.25,
    // giving 251. The floor of 1 keeps the surface size valid.
    auto atLeastOne = [&](const NameSlotRecord& size) {
        return Call(self, other, fn::max, {1, Call(self, other, fn::ceil, {GetBuiltin(self, size).Real() / kDiv})});
    };
    Set(self, var::reveal_div, kDiv);
    Set(self, var::reveal_w, atLeastOne(var::room_width));
    Set(self, var::reveal_h, atLeastOne(var::room_height));
    Set(self, var::reveal_surf, -1);
    Set(self, var::reveal_radius, 30);
    Set(self, var::reveal_forget_time, kForget);
    Set(self, var::reveal_decay_interval, kInterval);
    Set(self, var::reveal_decay_timer, 0);
    // A texel left alone falls to 5 % over the forget time.
    const Value fades = Call(self, other, fn::max, {1, kForget * GetBuiltin(self, var::room_speed).Real() / kInterval});
    const Value step = Call(self, other, fn::power, {0.05, 1 / fades.Real()});
    Set(self, var::reveal_decay_alpha, Call(self, other, fn::clamp, {1 - step.Real(), 0.02, 1}));
}

bool Renderer_EnsureReveal(CInstance* self, CInstance* other, const NameSlotRecord& revealSampler)
{
    if (Exists(self, other, var::reveal_surf)) return false;
    MakeTarget(self, other, var::reveal_surf, Get(self, var::reveal_w), Get(self, var::reveal_h));
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    Call(self, other, fn::surface_reset_target);
    Call(self, other, fn::gpu_set_texfilter_ext, {Get(self, revealSampler), true});
    return true;
}

void Renderer_StepReveal(CInstance* self, CInstance* other, const NameSlotRecord& revealSampler)
{
    // A new surface has nothing to fade, so the count starts over and the first fade falls on the
    // sixth step.
    if (Renderer_EnsureReveal(self, other, revealSampler)) Set(self, var::reveal_decay_timer, 0);
    // The surface can still be missing if it could not be created, and then there is no target to
    // draw into.
    if (!Exists(self, other, var::reveal_surf)) return;
    Call(self, other, fn::surface_set_target, {Get(self, var::reveal_surf)});
    Add(self, var::reveal_decay_timer, 1);
    if (GreaterEqual(Real(self, var::reveal_decay_timer), Real(self, var::reveal_decay_interval))) {
        Set(self, var::reveal_decay_timer, 0);
        Call(self, other, fn::gpu_set_blendmode, {kBlendNormal});
        // Black drawn at this opacity scales what is there by one minus it: with 0.095, a
        // brightness of 200 drops to 181.
        Call(self, other, fn::draw_set_alpha, {Get(self, var::reveal_decay_alpha)});
        Call(self, other, fn::draw_set_colour, {0});
        Call(self, other, fn::draw_rectangle, {0, 0, Get(self, var::reveal_w), Get(self, var::reveal_h), false});
        // Alpha and colour are global draw state; left as they were, they would tint later
        // drawing, and the low alpha would also affect the circle below.
        Call(self, other, fn::draw_set_alpha, {1});
        Call(self, other, fn::draw_set_colour, {kRendererWhite});
    }
    // Without a player the fade still runs, so the trail goes on vanishing.
    if (Call(self, other, fn::instance_exists, {obj::player}).Truth()) {
        const double div = Real(self, var::reveal_div);
        const double px = GetOn(obj::player, var::x, self, other).Real(), py = GetOn(obj::player, var::bbox_bottom, self, other).Real();
        Call(self, other, fn::gpu_set_blendmode_ext, {kBlendOne, kBlendOne});
        // Taking the maximum keeps a texel at 180 when the circle offers 100, so standing still
        // does not build up brightness and the dark rim erases nothing.
        Call(self, other, fn::gpu_set_blendequation, {kEquationMax});
        // Room pixels become texels here: the radius of 30 becomes 7.5. White at the centre runs
        // to black at the edge.
        Call(self, other, fn::draw_circle_colour, {px / div, py / div, Real(self, var::reveal_radius) / div, kRendererWhite, 0, false});
        // The equation is global too, and later drawing would otherwise also take maxima.
        Call(self, other, fn::gpu_set_blendequation, {kEquationAdd});
    }
    Call(self, other, fn::gpu_set_blendmode, {kBlendNormal});
    Call(self, other, fn::surface_reset_target);
}

// The tiles are read only when the surface is missing, so a tile changed later shows up only after
// a rebuild. Call it only when Renderer_HasTileGrid holds, since the sizes go straight to
// surface_create.
bool Renderer_EnsureMask(CInstance* self, CInstance* other)
{
    if (Exists(self, other, var::collision_surf)) return false;
    const double columns = Real(self, var::map_width), rows = Real(self, var::map_height);
    MakeTarget(self, other, var::collision_surf, columns, rows);
    Call(self, other, fn::draw_clear, {0});
    const Value map = CollisionTileMap(self, other);
    // Columns outer, rows inner; a fractional last column or row lies
    // outside the truncated surface and draws nothing.
    for (int32_t i = 0; Less(i, columns); ++i)
        for (int32_t j = 0; Less(j, rows); ++j)
            if (Greater(Call(self, other, fn::tilemap_get, {map, i, j}).Real(), 0)) Call(self, other, fn::draw_point_colour, {i, j, kRendererWhite});
    Call(self, other, fn::surface_reset_target);
    return true;
}

RendererView Renderer_ReadView(CInstance* self, CInstance* other)
{
    const Value camera = GetBuiltin(self, var::view_camera, 0);
    // Floor rounds downwards for negatives as well: 10.7 becomes 10 and -0.5 becomes -1.
    return {Call(self, other, fn::floor, {Call(self, other, fn::camera_get_view_x, {camera})}),
            Call(self, other, fn::floor, {Call(self, other, fn::camera_get_view_y, {camera})}),
            Call(self, other, fn::camera_get_view_width, {camera}), Call(self, other, fn::camera_get_view_height, {camera})};
}

RendererFeet Renderer_PlayerFeet(CInstance* self, CInstance* other)
{
    RendererFeet feet;
    // Reading a variable through an object needs a living instance, hence the check; otherwise the
    // struct's far-off defaults stand.
    if (Call(self, other, fn::instance_exists, {obj::player}).Truth())
        feet = {GetOn(obj::player, var::x, self, other), GetOn(obj::player, var::bbox_bottom, self, other)};
    return feet;
}

void Renderer_DrawViewStrip(CInstance* self, CInstance* other, const RendererView& view)
{
    constexpr int32_t kTriangleStrip = 5;
    const double x = view.x.Real(), y = view.y.Real(), right = x + view.w.Real(), bottom = y + view.h.Real();
    // Texture -1 means untextured, but the coordinates still reach the shader. The order top left,
    // top right, bottom left, bottom right makes two triangles that share a diagonal.
    Call(self, other, fn::draw_primitive_begin_texture, {kTriangleStrip, -1});
    Call(self, other, fn::draw_vertex_texture, {x, y, 0, 0});
    Call(self, other, fn::draw_vertex_texture, {right, y, 1, 0});
    Call(self, other, fn::draw_vertex_texture, {x, bottom, 0, 1});
    Call(self, other, fn::draw_vertex_texture, {right, bottom, 1, 1});
    Call(self, other, fn::draw_primitive_end);
}

RendererView Renderer_BeginPass(CInstance* self, CInstance* other, const Value& shader)
{
    // Uniforms go to the shader currently set, so this comes first, and the shader stays set on
    // return for the caller's own uniforms.
    Call(self, other, fn::shader_set, {shader});
    // Milliseconds become seconds: 2500 is passed as 2.5.
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_time), GetBuiltin(self, var::current_time).Real() / 1000});
    RendererView view = Renderer_ReadView(self, other);
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_cam_pos), view.x, view.y});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_map_size), GetBuiltin(self, var::room_width), GetBuiltin(self, var::room_height)});
    return view;
}

void Renderer_EndPass(CInstance* self, CInstance* other, const Value& shader, const RendererView& view)
{
    Call(self, other, fn::shader_set_uniform_f, {Renderer_Uniform(self, other, shader, "u_camSize"), view.w, view.h});
    const RendererFeet feet = Renderer_PlayerFeet(self, other);
    Call(self, other, fn::shader_set_uniform_f, {Renderer_Uniform(self, other, shader, "u_playerPos"), feet.x, feet.y});
    // The mask must exist by now, as Renderer_EnsureMask leaves it, and must be bound before the
    // strip is drawn.
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_mask_tex), Call(self, other, fn::surface_get_texture, {Get(self, var::collision_surf)})});
    Renderer_DrawViewStrip(self, other, view);
    Call(self, other, fn::shader_reset);
}

Value Renderer_Uniform(CInstance* self, CInstance* other, const Value& shader, const char* name)
{
    return Call(self, other, fn::shader_get_uniform, {shader, Value(StaticText{name})});
}

Value Renderer_Sampler(CInstance* self, CInstance* other, const Value& shader, const char* name)
{
    return Call(self, other, fn::shader_get_sampler_index, {shader, Value(StaticText{name})});
}

void Renderer_FreeSurface(CInstance* self, CInstance* other, const NameSlotRecord& surface)
{
    if (Exists(self, other, surface)) Call(self, other, fn::surface_free, {Get(self, surface)});
    // Written even when nothing was freed, so a repeated call finds no surface and a stale handle
    // is never kept.
    Set(self, surface, -1);
}

} // namespace wendrake
