// obj_comic_controller_marry: the first ending's comic. Each page fades in
// over the ones shown, is held three seconds, and gives way to the next;
// after the last one's hold a fresh press of X ends the game.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Runs a comic as a small state machine that both ending controllers share. Comic_SetPages and
// Comic_SetHold set up the instance variables, Comic_StepPages moves them on once per step, and
// Comic_DrawPages only reads them. A page passes from fading to holding, and then either the next
// page starts to fade or the comic is finished.
constexpr int32_t kKeyX = 88;
constexpr int32_t kWhite = 0xFFFFFF;

// With five pages, indexes 0 to 3 move on and index 4 finishes. The new page starts at alpha 0, so
// it does not flash up whole before its fade.
void NextPageOrFinish(CInstance* self)
{
    if (Less(Real(self, var::current_frame), Real(self, var::total_frames) - 1)) {
        Add(self, var::current_frame, 1);
        Set(self, var::current_alpha, 0);
        Set(self, var::is_fading, true);
    } else {
        Set(self, var::comic_finished, true);
    }
}

} // namespace

// A firstAlpha of 1 shows the first page at once. With 0 it stays invisible until the caller sets
// is_fading.
void Comic_SetPages(CInstance* self, CInstance* other, const ComicPages& pages, double firstAlpha)
{
    Set(self, var::comic_sprites, Array({pages[0], pages[1], pages[2], pages[3], pages[4]}));
    Set(self, var::current_frame, 0);
    Set(self, var::total_frames, Call(self, other, fn::array_length, {Get(self, var::comic_sprites)}));
    Set(self, var::current_alpha, firstAlpha);
    // A full fade takes about 50 steps.
    Set(self, var::fade_speed, 0.02);
    Set(self, var::is_fading, false);
}

void Comic_SetHold(CInstance* self, CInstance* other)
{
    // Three seconds are turned into steps: 180 at 60 steps a second.
    Set(self, var::hold_duration, Call(self, other, fn::game_get_speed, {0}).Real() * 3);
    Set(self, var::hold_timer, Get(self, var::hold_duration));
    Set(self, var::comic_finished, false);
}

void Comic_StepPages(CInstance* self, CInstance* other)
{
    if (Truth(self, var::comic_finished)) {
        // Only a press made in this step counts, so a key held down since earlier does not end the
        // game.
        if (Call(self, other, fn::keyboard_check_pressed, {kKeyX}).Truth()) Call(self, other, fn::game_end);
        return;
    }
    if (Truth(self, var::is_fading)) {
        Add(self, var::current_alpha, Real(self, var::fade_speed));
        if (!GreaterEqual(Real(self, var::current_alpha), 1)) return;
        // Removes any overshoot, so the page is held at exactly full alpha.
        Set(self, var::current_alpha, 1);
        Set(self, var::is_fading, false);
        // The hold is counted from the end of the fade, so fading does not shorten it.
        Set(self, var::hold_timer, Get(self, var::hold_duration));
        return;
    }
    Add(self, var::hold_timer, -1);
    if (LessEqual(Real(self, var::hold_timer), 0)) NextPageOrFinish(self);
}

void ComicMarry_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_comic_controller_marry_Create_0", 1);
    Comic_SetPages(self, other, spr::comic_marry, 1);
    frame.Line(7);
    Comic_SetHold(self, other);
}

void ComicMarry_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_comic_controller_marry_Step_0", 1);
    Comic_StepPages(self, other);
}

// Every page shown so far, stretched over the room, earliest first: the one
// fading in blends over the whole ones beneath it.
void Comic_DrawPages(CInstance* self, CInstance* other)
{
    const double current = Real(self, var::current_frame);
    for (int32_t i = 0; LessEqual(i, current); ++i) {
        const Value sprite = Get(self, var::comic_sprites, i);
        const double alpha = Equal(i, current) ? Real(self, var::current_alpha) : 1;
        // Width and height are scaled separately, so a page fills the room even if its proportions
        // differ. A 720 wide sprite in a 1440 wide room gets 2.
        const double xscale = GetBuiltin(self, var::room_width).Real() / Call(self, other, fn::sprite_get_width, {sprite}).Real();
        const double yscale = GetBuiltin(self, var::room_height).Real() / Call(self, other, fn::sprite_get_height, {sprite}).Real();
        Call(self, other, fn::draw_sprite_ext, {sprite, 0, 0, 0, xscale, yscale, 0, kWhite, alpha});
    }
}

void ComicMarry_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_comic_controller_marry_Draw_0", 1);
    Comic_DrawPages(self, other);
}

} // namespace wendrake
