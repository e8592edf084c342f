// scr_lighting_system: the LightingSystem and AmbientLight constructors and
// the free functions that turn walls and solid tiles into shadow edges.
//
// A LightingSystem owns one vertex format, two edge buffers (static walls
// and tiles of a three-by-three-view region; moving walls), three surfaces
// made by Render, and the handles of the shadow, light, blur and modifier
// shaders. Methods live once on each constructor's static part.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "game/Wendrake_Code.h"
#include "code/Code_VariableAccess.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Walls whose box lies up to this far outside a region are still added, so a region starting at x
// 100 takes in walls that end at x 80 or later.
constexpr double kWallMargin = 20;
constexpr int32_t kWorldMatrix = 2;
constexpr int32_t kTriangleList = 4;

Value Text(const char* text) { return Value(StaticText{text}); }
bool IsText(const Value& value, const char* text) { return Same(value, Text(text)); }

// A missing or undefined argument takes the default.
Value ArgOr(int32_t argc, RValue** argv, int32_t i, const Value& fallback)
{
    // A short argument list and an explicit undefined end the same way, so a caller can skip an
    // early argument by passing undefined and still give a later one.
    Value given(Arg(argc, argv, i));
    return given.IsUndefined() ? fallback : given;
}

using MethodRow = std::pair<const NameSlotRecord*, CompiledScriptFunction>;

// A constructor's methods go on its static part the first time any struct
// of it is made; later structs find them there.
void AttachOnce(CInstance* self, std::initializer_list<MethodRow> methods)
{
    // The static part is the struct's prototype, so this must run after Constructor_Enter in the
    // calling constructor.
    ZBObjectBase* statics = AsObject(self)->m_prototype;
    // The first row stands for the whole list: if its name is already on the static part, the rest
    // is taken to be there too. A method added to a list later needs no extra test, but the list
    // must never be empty, since begin() is read here.
    if (statics == nullptr || statics->FindSlot(methods.begin()->first->id) != nullptr) return;
    for (const MethodRow& row : methods) {
        const Value method = Method(row.second, nullptr);
        Variable_SetOnObject(statics, row.first->id, ARRAY_INDEX_NONE, &method.v);
    }
}

struct View {
    double x, y, w, h;
};
View ViewOf(CInstance* self, CInstance* other, const Value& cam)
{
    return {Call(self, other, fn::camera_get_view_x, {cam}).Real(), Call(self, other, fn::camera_get_view_y, {cam}).Real(),
            Call(self, other, fn::camera_get_view_width, {cam}).Real(), Call(self, other, fn::camera_get_view_height, {cam}).Real()};
}

// The region arguments of the wall and tile functions: x, y, width, height.
struct Region {
    // AddShadowEdge also reads its two end points through this struct; there w and h hold the
    // second point and not a size.
    double x, y, w, h;
};
Region RegionArgs(int32_t argc, RValue** argv, int32_t first)
{
    return {Value(Arg(argc, argv, first)).Real(), Value(Arg(argc, argv, first + 1)).Real(), Value(Arg(argc, argv, first + 2)).Real(),
            Value(Arg(argc, argv, first + 3)).Real()};
}

// Writes one wall edge as an upright quad of two triangles, six vertices in all. The calls must
// fall between vertex_begin and vertex_end on the buffer, and each vertex must match the
// position-only format made in LightingSystem.
void Edge(CInstance* self, CInstance* other, const Value& buffer, double x1, double y1, double x2, double y2)
{
    // Both ends of the edge appear once with z 0 and once with z 1. The third number is the only
    // thing that tells the shadow shader the two copies of a point apart, since x and y are equal.
    const double vertices[6][3] = {{x1, y1, 0}, {x1, y1, 1}, {x2, y2, 0}, {x1, y1, 1}, {x2, y2, 0}, {x2, y2, 1}};
    for (const auto& v : vertices) Call(self, other, fn::vertex_position_3d, {buffer, v[0], v[1], v[2]});
}

struct Corner {
    double x, y;
};
// GetSpriteCorners fills these as top left, top right, bottom right, bottom left in the sprite's
// own frame. Neighbouring indices, with 3 followed by 0, therefore share a side, which
// AddRectWallToBuffer relies on.
struct Corners {
    Corner at[4];
};
// Copies the script array of four [x, y] pairs into plain numbers, so the geometry code does not
// go through the array again for each edge.
Corners ReadCorners(const Value& cache)
{
    Corners out;
    for (int32_t k = 0; k < 4; ++k) {
        const Value pair = Element(cache, k);
        out.at[k] = {Element(pair, 0).Real(), Element(pair, 1).Real()};
    }
    return out;
}

// The bounding box of the corners comes within the margin of the region.
bool CornersNear(CInstance* self, CInstance* other, const Corners& c, const Region& r)
{
    // The corners may be turned or mirrored, so no corner can be assumed to be the leftmost or
    // topmost; the box is found by comparing all four.
    double minx = c.at[0].x, maxx = c.at[0].x, miny = c.at[0].y, maxy = c.at[0].y;
    for (const Corner& p : c.at) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    // The engine function gives 0 for no contact and other numbers for partial or full overlap, so
    // anything but 0 counts. For a region from 0 to 320 the test runs from -20 to 340. A slanted
    // wall can pass by its box alone, which costs four edges but loses no shadow.
    const Value inside = Call(self, other, fn::rectangle_in_rectangle,
                              {minx, miny, maxx, maxy, r.x - kWallMargin, r.y - kWallMargin, r.x + r.w + kWallMargin, r.y + r.h + kWallMargin});
    return !Equal(inside.Real(), 0);
}

Value CornersOf(CInstance* self, CInstance* other, const Value& instance)
{
    // Goes through the script, so the corners come from the cache on the instance unless it has
    // moved, turned or been scaled.
    return CallScript(GetSpriteCorners, self, other, {instance});
}

bool HasVariable(CInstance* self, CInstance* other, const Value& instance, const char* name)
{
    return Call(self, other, fn::variable_instance_exists, {instance, Text(name)}).Truth();
}

RValue* ResultBool(RValue& result, bool value)
{
    Value_InitBool(&result, value);
    return &result;
}

// The tile map of the layer, with its tile size; none when the layer, its
// map or a usable tile size is missing.
struct TileGrid {
    Value map;
    double tw = 0, th = 0, columns = 0, rows = 0;
};
// Fills the grid step by step and gives up at the first thing missing. On false the grid may be
// half filled, so callers must test the result before they read it.
bool FindTileGrid(CInstance* self, CInstance* other, const Value& name, TileGrid* grid)
{
    const Value layer = Call(self, other, fn::layer_get_id, {name});
    if (!Call(self, other, fn::layer_exists, {layer}).Truth()) return false;
    grid->map = Call(self, other, fn::layer_tilemap_get_id, {layer});
    // A negative id means the layer holds no tile map.
    if (Less(grid->map.Real(), 0)) return false;
    grid->tw = Call(self, other, fn::tilemap_get_tile_width, {grid->map}).Real();
    grid->th = Call(self, other, fn::tilemap_get_tile_height, {grid->map}).Real();
    // AddTilesToBuffer divides by both sizes, so zero or less is turned away here.
    if (!Greater(grid->tw, 0) || !Greater(grid->th, 0)) return false;
    grid->columns = Call(self, other, fn::tilemap_get_width, {grid->map}).Real();
    grid->rows = Call(self, other, fn::tilemap_get_height, {grid->map}).Real();
    return true;
}

