// obj_curse_banner: the announcement of the cursed armour. Three silent
// seconds, a sound, then a shader background fades in over 200 steps with
// the picture and the texts over it; once it is whole, a fresh press of X
// leaves for room 3 through the portal.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Runs a timed announcement from events that share their state through instance variables: Create
// sets them, Step advances them and Draw only reads them. A countdown has to end before
// shader_appear climbs from 0 to 1. That one value then drives the background, the alpha of the
// picture and texts, the pulse of the hint and the moment the key starts to count. Create must run
// first, since Step and Draw need the timers and uniform handles it stores.
constexpr int32_t kKeyX = 88;
constexpr double kAppearStep = 0.005;
constexpr double kTextsFrom = 0.3; // the picture and texts wait for this much of the background
constexpr int32_t kAlignCentre = 1, kAlignTop = 0;

const Value kTitle{StaticText{"Вы получили проклятую броню «Враг»\nОтныне у каждого действия есть последствия"}};
const Value kDescription{StaticText{"Рывок теперь ранит врагов, а обычные удары лечат их и калечат тебя..."}};
const Value kHint{StaticText{"[ X ] чтобы продолжить "}};
const Value kPortal{StaticText{"portal"}};

// Steps per second: Create turns it into the three-second delay, Step into the length of one step.
// Step divides by it, so it must not be zero.
double GameSpeed(CInstance* self, CInstance* other) { return Call(self, other, fn::game_get_speed, {0}).Real(); }

void CountDownOrAppear(CInstance* self, CInstance* other)
{
    if (Greater(Real(self, var::delay_timer), 0)) {
        Add(self, var::delay_timer, -1);
        // The timer falls by whole ones, so this test for exactly 0 is met once: at 60 steps a
        // second the delay is 180 and the sound plays on step 180. A delay with a fraction would
        // pass 0 in silence.
        if (Equal(Real(self, var::delay_timer), 0)) Call(self, other, fn::audio_play_sound, {snd::banner, 1, false});
    } else if (Less(Real(self, var::shader_appear), 1)) {
        // Being in the else branch, the fade starts on the step after the sound. The bound is
        // tested before the addition, so the value can pass 1 by less than one step and then
        // stands still.
        Add(self, var::shader_appear, kAppearStep);
    }
}

// The middle of the view in room coordinates; w is the full view width, kept for wrapping the
// title's measurement.
struct ViewCentre {
    double x, y, w;
};
ViewCentre ReadViewCentre(CInstance* self, CInstance* other)
{
    const Value camera = GetBuiltin(self, var::view_camera, 0);
    const double cx = Call(self, other, fn::camera_get_view_x, {camera}).Real();
    const double cy = Call(self, other, fn::camera_get_view_y, {camera}).Real();
    const double cw = Call(self, other, fn::camera_get_view_width, {camera}).Real();
    const double ch = Call(self, other, fn::camera_get_view_height, {camera}).Real();
    // A view at x 100 that is 640 wide has its centre at 420.
    return {cx + cw * 0.5, cy + ch * 0.5, cw};
}

void DrawBackground(CInstance* self, CInstance* other)
{
    const Value w = GetBuiltin(self, var::room_width), h = GetBuiltin(self, var::room_height);
    // The shader has to be set before its uniforms, which go to the current shader, and reset
    // after the sprite, or the picture and texts would be drawn through it too.
    Call(self, other, fn::shader_set, {shd::curse_banner});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_resolution_handle), w, h});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_time_handle), Get(self, var::shader_time)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_appear_handle), Get(self, var::shader_appear)});
    Call(self, other, fn::draw_sprite_stretched, {spr::pixel, 0, 0, 0, w, h});
    Call(self, other, fn::shader_reset);
}

void Stroke(CInstance* self, CInstance* other, double x, double y, const Value& text, const Value& colour)
{
    CallScript(DrawTextStroke, self, other, {x, y, text, colour, 0, -1});
}

// The hint pulses between 0.4 and 1 once the banner is whole.
double HintAlpha(CInstance* self, CInstance* other, double alpha)
{
    if (Less(Real(self, var::shader_appear), 1)) return alpha;
    // dsin takes degrees and current_time is in milliseconds, so 0.4 makes a full turn of 360
    // every 900 ms. The result swings around 0.7 by 0.3.
    return 0.7 + Call(self, other, fn::dsin, {GetBuiltin(self, var::current_time).Real() * 0.4}).Real() * 0.3;
}

