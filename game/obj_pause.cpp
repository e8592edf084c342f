// obj_pause: Escape toggles global.pause outside the rooms that take no
// pause; while paused the keys move through the main list (continue,
// sound, restart, exit) or the exit confirmation, drawn over the view.
// Pausing deactivates nothing: the other objects test the flag themselves.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Colours keep red in the lowest byte: 4235519 is blue 64, green 160 and red 255.
constexpr double kOrange = 4235519;
constexpr double kDarkRed = 128;
// Positions in the menu array that Pause_Create builds. Reordering that array means changing these
// too; continue has no constant and is tested as plain 0.
constexpr int32_t kSoundEntry = 1, kRestartEntry = 2, kExitEntry = 3;

bool Pressed(CInstance* self, CInstance* other, int32_t first, int32_t second)
{
    return Call(self, other, fn::keyboard_check_pressed, {first}).Truth() || Call(self, other, fn::keyboard_check_pressed, {second}).Truth();
}

// A current_menu of 0 is the main list; any other value counts as the exit confirmation.
bool OnMainList(CInstance* self) { return Equal(Real(self, var::current_menu), 0); }
Value CurrentList(CInstance* self) { return Get(self, OnMainList(self) ? var::menu : var::menu_exit); }

// One match with the current room refuses the pause, and an empty list allows it everywhere.
// Pause_Step asks this before closing the menu as well as before opening it.
bool PauseAllowed(CInstance* self, CInstance* other)
{
    const Value rooms = Get(self, var::no_pause_rooms);
    const double room = GetBuiltin(self, var::room).Real();
    const int32_t n = int32_t(Call(self, other, fn::array_length, {rooms}).Real());
    for (int32_t i = 0; i < n; ++i)
        if (Equal(Element(rooms, i).Real(), room)) return false;
    return true;
}

// Shared by continue and restart. Escape flips the flag in Pause_Step and does not come through
// here.
void Resume(CInstance* self, CInstance* other)
{
    SetGlobal(var::pause, false);
    Call(self, other, fn::instance_activate_all);
}

// Does no clamping of its own: Navigate bounds the volume with max or min before passing it in.
void ChangeVolume(CInstance* self, CInstance* other, double volume)
{
    SetGlobal(var::master_volume, volume);
    Call(self, other, fn::audio_set_master_gain, {0, GetGlobal(var::master_volume)});
}

// On the main list the sound entry matches no branch, so selecting it does nothing; its volume is
// changed by left and right in Navigate.
void Select(CInstance* self, CInstance* other)
{
    const double index = Real(self, var::menu_index);
    if (OnMainList(self)) {
        if (Equal(index, 0)) Resume(self, other);
        else if (Equal(index, kRestartEntry)) {
            // The pause flag is global and does not belong to the room, so it is cleared before
            // the restart.
            Resume(self, other);
            Call(self, other, fn::room_restart);
        } else if (Equal(index, kExitEntry)) {
            Set(self, var::current_menu, 1);
            // The confirmation opens on its second entry, the "no", so pressing select twice by
            // accident returns to the list and does not quit.
            Set(self, var::menu_index, 1);
        }
        // This return keeps the two lists apart: without it continue, index 0 here, would run on
        // into the confirmation's index 0 and end the game.
        return;
    }
    if (Equal(index, 0)) Call(self, other, fn::game_end);
    else if (Equal(index, 1)) {
        Set(self, var::current_menu, 0);
        // Declining puts the cursor back on exit, where the player left the main list.
        Set(self, var::menu_index, kExitEntry);
    }
}

void Navigate(CInstance* self, CInstance* other)
{
    // All keys are read first and then applied in a fixed order: up, down, volume, select. Up and
    // down in one step cancel out, even across the wrap: from 0 to 3 and back to 0.
    const bool up = Pressed(self, other, 38, 87), down = Pressed(self, other, 40, 83);
    const bool left = Pressed(self, other, 37, 65), right = Pressed(self, other, 39, 68);
    const bool select = Pressed(self, other, 13, 88);
    const double n = Call(self, other, fn::array_length, {CurrentList(self)}).Real();
    if (up) {
        Add(self, var::menu_index, -1);
        // Wraps at both ends. With the main list's four entries, up from 0 gives -1 and then 3,
        // and down from 3 gives 4 and then 0.
        if (Less(Real(self, var::menu_index), 0)) Set(self, var::menu_index, n - 1);
    }
    if (down) {
        Add(self, var::menu_index, 1);
        if (GreaterEqual(Real(self, var::menu_index), n)) Set(self, var::menu_index, 0);
    }
    // Tested after the cursor has moved, so a step that arrives on the sound entry can already
    // change the volume.
    if (OnMainList(self) && Equal(Real(self, var::menu_index), kSoundEntry)) {
        // The bound is applied to the result: 0.05 less 0.1 is -0.05, which max lifts to 0. The
        // other side stops at 1 in the same way.
        if (left) ChangeVolume(self, other, Call(self, other, fn::max, {GetGlobal(var::master_volume).Real() - 0.1, 0}).Real());
        if (right) ChangeVolume(self, other, Call(self, other, fn::min, {GetGlobal(var::master_volume).Real() + 0.1, 1}).Real());
    }
    // Select comes last because it acts on the moved cursor and may switch lists, after which n
    // would belong to the wrong one.
    if (select) Select(self, other);
}