bool Solid(CInstance* self, CInstance* other, const TileGrid& grid, int32_t column, int32_t row)
{
    // The cell's data holds flip and rotation flags as well as the tile number. Comparing the bare
    // index keeps a turned tile solid and an empty cell, index 0, open.
    const Value data = Call(self, other, fn::tilemap_get, {grid.map, column, row});
    return !Equal(Call(self, other, fn::tile_get_index, {data}).Real(), 0);
}

// Every element of an array argument in order, or the argument itself,
// skipping the values that mean "none".
template <class Use> void EachTarget(CInstance* self, CInstance* other, const Value& target, bool (*none)(const Value&), Use use)
{
    // A lone value goes to the callback without the "none" test. That is why
    // LightingUpdateStaticWalls tests its arguments before it calls this.
    if (!Call(self, other, fn::is_array, {target}).Truth()) {
        use(target);
        return;
    }
    const int32_t count = int32_t(Call(self, other, fn::array_length, {target}).Real());
    for (int32_t i = 0; i < count; ++i) {
        const Value element = Element(target, i);
        if (!none(element)) use(element);
    }
}
// Undefined is tested first, so the number is not asked of a value that has none.
bool NoWall(const Value& v) { return v.IsUndefined() || Equal(v.Real(), -1); }
bool NoLayer(const Value& v) { return v.IsUndefined() || IsText(v, ""); }

// Adds the walls of the target whose is_static equals the flag.
void AddWallsOf(CInstance* self, CInstance* other, const Value& target, bool wantStatic, const Value& buffer, const Region& r)
{
    // With points self at each matching instance in turn, which is why the body reads is_static
    // and id through self. Only this function's own copies of the pointers change; the caller's
    // self stays the lighting system.
    With(self, other, target, [&] {
        // One target can hold both kinds of wall: the static pass and the dynamic pass each take
        // their own, so a wall lands in just one of the two buffers.
        if (Truth(self, var::is_static) != wantStatic) return;
        CallScript(AddWallToBuffer, self, other, {buffer, Get(self, var::id), r.x, r.y, r.w, r.h});
    });
}

// The screen modifier's number for the modifier shader; 0 for any other
// value ("none" switches the modifier path off before this is asked).
int32_t ModifierNumber(const Value& name)
{
    // The number is the position plus one: "desaturate" gives 1 and "warm" gives 7. Reordering the
    // list changes what the shader is sent, and a new name also needs the loop's bound of 7
    // raised.
    static const char* const kNames[] = {"desaturate", "sepia", "night_vision", "thermal", "vintage", "cold", "warm"};
    for (int32_t i = 0; i < 7; ++i)
        if (IsText(name, kNames[i])) return i + 1;
    return 0;
}

} // namespace

// Publishes the free functions and both constructors as globals. The methods of the two structs
// are not registered here; the constructors attach them through AttachOnce.
RValue* ScrLightingSystem_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_lighting_system", 1);
    ResultUndefined(result);
    const std::pair<const NameSlotRecord*, CompiledScriptFunction> functions[] = {
        {&var::AddShadowEdge, AddShadowEdge},
        {&var::GetSpriteCorners, GetSpriteCorners},
        {&var::AddRectWallToBuffer, AddRectWallToBuffer},
        {&var::AddCircleWallToBuffer, AddCircleWallToBuffer},
        {&var::AddTriangleWallToBuffer, AddTriangleWallToBuffer},
        {&var::AddWallToBuffer, AddWallToBuffer},
        {&var::AddTilesToBuffer, AddTilesToBuffer},
        {&var::LightingSystem, LightingSystem},
        {&var::AmbientLight, AmbientLight},
    };
    for (const auto& [name, function] : functions) SetGlobal(*name, Method(function, nullptr));
    return &result;
}

// Sets up everything the other methods read: settings, empty buffers, shader handles and an
// ambient light. It draws nothing and gathers no walls. The owner is expected to call the two
// update methods to fill the buffers, then Render, and Cleanup at the end.
RValue* LightingSystem(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_LightingSystem", 1);
    ResultUndefined(result);
    Constructor_Enter(AsObject(self), AsObject(self)->m_prototype);
    const Value scale = ArgOr(argc, argv, 0, 1), blur = ArgOr(argc, argv, 1, 0.5);
    frame.Line(5);
    // Needs the prototype that Constructor_Enter has just dealt with. UpdateStaticWalls comes
    // first and so serves as the mark that the methods are already attached.
    AttachOnce(self, {{&var::UpdateStaticWalls, LightingUpdateStaticWalls},
                      {&var::ForceRebuildStatic, LightingForceRebuildStatic},
                      {&var::UpdateDynamicWalls, LightingUpdateDynamicWalls},
                      {&var::Render, LightingRender},
                      {&var::Cleanup, LightingCleanup}});
    Set(self, var::render_scale, scale);
    Set(self, var::blur_amount, blur);
    // -1 stands for "not made yet". Render creates the surfaces at the size it needs, and Cleanup
    // puts -1 back.
    for (const NameSlotRecord* surface : {&var::surf_lighting, &var::surf_temp, &var::surf_scene_copy}) Set(self, *surface, -1);
    frame.Line(40);
    // The format holds a 3D position and nothing else, which is what Edge writes. Adding an
    // attribute here means writing it for every vertex there, in the same order.
    Call(self, other, fn::vertex_format_begin);
    Call(self, other, fn::vertex_format_add_position_3d);
    Set(self, var::vf, Call(self, other, fn::vertex_format_end));
    Set(self, var::vb_static, Call(self, other, fn::vertex_create_buffer));
    Set(self, var::vb_dynamic, Call(self, other, fn::vertex_create_buffer));
    // Undefined bounds mean that no region has been built, so the first UpdateStaticWalls call
    // rebuilds whatever the camera shows.
    for (const NameSlotRecord* bound : {&var::region_x1, &var::region_y1, &var::region_x2, &var::region_y2}) Set(self, *bound, Value());
    Set(self, var::force_rebuild_static, false);

    frame.Line(52);
    struct Handle {
        const NameSlotRecord* member;
        int32_t shader;
        const char* name;
        bool sampler;
    };
    // Each row ties a member to a shader and a name within it. The shadow and light shaders both
    // use u_pos and u_z, so the shadow shader's handles are kept under u_pos2 and u_z2. Swapping
    // them would set a uniform on the wrong program.
    static const Handle kHandles[] = {
        {&var::u_pos2, shd::shadow, "u_pos", false},
        {&var::u_z2, shd::shadow, "u_z", false},
        {&var::u_pos, shd::light, "u_pos", false},
        {&var::u_z, shd::light, "u_z", false},
        {&var::u_light_color, shd::light, "u_light_color", false},
        {&var::u_radius, shd::light, "u_radius", false},
        {&var::u_light_time, shd::light, "u_time", false},
        {&var::u_light_intensity, shd::light, "u_intensity", false},
        {&var::u_light_falloff, shd::light, "u_falloff", false},
        {&var::u_center_brightness, shd::light, "u_center_brightness", false},
        {&var::u_light_dir, shd::light, "u_dir", false},
        {&var::u_light_fov, shd::light, "u_fov", false},
        {&var::u_light_cookie, shd::light, "u_light_cookie", true},
        {&var::u_has_cookie, shd::light, "u_has_cookie", false},
        {&var::u_cookie_uvs, shd::light, "u_cookie_uvs", false},
        {&var::u_cookie_origin, shd::light, "u_cookie_origin", false},
        {&var::u_cookie_trim, shd::light, "u_cookie_trim", false},
        {&var::u_blur_texel, shd::blur, "u_texel_size", false},
        {&var::u_blur_amount, shd::blur, "u_blur_amount", false},
        {&var::u_blur_direction, shd::blur, "u_direction", false},
        {&var::u_modifier_surface, shd::modifier, "u_color_surface", true},
        {&var::u_modifier_texel, shd::modifier, "u_texel_size", false},
        {&var::u_modifier_ambient, shd::modifier, "u_ambient_level", false},
        {&var::u_modifier_type, shd::modifier, "u_modifier_type", false},
        {&var::u_modifier_intensity, shd::modifier, "u_modifier_intensity", false},
        {&var::u_modifier_reveal, shd::modifier, "u_modifier_reveal", false},
    };
    // Texture inputs need a sampler index for texture_set_stage, while plain values need a uniform
    // handle. The sampler flag picks the lookup, so a wrong flag leaves a handle of the wrong
    // kind.
    for (const Handle& h : kHandles)
        Set(self, *h.member, Call(self, other, h.sampler ? fn::shader_get_sampler_index : fn::shader_get_uniform, {h.shader, Text(h.name)}));

    frame.Line(80);
    const Value colour = Call(self, other, fn::make_colour_hsv, {150, 256, 10});
    // Each lighting system gets its own AmbientLight struct, so changing colour or modifier
    // through one system leaves others alone.
    Set(self, var::ambient, Construct(AmbientLight, self, other, {colour, 0.5}));
    Set(self, var::lights_processed, 0);
    Set(self, var::lights_culled, 0);
    return &result;
}

