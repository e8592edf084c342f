// obj_init_tr: the opening; a second after it is made the game goes to the
// menu through the ink transition.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void InitTr_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_init_tr_Create_0", 1);
    Set(self, var::alarm, 60, 0);
}

void InitTr_Alarm(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_init_tr_Alarm_0", 1);
    CallScript(RoomGotoTransition, self, other, {rm::menu, Value(StaticText{"ink"}), 300});
}

} // namespace wendrake
