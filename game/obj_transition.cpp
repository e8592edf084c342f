// obj_transition: the one transition of the game. It outlives the room
// change it asks for (the object is persistent), captures the old room's
// last frame once and the new room's frame every frame, and draws the old
// frame over the new room through its type's shader while `progress` runs
// from 0 to 1 in the target room.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Transition.h"

namespace wendrake {

namespace {

constexpr int32_t kEventDraw = 8, kDrawGui = 64;
constexpr int32_t kBlendNormal = 0, kFactorZero = 1, kFactorOne = 2;
constexpr int32_t kWhite = 0xFFFFFF;

// The types in the order Draw End tests them; a type without a branch yet
// takes the unmatched path and draws nothing.
struct TransitionType {
    const char* name;
    TransitionBranch draw;
};
const TransitionType kTypes[] = {
    {"wave", nullptr},         {"shatter", nullptr},      {"spiral", nullptr},       {"fire_vortex", nullptr},
    {"matrix", nullptr},       {"glitch", nullptr},       {"ink", nullptr},          {"pixel_blur", nullptr},
    {"pattern_wave", nullptr}, {"classic_fade", nullptr}, {"laser", nullptr},        {"zoom_blur", nullptr},
    {"shards", nullptr},       {"page_flip", nullptr},    {"page_peel", nullptr},    {"cinema_bokeh", nullptr},
    {"dither_wave", nullptr},  {"black_hole", nullptr},   {"hollow_purple", nullptr}, {"fire_tornado", nullptr},
    {"plasma_lightning", nullptr}, {"neon_zatvor", nullptr}, {"neon_gate", nullptr}, {"blizzard", nullptr},
    {"hole", nullptr},         {"organic_roots", nullptr}, {"crt_collapse", nullptr}, {"shredder_snap", nullptr},
    {"gears_mesh", nullptr},   {"portal", nullptr},
};

bool Exists(CInstance* self, CInstance* other, const Value& surface) { return Call(self, other, fn::surface_exists, {surface}).Truth(); }

bool InTargetRoom(CInstance* self) { return Equal(GetBuiltin(self, var::room).Real(), Real(self, var::target_room)); }

struct GuiSize {
    Value w, h;
};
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
        if (!Call(self, other, fn::instance_exists, {entry}).Truth()) continue;
        With(self, other, entry, [&] { Call(self, other, fn::event_perform, {kEventDraw, kDrawGui}); });
    }
}

// Writes alpha 1 everywhere and leaves colour alone: the effects read the
// captures as opaque pictures whatever the GUI drew.
void ForceOpaque(CInstance* self, CInstance* other, const GuiSize& size)
{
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
    Call(self, other, fn::surface_set_target, {surface});
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    Call(self, other, fn::gpu_set_blendenable, {false});
    const Value application = GetBuiltin(self, var::application_surface);
    if (Exists(self, other, application)) Call(self, other, fn::draw_surface_stretched, {application, 0, 0, size.w, size.h});
    Call(self, other, fn::gpu_set_blendenable, {true});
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
    if (!Exists(self, other, live) || !Equal(Real(self, var::live_w), size.w.Real()) || !Equal(Real(self, var::live_h), size.h.Real())) {
        if (Exists(self, other, live)) Call(self, other, fn::surface_free, {live});
        Set(self, var::surf_live, Call(self, other, fn::surface_create, {size.w, size.h}));
        Set(self, var::live_w, size.w);
        Set(self, var::live_h, size.h);
    }
    const Value made = Get(self, var::surf_live);
    if (Exists(self, other, made)) Capture(self, other, made, size, true);
}

void CaptureFirst(CInstance* self, CInstance* other)
{
    Set(self, var::capture_gui, false);
    const GuiSize size = ReadGuiSize(self, other);
    Set(self, var::surf_screenshot, Call(self, other, fn::surface_create, {size.w, size.h}));
    const Value screenshot = Get(self, var::surf_screenshot);
    if (Exists(self, other, screenshot)) Capture(self, other, screenshot, size, false);
}

