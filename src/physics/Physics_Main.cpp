#include "physics/Physics_Main.h"

#include <map>

#include "object/Instance.h"

namespace {
std::map<int32_t, CPhysicsFixture*> s_fixtures;
int32_t s_nextFixtureId = 0;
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
