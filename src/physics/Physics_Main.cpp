#include "physics/Physics_Main.h"

#include "room/Room_Main.h"

namespace {

constexpr float kPi = 3.1415927f;

float DegreesToRadians(float degrees) { return degrees * kPi / 180.0f; }

const PhysicsContact* ContactOf(const CInstance* instance)
{
    if (g_RunRoom == nullptr || g_RunRoom->m_physicsWorld == nullptr) return nullptr;
    const PhysicsContact& contact = g_RunRoom->m_physicsWorld->m_contact;
    if (instance == nullptr || (contact.instanceA != instance && contact.instanceB != instance)) return nullptr;
    return &contact;
}

// The manifold that holds point index, and the point's place in it.
const PhysicsManifold* ManifoldOf(const PhysicsContact& contact, int32_t index, int32_t* place)
{
    if (index < 0) return nullptr;
    int32_t before = 0;
    for (int32_t m = 0; m < contact.manifoldCount; ++m) {
        const PhysicsManifold& manifold = contact.manifolds[m];
        if (index < before + manifold.pointCount) {
            *place = index - before;
            return &manifold;
        }
        before += manifold.pointCount;
    }
    return nullptr;
}

} // namespace

void CPhysicsWorld::DestroyBody(CPhysicsObject*) { ++m_destroyedBodies; }

void CPhysicsObject::SetRotation(float degrees)
{
    m_body.angle = DegreesToRadians(degrees);
    m_body.awake = true;
}

void CPhysicsObject::SetPosition(float x, float y)
{
    m_body.position = {x, y};
    m_body.awake = true;
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    const float radians = DegreesToRadians(degreesPerSecond);
    if (m_body.type != PHYSICS_BODY_STATIC) m_body.angularVelocity = radians;
    m_body.awake = true;
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (m_body.type == PHYSICS_BODY_STATIC && (vx != 0 || vy != 0)) m_body.type = PHYSICS_BODY_KINEMATIC;
    m_body.linearVelocity = {vx, vy};
    m_body.awake = true;
}

int32_t PhysicsWorld_GetContactPointCount(CInstance* instance)
{
    const PhysicsContact* contact = ContactOf(instance);
    if (contact == nullptr) return 0;
    int32_t count = 0;
    for (int32_t m = 0; m < contact->manifoldCount; ++m) count += contact->manifolds[m].pointCount;
    return count;
}

bool PhysicsWorld_GetContactPoint(CInstance* instance, int32_t index, float* x, float* y)
{
    const PhysicsContact* contact = ContactOf(instance);
    int32_t place = 0;
    const PhysicsManifold* manifold = contact != nullptr ? ManifoldOf(*contact, index, &place) : nullptr;
    if (manifold == nullptr) return false;
    *x = manifold->points[place].x;
    *y = manifold->points[place].y;
    return true;
}

bool PhysicsWorld_GetContactNormal(CInstance* instance, int32_t index, float* x, float* y)
{
    const PhysicsContact* contact = ContactOf(instance);
    int32_t place = 0;
    const PhysicsManifold* manifold = contact != nullptr ? ManifoldOf(*contact, index, &place) : nullptr;
    if (manifold == nullptr) return false;
    const float sign = contact->instanceB == instance ? -1.0f : 1.0f;
    *x = sign * manifold->normal.x;
    *y = sign * manifold->normal.y;
    return true;
}