// Frees each resource once: what it freed reads -1 afterwards, so a second
// call (or a struct whose buffers were never made) deletes nothing twice.
RValue* LightingCleanup(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_Cleanup@LightingSystem@scr_lighting_system", 1);
    ResultUndefined(result);
    for (const NameSlotRecord* surface : {&var::surf_lighting, &var::surf_temp, &var::surf_scene_copy}) {
        const Value id = Get(self, *surface);
        // The engine can drop a surface by itself, so the id is checked before it is freed.
        if (Call(self, other, fn::surface_exists, {id}).Truth()) Call(self, other, fn::surface_free, {id});
        Set(self, *surface, -1);
    }
    // Only the constructor makes these buffers. Render can remake the surfaces after a Cleanup,
    // but the update methods would have no buffer to write to, so Cleanup should be the last call
    // on the struct.
    for (const NameSlotRecord* buffer : {&var::vb_static, &var::vb_dynamic}) {
        const Value id = Get(self, *buffer);
        if (Equal(id.Real(), -1)) continue;
        Call(self, other, fn::vertex_delete_buffer, {id});
        Set(self, *buffer, -1);
    }
    return &result;
}

// ---- Ambient light -----------------------------------------------------

RValue* AmbientLight(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AmbientLight", 1);
    ResultUndefined(result);
    Constructor_Enter(AsObject(self), AsObject(self)->m_prototype);
    const Value colour = ArgOr(argc, argv, 0, 0), alpha = ArgOr(argc, argv, 1, 0.5);
    frame.Line(5);
    AttachOnce(self, {{&var::SetHSV, AmbientSetHSV},
                      {&var::SetRGB, AmbientSetRGB},
                      {&var::SetAlpha, AmbientSetAlpha},
                      {&var::AdjustAlpha, AmbientAdjustAlpha},
                      {&var::SetModifier, AmbientSetModifier},
                      {&var::SetReveal, AmbientSetReveal}});
    Set(self, var::color, colour);
    Set(self, var::alpha, alpha);
    // Render compares with this exact text; any other value, even an unknown name, sends the frame
    // down the modifier path.
    Set(self, var::modifier, Text("none"));
    Set(self, var::modifier_intensity, 1);
    Set(self, var::modifier_reveal, 1);
    return &result;
}

namespace {
// Used for each strength that the ambient methods set, so alpha, modifier intensity and reveal
// stay within 0 to 1. The constructor's alpha argument does not pass through it.
double Clamp01(CInstance* self, CInstance* other, const Value& v) { return Call(self, other, fn::clamp, {v, 0, 1}).Real(); }
} // namespace

RValue* AmbientSetHSV(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_SetHSV@AmbientLight@scr_lighting_system", 1);
    ResultUndefined(result);
    Set(self, var::color, Call(self, other, fn::make_colour_hsv, {Value(Arg(argc, argv, 0)), Value(Arg(argc, argv, 1)), Value(Arg(argc, argv, 2))}));
    return &result;
}

RValue* AmbientSetRGB(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_SetRGB@AmbientLight@scr_lighting_system", 1);
    ResultUndefined(result);
    // Drops the fraction toward zero, so that a value such as 127.9 cannot spill into the
    // neighbouring colour byte once it is multiplied.
    auto whole = [&](int32_t i) { return double(int64_t(Value(Arg(argc, argv, i)).Real())); };
    // Red sits in the low byte, then green, then blue. (255, 128, 0) becomes 128 * 256 + 255 =
    // 33023. The parts are not limited, so callers must pass 0 to 255. DrawLight unpacks light
    // colours in the same order.
    Set(self, var::color, whole(2) * 65536 + whole(1) * 256 + whole(0));
    return &result;
}

RValue* AmbientSetAlpha(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_SetAlpha@AmbientLight@scr_lighting_system", 1);
    ResultUndefined(result);
    Set(self, var::alpha, Clamp01(self, other, Value(Arg(argc, argv, 0))));
    return &result;
}

RValue* AmbientAdjustAlpha(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AdjustAlpha@AmbientLight@scr_lighting_system", 1);
    ResultUndefined(result);
    // The sum is clamped, not the step: 0.9 plus 0.3 stores 1, and a later step of -0.3 then gives
    // 0.7 and not 0.9.
    Set(self, var::alpha, Clamp01(self, other, Real(self, var::alpha) + Value(Arg(argc, argv, 0)).Real()));
    return &result;
}

RValue* AmbientSetModifier(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_SetModifier@AmbientLight@scr_lighting_system", 1);
    ResultUndefined(result);
    // The name is stored unchecked. An unknown one still switches the modifier path on, where
    // ModifierNumber turns it into type 0; "none" switches the path off.
    Set(self, var::modifier, Value(Arg(argc, argv, 0)));
    Set(self, var::modifier_intensity, Clamp01(self, other, ArgOr(argc, argv, 1, 1)));
    return &result;
}

RValue* AmbientSetReveal(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_SetReveal@AmbientLight@scr_lighting_system", 1);
    ResultUndefined(result);
    Set(self, var::modifier_reveal, Clamp01(self, other, Value(Arg(argc, argv, 0))));
    return &result;
}

// ---- Shadow edges --------------------------------------------------------

