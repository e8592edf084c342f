// obj_transition: the one transition of the game. It outlives the room
// change it asks for (the object is persistent), captures the old room's
// last frame once and the new room's frame every frame, and draws the old
// frame over the new room through its type's shader while `progress` runs
// from 0 to 1 in the target room.
#include <array>
#include <cmath>
#include <span>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Transition.h"

namespace wendrake {

namespace {

constexpr int32_t kEventDraw = 8, kDrawGui = 64;
// Two numberings that must not be mixed: the first is a blend mode for gpu_set_blendmode, the
// other two are factors for gpu_set_blendmode_ext, where zero is 1 and one is 2.
constexpr int32_t kBlendNormal = 0, kFactorZero = 1, kFactorOne = 2;
constexpr int32_t kWhite = 0xFFFFFF;

// A surface can vanish while a variable still holds its id, so holding an id proves nothing. The
// -1 that Create stores means no surface yet and fails this test as well.
bool Exists(CInstance* self, CInstance* other, const Value& surface) { return Call(self, other, fn::surface_exists, {surface}).Truth(); }

// target_room holds kNoone until whoever starts the transition sets it. Both the progress in Step
// and the live capture in Draw End wait for this test, so neither starts while the old room is
// still shown.
bool InTargetRoom(CInstance* self) { return Equal(GetBuiltin(self, var::room).Real(), Real(self, var::target_room)); }

struct GuiSize {
    Value w, h;
};
// Read again at each use instead of being kept, so a GUI resized in the middle of a transition is
// followed. The sizes stay Values because they mostly go straight into further calls.
GuiSize ReadGuiSize(CInstance* self, CInstance* other)
{
    return {Call(self, other, fn::display_get_gui_width), Call(self, other, fn::display_get_gui_height)};
}

// The Draw GUI output of every listed instance that still exists.
void DrawListedGui(CInstance* self, CInstance* other)
{
    const Value listed = GetGlobal(var::gui_objects);
    for (int32_t i = 0; i < int32_t(Call(self, other, fn::array_length, {listed}).Real()); ++i) {
        const Value entry = Element(listed, i);
        // The list may still name instances that ended with the old room; they are passed over so
        // the event runs on living ones.
        if (!Call(self, other, fn::instance_exists, {entry}).Truth()) continue;
        // With makes the listed instance self while its Draw GUI event runs. The output lands on
        // the current target, which is the surface Capture has set, so this must be called between
        // setting and resetting that target.
        With(self, other, entry, [&] { Call(self, other, fn::event_perform, {kEventDraw, kDrawGui}); });
    }
}

// Writes alpha 1 everywhere and leaves colour alone: the effects read the
// captures as opaque pictures whatever the GUI drew.
void ForceOpaque(CInstance* self, CInstance* other, const GuiSize& size)
{
    // With factors one and zero the new value replaces the old: a pixel with alpha 0.4 gets 1 * 1
    // + 0.4 * 0 = 1, while the write mask keeps its colour. Afterwards the blend mode and mask go
    // to their normal settings, not to whatever was in force before, and the draw alpha stays at
    // 1.
    Call(self, other, fn::gpu_set_colorwriteenable, {false, false, false, true});
    Call(self, other, fn::gpu_set_blendmode_ext, {kFactorOne, kFactorZero});
    Call(self, other, fn::draw_set_alpha, {1});
    Call(self, other, fn::draw_rectangle_color, {0, 0, size.w, size.h, kWhite, kWhite, kWhite, kWhite, false});
    Call(self, other, fn::gpu_set_blendmode, {kBlendNormal});
    Call(self, other, fn::gpu_set_colorwriteenable, {true, true, true, true});
}

// At Draw End the application surface holds the frame's world drawing and
// not yet its GUI, so the listed instances' GUI is drawn over it.
void Capture(CInstance* self, CInstance* other, const Value& surface, const GuiSize& size, bool live)
{
    // From here to surface_reset_target drawing lands on the capture. ForceOpaque has to come
    // before that reset, or it would write its alpha into the frame being drawn.
    Call(self, other, fn::surface_set_target, {surface});
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    // With blending off the application surface is copied pixel for pixel; blended, a pixel with
    // alpha below 1 would be darkened by the cleared background. The GUI does need blending, so it
    // is on again before DrawListedGui. Without an application surface the capture is the GUI over
    // black.
    Call(self, other, fn::gpu_set_blendenable, {false});
    const Value application = GetBuiltin(self, var::application_surface);
    if (Exists(self, other, application)) Call(self, other, fn::draw_surface_stretched, {application, 0, 0, size.w, size.h});
    Call(self, other, fn::gpu_set_blendenable, {true});
    // The live capture sets normal blending for the GUI, while the first capture draws it in
    // whatever blend mode is in force.
    if (live) Call(self, other, fn::gpu_set_blendmode, {kBlendNormal});
    DrawListedGui(self, other);
    ForceOpaque(self, other, size);
    Call(self, other, fn::surface_reset_target);
}

// surf_live is made once and made again only when the GUI size changes.
void CaptureLive(CInstance* self, CInstance* other)
{
    const GuiSize size = ReadGuiSize(self, other);
    const Value live = Get(self, var::surf_live);
    // Create sets both sizes to 0 and the id to -1, so the first call in the target room makes the
    // surface. Later calls reuse it until it is lost or the GUI changes, say from 1280 by 720 to
    // 1920 by 1080.
    if (!Exists(self, other, live) || !Equal(Real(self, var::live_w), size.w.Real()) || !Equal(Real(self, var::live_h), size.h.Real())) {
        // Freed before its id is overwritten below; after that nothing would hold the id to free
        // it by.
        if (Exists(self, other, live)) Call(self, other, fn::surface_free, {live});
        Set(self, var::surf_live, Call(self, other, fn::surface_create, {size.w, size.h}));
        Set(self, var::live_w, size.w);
        Set(self, var::live_h, size.h);
    }
    // The id is read back and tested because creation may yield no surface. This frame's capture
    // is then skipped, and the next frame fails the first test above and tries again.
    const Value made = Get(self, var::surf_live);
    if (Exists(self, other, made)) Capture(self, other, made, size, true);
}

void CaptureFirst(CInstance* self, CInstance* other)
{
    // Cleared before anything can fail, so there is exactly one attempt. If no surface comes of
    // it, Draw End draws no effect, but the alarm and Step still carry the room change through.
    Set(self, var::capture_gui, false);
    const GuiSize size = ReadGuiSize(self, other);
    Set(self, var::surf_screenshot, Call(self, other, fn::surface_create, {size.w, size.h}));
    const Value screenshot = Get(self, var::surf_screenshot);
    if (Exists(self, other, screenshot)) Capture(self, other, screenshot, size, false);
}

// How one upload row takes its value each frame.
enum class From : uint8_t {
    // Sources such as this one, GuiSize and Seconds read the instance or the engine directly, so
    // their rows name no a, b or c.
    Progress,
    ProgressReversed, // 1 - progress: page_peel plays page_flip backwards
    GuiSize,
    Seconds,       // current_time / 1000
    SecondsScaled, // current_time * 0.001, as "wave" computes it
    Number,
    Radians,
    Negated,
    // Raises small numbers to 3 and leaves the rest: 2 is sent as 3, 5 stays 5.
    AtLeastThree,
    Flag,    // 1 when the value is true, else 0
    NonZero, // 1 when the value is not 0, else 0
    // Goes through shader_set_uniform_i, because an int uniform is not set by the float call that
    // the numbers use.
    Integer,
    // Sends the whole array, so its length has to fit the uniform: three numbers for a vec3, four
    // for a vec4.
    Array,
    Pair,
    Triple,
    RadiansPair,
    FirstTwo, // elements 0 and 1 of an array
    // Samplers from here on.
    LiveTexture,
    LiveTextureLinear,
    LiveTextureLookedUp, // no handle: looked up in the frame
    // Gives the shader the old room's picture until the live one exists, for an effect that starts
    // before the room change.
    LiveOrScreenshot,
    ScreenshotTexture,
    Texture,               // the texture a variable holds
    TextureLinearRepeat,   // then linear filtering and repeat on its stage
    RepeatingSpriteFrame,  // repeat on its stage, then frame 0 of a sprite
    RepeatingTexture,      // repeat on its stage, then the texture a variable holds
    SpriteFrame,           // frame 0 of the sprite a variable holds
};

// Depends on the order of From: LiveTexture and what follows are samplers, what precedes it are
// values. A new source on the wrong side would be looked up with the wrong call and then end in
// the default case of the wrong setter, so nothing would be uploaded.
bool IsSampler(From from) { return from >= From::LiveTexture; }

// Uploaded only in some frames: the test reads the instance.
using UploadWhen = bool (*)(CInstance* self);

// Ties one shader uniform to its source and serves twice: LookUpHandles uses `uniform` at Create
// to fill the variable named by `handle`, and SetUploads reads that variable when the effect is
// drawn. A row points at variable names, not values, so the tables are shared while handles and
// parameters belong to the instance.
struct Upload {
    // Null in a row whose source is LiveTextureLookedUp. Any other source needs it, as SetValue
    // dereferences it without a test.
    NameSlotRecord* handle;
    const char* uniform;
    From from;
    // Number and the other single sources read a, the pairs read a and b, and Triple reads all
    // three. They are dereferenced without a test, so a row must name as many variables as its
    // source takes.
    NameSlotRecord* a = nullptr;
    NameSlotRecord* b = nullptr;
    NameSlotRecord* c = nullptr;
    // Null means the row is uploaded in every frame the effect uses the table.
    UploadWhen when = nullptr;
    bool handleAmongDefaults = false; // looked up with the parameter defaults
};

// Declared ahead because the signature of EffectDraw mentions Effect, while Effect in turn holds
// an EffectDraw.
struct Effect;
using EffectDraw = void (*)(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view);

// Joins a type's name to its shader, its upload table and the procedure that draws it. `uploads`
// views a table without owning it, so the table must outlive the effect; the constant arrays below
// last as long as the program.
struct Effect {
    const char* name;
    int32_t shader;
    std::span<const Upload> uploads;
    EffectDraw draw;
    bool ownHandles = true; // false: another effect's handles, already looked up
};

bool SpiralNoise(CInstance* self) { return Greater(Real(self, var::p_spiral_use_tex_noise), 0.5); }
// This and PatternCustom are exact opposites, so of the two conditional rows in pattern_wave,
// u_mode and u_pattern_texture, one is uploaded in a frame and the other is skipped.
bool PatternPlain(CInstance* self) { return Equal(Real(self, var::p_pattern_use_custom), 0); }
bool PatternCustom(CInstance* self) { return !PatternPlain(self); }
bool GearsCustom(CInstance* self) { return Equal(Real(self, var::p_gears_use_custom), 1); }

// current_time counts milliseconds, so 1500 becomes 1.5.
Value Seconds(CInstance* self) { return GetBuiltin(self, var::current_time).Real() / 1000; }
Value Radians(CInstance* self, CInstance* other, const NameSlotRecord* variable) { return Call(self, other, fn::degtorad, {Get(self, *variable)}); }
// Reads the surface id at the moment of use, since CaptureLive may have replaced surf_live after a
// resize. A texture kept from an earlier frame could belong to a freed surface.
Value SurfaceTexture(CInstance* self, CInstance* other, const NameSlotRecord& surface)
{
    return Call(self, other, fn::surface_get_texture, {Get(self, surface)});
}

// Sends one non-sampler row to the shader now in force, so it must run after shader_set. `gui` is
// passed in so that one reading of the size serves the whole table.
void SetValue(CInstance* self, CInstance* other, const Upload& row, const GuiSize& gui)
{
    const Value handle = Get(self, *row.handle);
    // Picks the call by the number of values and handles one to three. A fourth value would be
    // dropped without notice; four-part values such as colours with alpha go through Array
    // instead.
    auto f = [&](std::initializer_list<Value> values) {
        const Value* v = values.begin();
        if (values.size() == 1) Call(self, other, fn::shader_set_uniform_f, {handle, v[0]});
        else if (values.size() == 2) Call(self, other, fn::shader_set_uniform_f, {handle, v[0], v[1]});
        else Call(self, other, fn::shader_set_uniform_f, {handle, v[0], v[1], v[2]});
    };
    auto get = [&](const NameSlotRecord* variable) { return Get(self, *variable); };
    switch (row.from) {
    case From::Progress: return f({get(&var::progress)});
    case From::ProgressReversed: return f({1 - Real(self, var::progress)});
    case From::GuiSize: return f({gui.w, gui.h});
    case From::Seconds: return f({Seconds(self)});
    case From::SecondsScaled: return f({GetBuiltin(self, var::current_time).Real() * 0.001});
    case From::Number: return f({get(row.a)});
    case From::Radians: return f({Radians(self, other, row.a)});
    case From::Negated: return f({-get(row.a).Real()});
    case From::AtLeastThree: return f({Call(self, other, fn::max, {3, get(row.a)})});
    case From::Flag: return f({get(row.a).Truth() ? 1 : 0});
    // Takes its value from p_pattern_use_custom through PatternCustom and ignores row.a. A row for
    // some other variable would still send the pattern's flag, so this source fits pattern_wave
    // alone.
    case From::NonZero: return f({PatternCustom(self) ? 1 : 0});
    case From::Integer: Call(self, other, fn::shader_set_uniform_i, {handle, get(row.a)}); return;
    case From::Array: Call(self, other, fn::shader_set_uniform_f_array, {handle, get(row.a)}); return;
    case From::Pair: return f({get(row.a), get(row.b)});
    case From::Triple: return f({get(row.a), get(row.b), get(row.c)});
    case From::RadiansPair: return f({Radians(self, other, row.a), Radians(self, other, row.b)});
    // Sends two elements as one vec2 and ignores the rest of the array: a grid of {7, 7} arrives
    // as (7, 7). The array must hold at least two elements.
    case From::FirstTwo: return f({Element(get(row.a), 0), Element(get(row.a), 1)});
    default: return;
    }
}

void Stage(CInstance* self, CInstance* other, const Value& sampler, const Value& texture)
{
    Call(self, other, fn::texture_set_stage, {sampler, texture});
}

void SetSampler(CInstance* self, CInstance* other, const Upload& row, int32_t shader)
{
    // A row without a handle gets an empty Value here. LiveTextureLookedUp does not read it, but
    // the other sources pass it on as the stage, so they need a real handle.
    const Value handle = row.handle != nullptr ? Get(self, *row.handle) : Value();
    switch (row.from) {
    case From::LiveTexture: return Stage(self, other, handle, SurfaceTexture(self, other, var::surf_live));
    case From::LiveTextureLinear:
        Stage(self, other, handle, SurfaceTexture(self, other, var::surf_live));
        // Linear filtering is a setting of the sampler stage, not of the texture, hence the handle
        // as its argument. It lasts beyond this draw.
        Call(self, other, fn::gpu_set_tex_filter_ext, {handle, true});
        return;
    // Asks the effect's shader for the sampler index by name each time it draws. This is why
    // SetSampler receives the shader, which its other cases do not use.
    case From::LiveTextureLookedUp: {
        const Value texture = SurfaceTexture(self, other, var::surf_live);
        return Stage(self, other, Call(self, other, fn::shader_get_sampler_index, {shader, Value(StaticText{row.uniform})}), texture);
    }
    case From::LiveOrScreenshot: {
        // Tested here because the effect using this source is drawn without Transition_NeedsLive,
        // so surf_live may still be -1 while the old room is on screen.
        const bool live = Exists(self, other, Get(self, var::surf_live));
        return Stage(self, other, handle, SurfaceTexture(self, other, live ? var::surf_live : var::surf_screenshot));
    }
    case From::ScreenshotTexture: return Stage(self, other, handle, SurfaceTexture(self, other, var::surf_screenshot));
    case From::Texture: return Stage(self, other, handle, Get(self, *row.a));
    case From::TextureLinearRepeat:
        Stage(self, other, handle, Get(self, *row.a));
        Call(self, other, fn::gpu_set_tex_filter_ext, {handle, true});
        Call(self, other, fn::gpu_set_texrepeat_ext, {handle, true});
        return;
    case From::RepeatingSpriteFrame:
        // Repeat lets texture coordinates outside 0 to 1 wrap round, so a small noise picture can
        // cover the whole view. Like the filter it belongs to the stage and stays set after the
        // draw until something changes it.
        Call(self, other, fn::gpu_set_texrepeat_ext, {handle, true});
        return Stage(self, other, handle, Call(self, other, fn::sprite_get_texture, {Get(self, *row.a), 0}));
    case From::RepeatingTexture:
        Call(self, other, fn::gpu_set_texrepeat_ext, {handle, true});
        return Stage(self, other, handle, Get(self, *row.a));
    case From::SpriteFrame: return Stage(self, other, handle, Call(self, other, fn::sprite_get_texture, {Get(self, *row.a), 0}));
    default: return;
    }
}

// Has to run between shader_set and the draw, since uniforms go to the shader in force. Rows are
// taken in table order, and a row whose `when` says no is passed over for this frame.
void SetUploads(CInstance* self, CInstance* other, const Effect& effect)
{
    const GuiSize gui = ReadGuiSize(self, other);
    for (const Upload& row : effect.uploads) {
        if (row.when != nullptr && !row.when(self)) continue;
        if (IsSampler(row.from)) SetSampler(self, other, row, effect.shader);
        else SetValue(self, other, row, gui);
    }
}

// The common pattern: the screenshot through the effect's shader.
void DrawThrough(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    // Order matters: the shader first, so the uploads reach it, then the draw that uses them, then
    // the reset, without which later drawing in the frame would also pass through the effect.
    Call(self, other, fn::shader_set, {effect.shader});
    SetUploads(self, other, effect);
    Transition_DrawStretched(self, other, Get(self, var::surf_screenshot), view);
    Call(self, other, fn::shader_reset);
}

void DrawNeedsLive(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    // Until the new room has been captured, Transition_NeedsLive draws the plain screenshot itself
    // and answers false. The old room therefore stands still on screen during the change, and the
    // shader starts once both pictures exist.
    if (Transition_NeedsLive(self, other, view)) DrawThrough(self, other, effect, view);
}

void DrawOverUnderlay(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    // The new room goes down first and the old one is drawn over it, so wherever the shader leaves
    // the screenshot transparent the new room shows. The shader itself is given no picture of the
    // new room.
    Transition_LiveUnderlay(self, other, view);
    DrawThrough(self, other, effect, view);
}

// An opaque copy of the new room under the rain of glyphs.
void DrawOverOpaqueLive(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    if (!Transition_NeedsLive(self, other, view)) return;
    // With blending off the live capture replaces what is in the view. Blending must be on again
    // before DrawThrough, or transparent parts of the effect would overwrite the new room instead
    // of revealing it.
    Call(self, other, fn::gpu_set_blendenable, {false});
    Transition_DrawStretched(self, other, Get(self, var::surf_live), view);
    Call(self, other, fn::gpu_set_blendenable, {true});
    DrawThrough(self, other, effect, view);
}

void DrawHalves(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    Call(self, other, fn::shader_set, {effect.shader});
    SetUploads(self, other, effect);
    // One picture is drawn at a time and it changes at the halfway point: the screenshot at
    // progress 0.49, the new room at 0.5. The shader is told the progress but gets no second
    // picture to mix in.
    const Value picture = Transition_HalvesPicture(self, other);
    // Neither capture nor application surface: nothing to stretch.
    if (Exists(self, other, picture)) Transition_DrawStretched(self, other, picture, view);
    Call(self, other, fn::shader_reset);
}

// White leaves the surface's colours as they are, and the alpha is given with the call. DrawPage
// passes 1; DrawZoomBlur passes a rising value for its fade.
void DrawOpaqueExt(CInstance* self, CInstance* other, const Value& surface, const TransitionView& view, double alpha)
{
    Call(self, other, fn::draw_surface_stretched_ext, {surface, view.x, view.y, view.w, view.h, kWhite, alpha});
}

// The second half fades the live capture in along a cosine ease.
void DrawZoomBlur(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    Call(self, other, fn::shader_set, {effect.shader});
    SetUploads(self, other, effect);
    // The fade below relies on alpha, so normal blending is set explicitly before the two pictures
    // are laid over each other.
    Call(self, other, fn::gpu_set_blendmode, {kBlendNormal});
    const Value screenshot = Get(self, var::surf_screenshot), live = Get(self, var::surf_live);
    const double progress = Real(self, var::progress);
    // Drawn at full strength throughout; the new room is laid over it in the second half and hides
    // it completely as its alpha reaches 1.
    if (Exists(self, other, screenshot)) Transition_DrawStretched(self, other, screenshot, view);
    if (!Less(progress, 0.5) && Exists(self, other, live)) {
        // Stretches the second half to 0..1, and the cosine starts and ends it gently. Progress
        // 0.5 gives k 0 and alpha 0, 0.75 gives k 0.5 and alpha 0.5, and 1 would give alpha 1.
        const double k = (progress - 0.5) * 2;
        DrawOpaqueExt(self, other, live, view, 0.5 - 0.5 * std::cos(k * M_PI));
    }
    Call(self, other, fn::shader_reset);
}

// `drawn` names the capture that is put on screen, while the effect's table binds the other one to
// u_texture_new. The two choices have to be changed together, or the shader would get the same
// picture twice.
void DrawPage(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view, const NameSlotRecord& drawn)
{
    if (!Transition_NeedsLive(self, other, view)) return;
    Call(self, other, fn::shader_set, {effect.shader});
    SetUploads(self, other, effect);
    DrawOpaqueExt(self, other, Get(self, drawn), view, 1);
    Call(self, other, fn::shader_reset);
}

void DrawPageFlip(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    DrawPage(self, other, effect, view, var::surf_screenshot);
}

// The captures swap roles: the new room is drawn, the old one sampled.
void DrawPagePeel(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    DrawPage(self, other, effect, view, var::surf_live);
}

// Before the room change too; the noise repeats only for its own draw.
void DrawPortal(CInstance* self, CInstance* other, const Effect& effect, const TransitionView& view)
{
    // Unlike the effects that wait for both captures, this one runs its shader from the first
    // frame, when progress is still 0. The repeat is then switched off on the noise stage, because
    // that setting would outlast the draw.
    DrawThrough(self, other, effect, view);
    Call(self, other, fn::gpu_set_texrepeat_ext, {Get(self, var::u_noise_texture), false});
}

using V = NameSlotRecord*;

// The strings must match the uniform names in the shader exactly. Names such as u_progress recur
// in many shaders, but a handle belongs to one shader, so the wave keeps its own set of variables
// for them.
const Upload kWave[] = {
    {&var::u_wave_progress, "u_progress", From::Progress},
    {&var::u_wave_resolution, "u_resolution", From::GuiSize},
    {&var::u_wave_pixel_size, "u_pixel_size", From::Number, &var::p_wave_pixel_size},
    {&var::u_wave_mode_wave, "u_mode", From::Number, &var::p_wave_wave_mode},
    {&var::u_wave_angle_wave, "u_angle", From::Radians, &var::p_wave_wave_angle},
    {&var::u_wave_time, "u_time", From::SecondsScaled},
    {&var::u_wave_aberration, "u_enable_aberration", From::Number, &var::p_wave_enable_aberration},
    {&var::u_wave_water_dist, "u_water_distort", From::Number, &var::p_wave_water_distort},
    {&var::u_wave_lens_strength, "u_lens_strength", From::Number, &var::p_wave_lens_str},
    {&var::u_wave_tex_new, "u_texture_new", From::LiveTexture},
    {&var::u_wave_splash_type, "u_splash_type", From::Number, &var::p_wave_splash_type},
    {&var::u_wave_glow_col, "u_glow_color", From::Array, &var::p_wave_glow_color},
};
// Related parameters are packed into one uniform: u_physics carries force, gravity and rotation
// speed, by default (1.4, 5.5, 1). The two angles are kept in degrees and sent in radians, so 90
// and 270 arrive as about 1.571 and 4.712.
const Upload kShatter[] = {
    {&var::u_shat_progress, "u_progress", From::Progress},
    {&var::u_shat_res, "u_resolution", From::GuiSize},
    {&var::u_shat_grid, "u_grid", From::FirstTwo, &var::p_shatter_grid},
    {&var::u_shat_epicenter, "u_epicenter", From::FirstTwo, &var::p_shatter_epicenter},
    {&var::u_shat_physics, "u_physics", From::Triple, &var::p_shatter_force, &var::p_shatter_gravity, &var::p_shatter_rot_speed},
    {&var::u_shat_angles, "u_angles", From::RadiansPair, &var::p_shatter_jump_angle_deg, &var::p_shatter_gravity_angle_deg},
    {&var::u_shat_crack, "u_crack_width", From::Number, &var::p_shatter_crack_w},
    {&var::u_shat_highlight, "u_highlight", From::Array, &var::p_shatter_highlight},
};
// u_use_texture_noise is sent in each frame so the shader knows which noise to use, but the noise
// sprite is bound when the flag exceeds 0.5. With the default of 0 the last row is skipped.
const Upload kSpiral[] = {
    {&var::u_sp_progress, "u_progress", From::Progress},
    {&var::u_sp_time, "u_time", From::Seconds},
    {&var::u_sp_resolution, "u_resolution", From::GuiSize},
    {&var::u_sp_base_color, "u_base_color", From::Array, &var::p_spiral_base_color},
    {&var::u_sp_edge_color, "u_edge_color", From::Array, &var::p_spiral_edge_color},
    {&var::u_sp_wave_width, "u_wave_width", From::Number, &var::p_spiral_wave_width},
    {&var::u_sp_turns, "u_turns", From::Number, &var::p_spiral_turns},
    {&var::u_sp_side_distort, "u_side_distort", From::Number, &var::p_spiral_side_distort},
    {&var::u_sp_angle_factor, "u_angle_factor", From::Number, &var::p_spiral_angle_factor},
    {&var::u_sp_use_tex_noise, "u_use_texture_noise", From::Number, &var::p_spiral_use_tex_noise},
    {&var::u_sp_noise_tex, "u_noise_tex", From::RepeatingSpriteFrame, &var::p_spiral_noise_sprite, nullptr, nullptr, SpiralNoise},
};
// No row here samples the new room; DrawOverUnderlay lays it beneath instead. The three colours
// come from arrays of three numbers, and the angle is converted from degrees.
const Upload kFireVortex[] = {
    {&var::u_vor_time, "u_time", From::Seconds},
    {&var::u_vor_progress, "u_progress", From::Progress},
    {&var::u_vor_resolution, "u_resolution", From::GuiSize},
    {&var::u_vor_mode, "u_vortex_mode", From::Number, &var::p_vortex_mode},
    {&var::u_vor_angle, "u_angle", From::Radians, &var::p_vortex_angle},
    {&var::u_vor_trail_length, "u_trail_length", From::Number, &var::p_vortex_trail_length},
    {&var::u_vor_fire_scale, "u_fire_scale", From::Number, &var::p_vortex_fire_scale},
    {&var::u_vor_fire_speed, "u_fire_speed", From::Number, &var::p_vortex_fire_speed},
    {&var::u_vor_haze_strength, "u_haze_strength", From::Number, &var::p_vortex_haze_strength},
    {&var::u_vor_char_width, "u_char_width", From::Number, &var::p_vortex_char_width},
    {&var::u_vor_color_core, "u_color_core", From::Array, &var::p_vortex_core_rgb},
    {&var::u_vor_color_mid, "u_color_mid", From::Array, &var::p_vortex_mid_rgb},
    {&var::u_vor_color_edge, "u_color_edge", From::Array, &var::p_vortex_edge_rgb},
};
// The glyph atlas is a texture handle that was taken from its sprite at Create, so the Texture
// source binds it directly. The new room is not sampled; DrawOverOpaqueLive has already drawn it
// below.
const Upload kMatrix[] = {
    {&var::u_mat_progress, "u_progress", From::Progress},
    {&var::u_mat_resolution, "u_resolution", From::GuiSize},
    {&var::u_mat_time, "u_time", From::Seconds},
    {&var::u_mat_grid_scale, "u_grid_scale", From::Number, &var::p_matrix_grid_scale},
    {&var::u_mat_trail_length, "u_trail_length", From::Number, &var::p_matrix_trail_length},
    {&var::u_mat_matrix_color, "u_matrix_color", From::Array, &var::p_matrix_color_rgb},
    {&var::u_mat_glow_color, "u_glow_color", From::Array, &var::p_matrix_glow_rgb},
    {&var::u_bg_fade_color, "u_bg_fade_color", From::Array, &var::p_matrix_bg_rgb},
    {&var::u_mat_direction, "u_direction", From::Number, &var::p_matrix_dir_index},
    {&var::u_mat_font_atlas, "u_font_atlas", From::Texture, &var::p_matrix_font_texture},
};
// The shader receives the screenshot alone. Where it leaves a pixel transparent, what shows is
// whatever the frame already holds there.
const Upload kGlitch[] = {
    {&var::u_gli_time, "u_time", From::Seconds},
    {&var::u_gli_progress, "u_progress", From::Progress},
    {&var::u_gli_resolution, "u_resolution", From::GuiSize},
    {&var::u_gli_direction, "u_direction", From::Number, &var::p_glitch_dir},
};
// u_angle is sent as it stands, so the default 45 reaches the shader as 45. Other tables use
// Radians for the same uniform name; the source has to follow what the particular shader expects.
const Upload kInk[] = {
    {&var::u_ink_progress, "u_progress", From::Progress},
    {&var::u_ink_time, "u_time", From::Seconds},
    {&var::u_ink_resolution, "u_resolution", From::GuiSize},
    {&var::u_ink_mode, "u_mode", From::Number, &var::p_ink_mode},
    {&var::u_ink_angle, "u_angle", From::Number, &var::p_ink_angle},
    {&var::u_ink_scale, "u_ink_scale", From::Number, &var::p_ink_scale},
    {&var::u_ink_color, "u_ink_color", From::Array, &var::p_ink_color},
};
// Some of the variables read here, such as blur_dir and p_max_size, carry no prefix naming their
// effect, so a new effect must not reuse those names. DrawHalves chooses the picture these values
// are applied to.
const Upload kPixelBlur[] = {
    {&var::u_pix_progress, "u_progress", From::Progress},
    {&var::u_pix_resolution, "u_resolution", From::GuiSize},
    {&var::u_pix_direction, "u_direction", From::Number, &var::blur_dir},
    {&var::u_pix_max_pixel_size, "u_max_pixel_size", From::Number, &var::p_max_size},
    {&var::u_pix_max_blur_amount, "u_max_blur_amount", From::Number, &var::p_max_blur},
    {&var::u_pix_flash_intensity, "u_flash_intensity", From::Number, &var::p_flash_int},
    {&var::u_pix_flash_color, "u_flash_color", From::Array, &var::p_flash_rgb},
    {&var::u_pix_rgb_split, "u_rgb_split", From::Number, &var::p_rgb_split},
};
// The last-but-two and last-but-one rows exclude each other. With the default p_pattern_use_custom
// of 1, u_use_sprite is 1, the sprite's texture is bound and u_mode is not sent; with 0 it is the
// other way round.
const Upload kPatternWave[] = {
    {&var::u_pat_progress, "u_progress", From::Progress},
    {&var::u_pat_direction, "u_direction", From::Number, &var::p_pattern_dir},
    {&var::u_pat_angle, "u_angle", From::Radians, &var::p_pattern_angle},
    {&var::u_pat_unfold_mode, "u_unfold_mode", From::Number, &var::p_pattern_unfold_mode},
    {&var::u_pat_pattern_scale, "u_pattern_scale", From::Pair, &var::p_pattern_scale_x, &var::p_pattern_scale_y},
    {&var::u_pat_use_sprite, "u_use_sprite", From::NonZero},
    {&var::u_pat_mode, "u_mode", From::Number, &var::p_pattern_mode, nullptr, nullptr, PatternPlain},
    {&var::u_pat_pattern_texture, "u_pattern_texture", From::SpriteFrame, &var::p_pattern_sprite, nullptr, nullptr, PatternCustom},
    {&var::u_pat_tex_new, "u_texture_new", From::LiveTexture},
};
// Needs no texture row, because DrawHalves swaps the drawn picture itself at progress 0.5.
const Upload kClassicFade[] = {
    {&var::u_fad_progress, "u_progress", From::Progress},
    {&var::u_fad_mod_type, "u_mod_type", From::Number, &var::p_fade_mod},
};
// The angle goes out unconverted, by default as 55. Colour parts are not limited to 1: the default
// red of 1.5 is sent unchanged.
const Upload kLaser[] = {
    {&var::u_las_progress, "u_progress", From::Progress},
    {&var::u_las_resolution, "u_resolution", From::GuiSize},
    {&var::u_las_time, "u_time", From::Seconds},
    {&var::u_las_angle, "u_angle", From::Number, &var::p_laser_angle},
    {&var::u_las_laser_color, "u_laser_color", From::Array, &var::p_laser_rgb},
    {&var::u_las_shape_mode, "u_shape_mode", From::Number, &var::p_laser_shape},
    {&var::u_las_glow_intensity, "u_glow_intensity", From::Number, &var::p_laser_glow},
    {&var::u_las_glow_pos, "u_glow_pos", From::Number, &var::p_laser_pos},
    {&var::u_las_direction, "u_direction", From::Number, &var::p_laser_dir},
};
// The blur centre is sent as one pair, by default (0.5, 0.5). These stay the same whatever the GUI
// size, unlike the centre of black_hole, which is set in GUI pixels.
const Upload kZoomBlur[] = {
    {&var::u_mblur_progress, "u_progress", From::Progress},
    {&var::u_mblur_res, "u_resolution", From::GuiSize},
    {&var::u_mblur_max, "u_max_blur", From::Number, &var::p_blur_max_strength},
    {&var::u_mblur_zoom, "u_zoom_power", From::Number, &var::p_blur_zoom_power},
    {&var::u_mblur_center, "u_blur_center", From::Pair, &var::p_blur_center_x, &var::p_blur_center_y},
};
// DrawThrough runs this shader even before the new room is captured. LiveOrScreenshot then binds
// the old picture as the new one too, so the sampler has a picture in either phase.
const Upload kShards[] = {
    {&var::u_cry_progress, "u_progress", From::Progress},
    {&var::u_cry_res, "u_resolution", From::GuiSize},
    {&var::u_cry_mode, "u_mode", From::Number, &var::p_crystal_mode},
    {&var::u_cry_angle, "u_angle", From::Number, &var::p_crystal_angle},
    {&var::u_cry_strip_width, "u_strip_width", From::Number, &var::p_crystal_strip_width},
    {&var::u_cry_type, "u_crystal_type", From::Number, &var::p_crystal_type},
    {&var::u_cry_scale, "u_crystal_scale", From::Number, &var::p_crystal_scale},
    {&var::u_cry_refract, "u_refract_power", From::Number, &var::p_crystal_refract},
    {&var::u_cry_glow, "u_border_glow", From::Number, &var::p_crystal_glow},
    {&var::u_cry_color, "u_crystal_color", From::Array, &var::p_crystal_color},
    {&var::u_tex_new_room, "u_tex_new_room", From::LiveOrScreenshot},
};
// page_flip and page_peel: one shader, one set of handles, two parameter sets.
struct PageParameters {
    // Filled by position in kPageFlip and kPagePeel. All nine members have the same type, so two
    // swapped entries would compile and quietly send, say, a shadow width as its alpha.
    V corner, pattern, scale, backW, backA, frontW, frontA, colour1, colour2;
};
// Builds the twelve rows the two page effects share; they differ in how progress runs, in which
// variables they read and in which capture is sampled. The array size must equal the number of
// rows: with one row fewer, the last would have a null handle and source Progress, which SetValue
// would dereference.
constexpr std::array<Upload, 12> PageUploads(From progress, const PageParameters& p, From sampled)
{
    return {{
        {&var::u_page_progress, "u_progress", progress},
        {&var::u_page_resolution, "u_resolution", From::GuiSize},
        {&var::u_page_corner, "u_corner", From::Number, p.corner},
        {&var::u_page_pattern, "u_pattern", From::Number, p.pattern},
        {&var::u_page_pat_scale, "u_pattern_scale", From::Number, p.scale},
        {&var::u_page_shd_back_w, "u_shadow_back_w", From::Number, p.backW},
        {&var::u_page_shd_back_a, "u_shadow_back_a", From::Number, p.backA},
        {&var::u_page_shd_frnt_w, "u_shadow_front_w", From::Number, p.frontW},
        {&var::u_page_shd_frnt_a, "u_shadow_front_a", From::Number, p.frontA},
        {&var::u_page_col1, "u_back_color_1", From::Array, p.colour1},
        {&var::u_page_col2, "u_back_color_2", From::Array, p.colour2},
        {&var::u_page_new_room, "u_texture_new", sampled},
    }};
}
// The old room is drawn and the new one is sampled as u_texture_new, with progress running
// forward. DrawPageFlip supplies the matching half of that choice.
const auto kPageFlip = PageUploads(From::Progress,
                                   {&var::p_page_start_corner, &var::p_page_back_pattern, &var::p_page_pattern_scale, &var::p_page_shadow_back_w,
                                    &var::p_page_shadow_back_a, &var::p_page_shadow_front_w, &var::p_page_shadow_front_a,
                                    &var::p_page_back_color_1, &var::p_page_back_color_2},
                                   From::LiveTexture);
// Both the direction and the roles are turned round: at progress 0.25 the shader is told 0.75, the
// new room is drawn and the old one is sampled. Reversing just one of the two would show the rooms
// in the wrong order.
const auto kPagePeel = PageUploads(From::ProgressReversed,
                                   {&var::p_peel_start_corner, &var::p_peel_back_pattern, &var::p_peel_pattern_scale, &var::p_peel_shadow_back_w,
                                    &var::p_peel_shadow_back_a, &var::p_peel_shadow_front_w, &var::p_peel_shadow_front_a,
                                    &var::p_peel_back_color_1, &var::p_peel_back_color_2},
                                   From::ScreenshotTexture);
// u_lens_phase_1 uses Flag, so a boolean or a number in the variable reaches the shader as exactly
// 1 or 0. The default 0 sends 0.
const Upload kCinemaBokeh[] = {
    {&var::u_bokeh_progress, "u_progress", From::Progress},
    {&var::u_bokeh_resolution, "u_resolution", From::GuiSize},
    {&var::u_bokeh_max_radius, "u_max_radius", From::Number, &var::p_bokeh_max_radius},
    {&var::u_bokeh_threshold, "u_threshold", From::Number, &var::p_bokeh_threshold},
    {&var::u_bokeh_boost, "u_boost", From::Number, &var::p_bokeh_boost},
    {&var::u_bokeh_distortion, "u_distortion", From::Number, &var::p_bokeh_distortion},
    {&var::u_bokeh_bias, "u_bias", From::Number, &var::p_bokeh_bias},
    {&var::u_bokeh_flash_brightness, "u_flash_brightness", From::Number, &var::p_bokeh_flash_brightness},
    {&var::u_bokeh_flash_color, "u_flash_color", From::Array, &var::p_bokeh_flash_color},
    {&var::u_bokeh_lens_phase_1, "u_lens_phase_1", From::Flag, &var::p_bokeh_lens_phase_1},
    {&var::u_bokeh_new_room, "u_texture_new", From::LiveTexture},
};
// The wave angle is held in degrees and sent in radians, 45 becoming about 0.785. The glow colour
// may go beyond 1, and its default red part is 5.
const Upload kDitherWave[] = {
    {&var::u_dither_progress, "u_progress", From::Progress},
    {&var::u_dither_resolution, "u_resolution", From::GuiSize},
    {&var::u_dither_width, "u_wave_width", From::Number, &var::p_dither_width},
    {&var::u_dither_glow_power, "u_glow_power", From::Number, &var::p_dither_glow_power},
    {&var::u_dither_scale, "u_dither_scale", From::Number, &var::p_dither_scale},
    {&var::u_dither_pattern, "u_dither_pattern", From::Number, &var::p_dither_pattern},
    {&var::u_dither_mode, "u_wave_mode", From::Number, &var::p_dither_mode},
    {&var::u_dither_angle, "u_wave_angle", From::Radians, &var::p_dither_angle},
    {&var::u_dither_glow_color, "u_glow_color", From::Array, &var::p_dither_glow_color},
    {&var::u_dither_new_room, "u_texture_new", From::LiveTexture},
};
// Two rows get their handles in their own way. u_time is filled by the defaults, and the nullptrs
// before its `true` merely hold the places of a, b, c and `when`; u_texture_new stores no handle
// and is looked up at each draw.
const Upload kBlackHole[] = {
    {&var::u_bh_progress, "u_progress", From::Progress},
    {&var::u_bh_resolution, "u_resolution", From::GuiSize},
    {&var::u_bh_center, "u_center", From::Pair, &var::p_bh_center_x, &var::p_bh_center_y},
    {&var::u_bh_force, "u_force", From::Number, &var::p_bh_force},
    {&var::u_bh_swirl, "u_swirl", From::Number, &var::p_bh_swirl},
    {&var::u_bh_time, "u_time", From::Seconds, nullptr, nullptr, nullptr, nullptr, true},
    {&var::u_bh_color, "u_color_plasma", From::Array, &var::p_bh_color},
    {nullptr, "u_texture_new", From::LiveTextureLookedUp},
};
// The noise texture was taken at Create and gets linear filtering and repeat on its stage. Its
// settings travel as two triples of frequency, boost and contrast, by default (2.1, 0.5, 1.5) for
// the ball and (1.4, 1, 1.1) for the fog.
const Upload kHollowPurple[] = {
    {&var::u_purple_progress, "u_progress", From::Progress},
    {&var::u_purple_resolution, "u_resolution", From::GuiSize},
    {&var::u_purple_time, "u_time", From::Seconds},
    {&var::u_purple_shake_strength, "u_shake_strength", From::Number, &var::p_purple_shake_strength},
    {&var::u_purple_orbit_speed, "u_orbit_speed", From::Number, &var::p_purple_orbit_speed},
    {&var::u_purple_distort, "u_distort", From::Number, &var::p_purple_distort},
    {&var::u_purple_wave_width, "u_wave_width", From::Number, &var::p_purple_wave_width},
    {&var::u_purple_ball_size, "u_ball_size", From::Number, &var::p_purple_ball_size},
    {&var::u_purple_color_a, "u_color_a", From::Array, &var::p_purple_a},
    {&var::u_purple_color_b, "u_color_b", From::Array, &var::p_purple_b},
    {&var::u_purple_color_merge, "u_color_merge", From::Array, &var::p_purple_merge},
    {&var::u_purple_orbit_count, "u_orbit_count", From::Number, &var::p_purple_orbit_count},
    {&var::u_purple_orbit_size, "u_orbit_size", From::Number, &var::p_purple_orbit_size},
    {&var::u_purple_orbit_radius, "u_orbit_radius", From::Number, &var::p_purple_orbit_radius},
    {&var::u_purple_spiral_mode, "u_spiral_mode", From::Number, &var::p_purple_spiral_mode},
    {&var::u_purple_spiral_turns, "u_spiral_turns", From::Number, &var::p_purple_spiral_turns},
    {&var::u_purple_trail_width, "u_trail_width", From::Number, &var::p_purple_trail_width},
    {&var::u_purple_fog, "u_fog_density", From::Number, &var::p_purple_fog},
    {&var::u_purple_noise_tex, "u_noise_tex", From::TextureLinearRepeat, &var::p_purple_texture},
    {&var::u_purple_noise_ball, "u_noise_ball_params", From::Triple, &var::p_purple_ball_freq, &var::p_purple_ball_boost,
     &var::p_purple_ball_contrast},
    {&var::u_purple_noise_fog, "u_noise_fog_params", From::Triple, &var::p_purple_fog_freq, &var::p_purple_fog_boost,
     &var::p_purple_fog_contrast},
    {&var::u_purple_new_room, "u_new_room", From::LiveTexture},
};
// This shader calls its size and clock iResolution and iTime, so the strings differ from those of
// most tables while the sources are the same. It has no parameters of its own in kDefaults.
const Upload kFireTornado[] = {
    {&var::u_torn_progress, "u_progress", From::Progress},
    {&var::u_torn_resolution, "iResolution", From::GuiSize},
    {&var::u_torn_time, "iTime", From::Seconds},
    {&var::u_torn_new_room, "u_texture_new", From::LiveTextureLinear},
};
// Size and clock are named iResolution and iTime here, but u_progress keeps its usual name. The
// default angle of 45 degrees is sent as about 0.785.
const Upload kPlasmaLightning[] = {
    {&var::u_plasma_progress, "u_progress", From::Progress},
    {&var::u_plasma_resolution, "iResolution", From::GuiSize},
    {&var::u_plasma_time, "iTime", From::Seconds},
    {&var::u_plasma_mode, "u_mode", From::Number, &var::p_plasma_mode},
    {&var::u_plasma_angle, "u_angle", From::Radians, &var::p_plasma_angle},
    {&var::u_plasma_color, "u_color", From::Array, &var::p_plasma_color},
    {&var::u_plasma_new_room, "u_new_room", From::LiveTexture},
};
// u_count is never sent below 3, whatever the variable holds. The spin is converted from degrees:
// the default 33 arrives as about 0.576.
const Upload kNeonZatvor[] = {
    {&var::u_zatvor_progress, "u_progress", From::Progress},
    {&var::u_zatvor_resolution, "iResolution", From::GuiSize},
    {&var::u_zatvor_time, "iTime", From::Seconds},
    {&var::u_zatvor_count, "u_count", From::AtLeastThree, &var::p_zatvor_count},
    {&var::u_zatvor_spin, "u_spin", From::Radians, &var::p_zatvor_spin},
    {&var::u_zatvor_color, "u_color", From::Array, &var::p_zatvor_color},
    {&var::u_zatvor_metal_color, "u_metal_color", From::Array, &var::p_zatvor_metal_color},
    {&var::u_zatvor_new_room, "u_new_room", From::LiveTexture},
};
// Closing and opening values go out in pairs, in that order: the timings are (0.42, 0.58) by
// default and the steps (4, 3). Swapping a and b in such a row would exchange the two phases.
const Upload kNeonGate[] = {
    {&var::u_neon_gate_progress, "u_progress", From::Progress},
    {&var::u_neon_gate_resolution, "iResolution", From::GuiSize},
    {&var::u_neon_gate_time, "iTime", From::Seconds},
    {&var::u_neon_gate_blades, "u_blades_num", From::Number, &var::p_neon_gate_blades},
    {&var::u_neon_gate_metal_clr, "u_metal_color", From::Array, &var::p_neon_gate_metal_color},
    {&var::u_neon_gate_grooves, "u_plate_grooves", From::Number, &var::p_neon_gate_grooves},
    {&var::u_neon_gate_delay, "u_max_delay", From::Number, &var::p_neon_gate_max_delay},
    {&var::u_neon_gate_timings, "u_phase_timings", From::Pair, &var::p_neon_gate_close_end, &var::p_neon_gate_open_start},
    {&var::u_neon_gate_steps, "u_mech_steps", From::Pair, &var::p_neon_gate_close_steps, &var::p_neon_gate_open_steps},
    {&var::u_neon_gate_neon, "u_neon_power", From::Number, &var::p_neon_gate_neon_power},
    {&var::u_neon_gate_smoke, "u_smoke_power", From::Number, &var::p_neon_gate_smoke_power},
    {&var::u_neon_gate_neon_mode, "u_neon_mode", From::Number, &var::p_neon_gate_neon_mode},
    {&var::u_neon_gate_neon_clr, "u_neon_color", From::Array, &var::p_neon_gate_neon_rgb},
    {&var::u_neon_gate_new_room, "u_new_room", From::LiveTexture},
};
// The new room is bound with linear filtering, which smooths it where the shader samples between
// pixels. The wind angle is sent in radians, the other numbers unchanged.
const Upload kBlizzard[] = {
    {&var::u_snow_progress, "u_progress", From::Progress},
    {&var::u_snow_resolution, "u_resolution", From::GuiSize},
    {&var::u_snow_time, "u_time", From::Seconds},
    {&var::u_snow_wind_angle, "u_wind_angle", From::Radians, &var::p_snow_wind_angle},
    {&var::u_snow_density, "u_density", From::Number, &var::p_snow_density},
    {&var::u_snow_flake_scale, "u_flake_scale", From::Number, &var::p_snow_flake_scale},
    {&var::u_snow_whiteout_power, "u_whiteout_power", From::Number, &var::p_snow_whiteout_power},
    {&var::u_snow_color, "u_snow_color", From::Array, &var::p_snow_color},
    {&var::u_snow_crossfade_w, "u_crossfade_width", From::Number, &var::p_snow_crossfade_width},
    {&var::u_snow_new_room, "u_new_room", From::LiveTextureLinear},
};
// u_params and u_styles pack two separate variables each, while u_phases unpacks one array, by
// default {0.2, 0.8}. The handle variables are named after a tunnel, but they belong to the shader
// of "hole".
const Upload kHole[] = {
    {&var::u_tunnel_progress, "u_progress", From::Progress},
    {&var::u_tunnel_time, "u_time", From::Seconds},
    {&var::u_tunnel_res, "u_resolution", From::GuiSize},
    {&var::u_tunnel_col_wall, "u_color_wall1", From::Array, &var::p_hole_color_wall},
    {&var::u_tunnel_col_edges, "u_color_edges", From::Array, &var::p_hole_color_edges},
    {&var::u_tunnel_col_glow, "u_color_glow", From::Array, &var::p_hole_color_glow},
    {&var::u_tunnel_col_bg, "u_color_bg", From::Array, &var::p_hole_color_bg},
    {&var::u_tunnel_params, "u_params", From::Pair, &var::p_hole_max_radius, &var::p_hole_distort},
    {&var::u_tunnel_phases, "u_phases", From::FirstTwo, &var::p_hole_phases},
    {&var::u_tunnel_styles, "u_styles", From::Pair, &var::p_hole_tunnel_style, &var::p_hole_part_shape},
    {&var::u_tex_live, "u_tex_live", From::LiveTexture},
};
// The angle is sent with its sign turned and is not converted: the default 270 reaches the shader
// as -270.
const Upload kOrganicRoots[] = {
    {&var::u_roots_progress, "u_progress", From::Progress},
    {&var::u_roots_res, "u_resolution", From::GuiSize},
    {&var::u_roots_time, "u_time", From::Seconds},
    {&var::u_roots_mode, "u_mode", From::Number, &var::p_roots_mode},
    {&var::u_roots_angle, "u_angle", From::Negated, &var::p_roots_angle},
    {&var::u_roots_scale, "u_scale", From::Number, &var::p_roots_scale},
    {&var::u_roots_distort, "u_distort", From::Number, &var::p_roots_distortion},
    {&var::u_roots_color, "u_color", From::Array, &var::p_roots_color},
    {&var::u_roots_glow, "u_glow", From::Array, &var::p_roots_glow_color},
    {&var::u_roots_new_room, "u_new_room", From::LiveTexture},
};
// Sends no clock, so for a given size and set of parameters the picture depends on the progress
// and the two captures alone.
const Upload kCrtCollapse[] = {
    {&var::u_crt_progress, "u_progress", From::Progress},
    {&var::u_crt_res, "u_resolution", From::GuiSize},
    {&var::u_crt_scanlines, "u_scanline_intensity", From::Number, &var::p_crt_scanlines},
    {&var::u_crt_aberration, "u_aberration", From::Number, &var::p_crt_aberration},
    {&var::u_crt_bend, "u_bend", From::Number, &var::p_crt_bend},
    {&var::u_crt_new_room, "u_texture_new", From::LiveTexture},
};
// The strip count and mode are sent as plain floats through Number; the angle alone is converted
// to radians.
const Upload kShredderSnap[] = {
    {&var::u_shredder_progress, "u_progress", From::Progress},
    {&var::u_shredder_res, "u_resolution", From::GuiSize},
    {&var::u_shredder_wind, "u_wind_strength", From::Number, &var::p_shredder_wind},
    {&var::u_shredder_mode, "u_mode", From::Number, &var::p_shredder_mode},
    {&var::u_shredder_angle, "u_angle", From::Radians, &var::p_shredder_angle},
    {&var::u_shredder_strips, "u_num_strips", From::Number, &var::p_shredder_strips},
    {&var::u_shredder_new_room, "u_texture_new", From::LiveTexture},
};
// u_use_custom_texture is sent in each frame, while the metal sprite and its scale follow when the
// flag equals 1, as it does by default. The sprite is stored by its index, so its texture is
// fetched at the draw.
const Upload kGearsMesh[] = {
    {&var::u_gears_progress, "u_progress", From::Progress},
    {&var::u_gears_res, "u_resolution", From::GuiSize},
    {&var::u_gears_mode, "u_mode", From::Number, &var::p_gears_mode},
    {&var::u_gears_teeth, "u_teeth_count", From::Number, &var::p_gears_teeth},
    {&var::u_gears_metal_col, "u_metal_color", From::Array, &var::p_gears_metal_col},
    {&var::u_gears_metal_dark, "u_metal_dark", From::Array, &var::p_gears_metal_dark},
    {&var::u_gears_echo_width, "u_echo_width", From::Number, &var::p_gears_echo_width},
    {&var::u_gears_body_style, "u_body_style", From::Number, &var::p_gears_body_style},
    {&var::u_gears_use_custom, "u_use_custom_texture", From::Number, &var::p_gears_use_custom},
    {&var::u_gears_heat_int, "u_heat_intensity", From::Number, &var::p_gears_heat_int},
    {&var::u_gears_heat_rad, "u_heat_radius", From::Number, &var::p_gears_heat_rad},
    {&var::u_gears_metal_tex, "u_texture_metal", From::SpriteFrame, &var::p_gears_sprite, nullptr, nullptr, GearsCustom},
    {&var::u_gears_texture_scale, "u_texture_scale", From::Number, &var::p_gears_sprite_scale, nullptr, nullptr, GearsCustom},
    {&var::u_gears_new_room, "u_texture_new", From::LiveTexture},
};
// These handle variables have no prefix: u_progress, u_time and u_resolution here belong to the
// portal's shader alone. u_movement_type is the one row in these tables sent as an integer.
const Upload kPortal[] = {
    {&var::u_progress, "u_progress", From::Progress},
    {&var::u_time, "u_time", From::Seconds},
    {&var::u_resolution, "u_resolution", From::GuiSize},
    {&var::u_color_edge, "u_color_edge", From::Array, &var::portal_color_edge},
    {&var::u_color_inner, "u_color_inner", From::Array, &var::portal_color_inner},
    {&var::u_movement_type, "u_movement_type", From::Integer, &var::portal_move_type},
    {&var::u_movement_angle, "u_movement_angle", From::Radians, &var::portal_move_angle},
    {&var::u_texture_new, "u_texture_new", From::LiveTexture},
    {&var::u_noise_texture, "u_noise_texture", From::RepeatingTexture, &var::noise_tex_id},
};

// The types in the order Draw End tests them, "portal" last.
const Effect kEffects[] = {
    {"wave", shd::tr_wave, kWave, DrawThrough},
    {"shatter", shd::tr_shatter, kShatter, DrawThrough},
    {"spiral", shd::tr_spiral, kSpiral, DrawThrough},
    {"fire_vortex", shd::tr_fire_vortex, kFireVortex, DrawOverUnderlay},
    {"matrix", shd::tr_matrix, kMatrix, DrawOverOpaqueLive},
    {"glitch", shd::tr_glitch, kGlitch, DrawThrough},
    {"ink", shd::tr_ink, kInk, DrawThrough},
    {"pixel_blur", shd::tr_pixel_blur, kPixelBlur, DrawHalves},
    {"pattern_wave", shd::tr_pattern_wave, kPatternWave, DrawNeedsLive},
    {"classic_fade", shd::tr_classic_fade, kClassicFade, DrawHalves},
    {"laser", shd::tr_laser, kLaser, DrawThrough},
    {"zoom_blur", shd::tr_zoom_blur, kZoomBlur, DrawZoomBlur},
    {"shards", shd::tr_shards, kShards, DrawThrough},
    {"page_flip", shd::tr_page, kPageFlip, DrawPageFlip},
    {"page_peel", shd::tr_page, kPagePeel, DrawPagePeel, false},
    {"cinema_bokeh", shd::tr_cinema_bokeh, kCinemaBokeh, DrawNeedsLive},
    {"dither_wave", shd::tr_dither_wave, kDitherWave, DrawNeedsLive},
    {"black_hole", shd::tr_black_hole, kBlackHole, DrawNeedsLive},
    {"hollow_purple", shd::tr_hollow_purple, kHollowPurple, DrawNeedsLive},
    {"fire_tornado", shd::tr_fire_tornado, kFireTornado, DrawNeedsLive},
    {"plasma_lightning", shd::tr_plasma_lightning, kPlasmaLightning, DrawNeedsLive},
    {"neon_zatvor", shd::tr_neon_zatvor, kNeonZatvor, DrawNeedsLive},
    {"neon_gate", shd::tr_neon_gate, kNeonGate, DrawNeedsLive},
    {"blizzard", shd::tr_blizzard, kBlizzard, DrawNeedsLive},
    {"hole", shd::tr_hole, kHole, DrawNeedsLive},
    {"organic_roots", shd::tr_organic_roots, kOrganicRoots, DrawNeedsLive},
    {"crt_collapse", shd::tr_crt_collapse, kCrtCollapse, DrawNeedsLive},
    {"shredder_snap", shd::tr_shredder_snap, kShredderSnap, DrawNeedsLive},
    {"gears_mesh", shd::tr_gears_mesh, kGearsMesh, DrawNeedsLive},
    {"portal", shd::tr_portal, kPortal, DrawPortal},
};

// Samplers and plain uniforms are found by different calls, and a result from one is no use to the
// other. The row's source decides which call is made, so the source must be right before Create
// runs.
Value LookUpHandle(CInstance* self, CInstance* other, int32_t shader, const Upload& row)
{
    return Call(self, other, IsSampler(row.from) ? fn::shader_get_sampler_index : fn::shader_get_uniform, {shader, Value(StaticText{row.uniform})});
}

void LookUpHandles(CInstance* self, CInstance* other)
{
    for (const Effect& effect : kEffects) {
        // page_peel uses the shader and the handle variables of page_flip, so looking them up
        // again would give the same answers. An effect may set ownHandles to false only if another
        // entry fills its handles.
        if (!effect.ownHandles) continue;
        for (const Upload& row : effect.uploads)
            if (row.handle != nullptr && !row.handleAmongDefaults) Set(self, *row.handle, LookUpHandle(self, other, effect.shader, row));
    }
}

// A parameter's default as Create gives it.
enum class Made : uint8_t {
    // Stored as values[0]. Sprite indices are kept this way too when the effect fetches the
    // texture later, as p_spiral_noise_sprite does.
    Number,
    Array,        // a new array for each instance
    SpriteTexture, // frame 0 of the sprite, taken at Create
    HalfGuiWidth,
    HalfGuiHeight,
    BlackHoleTimeHandle, // the one handle looked up among the defaults
};
// Describes a starting value without making it, since arrays, textures and the GUI size can be
// obtained only while the game runs. `values` and `count` mean something for some kinds and are
// ignored by the rest.
struct Default {
    NameSlotRecord* variable;
    Made made;
    std::array<double, 4> values = {};
    int32_t count = 1;
};
constexpr Default N(NameSlotRecord* variable, double value) { return {variable, Made::Number, {value}}; }
// Takes four places in every case; `count` says how many become elements, so Two(x, y) leaves two
// zeros that MakeDefault never copies.
constexpr Default A(NameSlotRecord* variable, std::array<double, 4> values, int32_t count) { return {variable, Made::Array, values, count}; }
constexpr Default Rgb(NameSlotRecord* variable, double r, double g, double b) { return A(variable, {r, g, b}, 3); }
constexpr Default Rgba(NameSlotRecord* variable, double r, double g, double b, double a) { return A(variable, {r, g, b, a}, 4); }
constexpr Default Two(NameSlotRecord* variable, double x, double y) { return A(variable, {x, y}, 2); }
// Carries the sprite index in values[0] as a double, and MakeDefault hands it to
// sprite_get_texture.
constexpr Default SpriteTexture(NameSlotRecord* variable, int32_t sprite) { return {variable, Made::SpriteTexture, {double(sprite)}}; }

// Applied at Create to every instance whatever its type, so whoever starts a transition may set
// any of these afterwards to change its look. The entries do not depend on one another. Each
// variable an upload row reads needs an entry here, or the effect would read one that was never
// set.
const Default kDefaults[] = {
    N(&var::p_wave_wave_mode, 1), N(&var::p_wave_wave_angle, 45), N(&var::p_wave_splash_type, 1), N(&var::p_wave_pixel_size, 30),
    N(&var::p_wave_lens_str, 0.05), N(&var::p_wave_enable_aberration, 1), N(&var::p_wave_water_distort, 5),
    Rgb(&var::p_wave_glow_color, 0.1, 0.45, 0.9),
    Two(&var::p_shatter_grid, 7, 7), Two(&var::p_shatter_epicenter, 0.5, 0.5), N(&var::p_shatter_force, 1.4), N(&var::p_shatter_gravity, 5.5),
    N(&var::p_shatter_rot_speed, 1), N(&var::p_shatter_jump_angle_deg, 90), N(&var::p_shatter_gravity_angle_deg, 270),
    N(&var::p_shatter_crack_w, 0.003), Rgb(&var::p_shatter_highlight, 0.5, 0, 0),
    Rgba(&var::p_spiral_base_color, 0, 0.6, 0.8, 1), Rgba(&var::p_spiral_edge_color, 1, 1, 1, 1), N(&var::p_spiral_wave_width, 0.5),
    N(&var::p_spiral_turns, 3), N(&var::p_spiral_side_distort, 0.03), N(&var::p_spiral_angle_factor, 2), N(&var::p_spiral_use_tex_noise, 0),
    N(&var::p_spiral_noise_sprite, spr::noise),
    N(&var::p_vortex_mode, 0), N(&var::p_vortex_angle, 45), N(&var::p_vortex_trail_length, 0.3), N(&var::p_vortex_fire_scale, 5),
    N(&var::p_vortex_fire_speed, 0.1), N(&var::p_vortex_haze_strength, 0.8), N(&var::p_vortex_char_width, 0.01),
    Rgb(&var::p_vortex_core_rgb, 0.4, 0, 0), Rgb(&var::p_vortex_mid_rgb, 0.2, 0.03, 0), Rgb(&var::p_vortex_edge_rgb, 0, 0, 0),
    N(&var::p_matrix_grid_scale, 30), N(&var::p_matrix_trail_length, 1), Rgb(&var::p_matrix_color_rgb, 0.1, 0.5, 0),
    Rgb(&var::p_matrix_glow_rgb, 1, 1, 1), Rgb(&var::p_matrix_bg_rgb, 0, 0, 0), N(&var::p_matrix_dir_index, 2),
    SpriteTexture(&var::p_matrix_font_texture, spr::matrix_font),
    N(&var::p_glitch_dir, 1),
    N(&var::p_ink_mode, 3), N(&var::p_ink_angle, 45), N(&var::p_ink_scale, 6.5), Rgba(&var::p_ink_color, 0.1, 0.08, 0.2, 0.9),
    N(&var::p_max_size, 10), N(&var::p_max_blur, 0.05), N(&var::p_flash_int, 0.1), Rgb(&var::p_flash_rgb, 1, 1, 1), N(&var::p_rgb_split, 0.1),
    N(&var::blur_dir, 0),
    N(&var::p_pattern_use_custom, 1), N(&var::p_pattern_sprite, spr::noise), N(&var::p_pattern_mode, 2), N(&var::p_pattern_dir, 0),
    N(&var::p_pattern_angle, 180), N(&var::p_pattern_unfold_mode, 2), N(&var::p_pattern_scale_x, 3), N(&var::p_pattern_scale_y, 2),
    N(&var::p_fade_mod, 5),
    N(&var::p_laser_angle, 55), Rgb(&var::p_laser_rgb, 1.5, 0.5, 1.1), N(&var::p_laser_shape, 0), N(&var::p_laser_glow, 2),
    N(&var::p_laser_pos, 0), N(&var::p_laser_dir, 0),
    N(&var::p_blur_max_strength, 0.1), N(&var::p_blur_zoom_power, 0.2), N(&var::p_blur_center_x, 0.5), N(&var::p_blur_center_y, 0.5),
    N(&var::p_crystal_mode, 0), N(&var::p_crystal_angle, 45), N(&var::p_crystal_type, 0), Rgb(&var::p_crystal_color, 0, 0, 0),
    N(&var::p_crystal_strip_width, 0.1), N(&var::p_crystal_scale, 71), N(&var::p_crystal_refract, 0.5), N(&var::p_crystal_glow, 0.1),
    N(&var::p_page_start_corner, 0), N(&var::p_page_back_pattern, 7), N(&var::p_page_pattern_scale, 5), Rgb(&var::p_page_back_color_1, 0, 0, 0),
    Rgb(&var::p_page_back_color_2, 0, 0, 0), N(&var::p_page_shadow_back_w, 0.7), N(&var::p_page_shadow_back_a, 1),
    N(&var::p_page_shadow_front_w, 0.2), N(&var::p_page_shadow_front_a, 0.35),
    N(&var::p_peel_start_corner, 2), N(&var::p_peel_pattern_scale, 2), N(&var::p_peel_back_pattern, 7), Rgb(&var::p_peel_back_color_1, 0, 0, 0),
    Rgb(&var::p_peel_back_color_2, 0, 0, 0), N(&var::p_peel_shadow_back_w, 0.7), N(&var::p_peel_shadow_back_a, 1),
    N(&var::p_peel_shadow_front_w, 0.2), N(&var::p_peel_shadow_front_a, 0.35),
    N(&var::p_bokeh_max_radius, 55), N(&var::p_bokeh_threshold, 0.5), N(&var::p_bokeh_boost, 0.5), N(&var::p_bokeh_distortion, 7.7),
    N(&var::p_bokeh_bias, 0.2), Rgb(&var::p_bokeh_flash_color, 1, 1, 1), N(&var::p_bokeh_flash_brightness, 0.1), N(&var::p_bokeh_lens_phase_1, 0),
    N(&var::p_dither_width, 0.2), Rgb(&var::p_dither_glow_color, 5, 0.2, 0), N(&var::p_dither_glow_power, 1), N(&var::p_dither_scale, 1),
    N(&var::p_dither_mode, 1), N(&var::p_dither_angle, 45), N(&var::p_dither_pattern, 2),
    {&var::p_bh_center_x, Made::HalfGuiWidth}, {&var::p_bh_center_y, Made::HalfGuiHeight}, N(&var::p_bh_swirl, 10), N(&var::p_bh_force, 1),
    Rgba(&var::p_bh_color, 1, 1, 1, 1), {&var::u_bh_time, Made::BlackHoleTimeHandle},
    N(&var::p_purple_ball_size, 0.3), Rgb(&var::p_purple_a, 0.9, 0.1, 0.3), Rgb(&var::p_purple_b, 0.2, 0.4, 0.9),
    Rgb(&var::p_purple_merge, 0.7, 0.4, 0.9), N(&var::p_purple_orbit_count, 5), N(&var::p_purple_orbit_size, 0.05),
    N(&var::p_purple_orbit_radius, 0.25), N(&var::p_purple_orbit_speed, 5), N(&var::p_purple_shake_strength, 0.25),
    N(&var::p_purple_spiral_mode, 0), N(&var::p_purple_spiral_turns, 1.5), N(&var::p_purple_trail_width, 1), N(&var::p_purple_distort, 0.15),
    N(&var::p_purple_wave_width, 0.2), N(&var::p_purple_fog, 1), N(&var::p_purple_ball_freq, 2.1), N(&var::p_purple_ball_boost, 0.5),
    N(&var::p_purple_ball_contrast, 1.5), N(&var::p_purple_fog_freq, 1.4), N(&var::p_purple_fog_boost, 1), N(&var::p_purple_fog_contrast, 1.1),
    SpriteTexture(&var::p_purple_texture, spr::noise),
    N(&var::p_plasma_mode, 2), N(&var::p_plasma_angle, 45), Rgb(&var::p_plasma_color, 1.15, 0.55, 1.0),
    N(&var::p_zatvor_count, 5), N(&var::p_zatvor_spin, 33), Rgb(&var::p_zatvor_color, 0.1, 0.45, 0.3), Rgb(&var::p_zatvor_metal_color, 0.3, 0, 0.1),
    N(&var::p_neon_gate_blades, 7), Rgb(&var::p_neon_gate_metal_color, 0.1, 0.3, 0.1), N(&var::p_neon_gate_neon_mode, 0),
    Rgb(&var::p_neon_gate_neon_rgb, 1, 1, 1), N(&var::p_neon_gate_grooves, 5), N(&var::p_neon_gate_max_delay, 0.35),
    N(&var::p_neon_gate_close_end, 0.42), N(&var::p_neon_gate_open_start, 0.58), N(&var::p_neon_gate_close_steps, 4),
    N(&var::p_neon_gate_open_steps, 3), N(&var::p_neon_gate_neon_power, 1), N(&var::p_neon_gate_smoke_power, 1),
    N(&var::p_snow_wind_angle, 45), N(&var::p_snow_density, 1.4), N(&var::p_snow_flake_scale, 1), N(&var::p_snow_whiteout_power, 0.15),
    Rgb(&var::p_snow_color, 1.0, 1.5, 2.0), N(&var::p_snow_crossfade_width, 0.7),
    Rgb(&var::p_hole_color_wall, 0, 0, 0.1), Rgb(&var::p_hole_color_edges, 0.1, 0, 0), Rgb(&var::p_hole_color_glow, 0.3, 0, 0),
    Rgb(&var::p_hole_color_bg, 1, 1, 1), N(&var::p_hole_max_radius, 1.5), N(&var::p_hole_distort, 4.5), Two(&var::p_hole_phases, 0.2, 0.8),
    N(&var::p_hole_tunnel_style, 5), N(&var::p_hole_part_shape, 0),
    N(&var::p_roots_mode, 0), N(&var::p_roots_angle, 270), Rgb(&var::p_roots_color, 0.03, 0.2, 0.03), Rgb(&var::p_roots_glow_color, 0.3, 0, 0),
    N(&var::p_roots_scale, 10), N(&var::p_roots_distortion, 1.5),
    N(&var::p_crt_scanlines, 0.25), N(&var::p_crt_aberration, 0.1), N(&var::p_crt_bend, 0.22),
    N(&var::p_shredder_wind, 0.35), N(&var::p_shredder_mode, 0), N(&var::p_shredder_angle, 0), N(&var::p_shredder_strips, 35),
    N(&var::p_gears_mode, 0), N(&var::p_gears_teeth, 20), N(&var::p_gears_body_style, 2), N(&var::p_gears_echo_width, 0.5),
    N(&var::p_gears_use_custom, 1), N(&var::p_gears_sprite, spr::gears_metal), N(&var::p_gears_sprite_scale, 2), N(&var::p_gears_heat_int, 0.5),
    N(&var::p_gears_heat_rad, 1), Rgb(&var::p_gears_metal_col, 0.4, 0.1, 0.1), Rgb(&var::p_gears_metal_dark, 0, 0, 0),
    SpriteTexture(&var::noise_tex_id, spr::noise), Rgba(&var::portal_color_edge, 0, 0, 0, 2), Rgba(&var::portal_color_inner, 0.3, 0.05, 0, 0.5),
    N(&var::portal_move_type, 1), N(&var::portal_move_angle, 45),
};

Value MakeDefault(CInstance* self, CInstance* other, const Default& d)
{
    switch (d.made) {
    case Made::Number: return d.values[0];
    // A new array is built per call, so one instance changing an element of its colour does not
    // alter the table or another transition. Two and three elements are handled by name, and any
    // other count gives four.
    case Made::Array: {
        const auto& v = d.values;
        if (d.count == 2) return Array({v[0], v[1]});
        if (d.count == 3) return Array({v[0], v[1], v[2]});
        return Array({v[0], v[1], v[2], v[3]});
    }
    case Made::SpriteTexture: return Call(self, other, fn::sprite_get_texture, {d.values[0], 0});
    // Taken once, at Create: a GUI of 1280 by 720 puts the centre at (640, 360), and a later
    // resize does not move it.
    case Made::HalfGuiWidth: return Call(self, other, fn::display_get_gui_width).Real() / 2;
    case Made::HalfGuiHeight: return Call(self, other, fn::display_get_gui_height).Real() / 2;
    case Made::BlackHoleTimeHandle: return Call(self, other, fn::shader_get_uniform, {shd::tr_black_hole, Value(StaticText{"u_time"})});
    }
    return {};
}

// Also fills u_bh_time, the handle LookUpHandles leaves out, so both must have run before the
// first draw.
void SetDefaults(CInstance* self, CInstance* other)
{
    for (const Default& d : kDefaults) Set(self, *d.variable, MakeDefault(self, other, d));
}

// Draw End works in room coordinates, so the picture has to be laid over the part of the room the
// camera shows. Without a camera object that is taken to be the GUI's size at the room's origin.
TransitionView ViewRectangle(CInstance* self, CInstance* other)
{
    const GuiSize size = ReadGuiSize(self, other);
    TransitionView view = {0, 0, size.w.Real(), size.h.Real()};
    if (!Call(self, other, fn::instance_exists, {obj::camera}).Truth()) return view;
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    const Value id = GetOn(camera, var::cam_id, self, other);
    view.x = Call(self, other, fn::camera_get_view_x, {id}).Real();
    view.y = Call(self, other, fn::camera_get_view_y, {id}).Real();
    // The two zooms multiply: 1.5 and 0.8 give 1.2, and a GUI of 1280 by 720 then needs a
    // rectangle of 1536 by 864. Leaving one out would let the room show past the edges or cut the
    // picture off.
    const double zoom = GetOn(camera, var::poi_zoom_current, self, other).Real() * GetOn(camera, var::run_zoom_current, self, other).Real();
    view.w *= zoom;
    view.h *= zoom;
    return view;
}

void DrawType(CInstance* self, CInstance* other, const TransitionView& view)
{
    const Value type = Get(self, var::type);
    // Compares the type with each name in turn and stops at the first match. A name that is not in
    // kEffects draws nothing, and the room shows as it is; progress still runs in Step.
    for (const Effect& effect : kEffects) {
        if (!Same(type, Value(StaticText{effect.name}))) continue;
        effect.draw(self, other, effect, view);
        return;
    }
}

void DrawEffect(CInstance* self, CInstance* other)
{
    // The depth test is switched off so that depth left by the room cannot reject parts of the
    // picture, and depth writes so that the picture cannot hide what is drawn later. Both are put
    // back to the values read here, not simply switched on.
    const Value ztest = Call(self, other, fn::gpu_get_ztestenable), zwrite = Call(self, other, fn::gpu_get_zwriteenable);
    Call(self, other, fn::gpu_set_ztestenable, {false});
    Call(self, other, fn::gpu_set_zwriteenable, {false});
    DrawType(self, other, ViewRectangle(self, other));
    Call(self, other, fn::gpu_set_ztestenable, {ztest});
    Call(self, other, fn::gpu_set_zwriteenable, {zwrite});
}

// Covers an id still at -1 and a surface already lost. The variable keeps its old id, so a later
// user must test it with Exists.
void FreeIfExists(CInstance* self, CInstance* other, const NameSlotRecord& variable)
{
    const Value surface = Get(self, variable);
    if (Exists(self, other, surface)) Call(self, other, fn::surface_free, {surface});
}

} // namespace

// Makes no check of its own: the caller has to know that the surface exists.
void Transition_DrawStretched(CInstance* self, CInstance* other, const Value& surface, const TransitionView& view)
{
    Call(self, other, fn::draw_surface_stretched, {surface, view.x, view.y, view.w, view.h});
}

// Prefers the live capture, which includes the listed GUI, then the application surface, which at
// Draw End does not. With neither it returns -1, so the caller's own existence test fails and
// nothing is drawn.
Value Transition_LivePicture(CInstance* self, CInstance* other)
{
    const Value live = Get(self, var::surf_live);
    if (Exists(self, other, live)) return live;
    const Value application = GetBuiltin(self, var::application_surface);
    return Exists(self, other, application) ? application : Value(-1);
}

void Transition_LiveUnderlay(CInstance* self, CInstance* other, const TransitionView& view)
{
    const Value picture = Transition_LivePicture(self, other);
    if (Exists(self, other, picture)) Transition_DrawStretched(self, other, picture, view);
}

// May return an id whose surface does not exist, in either half, so the result has to be tested
// before it is drawn.
Value Transition_HalvesPicture(CInstance* self, CInstance* other)
{
    return Less(Real(self, var::progress), 0.5) ? Get(self, var::surf_screenshot) : Transition_LivePicture(self, other);
}

// More than a test: when a capture is missing it draws the plain screenshot itself, so on false
// the caller must return without drawing. It relies on Draw End having found the screenshot to
// exist.
bool Transition_NeedsLive(CInstance* self, CInstance* other, const TransitionView& view)
{
    const Value screenshot = Get(self, var::surf_screenshot);
    if (Exists(self, other, screenshot) && Exists(self, other, Get(self, var::surf_live))) return true;
    Transition_DrawStretched(self, other, screenshot, view);
    return false;
}

void Transition_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Create_0", 1);
    // A placeholder that whoever creates the transition must replace before the alarm rings, as
    // Transition_Alarm goes nowhere unless the target is a room.
    Set(self, var::target_room, kNoone);
    Set(self, var::type, Value(StaticText{"wave"}));
    Set(self, var::progress, 0);
    // Added once per step in the target room, so the effect lasts 67 steps: 66 bring it to 0.99
    // and the next to 1.005, which ends it.
    Set(self, var::fade_speed, 0.015);
    Set(self, var::surf_screenshot, -1);
    Set(self, var::capture_gui, true);
    Set(self, var::surf_live, -1);
    Set(self, var::live_w, 0);
    Set(self, var::live_h, 0);
    // Sets alarm 0 to one step. For a transition created during a step, that frame's Draw End
    // still runs in the old room and takes the screenshot before the alarm asks for the new one.
    Set(self, var::alarm, 1, 0);
    frame.Line(11);
    // Handles are looked up once here and reused in each frame, which saves searching the shaders
    // by name while drawing.
    LookUpHandles(self, other);
    SetDefaults(self, other);
}

