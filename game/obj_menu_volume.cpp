// obj_menu_volume: Up and Down near it change the master volume by 5 %.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_MenuItem.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void MenuVolume_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_volume_Create_0", 1);
    MenuItem_Create(self, 33);
    frame.Line(5);
    // A volume that already exists is kept together with its gain, so coming back to the menu does
    // not undo the player's setting. Only the first creation starts at 1.
    if (Call(self, other, fn::variable_global_exists, {Value(StaticText{"master_volume"})}).Truth()) return;
    SetGlobal(var::master_volume, 1);
    Call(self, other, fn::audio_set_master_gain, {0, GetGlobal(var::master_volume)});
}

// Up and Down in one step both count; the gain is set even when the clamp
// leaves the volume where it was.
void MenuVolume_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_volume_Step_0", 1);
    MenuItem_Step(self, other, [&] {
        bool changed = false;
        if (MenuItem_Pressed(self, other, 38) || MenuItem_Pressed(self, other, 87)) {
            SetGlobal(var::master_volume, GetGlobal(var::master_volume).Real() + 0.05);
            changed = true;
        }
        if (MenuItem_Pressed(self, other, 40) || MenuItem_Pressed(self, other, 83)) {
            SetGlobal(var::master_volume, GetGlobal(var::master_volume).Real() - 0.05);
            changed = true;
        }
        if (!changed) return;
        // The clamp comes after both changes, which matters at the ends: at 1, Up and Down
        // together give 1.05 and then 1, where clamping in between would leave 0.95.
        SetGlobal(var::master_volume, Call(self, other, fn::clamp, {GetGlobal(var::master_volume), 0, 1}));
        Call(self, other, fn::audio_set_master_gain, {0, GetGlobal(var::master_volume)});
    });
}

void MenuVolume_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_volume_Draw_0", 1);
    // Scale stays 1 and rotation 0 whatever the instance holds; frame, position and alpha are read
    // from it at each draw.
    Call(self, other, fn::draw_sprite_ext, {Get(self, var::sprite_index), Get(self, var::image_index), Get(self, var::x), Get(self, var::y), 1, 1, 0,
                                            16777215, Get(self, var::alpha)});
}

namespace {

// "Звук: " and the volume in whole percent.
Value VolumeLabel(CInstance* self, CInstance* other)
{
    // Rounded before it becomes text, because repeated steps of 0.05 gather small floating point
    // errors: a volume a hair off 0.55 still reads 55.
    const Value percent = Call(self, other, fn::string, {Call(self, other, fn::round, {GetGlobal(var::master_volume).Real() * 100})});
    Value text(StaticText{"Звук: "});
    // The append changes its left operand in place, so text grows piece by piece and the order of
    // these calls is the order on the screen.
    Value_AddAssign(&text.v, &percent.v);
    const Value sign(StaticText{"%"});
    Value_AddAssign(&text.v, &sign.v);
    return text;
}

} // namespace

void MenuVolume_DrawGuiEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_volume_Draw_75", 1);
    const Value text = VolumeLabel(self, other);
    MenuItem_DrawLabel(self, other, {text, 455, 175, fnt::menu, 1});
}

} // namespace wendrake
