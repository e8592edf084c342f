#include "physics/Physics_Main.h"

#include <map>

#include "base/MathConstants.h"
#include "object/Instance.h"
#include "room/Room_Main.h"

namespace {

std::map<int32_t, CPhysicsFixture*> s_fixtures;
int32_t s_nextFixtureId = 0;

float DegreesToRadians(float degrees) { return degrees * kPiF / 180.0f; }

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

// The current contact's manifold that holds point index of the instance's
// contact; null when there is none.
const PhysicsManifold* ContactManifold(const CInstance* instance, int32_t index, const PhysicsContact** contact, int32_t* place)
{
    *contact = ContactOf(instance);
    *place = 0;
    return *contact != nullptr ? ManifoldOf(**contact, index, place) : nullptr;
}

} // namespace

CPhysicsFixture* CPhysicsFixture::Create()
{
    CPhysicsFixture* fixture = new CPhysicsFixture();
    fixture->m_id = s_nextFixtureId++;
    s_fixtures[fixture->m_id] = fixture;
    return fixture;
}

bool CPhysicsFixture::Delete(int32_t id)
{
    auto found = s_fixtures.find(id);
    if (found == s_fixtures.end()) return false;
    delete found->second;
    s_fixtures.erase(found);
    return true;
}

int32_t CPhysicsFixture::LiveCount() { return int32_t(s_fixtures.size()); }

void CPhysicsFixture::SetCircle(float radius)
{
    m_shapeKind = PHYSICS_SHAPE_CIRCLE;
    m_radius = radius;
    m_points.clear();
}

void CPhysicsFixture::BeginPolygon()
{
    m_shapeKind = PHYSICS_SHAPE_POLYGON;
    m_points.clear();
}

bool CPhysicsFixture::AddPoint(float x, float y)
{
    if (int32_t(m_points.size()) >= PHYSICS_MAX_POLYGON_POINTS) return false;
    m_points.push_back({x, y});
    return true;
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool)
{
    if (fixture == nullptr || instance == nullptr) return -1;
    if (instance->m_physicsObject == nullptr) instance->m_physicsObject = new CPhysicsObject();
    instance->m_physicsObject->m_fixtures.push_back({*fixture, offsetX, offsetY});
    return fixture->m_id;
}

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
    const PhysicsContact* contact;
    int32_t place;
    const PhysicsManifold* manifold = ContactManifold(instance, index, &contact, &place);
    if (manifold == nullptr) return false;
    *x = manifold->points[place].x;
    *y = manifold->points[place].y;
    return true;
}

bool PhysicsWorld_GetContactNormal(CInstance* instance, int32_t index, float* x, float* y)
{
    const PhysicsContact* contact;
    int32_t place;
    const PhysicsManifold* manifold = ContactManifold(instance, index, &contact, &place);
    if (manifold == nullptr) return false;
    const float sign = contact->instanceB == instance ? -1.0f : 1.0f;
    *x = sign * manifold->normal.x;
    *y = sign * manifold->normal.y;
    return true;
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_gravityX = x;
    m_gravityY = y;
    // No body sleeps while nothing is simulated: there is nothing to wake.
}