RValue* AddShadowEdge(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AddShadowEdge", 1);
    ResultUndefined(result);
    // Arguments 1 to 4 are x1, y1, x2, y2. They are passed on unchanged, so w and h are the second
    // end point here.
    const Region r = RegionArgs(argc, argv, 1);
    Edge(self, other, Value(Arg(argc, argv, 0)), r.x, r.y, r.w, r.h);
    return &result;
}

// Returns the four world corners of the instance's collision box as an array of [x, y] pairs. The
// array lives on the instance and is recomputed only when position, angle or scale differs from
// the last call, so callers should read it and not change it.
RValue* GetSpriteCorners(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_GetSpriteCorners", 1);
    ResultUndefined(result);
    const Value instance(Arg(argc, argv, 0));
    if (!HasVariable(self, other, instance, "cache_corners")) {
        // The cache variables are made on first use, so walls need not declare them. The far-off
        // last position makes the comparison below fail the first time, which forces the corners
        // to be worked out.
        SetOn(instance, var::cache_corners, Call(self, other, fn::array_create, {4}));
        SetOn(instance, var::last_x, -999999);
        SetOn(instance, var::last_y, -999999);
        for (const NameSlotRecord* last : {&var::last_angle, &var::last_xs, &var::last_ys}) SetOn(instance, *last, -1);
    }
    frame.Line(10);
    const NameSlotRecord* const kNow[] = {&var::x, &var::y, &var::image_angle, &var::image_xscale, &var::image_yscale};
    const NameSlotRecord* const kLast[] = {&var::last_x, &var::last_y, &var::last_angle, &var::last_xs, &var::last_ys};
    // The loop stops at the first difference. With five equal pairs the whole calculation is
    // skipped, which is the usual case for a wall that stands still.
    bool unchanged = true;
    for (int32_t i = 0; i < 5 && unchanged; ++i)
        unchanged = Equal(GetOn(instance, *kNow[i], self, other).Real(), GetOn(instance, *kLast[i], self, other).Real());
    if (!unchanged) {
        frame.Line(14);
        const Value sprite = GetOn(instance, var::sprite_index, self, other);
        const double angle = GetOn(instance, var::image_angle, self, other).Real();
        const double sx = GetOn(instance, var::image_xscale, self, other).Real(), sy = GetOn(instance, var::image_yscale, self, other).Real();
        const double ox = Call(self, other, fn::sprite_get_xoffset, {sprite}).Real(), oy = Call(self, other, fn::sprite_get_yoffset, {sprite}).Real();
        // The box is measured from the sprite's origin and then scaled. Right and bottom add 1
        // because the engine reports the last pixel inside the box. For a box from 0 to 31 with
        // the origin at 16 and scale 1, left is -16 and right is 32 - 16 = 16. A negative scale
        // swaps the sides.
        const double left = (Call(self, other, fn::sprite_get_bbox_left, {sprite}).Real() - ox) * sx;
        const double right = (Call(self, other, fn::sprite_get_bbox_right, {sprite}).Real() + 1 - ox) * sx;
        const double top = (Call(self, other, fn::sprite_get_bbox_top, {sprite}).Real() - oy) * sy;
        const double bottom = (Call(self, other, fn::sprite_get_bbox_bottom, {sprite}).Real() + 1 - oy) * sy;
        const double ca = Call(self, other, fn::dcos, {angle}).Real(), sa = Call(self, other, fn::dsin, {angle}).Real();
        const double x = GetOn(instance, var::x, self, other).Real(), y = GetOn(instance, var::y, self, other).Real();
        const Corner box[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        // The indexed write below needs the instance itself and not a value that refers to it.
        CInstance* wall = AsInstance(Value_GetInstance(&instance.v));
        for (int32_t k = 0; k < 4; ++k)
            Set(wall, var::cache_corners, Array({x + box[k].x * ca + box[k].y * sa, y + box[k].y * ca - box[k].x * sa}), k);
        // Remembered only after the corners are stored, so the saved numbers describe the array
        // that is now in the cache.
        for (int32_t i = 0; i < 5; ++i) SetOn(instance, *kLast[i], GetOn(instance, *kNow[i], self, other));
    }
    const Value corners = GetOn(instance, var::cache_corners, self, other);
    Value_CopyConstruct(&result, &corners.v);
    return &result;
}

// Adds the four sides of the instance's box, unless the box is too far from the region. Returns
// whether anything was added.
RValue* AddRectWallToBuffer(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AddRectWallToBuffer", 1);
    ResultUndefined(result);
    const Value buffer(Arg(argc, argv, 0));
    const Corners c = ReadCorners(CornersOf(self, other, Value(Arg(argc, argv, 1))));
    if (!CornersNear(self, other, c, RegionArgs(argc, argv, 2))) return ResultBool(result, false);
    // The remainder closes the outline: the sides run 0-1, 1-2, 2-3 and 3-0.
    for (int32_t k = 0; k < 4; ++k) Edge(self, other, buffer, c.at[k].x, c.at[k].y, c.at[(k + 1) % 4].x, c.at[(k + 1) % 4].y);
    return ResultBool(result, true);
}

// Approximates a circle with straight edges around the instance's x and y. It does not use the
// corner cache; the instance must have wall_radius, while wall_segments is optional.
RValue* AddCircleWallToBuffer(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AddCircleWallToBuffer", 1);
    ResultUndefined(result);
    const Value buffer(Arg(argc, argv, 0)), instance(Arg(argc, argv, 1));
    const Region r = RegionArgs(argc, argv, 2);
    const double cx = GetOn(instance, var::x, self, other).Real(), cy = GetOn(instance, var::y, self, other).Real();
    // An ellipse is not supported: the larger scale, taken without its sign, is applied to both
    // axes. Scales of -2 and 1 double the radius.
    const double scale = std::max(std::abs(GetOn(instance, var::image_xscale, self, other).Real()),
                                  std::abs(GetOn(instance, var::image_yscale, self, other).Real()));
    const double radius = GetOn(instance, var::wall_radius, self, other).Real() * scale;
    if (cx + radius < r.x - kWallMargin || cx - radius > r.x + r.w + kWallMargin || cy + radius < r.y - kWallMargin ||
        cy - radius > r.y + r.h + kWallMargin)
        return ResultBool(result, false);
    frame.Line(9);
    // Twelve segments unless the instance says otherwise. The clamp below keeps at least a
    // triangle and at most 64 edges, which also rules out a division by zero in the step.
    const Value segments = HasVariable(self, other, instance, "wall_segments") ? GetOn(instance, var::wall_segments, self, other) : Value(12);
    const double n = Call(self, other, fn::clamp, {segments, 3, 64}).Real();
    const double step = 360 / n;
    for (int32_t i = 0; Less(i, n); ++i) {
        const double a1 = Call(self, other, fn::degtorad, {i * step}).Real(), a2 = Call(self, other, fn::degtorad, {(i + 1) * step}).Real();
        // The sine is subtracted because y grows downward. With 12 segments and radius 10, the
        // first edge runs from (cx + 10, cy) to about (cx + 8.66, cy - 5).
        Edge(self, other, buffer, cx + std::cos(a1) * radius, cy - std::sin(a1) * radius, cx + std::cos(a2) * radius, cy - std::sin(a2) * radius);
    }
    return ResultBool(result, true);
}

// Uses three of the four box corners. The distance test still looks at the whole box, so it can
// pass when only the corner left out is near the region.
RValue* AddTriangleWallToBuffer(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AddTriangleWallToBuffer", 1);
    ResultUndefined(result);
    const Value buffer(Arg(argc, argv, 0)), instance(Arg(argc, argv, 1));
    const Corners c = ReadCorners(CornersOf(self, other, instance));
    if (!CornersNear(self, other, c, RegionArgs(argc, argv, 2))) return ResultBool(result, false);
    frame.Line(8);
    // By default the triangle joins top left, bottom right and bottom left, which puts the right
    // angle at the bottom left. A wall's own triangle_corners must hold three indices from 0 to 3,
    // since they pick from the four corners.
    const Value tri = HasVariable(self, other, instance, "triangle_corners") ? GetOn(instance, var::triangle_corners, self, other) : Array({0, 2, 3});
    for (int32_t k = 0; k < 3; ++k) {
        const Corner& a = c.at[int32_t(Element(tri, k).Real())];
        const Corner& b = c.at[int32_t(Element(tri, (k + 1) % 3).Real())];
        Edge(self, other, buffer, a.x, a.y, b.x, b.y);
    }
    return ResultBool(result, true);
}

RValue* AddWallToBuffer(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AddWallToBuffer", 1);
    ResultUndefined(result);
    // Each wall must carry wall_shape. Any value other than "circle" or "triangle" is treated as a
    // rectangle.
    const Value shape = GetOn(Value(Arg(argc, argv, 1)), var::wall_shape, self, other);
    CompiledScriptFunction add = IsText(shape, "circle") ? AddCircleWallToBuffer : IsText(shape, "triangle") ? AddTriangleWallToBuffer : AddRectWallToBuffer;
    // The argument list is handed on as it came, so the three functions must keep the same order:
    // buffer, instance, then the region's four numbers.
    return add(self, other, result, argc, argv);
}

// Covers the solid cells of a tile layer within the region with as few rectangles as a simple
// greedy search finds, and writes four edges for each. Returns the number of rectangles; it is 0
// when the layer is unusable or the region misses the map.
RValue* AddTilesToBuffer(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_AddTilesToBuffer", 1);
    ResultUndefined(result);
    const Value buffer(Arg(argc, argv, 0));
    const Region r = RegionArgs(argc, argv, 2);
    Value_InitReal(&result, 0);
    TileGrid grid;
    if (!FindTileGrid(self, other, Value(Arg(argc, argv, 1)), &grid)) return &result;
    frame.Line(6);
    // The first cell is rounded down and held at 0, and the end cell is rounded up and excluded.
    // With tiles 16 wide and a region from 100 to 150, the columns are 6 to 9. Cells cut by the
    // border are thus included whole.
    const int32_t sx = int32_t(std::max(0.0, std::floor(r.x / grid.tw))), sy = int32_t(std::max(0.0, std::floor(r.y / grid.th)));
    const int32_t ex = int32_t(std::min(grid.columns, std::ceil((r.x + r.w) / grid.tw)));
    const int32_t ey = int32_t(std::min(grid.rows, std::ceil((r.y + r.h) / grid.th)));
    const int32_t cols = ex - sx, rows = ey - sy;
    // Also keeps a negative size from reaching the vector, where it would turn into a huge
    // unsigned number.
    if (cols <= 0 || rows <= 0) return &result;
    std::vector<char> visited(size_t(cols) * size_t(rows), 0);
    // The marks are indexed from the corner of the searched window, so sx and sy are added only
    // when asking the map.
    auto seen = [&](int32_t col, int32_t row) -> char& { return visited[size_t(row) * size_t(cols) + size_t(col)]; };
    int32_t count = 0;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < cols; ++col) {
            if (seen(col, row) || !Solid(self, other, grid, sx + col, sy + row)) continue;
            // Grows to the right first, up to the first cell that is open, already used or past
            // the window.
            int32_t rw = 1;
            while (col + rw < cols && Solid(self, other, grid, sx + col + rw, sy + row) && !seen(col + rw, row)) ++rw;
            int32_t rh = 1;
            for (bool grows = true; grows && row + rh < rows;) {
                // A further row joins only if all of its cells under the current width are solid
                // and unused; a single gap ends the growth. A solid block 3 wide and 2 high
                // becomes one rectangle with 4 edges, where separate tiles would need 24.
                for (int32_t k = 0; k < rw && grows; ++k) grows = Solid(self, other, grid, sx + col + k, sy + row + rh) && !seen(col + k, row + rh);
                if (grows) ++rh;
            }
            // Marking the whole rectangle keeps later cells of the scan from starting another one
            // on top of it.
            for (int32_t j = 0; j < rh; ++j)
                for (int32_t k = 0; k < rw; ++k) seen(col + k, row + j) = 1;
            // Back to room units: cell numbers count from the map's first cell, so a start at
            // column 6 with 16-pixel tiles gives x 96.
            const double x1 = (sx + col) * grid.tw, y1 = (sy + row) * grid.th, x2 = x1 + rw * grid.tw, y2 = y1 + rh * grid.th;
            Edge(self, other, buffer, x1, y1, x2, y1);
            Edge(self, other, buffer, x1, y2, x2, y2);
            Edge(self, other, buffer, x1, y1, x1, y2);
            Edge(self, other, buffer, x2, y1, x2, y2);
            ++count;
        }
    }
    Value_InitReal(&result, count);
    return &result;
}

