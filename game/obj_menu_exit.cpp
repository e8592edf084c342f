// obj_menu_exit: X near it ends the game, with no confirmation.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_MenuItem.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void MenuExit_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_menu_exit_Create_0", 1);
    MenuItem_Create(self, 15);
}

void MenuExit_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_exit_Step_0", 1);
    // The key test is handed over as a lambda, so game_end is reached only when MenuItem_Step runs
    // it.
    MenuItem_Step(self, other, [&] {
        if (MenuItem_Pressed(self, other, 88)) Call(self, other, fn::game_end);
    });
}

void MenuExit_DrawGuiEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_menu_exit_Draw_75", 1);
    // The string is held in a local, so it lives until the label call that uses it has returned.
    const Value text(StaticText{"[X] Выход"});
    MenuItem_DrawLabel(self, other, {text, 100, 300, fnt::menu, 2});
}

} // namespace wendrake
