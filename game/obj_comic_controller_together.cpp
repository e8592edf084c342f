// obj_comic_controller_together: the second ending's comic. It waits two
// seconds on nothing, fades its first page in, and goes on as the marry
// comic does.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void ComicTogether_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_comic_controller_together_Create_0", 1);
    Comic_SetPages(self, other, spr::comic_together, 0);
    frame.Line(7);
    Set(self, var::start_delay, Call(self, other, fn::game_get_speed, {0}).Real() * 2);
    Comic_SetHold(self, other);
}

// The delay's last step starts the fade and does nothing else.
void ComicTogether_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_comic_controller_together_Step_0", 1);
    if (Greater(Real(self, var::start_delay), 0)) {
        Add(self, var::start_delay, -1);
        if (LessEqual(Real(self, var::start_delay), 0)) Set(self, var::is_fading, true);
        return;
    }
    frame.Line(6);
    Comic_StepPages(self, other);
}

void ComicTogether_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_comic_controller_together_Draw_0", 1);
    Comic_DrawPages(self, other);
}

} // namespace wendrake