// Refills the static buffer only when it has to: on the first call, after ForceRebuildStatic, or
// when the view leaves the region last built. Otherwise it returns early and the buffer stays as
// it was, so a static wall that is moved or removed needs a forced rebuild to show.
RValue* LightingUpdateStaticWalls(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_UpdateStaticWalls@LightingSystem@scr_lighting_system", 1);
    ResultUndefined(result);
    const Value walls(Arg(argc, argv, 0)), tiles(Arg(argc, argv, 1));
    const View v = ViewOf(self, other, GetBuiltin(self, var::view_camera, 0));
    bool rebuild = Get(self, var::region_x1).IsUndefined() || Truth(self, var::force_rebuild_static);
    // The flag is cleared as the rebuild starts, so one request causes one rebuild.
    if (rebuild) Set(self, var::force_rebuild_static, false);
    else
        rebuild = Less(v.x, Real(self, var::region_x1)) || Less(v.y, Real(self, var::region_y1)) || Greater(v.x + v.w, Real(self, var::region_x2)) ||
                  Greater(v.y + v.h, Real(self, var::region_y2));
    if (!rebuild) return &result;
    frame.Line(16);
    // The region reaches one view beyond the current one on every side. A 320 by 180 view at (0,
    // 0) gives -320 to 640 across and -180 to 360 down, so the camera can move 320 sideways or 180
    // up or down before the next rebuild.
    Set(self, var::region_x1, v.x - v.w);
    Set(self, var::region_y1, v.y - v.h);
    Set(self, var::region_x2, v.x + v.w * 2);
    Set(self, var::region_y2, v.y + v.h * 2);
    // The same region as the bounds above, but as corner and size, which is the form the wall and
    // tile functions take.
    const Region r = {v.x - v.w, v.y - v.h, v.w * 3, v.h * 3};
    const Value buffer = Get(self, var::vb_static);
    // Beginning the buffer again discards its old contents, so walls and tiles must both be added
    // before vertex_end closes it.
    Call(self, other, fn::vertex_begin, {buffer, Get(self, var::vf)});
    if (!NoWall(walls)) EachTarget(self, other, walls, NoWall, [&](const Value& target) { AddWallsOf(self, other, target, true, buffer, r); });
    if (!NoLayer(tiles))
        EachTarget(self, other, tiles, NoLayer, [&](const Value& name) { CallScript(AddTilesToBuffer, self, other, {buffer, name, r.x, r.y, r.w, r.h}); });
    Call(self, other, fn::vertex_end, {buffer});
    return &result;
}

