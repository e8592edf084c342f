// The motion commands that engine code shares with the motion built-ins.
#include <cmath>

#include "code/Code_Error.h"
#include "code/ObjectBase.h"
#include "object/Instance.h"
#include "run/Run_Command.h"

bool Command_CheckSelfInstance(const ZBObjectBase* self)
{
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) return true;
    RaiseScriptError("current self is not an instance");
    return false;
}

// Towards the point at the speed; at the point itself the components are
// 0, the direction stays and the speed then moves it along that.
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed)
{
    if (!Command_CheckSelfInstance(self)) return;
    self->SetHSpeed(x - self->i_x);
    self->SetVSpeed(y - self->i_y);
    self->SetSpeed(speed);
}

void Command_MoveSnap(CInstance* self, int32_t hsnap, int32_t vsnap)
{
    if (!Command_CheckSelfInstance(self)) return;
    float x = self->i_x, y = self->i_y;
    if (hsnap > 0) x = std::rint(x / float(hsnap)) * float(hsnap);
    if (vsnap > 0) y = std::rint(y / float(vsnap)) * float(vsnap);
    self->SetPosition(x, y);
}