// The description's top is measured from the title in the description's
// font, wrapped at 80 % of the view although the title is drawn unwrapped;
// the hint's from the description in the hint's font.
void DrawTexts(CInstance* self, CInstance* other, const ViewCentre& view, double alpha)
{
    const Value sprite = Get(self, var::my_sprite);
    Call(self, other, fn::draw_sprite, {sprite, Get(self, var::my_sprite_index), view.x, view.y});
    Call(self, other, fn::draw_set_halign, {kAlignCentre});
    Call(self, other, fn::draw_set_valign, {kAlignTop});
    Call(self, other, fn::draw_set_font, {Get(self, var::font_title)});
    // Half the sprite's height below the view centre: a picture 100 high puts the title 50 below
    // it, at the picture's lower edge if its origin is in the middle.
    const double yt = view.y + Call(self, other, fn::sprite_get_height, {sprite}).Real() * 0.5;
    Stroke(self, other, view.x, yt, kTitle, Get(self, var::color_title));
    Call(self, other, fn::draw_set_font, {Get(self, var::font_desc)});
    const double yd = yt + Call(self, other, fn::string_height_ext, {kTitle, -1, view.w * 0.8}).Real() + 5;
    Stroke(self, other, view.x, yd, kDescription, Get(self, var::color_desc));
    Call(self, other, fn::draw_set_font, {Get(self, var::font_hint)});
    const double yh = yd + Call(self, other, fn::string_height, {kDescription}).Real() + 10;
    // The alpha is global drawing state, so the pulsing hint comes last; set earlier, the pulse
    // would reach the other texts.
    Call(self, other, fn::draw_set_alpha, {HintAlpha(self, other, alpha)});
    Stroke(self, other, view.x, yh, kHint, Get(self, var::color_hint));
}

} // namespace

void CurseBanner_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_curse_banner_Create_0", 1);
    auto uniform = [&](const char* name) { return Call(self, other, fn::shader_get_uniform, {shd::curse_banner, Value(StaticText{name})}); };
    Set(self, var::u_resolution_handle, uniform("u_resolution"));
    Set(self, var::u_time_handle, uniform("u_time"));
    Set(self, var::u_appear_handle, uniform("u_appear"));
    frame.Line(4);
    Set(self, var::shader_time, 0);
    Set(self, var::shader_appear, 0);
    Set(self, var::delay_timer, GameSpeed(self, other) * 3);
    Set(self, var::my_sprite, spr::banner);
    Set(self, var::my_sprite_index, 0);
    Set(self, var::font_title, fnt::title);
    Set(self, var::font_desc, fnt::text);
    Set(self, var::font_hint, fnt::text);
    Set(self, var::color_title, 3289772);
    Set(self, var::color_desc, 4235519);
    Set(self, var::color_hint, 8421504);
}

void CurseBanner_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_curse_banner_Step_0", 1);
    // Counts seconds, from the first step on, through the silent delay as well.
    Add(self, var::shader_time, 1 / GameSpeed(self, other));
    frame.Line(2);
    CountDownOrAppear(self, other);
    frame.Line(3);
    // A sprite speed of 15 at 60 steps a second adds 0.25, so each frame shows for four steps. The
    // index keeps growing, and draw_sprite wraps it.
    Add(self, var::my_sprite_index, Call(self, other, fn::sprite_get_speed, {Get(self, var::my_sprite)}).Real() / GameSpeed(self, other));
    frame.Line(4);
    // The fade is tested first, so a press during it is not remembered. CountDownOrAppear has
    // already run, so the step that completes the fade can accept the key.
    if (GreaterEqual(Real(self, var::shader_appear), 1) && Call(self, other, fn::keyboard_check_pressed, {kKeyX}).Truth())
        CallScript(RoomGotoTransition, self, other, {rm::after_banner, kPortal, 200, Value()});
}

void CurseBanner_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_curse_banner_Draw_0", 1);
    const ViewCentre view = ReadViewCentre(self, other);
    frame.Line(2);
    DrawBackground(self, other);
    if (!Greater(Real(self, var::shader_appear), kTextsFrom)) return;
    frame.Line(4);
    // At 0.5 the texts have alpha 0.4, and from 0.8 on they are opaque, before the background is
    // whole.
    const double alpha = Call(self, other, fn::clamp, {(Real(self, var::shader_appear) - kTextsFrom) * 2, 0, 1}).Real();
    Call(self, other, fn::draw_set_alpha, {alpha});
    DrawTexts(self, other, view, alpha);
    // Puts the global alpha back to 1, or whatever is drawn next would inherit the hint's pulse.
    Call(self, other, fn::draw_set_alpha, {1});
}

void CurseBanner_Alarm(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_curse_banner_Alarm_0", 1);
    Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