RValue* LightingForceRebuildStatic(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_ForceRebuildStatic@LightingSystem@scr_lighting_system", 1);
    ResultUndefined(result);
    // Only leaves a note; the work is done by the next UpdateStaticWalls call, so several requests
    // in one step cost a single rebuild.
    Set(self, var::force_rebuild_static, true);
    return &result;
}

// Rebuilds the dynamic buffer on every call, covering just the view and the wall margin. It takes
// only walls whose is_static is false, and should run before Render in each frame in which walls
// move.
RValue* LightingUpdateDynamicWalls(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_UpdateDynamicWalls@LightingSystem@scr_lighting_system", 1);
    ResultUndefined(result);
    const View v = ViewOf(self, other, GetBuiltin(self, var::view_camera, 0));
    const Value buffer = Get(self, var::vb_dynamic);
    Call(self, other, fn::vertex_begin, {buffer, Get(self, var::vf)});
    AddWallsOf(self, other, Value(Arg(argc, argv, 0)), false, buffer, {v.x, v.y, v.w, v.h});
    Call(self, other, fn::vertex_end, {buffer});
    return &result;
}

// ---- The light map -------------------------------------------------------

namespace {

// Makes the surface anew unless it exists at the size (compared within the
// engine's tolerance: the surface is whole, the size asked need not be).
void EnsureSurface(CInstance* self, CInstance* other, const NameSlotRecord& member, double w, double h)
{
    // Surfaces can vanish between frames, so the stored id is never trusted without asking the
    // engine.
    const Value id = Get(self, member);
    const bool exists = Call(self, other, fn::surface_exists, {id}).Truth();
    if (exists && Equal(Call(self, other, fn::surface_get_width, {id}).Real(), w) &&
        Equal(Call(self, other, fn::surface_get_height, {id}).Real(), h))
        return;
    // The old surface is freed before its id is overwritten; otherwise each change of window size
    // would leave one behind.
    if (exists) Call(self, other, fn::surface_free, {id});
    Set(self, member, Call(self, other, fn::surface_create, {w, h}));
}

// Sets one float uniform of the shader that is active, so the matching shader_set must come first.
// The list must hold one to four values: the default case reads four, and any beyond that are
// ignored.
void Uniform(CInstance* self, CInstance* other, const NameSlotRecord& handle, std::initializer_list<double> values)
{
    const Value h = Get(self, handle);
    switch (values.size()) {
    case 1: Call(self, other, fn::shader_set_uniform_f, {h, values.begin()[0]}); break;
    case 2: Call(self, other, fn::shader_set_uniform_f, {h, values.begin()[0], values.begin()[1]}); break;
    case 3: Call(self, other, fn::shader_set_uniform_f, {h, values.begin()[0], values.begin()[1], values.begin()[2]}); break;
    default: Call(self, other, fn::shader_set_uniform_f, {h, values.begin()[0], values.begin()[1], values.begin()[2], values.begin()[3]}); break;
    }
}

// Numbers read once at the start of Render and shared by its helpers. ww and wh are the window's
// size; lw and lh are that size times render_scale, the size asked for the light map.
struct Frame {
    Value cam;
    View view;
    double angle, ww, wh, lw, lh;
};

// The light's padded box as a scissor rectangle in light-map pixels; false
// when nothing of it is on the map.
bool LightScissor(CInstance* self, CInstance* other, const Frame& f, double lx, double ly, double lr, double out[4])
{
    const View v = ViewOf(self, other, f.cam);
    const Value map = Get(self, var::surf_lighting);
    const double sw2 = Call(self, other, fn::surface_get_width, {map}).Real(), sh2 = Call(self, other, fn::surface_get_height, {map}).Real();
    // The padding is two light-map pixels expressed in room units. With a map 640 wide over a view
    // 320 wide the scale is 2 and the padding 1.
    const double scaleX = sw2 / v.w, scaleY = sh2 / v.h, pad = 2 / scaleX;
    double x1 = lx - lr - pad, y1 = ly - lr - pad, x2 = lx + lr + pad, y2 = ly + lr + pad;
    // A scissor rectangle cannot be tilted. In a turned view the box's corners are rotated about
    // the view's centre, and the upright box around the results is used, which is larger than the
    // light but never cuts it.
    if (!Equal(f.angle, 0)) {
        const double c = Call(self, other, fn::dcos, {-f.angle}).Real(), s = Call(self, other, fn::dsin, {-f.angle}).Real();
        const double cx = v.x + v.w / 2, cy = v.y + v.h / 2;
        double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
        for (const Corner& p : {Corner{x1, y1}, Corner{x2, y1}, Corner{x2, y2}, Corner{x1, y2}}) {
            const double dx = p.x - cx, dy = p.y - cy, tx = dx * c - dy * s + cx, ty = dx * s + dy * c + cy;
            minx = std::min(minx, tx), maxx = std::max(maxx, tx), miny = std::min(miny, ty), maxy = std::max(maxy, ty);
        }
        x1 = minx, y1 = miny, x2 = maxx, y2 = maxy;
    }
    const double sx1 = (x1 - v.x) * scaleX, sy1 = (y1 - v.y) * scaleY, sx2 = (x2 - v.x) * scaleX, sy2 = (y2 - v.y) * scaleY;
    // With the scale of 2 from above and the view at x 0, a light at x 100 with radius 50 covers
    // 49 to 151 in the room, so the rectangle starts at pixel 98 and is 204 wide.
    double sx = std::floor(sx1), sy = std::floor(sy1), w = std::ceil(sx2 - sx), h = std::ceil(sy2 - sy);
    // The origin is limited first, because the room left for width and height depends on it.
    // Origin plus size then never passes the edge of the map.
    sx = std::clamp(sx, 0.0, sw2);
    sy = std::clamp(sy, 0.0, sh2);
    w = std::clamp(w, 0.0, sw2 - sx);
    h = std::clamp(h, 0.0, sh2 - sy);
    out[0] = sx, out[1] = sy, out[2] = w, out[3] = h;
    return w > 0 && h > 0;
}

void SetCookie(CInstance* self, CInstance* other, const Value& cookie, const Value& frame)
{
    // Without a valid sprite only the flag is set to 0; the other cookie uniforms keep the values
    // of an earlier light. The flag must be written for each light, or one light's cookie would
    // carry over to the next.
    if (!Call(self, other, fn::sprite_exists, {cookie}).Truth()) {
        Uniform(self, other, var::u_has_cookie, {0});
        return;
    }
    // The frame may sit anywhere on a texture page and may have had its empty border cut off, so
    // the shader is given the page rectangle and the trim as well as the texture.
    const Value uvs = Call(self, other, fn::sprite_get_uvs, {cookie, frame});
    Call(self, other, fn::texture_set_stage, {Get(self, var::u_light_cookie), Call(self, other, fn::sprite_get_texture, {cookie, frame})});
    auto uv = [&](int32_t i) { return Element(uvs, i).Real(); };
    Uniform(self, other, var::u_cookie_uvs, {uv(0), uv(1), uv(2), uv(3)});
    Uniform(self, other, var::u_cookie_trim, {uv(4), uv(5), uv(6), uv(7)});
    // The origin is sent as a share of the sprite's size: an offset of 16 in a sprite 64 wide
    // gives 0.25.
    Uniform(self, other, var::u_cookie_origin,
            {Call(self, other, fn::sprite_get_xoffset, {cookie}).Real() / Call(self, other, fn::sprite_get_width, {cookie}).Real(),
             Call(self, other, fn::sprite_get_yoffset, {cookie}).Real() / Call(self, other, fn::sprite_get_height, {cookie}).Real()});
    Uniform(self, other, var::u_has_cookie, {1});
}

// One light: its shadows into the depth buffer at its layer, then its
// square in front of every earlier layer. False when it is off the map.
bool DrawLight(CInstance* self, CInstance* other, const Frame& f, const Value& light, double layer, bool dynamicWalls)
{
    // Each value comes from the light instance, while handles and buffers come from self, the
    // lighting system.
    auto read = [&](const NameSlotRecord& variable) { return GetOn(light, variable, self, other); };
    const double lx = read(var::x).Real(), ly = read(var::y).Real(), lr = read(var::light_radius).Real();
    const int64_t colour = int64_t(read(var::light_color).Real());
    constexpr double kByte = 0.00392156862745098;
    // Takes the bytes in the order AmbientSetRGB packs them and scales them so that 255 becomes 1.
    const double red = double(colour & 255) * kByte, green = double((colour >> 8) & 255) * kByte, blue = double((colour >> 16) & 255) * kByte;
    double box[4];
    if (!LightScissor(self, other, f, lx, ly, lr, box)) return false;
    // Limits both the shadow and the light drawing that follow to the light's own box. It stays
    // set after this returns; the next light replaces it, and Render restores the full map at the
    // end.
    Call(self, other, fn::gpu_set_scissor, {box[0], box[1], box[2], box[3]});
    // A light that ignores walls draws no shadows at its layer, so its square has nothing of its
    // own to be masked by.
    if (!read(var::light_ignore_walls).Truth()) {
        Call(self, other, fn::shader_set, {shd::shadow});
        Uniform(self, other, var::u_pos2, {lx, ly});
        Uniform(self, other, var::u_z2, {layer});
        Call(self, other, fn::vertex_submit, {Get(self, var::vb_static), kTriangleList, -1});
        if (dynamicWalls) Call(self, other, fn::vertex_submit, {Get(self, var::vb_dynamic), kTriangleList, -1});
    }
    // Must come before the uniforms below, which go to the active shader.
    Call(self, other, fn::shader_set, {shd::light});
    Uniform(self, other, var::u_pos, {lx, ly});
    Uniform(self, other, var::u_z, {layer});
    Uniform(self, other, var::u_light_color, {red, green, blue});
    Uniform(self, other, var::u_radius, {lr});
    Uniform(self, other, var::u_light_intensity, {read(var::light_intensity).Real()});
    Uniform(self, other, var::u_light_falloff, {read(var::light_falloff).Real()});
    Uniform(self, other, var::u_center_brightness, {read(var::center_brightness).Real()});
    Uniform(self, other, var::u_light_dir, {read(var::light_direction).Real()});
    Uniform(self, other, var::u_light_fov, {read(var::light_fov).Real()});
    // current_time is in milliseconds; the shader is given seconds.
    Uniform(self, other, var::u_light_time, {GetBuiltin(self, var::current_time).Real() / 1000});
    SetCookie(self, other, read(var::light_cookie_sprite), read(var::cookie_index));
    Call(self, other, fn::draw_rectangle, {lx - lr, ly - lr, lx + lr, ly + lr, false});
    return true;
}

// Draws one surface into another with the blur running along one direction. The two surfaces must
// differ, as a surface cannot be read while it is the target.
void BlurPass(CInstance* self, CInstance* other, const Frame& f, const NameSlotRecord& into, const NameSlotRecord& from, double dx, double dy)
{
    Call(self, other, fn::surface_set_target, {Get(self, into)});
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    Call(self, other, fn::shader_set, {shd::blur});
    // One pixel of the light map in texture units, so the shader can step to neighbouring pixels
    // whatever the render scale.
    Uniform(self, other, var::u_blur_texel, {1 / f.lw, 1 / f.lh});
    Uniform(self, other, var::u_blur_amount, {Real(self, var::blur_amount)});
    Uniform(self, other, var::u_blur_direction, {dx, dy});
    Call(self, other, fn::draw_surface, {Get(self, from), 0, 0});
    Call(self, other, fn::shader_reset);
    Call(self, other, fn::surface_reset_target);
}

// The light map stretched over the view, turned back with a turned view.
void DrawOverView(CInstance* self, CInstance* other, const Frame& f)
{
    const Value map = Get(self, var::surf_lighting);
    const View& v = f.view;
    if (Equal(f.angle, 0)) {
        Call(self, other, fn::draw_surface_stretched, {map, v.x, v.y, v.w, v.h});
        return;
    }
    // The old world matrix is kept and put back, so that drawing after this is not turned as well.
    const Value world = Call(self, other, fn::matrix_get, {kWorldMatrix});
    Call(self, other, fn::matrix_set,
         {kWorldMatrix, Call(self, other, fn::matrix_build, {v.x + v.w / 2, v.y + v.h / 2, 0, 0, 0, -f.angle, 1, 1, 1})});
    // The matrix puts the origin at the view's centre, so the map is drawn around it. A 320 by 180
    // view at (100, 50) has its origin at (260, 140) and is drawn from (-160, -90).
    Call(self, other, fn::draw_surface_stretched, {map, -v.w / 2, -v.h / 2, v.w, v.h});
    Call(self, other, fn::matrix_set, {kWorldMatrix, world});
}

// Puts the finished light map on screen in one of two ways: blended over the scene already drawn,
// or, with a modifier, by redrawing the whole picture from the scene copy and the light map in the
// modifier shader.
void Composite(CInstance* self, CInstance* other, const Frame& f, const Value& ambient, bool modified)
{
    if (!modified) {
        Call(self, other, fn::gpu_set_blendmode_ext, {9, 1});
        DrawOverView(self, other, f);
        Call(self, other, fn::gpu_set_blendmode, {0});
        return;
    }
    // The scene can be wiped here only because Render copied it to surf_scene_copy beforehand; the
    // shader reads it from there.
    Call(self, other, fn::draw_clear, {0});
    Call(self, other, fn::shader_set, {shd::modifier});
    const Value app = GetBuiltin(self, var::application_surface);
    const double aw = Call(self, other, fn::surface_get_width, {app}).Real(), ah = Call(self, other, fn::surface_get_height, {app}).Real();
    Call(self, other, fn::texture_set_stage,
         {Get(self, var::u_modifier_surface), Call(self, other, fn::surface_get_texture, {Get(self, var::surf_scene_copy)})});
    Uniform(self, other, var::u_modifier_texel, {1 / aw, 1 / ah});
    // The same 1 - alpha that Render uses for the grey background of the light map, so the shader
    // can tell unlit ground from lit.
    Uniform(self, other, var::u_modifier_ambient, {1 - GetOn(ambient, var::alpha, self, other).Real()});
    Uniform(self, other, var::u_modifier_type, {double(ModifierNumber(GetOn(ambient, var::modifier, self, other)))});
    Uniform(self, other, var::u_modifier_intensity, {GetOn(ambient, var::modifier_intensity, self, other).Real()});
    Uniform(self, other, var::u_modifier_reveal, {GetOn(ambient, var::modifier_reveal, self, other).Real()});
    // The modifier's output is opaque, so blending it over the cleared
    // surface gives its own colour: without blending a software driver
    // skips reading the surface back for every pixel of the view.
    Call(self, other, fn::gpu_set_blendenable, {false});
    DrawOverView(self, other, f);
    // Blending goes back on for whatever is drawn after the lighting.
    Call(self, other, fn::gpu_set_blendenable, {true});
    Call(self, other, fn::shader_reset);
}

} // namespace

