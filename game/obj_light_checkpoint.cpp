// obj_light_checkpoint: a light of the checkpoint's blue.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

void LightCheckpoint_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_light_checkpoint_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::light_color, Int64(0xFFDBBD59));
}

} // namespace wendrake
