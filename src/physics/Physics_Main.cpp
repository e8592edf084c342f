#include "physics/Physics_Main.h"

void CPhysicsWorld::DestroyBody(CPhysicsObject*) { ++m_destroyedBodies; }