TransitionView ViewRectangle(CInstance* self, CInstance* other)
{
    const GuiSize size = ReadGuiSize(self, other);
    TransitionView view = {0, 0, size.w.Real(), size.h.Real()};
    if (!Call(self, other, fn::instance_exists, {obj::camera}).Truth()) return view;
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    const Value id = GetOn(camera, var::cam_id, self, other);
    view.x = Call(self, other, fn::camera_get_view_x, {id}).Real();
    view.y = Call(self, other, fn::camera_get_view_y, {id}).Real();
    const double zoom = GetOn(camera, var::poi_zoom_current, self, other).Real() * GetOn(camera, var::run_zoom_current, self, other).Real();
    view.w *= zoom;
    view.h *= zoom;
    return view;
}

void DrawType(CInstance* self, CInstance* other, const TransitionView& view)
{
    const Value type = Get(self, var::type);
    for (const TransitionType& candidate : kTypes) {
        if (!Same(type, Value(StaticText{candidate.name}))) continue;
        if (candidate.draw != nullptr) candidate.draw(self, other, view);
        return;
    }
}

void DrawEffect(CInstance* self, CInstance* other)
{
    const Value ztest = Call(self, other, fn::gpu_get_ztestenable), zwrite = Call(self, other, fn::gpu_get_zwriteenable);
    Call(self, other, fn::gpu_set_ztestenable, {false});
    Call(self, other, fn::gpu_set_zwriteenable, {false});
    DrawType(self, other, ViewRectangle(self, other));
    Call(self, other, fn::gpu_set_ztestenable, {ztest});
    Call(self, other, fn::gpu_set_zwriteenable, {zwrite});
}

void FreeIfExists(CInstance* self, CInstance* other, const NameSlotRecord& variable)
{
    const Value surface = Get(self, variable);
    if (Exists(self, other, surface)) Call(self, other, fn::surface_free, {surface});
}

} // namespace

void Transition_DrawStretched(CInstance* self, CInstance* other, const Value& surface, const TransitionView& view)
{
    Call(self, other, fn::draw_surface_stretched, {surface, view.x, view.y, view.w, view.h});
}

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

Value Transition_HalvesPicture(CInstance* self, CInstance* other)
{
    return Less(Real(self, var::progress), 0.5) ? Get(self, var::surf_screenshot) : Transition_LivePicture(self, other);
}

bool Transition_NeedsLive(CInstance* self, CInstance* other, const TransitionView& view)
{
    const Value screenshot = Get(self, var::surf_screenshot);
    if (Exists(self, other, screenshot) && Exists(self, other, Get(self, var::surf_live))) return true;
    Transition_DrawStretched(self, other, screenshot, view);
    return false;
}

void Transition_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Create_0", 1);
    Set(self, var::target_room, kNoone);
    Set(self, var::type, Value(StaticText{"wave"}));
    Set(self, var::progress, 0);
    Set(self, var::fade_speed, 0.015);
    Set(self, var::surf_screenshot, -1);
    Set(self, var::capture_gui, true);
    Set(self, var::surf_live, -1);
    Set(self, var::live_w, 0);
    Set(self, var::live_h, 0);
    Set(self, var::alarm, 1, 0);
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
    if (!InTargetRoom(self)) return;
    Add(self, var::progress, Real(self, var::fade_speed));
    if (Less(Real(self, var::progress), 1)) return;
    frame.Line(4);
    SetGlobal(var::pause, false);
    Call(self, other, fn::instance_destroy);
}

void Transition_DrawEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_Draw_73", 1);
    if (InTargetRoom(self)) CaptureLive(self, other);
    frame.Line(2);
    if (Truth(self, var::capture_gui)) CaptureFirst(self, other);
    frame.Line(3);
    if (Exists(self, other, Get(self, var::surf_screenshot))) DrawEffect(self, other);
}

void Transition_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_transition_CleanUp_0", 1);
    FreeIfExists(self, other, var::surf_screenshot);
    FreeIfExists(self, other, var::surf_live);
}

} // namespace wendrake
