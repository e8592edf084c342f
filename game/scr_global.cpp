// scr_global: the game-wide master volume and pause flag.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

RValue* ScrGlobal_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_global", 1);
    ResultUndefined(result);
    SetGlobal(var::master_volume, 1.0);
    frame.Line(2);
    SetGlobal(var::pause, false);
    return &result;
}

} // namespace wendrake