// The sound entry carries the volume, bracketed when selected.
Value EntryText(CInstance* self, CInstance* other, const Value& entry, bool selected)
{
    const Value percent = Call(self, other, fn::string, {Call(self, other, fn::round, {GetGlobal(var::master_volume).Real() * 100})});
    const Value space(StaticText{" "}), sign(StaticText{"%"});
    Value text = selected ? Value(StaticText{"< "}) : Value(StaticText{""});
    // The parts are joined in this order, so a volume of 0.7 on the selected entry gives "< Звук
    // 70% >", and "Звук 70%" otherwise.
    for (const Value* part : {&entry, &space, &percent, &sign}) Value_AddAssign(&text.v, &part->v);
    if (selected) {
        const Value close(StaticText{" >"});
        Value_AddAssign(&text.v, &close.v);
    }
    return text;
}

void Stroke(CInstance* self, CInstance* other, double x, double y, const Value& text, double colour, double outline, double width, double zoom)
{
    // The method is looked up in the global at each call, so that global has to be set before the
    // first paused frame is drawn.
    CallMethod(self, other, GetGlobal(var::draw_text_transformed_stroke), {x, y, text, colour, outline, width, zoom, zoom, 0});
}

} // namespace

// The player's volume survives a new pause object: scr_global sets it
// first, and only a missing one starts at full volume.
void Pause_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_pause_Create_0", 1);
    SetGlobal(var::pause, false);
    if (!Call(self, other, fn::variable_global_exists, {Value(StaticText{"master_volume"})}).Truth()) SetGlobal(var::master_volume, 1);
    frame.Line(3);
    Set(self, var::no_pause_rooms, Array({rm::menu, rm::curse, rm::ending_2, rm::ending_1}));
    Set(self, var::menu, Array({Value(StaticText{"Продолжить"}), Value(StaticText{"Звук"}), Value(StaticText{"Рестарт"}), Value(StaticText{"Выход"})}));
    Set(self, var::menu_exit, Array({Value(StaticText{"Да"}), Value(StaticText{"Нет"})}));
    Set(self, var::current_menu, 0);
    Set(self, var::menu_index, 0);
}

// The step that pauses also reads that step's other keys.
void Pause_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_pause_Step_0", 1);
    if (Call(self, other, fn::keyboard_check_pressed, {27}).Truth() && PauseAllowed(self, other)) {
        SetGlobal(var::pause, !GetGlobal(var::pause).Truth());
        // Only opening resets the cursor, so a menu closed on the confirmation still opens again
        // at the top of the main list.
        if (GetGlobal(var::pause).Truth()) {
            Set(self, var::current_menu, 0);
            Set(self, var::menu_index, 0);
        }
    }
    frame.Line(12);
    // The flag is read again after the toggle, so the step that closes the menu no longer
    // navigates.
    if (GetGlobal(var::pause).Truth()) Navigate(self, other);
}

void Pause_DrawEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_pause_Draw_73", 1);
    if (!GetGlobal(var::pause).Truth()) return;
    Call(self, other, fn::draw_set_font, {fnt::pause});
    const Value cam = GetBuiltin(self, var::view_camera, 0);
    const double vx = Call(self, other, fn::camera_get_view_x, {cam}).Real(), vy = Call(self, other, fn::camera_get_view_y, {cam}).Real();
    const double vw = Call(self, other, fn::camera_get_view_width, {cam}).Real(), vh = Call(self, other, fn::camera_get_view_height, {cam}).Real();
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    // Without a camera instance the menu is drawn at its plain size.
    double zoom = 1;
    if (Call(self, other, fn::instance_exists, {camera}).Truth())
        zoom = GetOn(camera, var::poi_zoom_current, self, other).Real() * GetOn(camera, var::run_zoom_current, self, other).Real();
    frame.Line(10);
    Call(self, other, fn::gpu_set_blendmode, {0});
    Call(self, other, fn::draw_set_colour, {0});
    Call(self, other, fn::draw_set_alpha, {0.7});
    Call(self, other, fn::draw_rectangle, {vx, vy, vx + vw, vy + vh, false});
    // Draw state carries over to whatever is drawn next, so the alpha goes back to 1 as soon as
    // the dimming rectangle is done.
    Call(self, other, fn::draw_set_alpha, {1});
    Call(self, other, fn::draw_set_halign, {1});
    Call(self, other, fn::draw_set_valign, {1});
    // Sizes follow the zoom so that they look the same on the screen: at zoom 0.6 the outline is
    // 1.2 wide and the entries are 24 apart in room units.
    const double width = 2 * zoom, spacing = 40 * zoom, cx = vx + vw / 2;
    frame.Line(20);
    const Value title(StaticText{OnMainList(self) ? "Пауза" : "Уверены?"});
    Stroke(self, other, cx, vy + vh * 0.3, title, 0, kOrange, width, zoom);
    const Value list = CurrentList(self);
    const int32_t n = int32_t(Call(self, other, fn::array_length, {list}).Real());
    for (int32_t i = 0; i < n; ++i) {
        const bool selected = Equal(i, Real(self, var::menu_index));
        Value text = Element(list, i);
        if (OnMainList(self) && i == kSoundEntry) text = EntryText(self, other, text, selected);
        // Entries start at half the view's height and go down by spacing. Selection swaps the fill
        // and changes the outline, so it shows on entries without brackets too.
        Stroke(self, other, cx, vy + vh * 0.5 + i * spacing, text, selected ? 0 : kOrange, selected ? kDarkRed : 0, width, zoom);
    }
    frame.Line(40);
    // Colour and alignment are set back so that later drawers do not inherit the centred text.
    Call(self, other, fn::draw_set_colour, {16777215});
    Call(self, other, fn::draw_set_halign, {0});
    Call(self, other, fn::draw_set_valign, {0});
}

} // namespace wendrake
