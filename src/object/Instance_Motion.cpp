// Least form of instance motion until friction, gravity and paths are built:
// positions move, the rest changes nothing.
#include "object/Instance.h"

void CInstance::SetPosition(float x, float y)
{
    i_x = x;
    i_y = y;
    m_Instflags |= INSTANCE_BBOX_DIRTY;
    MarkBBoxDirty();
}

void CInstance::ApplyFrictionGravity() {}

bool CInstance::AdvancePath() { return false; }
