// obj_menu_start: X near it starts the game through the bokeh transition.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_MenuItem.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void MenuStart_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_menu_start_Create_0", 1);
    MenuItem_Create(self, 15);
}

// While a transition runs a further press plays the sound again, and the
// transition script starts nothing new.
void MenuStart_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_start_Step_0", 1);
    MenuItem_Step(self, other, [&] {
        if (!MenuItem_Pressed(self, other, 88)) return;
        Call(self, other, fn::audio_play_sound, {snd::menu_start, 10, false});
        CallScript(RoomGotoTransition, self, other, {rm::act1, Value(StaticText{"cinema_bokeh"}), 120});
    });
}

// Drawn in whatever font the previous drawer left current.
void MenuStart_DrawGuiEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_start_Draw_75", 1);
    const Value text(StaticText{"X - Начать игру"});
    MenuItem_DrawLabel(self, other, {text, 600, 250, -1, 2});
}

} // namespace wendrake