void Transition_Alarm(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Alarm_0", 1);
    const Value target = Get(self, var::target_room);
    if (Call(self, other, fn::room_exists, {target}).Truth()) Call(self, other, fn::room_goto, {target});
}

void Transition_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Step_0", 1);
    // Progress stands at 0 while the old room is up, so time spent changing rooms does not eat
    // into the effect.
    if (!InTargetRoom(self)) return;
    Add(self, var::progress, Real(self, var::fade_speed));
    if (Less(Real(self, var::progress), 1)) return;
    frame.Line(4);
    // The game is released when the effect is over, just before the object goes. As the instance
    // ends here, no frame is drawn with progress at 1 or above; at the default speed the last one
    // shows 0.99.
    SetGlobal(var::pause, false);
    Call(self, other, fn::instance_destroy);
}

void Transition_DrawEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Draw_73", 1);
    // Captured before DrawEffect on purpose of order: the effect is drawn into the same frame, so
    // capturing afterwards would feed the effect's own output back in as the new room.
    if (InTargetRoom(self)) CaptureLive(self, other);
    frame.Line(2);
    // Normally true in the first Draw End alone, in the old room. It comes before the test below,
    // so the screenshot is already on screen in the very frame it is taken.
    if (Truth(self, var::capture_gui)) CaptureFirst(self, other);
    frame.Line(3);
    // Without a screenshot there is nothing to cover the room with, so no effect is drawn; the
    // effects may therefore take surf_screenshot as present.
    if (Exists(self, other, Get(self, var::surf_screenshot))) DrawEffect(self, other);
}

// Surfaces are not freed along with the instance that holds their ids, so both captures would stay
// in memory after each transition. Either may be missing, for instance the live one if the object
// ends before the room change.
void Transition_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_CleanUp_0", 1);
    FreeIfExists(self, other, var::surf_screenshot);
    FreeIfExists(self, other, var::surf_live);
}

} // namespace wendrake