// Draws one lit frame. It prepares the surfaces, copies the scene if a modifier is on, draws the
// visible lights into the light map, blurs it if asked, and composites it. The walls are whatever
// the last calls of the two update methods left in the buffers.
RValue* LightingRender(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_Render@LightingSystem@scr_lighting_system", 1);
    ResultUndefined(result);
    const Value lights = ArgOr(argc, argv, 0, obj::light_par);
    Frame f;
    f.cam = GetBuiltin(self, var::view_camera, 0);
    f.view = ViewOf(self, other, f.cam);
    f.angle = Call(self, other, fn::camera_get_view_angle, {f.cam}).Real();
    f.ww = Call(self, other, fn::window_get_width).Real();
    f.wh = Call(self, other, fn::window_get_height).Real();
    // Without a window area, or with a light map under one pixel, no surface can be made, so the
    // frame is left as it is and the light counters keep their old values.
    if (LessEqual(f.ww, 0) || LessEqual(f.wh, 0)) return &result;
    f.lw = f.ww * Real(self, var::render_scale);
    f.lh = f.wh * Real(self, var::render_scale);
    if (Less(f.lw, 1) || Less(f.lh, 1)) return &result;

    frame.Line(12);
    // At 0.01 or below the blur is skipped altogether, and surf_temp is neither made nor resized.
    const bool blur = Greater(Real(self, var::blur_amount), 0.01);
    const Value ambient = Get(self, var::ambient);
    const bool modified = !IsText(GetOn(ambient, var::modifier, self, other), "none");
    EnsureSurface(self, other, var::surf_lighting, f.lw, f.lh);
    if (blur) EnsureSurface(self, other, var::surf_temp, f.lw, f.lh);
    if (modified) {
        const Value app = GetBuiltin(self, var::application_surface);
        EnsureSurface(self, other, var::surf_scene_copy, Call(self, other, fn::surface_get_width, {app}).Real(),
                      Call(self, other, fn::surface_get_height, {app}).Real());
        // The copy is taken before the light map becomes the target and long before Composite
        // clears the scene.
        Call(self, other, fn::surface_set_target, {Get(self, var::surf_scene_copy)});
        Call(self, other, fn::draw_surface, {app, 0, 0});
        Call(self, other, fn::surface_reset_target);
    }

    frame.Line(30);
    Call(self, other, fn::surface_set_target, {Get(self, var::surf_lighting)});
    const double alpha = GetOn(ambient, var::alpha, self, other).Real();
    if (modified) {
        // With a modifier the ambient colour is left out and only a grey goes into the map: alpha
        // 0.5 gives floor(127.5) = 127. Without one, the branch below mixes toward the ambient
        // colour, which is reached in full at alpha 1.
        const double level = std::floor((1 - alpha) * 255);
        Call(self, other, fn::draw_clear_alpha, {Call(self, other, fn::make_colour_rgb, {level, level, level}), 1});
    } else {
        Call(self, other, fn::draw_clear_alpha, {Call(self, other, fn::merge_color, {16777215, GetOn(ambient, var::color, self, other), alpha}), 1});
    }
    // Setting a surface as target replaces the projection. Applying the camera afterwards lets
    // lights and walls be drawn in room coordinates.
    Call(self, other, fn::camera_apply, {f.cam});
    // Shadows must write depth and the light squares must be tested against it; with either switch
    // off, walls would not hold back any light.
    Call(self, other, fn::gpu_set_ztestenable, {true});
    Call(self, other, fn::gpu_set_zwriteenable, {true});

    frame.Line(45);
    double layer = 0;
    int32_t processed = 0, culled = 0;
    // Asked once per frame, so an empty dynamic buffer is not submitted again for every light.
    const bool dynamicWalls = Greater(Call(self, other, fn::vertex_get_number, {Get(self, var::vb_dynamic)}).Real(), 0);
    std::vector<Value> visible;
    {
        // With moves these copies from light to light. self must remain the lighting system,
        // because the counters and the drawing below use it.
        CInstance* it = self;
        CInstance* by = other;
        const View& v = f.view;
        With(it, by, lights, [&] {
            const double x = Real(it, var::x), y = Real(it, var::y), r = Real(it, var::light_radius);
            // Compares the square around each light with the view, borders included. For a view
            // starting at x 0, a light at x -50 with radius 50 is kept, and one at x -51 is
            // culled.
            if (GreaterEqual(x + r, v.x) && LessEqual(x - r, v.x + v.w) && GreaterEqual(y + r, v.y) && LessEqual(y - r, v.y + v.h))
                visible.push_back(Get(it, var::id));
            else
                ++culled;
        });
    }
    Set(self, var::lights_culled, culled);
    Call(self, other, fn::gpu_set_blendmode_ext, {2, 4});
    for (const Value& light : visible) {
        // Counts every light that passed the view test, even one that DrawLight then finds to be
        // off the map.
        ++processed;
        // Each drawn light gets the next lower layer: 0, -1, -2. A light that was not drawn has
        // left no depth behind, so its layer can be used by the next one.
        if (DrawLight(self, other, f, light, layer, dynamicWalls)) layer -= 1;
    }
    Set(self, var::lights_processed, processed);

    frame.Line(80);
    Call(self, other, fn::gpu_set_blendmode, {0});
    Call(self, other, fn::shader_reset);
    const Value map = Get(self, var::surf_lighting);
    // Undoes the last light's scissor box, which would otherwise clip what is drawn next.
    Call(self, other, fn::gpu_set_scissor,
         {0, 0, Call(self, other, fn::surface_get_width, {map}), Call(self, other, fn::surface_get_height, {map})});
    // Depth goes off before the blur and the composite, which are flat copies and must not be
    // masked by depth.
    Call(self, other, fn::gpu_set_ztestenable, {false});
    Call(self, other, fn::gpu_set_zwriteenable, {false});
    Call(self, other, fn::surface_reset_target);
    // Two passes, sideways into surf_temp and then downward back into surf_lighting, so the result
    // ends up in the surface that Composite reads.
    if (blur && Call(self, other, fn::surface_exists, {Get(self, var::surf_temp)}).Truth()) {
        BlurPass(self, other, f, var::surf_temp, var::surf_lighting, 1, 0);
        BlurPass(self, other, f, var::surf_lighting, var::surf_temp, 0, 1);
    }
    Composite(self, other, f, ambient, modified);
    return &result;
}

} // namespace wendrake
