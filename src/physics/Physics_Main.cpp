/*
 * Ties instances to bodies in a physics kit, steps the kit world and sends the results back as
 * positions and collision events. A fixture definition is filled in first; BindFixture then makes
 * a body, or adds a fixture to the one the instance has. Update moves path bodies, steps, copies
 * the body transforms to the instances and last dispatches the contacts that RecordContact queued.
 * Kit lengths are pixels times m_scale, and kit angles are negated image angles in radians.
 * Fixture definitions and joint records live in id maps shared by all worlds, while contacts and
 * category slots belong to one world.
 */
#include "physics/Physics_Main.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/MathConstants.h"
#include "code/Code_Error.h"
#include "collision/Collision_Main.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "room/Room_Main.h"

namespace {

// Owns the definitions. Ids count up from 1 and are not reused after a Delete, so an old id finds
// nothing.
std::map<int32_t, CPhysicsFixture*> s_fixtures;
int32_t s_nextFixtureId = 1;
// Owns the joint records of all worlds together, which is why ForgetWorld has to pick out those of
// one world.
std::map<int32_t, CPhysicsJoint*> s_joints;
int32_t s_nextJointId = 1;

// Both the first size of the contact list and the step it grows by.
constexpr int32_t kContactGrowth = 10;
constexpr int32_t kOtherPathEnd = 8;

float DegreesToRadians(float degrees) { return degrees * kPiF / 180.0f; }

// A quarter turn takes (1, 0) to (0, 1), which is down on a y-down screen. A positive kit angle is
// thus clockwise there, the reverse of an image angle.
qnphys::Vec Rotated(qnphys::Vec v, float angle)
{
    if (v.x == 0 && v.y == 0) return v;
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// BindFixture stores the instance's address as the body's user value. It is a raw pointer, so the
// body has to go before the instance's memory does.
CInstance* InstanceOf(const qnphys::Body* body) { return reinterpret_cast<CInstance*>(body->User()); }
CInstance* InstanceOf(const qnphys::Fixture* fixture) { return fixture != nullptr ? InstanceOf(fixture->GetBody()) : nullptr; }

const char* ObjectNameOf(const CInstance* instance) { return Object_GetName(instance->i_objectindex); }

void Wake(qnphys::Body* body) { body->Wake(); }

// The working list holds one partner per pair of the collision-event set.
std::vector<int32_t> PartnersOf(int32_t object)
{
    std::vector<int32_t> partners;
    try {
        partners = ColPairs_PartnersOf(object);
    } catch (const std::bad_alloc&) {
        // The empty list makes AssignCollisionCategory treat the object as having no partners.
        RaiseScriptError("Unable to allocate collision set of size %d\n", ColPairs_Count());
        return {};
    }
    // Entries of -1 name no object. They have to go because AssignCollisionCategory compares the
    // sizes of these lists.
    std::erase(partners, -1);
    return partners;
}

} // namespace

// ---- fixture definitions ------------------------------------------------------

CPhysicsFixture* CPhysicsFixture::Create()
{
    CPhysicsFixture* fixture = new CPhysicsFixture();
    fixture->m_id = s_nextFixtureId++;
    s_fixtures[fixture->m_id] = fixture;
    return fixture;
}

CPhysicsFixture* CPhysicsFixture::Find(int32_t id)
{
    auto found = s_fixtures.find(id);
    return found != s_fixtures.end() ? found->second : nullptr;
}

// Removes the definition only. Fixtures already bound from it live on, since BindFixture hands the
// kit a shape that the kit copies.
bool CPhysicsFixture::Delete(int32_t id)
{
    auto found = s_fixtures.find(id);
    if (found == s_fixtures.end()) return false;
    delete found->second;
    s_fixtures.erase(found);
    return true;
}

int32_t CPhysicsFixture::LiveCount() { return int32_t(s_fixtures.size()); }

void CPhysicsFixture::DeleteAll()
{
    for (auto& [id, fixture] : s_fixtures) delete fixture;
    s_fixtures.clear();
}

// Like the other shape setters, this replaces the whole shape, points included. Sizes are in kit
// units, because BindFixture scales the offset but not the shape.
void CPhysicsFixture::SetCircleShape(float radius)
{
    m_shape = {qnphys::SHAPE_CIRCLE, radius, {}, {}, false};
    m_pointCapacity = 0;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    // The corners run clockwise on the y-down screen: half sizes 2 and 1 give (-2, -1), (2, -1),
    // (2, 1), (-2, 1).
    m_shape = {qnphys::SHAPE_BOX, qnphys::kShapeRadius, {}, {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}}, false};
    m_pointCapacity = 0;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    m_shape = {qnphys::SHAPE_EDGE, qnphys::kShapeRadius, {}, {{x1, y1}, {x2, y2}}, false};
    m_pointCapacity = 2;
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    m_shape = {qnphys::SHAPE_CHAIN, qnphys::kShapeRadius, {}, {}, loop};
    ReservePoints(qnphys::kMaxPolygonPoints);
}

void CPhysicsFixture::SetPolygonShape()
{
    m_shape = {qnphys::SHAPE_POLYGON, qnphys::kShapeRadius, {}, {}, false};
    ReservePoints(qnphys::kMaxPolygonPoints);
}

// The capacity is counted here as well because a vector may reserve more than it is asked for;
// AddPoint grows a chain by this count.
void CPhysicsFixture::ReservePoints(int32_t n)
{
    m_shape.points.reserve(size_t(n));
    m_pointCapacity = n;
}

// Convex and clockwise on the y-down screen: no point lies right of an edge.
static bool OutlineIsConvexClockwise(const std::vector<qnphys::Vec>& points)
{
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const qnphys::Vec p = points[i], next = points[(i + 1) % n];
        for (size_t k = 0; k < n; ++k) {
            if (k == i || k == (i + 1) % n) continue;
            const qnphys::Vec q = points[k];
            // The cross product of the edge with the line to q. For (0, 0), (1, 0), (1, 1) the
            // first edge gives 1 and passes; the reverse order (0, 0), (1, 1), (1, 0) gives -1 and
            // fails. Points in one line give 0 and pass, and the small margin absorbs rounding.
            if ((q.y - p.y) * (next.x - p.x) - (q.x - p.x) * (next.y - p.y) <= -0.00001f) return false;
        }
    }
    return true;
}

// Only polygons and chains take points. Circles, boxes and edges are complete once set and return
// false without an error.
bool CPhysicsFixture::AddPoint(float x, float y)
{
    switch (m_shape.kind) {
    case qnphys::SHAPE_NONE:
        RaiseScriptError("physics_fixture_add_point called without shape having been set");
        return false;
    case qnphys::SHAPE_POLYGON:
        if (int32_t(m_shape.points.size()) >= qnphys::kMaxPolygonPoints) return false;
        m_shape.points.push_back({x, y});
        // Two points enclose nothing, so the order can be judged only from the third point on.
        if (m_shape.points.size() >= 3 && !OutlineIsConvexClockwise(m_shape.points)) {
            RaiseScriptError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
            return false;
        }
        return true;
    case qnphys::SHAPE_CHAIN:
        // A full list of 8 points grows to 12.
        if (int32_t(m_shape.points.size()) >= m_pointCapacity) ReservePoints(int32_t(m_shape.points.size()) * 3 / 2);
        m_shape.points.push_back({x, y});
        return true;
    default:
        return false;
    }
}

// Fails only for a polygon with fewer than 3 points. A definition without a shape passes here and
// is caught by BindFixture's own test.
bool CPhysicsFixture::BuildShape(CInstance* instance)
{
    if (m_shape.kind != qnphys::SHAPE_POLYGON || m_shape.points.size() > 2) return true;
    RaiseScriptError("Too few vertices in polygon shape fixture for %s", ObjectNameOf(instance));
    return false;
}

// Moves the centre and the points together, so one routine serves circles and outlines. It changes
// the shape passed in, so callers hand it a copy of the definition's shape.
void Shape_Translate(qnphys::Shape* shape, qnphys::Vec offset)
{
    shape->centre = {shape->centre.x + offset.x, shape->centre.y + offset.y};
    for (qnphys::Vec& p : shape->points) p = {p.x + offset.x, p.y + offset.y};
}

// ---- instance bodies ------------------------------------------------------------

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, qnphys::Body* body, float offsetX, float offsetY, int32_t categorySlot)
    : m_world(world), m_body(body), m_offsetX(offsetX), m_offsetY(offsetY), m_categorySlot(categorySlot)
{
    const qnphys::Vec p = body->GetTransform().p;
    m_previousX = p.x;
    m_previousY = p.y;
}

CPhysicsObject::~CPhysicsObject()
{
    // Contacts and joints go first because they refer to the fixtures and the body that
    // DestroyBody then removes. The instance's m_physicsObject is not cleared here; whoever
    // deletes the object does that.
    for (auto& [id, fixture] : m_fixtures) m_world->ForgetFixtureContacts(fixture);
    for (qnphys::Joint* joint : m_body->Joints())
        if (const CPhysicsJoint* record = CPhysicsJoint::FindByKitJoint(joint)) m_world->DeleteJoint(record->m_id);
    m_world->DestroyBody(this);
}

// These ids are counted per body and are separate from the definition ids of CPhysicsFixture.
int32_t CPhysicsObject::AddFixture(qnphys::Fixture* fixture)
{
    const int32_t id = m_nextFixtureId++;
    m_fixtures[id] = fixture;
    return id;
}

bool CPhysicsObject::OwnsFixture(const qnphys::Fixture* fixture) const { return m_body->HasFixture(fixture); }

qnphys::Fixture* CPhysicsObject::FindFixture(int32_t id) const
{
    auto found = m_fixtures.find(id);
    return found != m_fixtures.end() ? found->second : nullptr;
}

bool CPhysicsObject::RemoveFixture(int32_t id)
{
    qnphys::Fixture* fixture = FindFixture(id);
    if (fixture == nullptr) return false;
    // The contact queue holds raw fixture pointers, so they are cleared before the fixture is
    // destroyed. The body stays even without fixtures, and BindFixture then sets its type afresh.
    m_world->ForgetFixtureContacts(fixture);
    m_body->DestroyFixture(fixture);
    m_fixtures.erase(id);
    return true;
}

// An unknown id reads as 0 here and in the two getters below; the setters ignore it.
float CPhysicsObject::GetFixtureDensity(int32_t id) const
{
    const qnphys::Fixture* fixture = FindFixture(id);
    return fixture != nullptr ? fixture->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureFriction(int32_t id) const
{
    const qnphys::Fixture* fixture = FindFixture(id);
    return fixture != nullptr ? fixture->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t id) const
{
    const qnphys::Fixture* fixture = FindFixture(id);
    return fixture != nullptr ? fixture->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFixtureDensity(int32_t id, float value)
{
    if (qnphys::Fixture* fixture = FindFixture(id)) fixture->SetDensity(value);
}

void CPhysicsObject::SetFixtureFriction(int32_t id, float value)
{
    if (qnphys::Fixture* fixture = FindFixture(id)) fixture->SetFriction(value);
}

void CPhysicsObject::SetFixtureRestitution(int32_t id, float value)
{
    if (qnphys::Fixture* fixture = FindFixture(id)) fixture->SetRestitution(value);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    const bool moving = vx * vx + vy * vy > 0;
    // A static body cannot move, so a velocity other than zero makes it kinematic. It stays
    // kinematic when the velocity later returns to zero.
    if (moving && m_body->GetType() == qnphys::BODY_STATIC) m_body->SetType(qnphys::BODY_KINEMATIC);
    if (m_body->GetType() != qnphys::BODY_STATIC) m_body->SetLinearVelocity({vx, vy});
    Wake(m_body);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    // Unlike a linear velocity, a spin does not change the type: a static body ignores it.
    if (m_body->GetType() != qnphys::BODY_STATIC) m_body->SetAngularVelocity(DegreesToRadians(degreesPerSecond));
    Wake(m_body);
}

// Takes kit units, not pixels, and keeps the angle.
void CPhysicsObject::SetPosition(float x, float y)
{
    m_body->SetTransform({x, y}, m_body->GetTransform().angle);
    Wake(m_body);
}

// The degrees are in the kit's sense and are not negated: 30 here shows as an image angle of -30
// after MoveInstances.
void CPhysicsObject::SetRotation(float degrees)
{
    m_body->SetTransform(m_body->GetTransform().p, DegreesToRadians(degrees));
    Wake(m_body);
}

void CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia)
{
    m_body->SetMassData({mass, {centreX, centreY}, inertia});
}

void CPhysicsObject::ApplyForce(qnphys::Vec point, qnphys::Vec force)
{
    // The kit takes the force first and the point second, the reverse of this method. Bodies that
    // are not dynamic ignore the call.
    if (m_body->GetType() == qnphys::BODY_DYNAMIC) m_body->ApplyForce(force, point);
}

void CPhysicsObject::ApplyImpulse(qnphys::Vec point, qnphys::Vec impulse)
{
    if (m_body->GetType() == qnphys::BODY_DYNAMIC) m_body->ApplyImpulse(impulse, point);
}

void CPhysicsObject::ApplyLocalForce(qnphys::Vec point, qnphys::Vec force)
{
    // ApplyForce expects world values, so both arguments are converted from the body's own frame
    // first.
    ApplyForce(m_body->WorldPoint(point), m_body->WorldVector(force));
}

void CPhysicsObject::ApplyLocalImpulse(qnphys::Vec point, qnphys::Vec impulse)
{
    ApplyImpulse(m_body->WorldPoint(point), m_body->WorldVector(impulse));
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (m_body->GetType() == qnphys::BODY_DYNAMIC) m_body->ApplyTorque(torque);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (m_body->GetType() == qnphys::BODY_DYNAMIC) m_body->ApplyAngularImpulse(impulse);
}

// Joints are drawn from their anchors, in pixels.
static void DrawJoint(const qnphys::Joint& joint, const qnphys::Body* body, float k)
{
    const qnphys::Vec a = joint.GetAnchorA(), b = joint.GetAnchorB();
    switch (joint.GetKind()) {
    case qnphys::JOINT_REVOLUTE:
        // A cross 4 pixels wide; the 2 is added after scaling, so its size does not depend on k.
        Draw_Line(a.x * k - 2, a.y * k - 2, a.x * k + 2, a.y * k + 2);
        Draw_Line(a.x * k - 2, a.y * k + 2, a.x * k + 2, a.y * k - 2);
        break;
    case qnphys::JOINT_PRISMATIC: {
        const qnphys::Vec origin = body->GetTransform().p;
        Draw_Line(a.x * k, a.y * k, origin.x * k, origin.y * k);
        break;
    }
    case qnphys::JOINT_DISTANCE:
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
        break;
    case qnphys::JOINT_PULLEY: {
        const qnphys::Vec ga = joint.GetGroundAnchorA(), gb = joint.GetGroundAnchorB();
        // Draws the rope on this body's side only; the other body's DrawDebug draws its own. The
        // line between the ground anchors comes from both.
        const bool isA = joint.GetBodyA() == body;
        const qnphys::Vec mine = isA ? a : b, ground = isA ? ga : gb;
        Draw_Line(mine.x * k, mine.y * k, ground.x * k, ground.y * k);
        Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
        break;
    }
    default:
        break;
    }
}

// k is pixels per kit unit, the inverse of m_scale: a scale of 0.1 needs k = 10. Edge and chain
// shapes are not drawn.
void CPhysicsObject::DrawDebug(float k) const
{
    for (const qnphys::Fixture* fixture : m_body->Fixtures()) {
        const qnphys::Shape& shape = fixture->GetShape();
        if (shape.kind == qnphys::SHAPE_CIRCLE) {
            const qnphys::Vec c = m_body->WorldPoint(shape.centre);
            Draw_Ellipse((c.x - shape.radius) * k, (c.y - shape.radius) * k, (c.x + shape.radius) * k, (c.y + shape.radius) * k, true);
        } else if (shape.kind == qnphys::SHAPE_BOX || shape.kind == qnphys::SHAPE_POLYGON) {
            const size_t n = shape.points.size();
            for (size_t i = 0; i < n; ++i) {
                const qnphys::Vec a = m_body->WorldPoint(shape.points[i]), b = m_body->WorldPoint(shape.points[(i + 1) % n]);
                Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            }
        }
    }
    for (const qnphys::Joint* joint : m_body->Joints()) DrawJoint(*joint, m_body, k);
}

bool CPhysicsObject::Raycast(qnphys::Vec p1, qnphys::Vec p2, float maxFraction, qnphys::RayHit* hit) const
{
    bool found = false;
    for (const qnphys::Fixture* fixture : m_body->Fixtures()) {
        qnphys::RayHit candidate;
        if (!fixture->RayCast(p1, p2, maxFraction, &candidate)) continue;
        // Keeps the hit nearest to p1; on a tie the earlier fixture stays. When nothing is met,
        // hit is left as it was.
        if (found && candidate.fraction >= hit->fraction) continue;
        *hit = candidate;
        found = true;
    }
    return found;
}

// Tests this body's fixtures as if they stood at placed, without moving the body. One overlapping
// pair is enough.
bool CPhysicsObject::Overlaps(const qnphys::Transform& placed, const CPhysicsObject& other) const
{
    for (const qnphys::Fixture* mine : m_body->Fixtures())
        for (const qnphys::Fixture* theirs : other.m_body->Fixtures())
            if (mine->Overlaps(placed, *theirs)) return true;
    return false;
}

// ---- debug drawing ------------------------------------------------------------------

uint32_t Physics_KitColour(qnphys::Colour colour)
{
    // Scaling by 256 and cutting off gives 128 for 0.5; 1.0 gives 256, which the clamp brings to
    // 255. Red goes in the low byte, so (1, 0.5, 0) becomes 0x0080FF.
    auto byte = [](float c) { return uint32_t(std::clamp(std::trunc(c * 256.0f), 0.0f, 255.0f)); };
    return byte(colour.r) | byte(colour.g) << 8 | byte(colour.b) << 16;
}

namespace {

// The draw colour for the length of one debug primitive.
class ScopedDrawColour {
public:
    explicit ScopedDrawColour(uint32_t colour) : m_saved(Draw_GetColour()) { Draw_SetColour(int32_t(colour)); }
    ~ScopedDrawColour() { Draw_SetColour(int32_t(m_saved)); }

private:
    uint32_t m_saved;
};

} // namespace

void CPhysicsDebugRender::DrawPolygon(const qnphys::Vec* v, int32_t count, qnphys::Colour colour)
{
    ScopedDrawColour scope(Physics_KitColour(colour));
    // The kit draws in its own units, so every point is multiplied by the inverse of the scale to
    // get pixels.
    const float k = 1.0f / m_world->m_scale;
    for (int32_t i = 0; i < count; ++i) {
        const qnphys::Vec a = v[i], b = v[(i + 1) % count];
        Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const qnphys::Vec* v, int32_t count, qnphys::Colour colour)
{
    ScopedDrawColour scope(Physics_KitColour(colour));
    const float k = 1.0f / m_world->m_scale;
    // A fan from the first corner: 4 corners give the triangles 0-1-2 and 0-2-3. This fits convex
    // outlines only, and fewer than 3 corners draw nothing.
    for (int32_t i = 1; i + 1 < count; ++i)
        Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(qnphys::Vec c, float radius, qnphys::Colour colour)
{
    ScopedDrawColour scope(Physics_KitColour(colour));
    const float k = 1.0f / m_world->m_scale;
    Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, true);
}

void CPhysicsDebugRender::DrawSolidCircle(qnphys::Vec c, float radius, qnphys::Vec, qnphys::Colour colour)
{
    ScopedDrawColour scope(Physics_KitColour(colour));
    const float k = 1.0f / m_world->m_scale;
    Draw_Ellipse((c.x - radius) * k, (c.y - radius) * k, (c.x + radius) * k, (c.y + radius) * k, false);
}

void CPhysicsDebugRender::DrawSegment(qnphys::Vec p1, qnphys::Vec p2, qnphys::Colour colour)
{
    ScopedDrawColour scope(Physics_KitColour(colour));
    const float k = 1.0f / m_world->m_scale;
    Draw_Line(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const qnphys::Transform& xf)
{
    const float k = 1.0f / m_world->m_scale;
    // Both axes are 0.4 kit units long.
    const qnphys::Vec xAxis = Rotated({0.4f, 0}, xf.angle), yAxis = Rotated({0, 0.4f}, xf.angle);
    {
        // Red for the x axis and blue for the y axis, as the low byte is red.
        ScopedDrawColour scope(0x0000FF);
        Draw_Line(xf.p.x * k, xf.p.y * k, (xf.p.x + xAxis.x) * k, (xf.p.y + xAxis.y) * k);
    }
    ScopedDrawColour scope(0xFF0000);
    Draw_Line(xf.p.x * k, xf.p.y * k, (xf.p.x + yAxis.x) * k, (xf.p.y + yAxis.y) * k);
}

// ---- the world ---------------------------------------------------------------------

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_world(new qnphys::World({0, 10})), m_updateSpeed(updateSpeed), m_scale(scale)
{
    // These entries are storage only; m_contactCount tells how many are in use.
    m_contacts.resize(kContactGrowth);
    AttachCallbacks();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : qnphys::IContactSink(), m_world(new qnphys::World(source.m_world->GetGravity())), m_updateSpeed(source.m_updateSpeed),
      m_iterations(source.m_iterations), m_scale(source.m_scale)
{
    // A copy takes over gravity, update speed, iterations and scale. Bodies, joints, contacts and
    // category slots start empty.
    m_contacts.resize(kContactGrowth);
    AttachCallbacks();
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Every instance whose body lives here loses it, whichever room is
    // running: a pointer left behind would outlive the kit world.
    for (qnphys::Body* body : m_world->Bodies()) {
        CInstance* instance = InstanceOf(body);
        // Goes on only if the instance still points to this very body, so an object belonging to
        // another body is not deleted.
        if (instance == nullptr || instance->m_physicsObject == nullptr || instance->m_physicsObject->m_body != body) continue;
        // The object's destructor calls back into this world to drop contacts, joints and the
        // body, so this must run before m_world is deleted.
        delete instance->m_physicsObject;
        instance->m_physicsObject = nullptr;
    }
    CPhysicsJoint::ForgetWorld(this);
    // The sinks are detached before the kit world is deleted, so its teardown cannot call into an
    // object that is itself being destroyed.
    m_world->SetJointSink(nullptr);
    m_world->SetContactSink(nullptr);
    delete m_world;
    delete m_debugRender;
}

void CPhysicsWorld::AttachCallbacks()
{
    m_paused = false;
    m_currentContact = nullptr;
    m_world->SetContactSink(this);
    m_world->SetJointSink(this);
    // There are 32 slots because each one owns a single bit of a 32-bit category mask.
    for (int32_t i = 0; i < 32; ++i) m_slots[i] = {};
    delete m_debugRender;
    m_debugRender = new CPhysicsDebugRender(this);
}

void CPhysicsWorld::SetGravity(float x, float y)
{
    m_world->SetGravity({x, y});
    // Sleeping bodies are woken to feel a new pull. Zero gravity sets nothing falling, so they are
    // left asleep.
    if (x == 0 && y == 0) return;
    for (qnphys::Body* body : m_world->Bodies())
        if (body->GetType() == qnphys::BODY_DYNAMIC) Wake(body);
}

void CPhysicsWorld::Update(int32_t fps, bool anyOnPath)
{
    const ProfilerScope profile(PROFILE_PHYSICS_WORLD_UPDATE);
    if (fps > 0) {
        // Stands before the pause test, so instances on paths keep moving while the simulation is
        // paused.
        if (anyOnPath) MovePathBodies();
        if (!m_paused) {
            ForgetDestroyedBodies();
            // n is the number of steps of length dt in one frame, and the last may be a part. An
            // update speed of 60 at 40 fps gives n = 1.5: a step of 1/60 and one of 0.5/60,
            // together 1/40 of a second.
            for (float n = float(m_updateSpeed) / float(fps), dt = 1.0f / float(m_updateSpeed); n > 0; n -= 1.0f)
                m_world->Step(n > 1 ? dt : n * dt, m_iterations, m_iterations);
            // Cleared once after the loop, so a force applied before Update acts through all the
            // steps of this frame.
            m_world->ClearForces();
            // Instances are moved before the contacts go out, so collision events see the
            // positions after the step.
            MoveInstances();
            DispatchContacts();
        }
    }
}

void CPhysicsWorld::MovePathBodies()
{
    if (g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr;) {
        // Read before the path-end event, which may take the instance out of the list.
        CInstance* next = instance->m_roomNext;
        if (instance->pPath != nullptr) {
            if (instance->AdvancePath()) PerformEvent_Safe(instance, instance, EVENT_OTHER, kOtherPathEnd);
            CPhysicsObject* object = instance->m_physicsObject;
            // Dynamic bodies are left to the simulation; the others are set to the path's
            // position, turned from pixels into kit units.
            if (object != nullptr && object->m_body->GetType() != qnphys::BODY_DYNAMIC) object->SetPosition(instance->i_x * m_scale, instance->i_y * m_scale);
        }
        instance = next;
    }
}

void CPhysicsWorld::ForgetDestroyedBodies()
{
    for (qnphys::Body* body : m_world->Bodies()) {
        CInstance* instance = InstanceOf(body);
        CPhysicsObject* object = instance->m_physicsObject;
        // Bodies of destroyed instances are removed before the step, so they neither move nor make
        // new contacts.
        if ((instance->m_Instflags & INSTANCE_DESTROYED) != 0) {
            delete object;
            instance->m_physicsObject = nullptr;
            continue;
        }
        const qnphys::Vec p = body->GetTransform().p;
        // Holds the position from just before the step, in kit units.
        object->m_previousX = p.x;
        object->m_previousY = p.y;
    }
}

void CPhysicsWorld::MoveInstances()
{
    for (qnphys::Body* body : m_world->Bodies()) {
        CInstance* instance = InstanceOf(body);
        const CPhysicsObject* object = instance->m_physicsObject;
        const qnphys::Transform xf = body->GetTransform();
        // The offset is in pixels and turns with the body. Adding it undoes the subtraction in
        // BindFixture, so the instance's origin need not be the body's.
        const qnphys::Vec offset = Rotated({object->m_offsetX, object->m_offsetY}, xf.angle);
        instance->i_x = xf.p.x / m_scale + offset.x;
        instance->i_y = xf.p.y / m_scale + offset.y;
        // A kit angle of half pi gives an image angle of -90.
        instance->SetImageAngle(-xf.angle * 180.0f / kPiF);
        instance->m_Instflags |= INSTANCE_BBOX_DIRTY;
        instance->MarkBBoxDirty();
    }
}

void CPhysicsWorld::DispatchContacts()
{
    // Instances that are only queued for destruction get no more collision events either.
    constexpr uint32_t kGone = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;
    // The queue is emptied from the end, so the pair recorded last is handled first.
    while (PhysicsContactEntry* entry = PopContact()) {
        // ForgetFixtureContacts leaves null behind when a fixture goes, for instance through an
        // earlier event in this loop.
        if (entry->fixtureA == nullptr || entry->fixtureB == nullptr) continue;
        CInstance* a = InstanceOf(entry->fixtureA);
        CInstance* b = InstanceOf(entry->fixtureB);
        // The contact getters read this entry while the events run. Once it is null again, they
        // report no contact.
        m_currentContact = entry;
        if (a != nullptr && b != nullptr && ((a->m_Instflags | b->m_Instflags) & kGone) == 0) {
            PerformEvent_Safe(a, b, EVENT_COLLISION, b->i_objectindex);
            PerformEvent_Safe(b, a, EVENT_COLLISION, a->i_objectindex);
        }
        m_currentContact = nullptr;
    }
}

void CPhysicsWorld::RecordContact(qnphys::Fixture* a, qnphys::Fixture* b, const qnphys::Manifold& manifold)
{
    for (int32_t i = 0; i < m_contactCount; ++i) {
        PhysicsContactEntry& entry = m_contacts[size_t(i)];
        // The pair matches in either order, so two fixtures share one entry. Several steps in one
        // frame thus add manifolds and do not raise extra events.
        if (!((entry.fixtureA == a && entry.fixtureB == b) || (entry.fixtureA == b && entry.fixtureB == a))) continue;
        // Further manifolds are dropped with a warning once the entry is full; the ones already
        // stored stay.
        if (entry.count >= kPhysicsManifoldsPerEntry) {
            g_DummyConsole.Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        entry.manifolds[entry.count++] = manifold;
        return;
    }
    // Grown before the reference is taken, as a resize may move the entries.
    if (m_contactCount == int32_t(m_contacts.size())) m_contacts.resize(m_contacts.size() + kContactGrowth);
    PhysicsContactEntry& entry = m_contacts[size_t(m_contactCount++)];
    // Entries are reused after a pop, so the old count and fixtures have to be overwritten.
    entry.count = 1;
    entry.fixtureA = a;
    entry.fixtureB = b;
    entry.manifolds[0] = manifold;
}

// The entry stays in the vector, and the pointer holds only until RecordContact reuses the place
// or resizes the list.
PhysicsContactEntry* CPhysicsWorld::PopContact()
{
    if (m_contactCount <= 0) return nullptr;
    return &m_contacts[size_t(--m_contactCount)];
}

void CPhysicsWorld::ForgetFixtureContacts(const qnphys::Fixture* fixture)
{
    auto forget = [fixture](PhysicsContactEntry& entry) {
        if (entry.fixtureA == fixture) entry.fixtureA = nullptr;
        if (entry.fixtureB == fixture) entry.fixtureB = nullptr;
    };
    for (int32_t i = 0; i < m_contactCount; ++i) forget(m_contacts[size_t(i)]);
    // PopContact has already taken the current entry out of the count, so the loop above does not
    // reach it.
    if (m_currentContact != nullptr) forget(*m_currentContact);
}

// Treats the points of all manifolds as one row. With manifolds of 2 and 1 points, index 2 is past
// the first and gives the second with place 0. Returns null outside a collision event, or for an
// instance that is not part of it.
const qnphys::Manifold* CPhysicsWorld::ContactManifold(const CInstance* instance, int32_t index, int32_t* place) const
{
    const PhysicsContactEntry* entry = m_currentContact;
    if (entry == nullptr || entry->fixtureA == nullptr || entry->fixtureB == nullptr || index < 0) return nullptr;
    if (InstanceOf(entry->fixtureA) != instance && InstanceOf(entry->fixtureB) != instance) return nullptr;
    int32_t before = 0;
    for (int32_t m = 0; m < entry->count; ++m) {
        if (index < before + entry->manifolds[m].pointCount) {
            *place = index - before;
            return &entry->manifolds[m];
        }
        before += entry->manifolds[m].pointCount;
    }
    return nullptr;
}

// Uses the same tests as ContactManifold, so every index below this count finds a point.
int32_t CPhysicsWorld::GetContactPointCount(const CInstance* instance) const
{
    const PhysicsContactEntry* entry = m_currentContact;
    if (entry == nullptr || entry->fixtureA == nullptr || entry->fixtureB == nullptr) return 0;
    if (InstanceOf(entry->fixtureA) != instance && InstanceOf(entry->fixtureB) != instance) return 0;
    int32_t count = 0;
    for (int32_t m = 0; m < entry->count; ++m) count += entry->manifolds[m].pointCount;
    return count;
}

bool CPhysicsWorld::GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const
{
    int32_t place = 0;
    const qnphys::Manifold* manifold = ContactManifold(instance, index, &place);
    if (manifold == nullptr) return false;
    *x = manifold->points[place].x / m_scale;
    *y = manifold->points[place].y / m_scale;
    return true;
}

bool CPhysicsWorld::GetContactNormal(const CInstance* instance, int32_t index, float* nx, float* ny) const
{
    int32_t place = 0;
    const qnphys::Manifold* manifold = ContactManifold(instance, index, &place);
    if (manifold == nullptr) return false;
    const CPhysicsObject* object = instance->m_physicsObject;
    // The stored normal has one direction for the pair, so it is flipped for the owner of fixture
    // B. Each side then gets it relative to itself.
    const float sign = object != nullptr && object->OwnsFixture(m_currentContact->fixtureB) ? -1.0f : 1.0f;
    *nx = sign * manifold->normal.x;
    *ny = sign * manifold->normal.y;
    return true;
}

// Translates the caller's bits into the kit's: 3 draws shapes and joints. Bits not listed are
// ignored.
void CPhysicsWorld::DrawDebug(uint32_t flags)
{
    uint32_t bits = 0;
    if ((flags & 1) != 0) bits |= qnphys::DRAW_SHAPES;
    if ((flags & 2) != 0) bits |= qnphys::DRAW_JOINTS;
    if ((flags & 4) != 0) bits |= qnphys::DRAW_CENTRES;
    if ((flags & 8) != 0) bits |= qnphys::DRAW_AABBS;
    if ((flags & 0x40) != 0) bits |= qnphys::DRAW_PAIRS;
    m_world->DrawDebug(bits, m_debugRender);
}

// Returns the slot whose category and mask an object's fixtures use, or -1 without partners or
// free slots. BindFixture turns -1 into a category and mask of 0.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex)
{
    const std::vector<int32_t> partners = PartnersOf(objectIndex);
    if (partners.empty()) return -1;
    int32_t keyed = objectIndex;
    for (const CObject* object = Object_Get(keyed); object != nullptr && object->m_parentIndex >= 0;) {
        const CObject* parent = Object_Get(object->m_parentIndex);
        // Climbs to the highest ancestor in a row with equally many partners, so a family of
        // objects shares one of the 32 slots.
        if (parent == nullptr || PartnersOf(parent->m_index).size() != partners.size()) break;
        keyed = parent->m_index;
        object = parent;
    }
    int32_t slot = -1;
    // An existing slot is looked for first; taking a free one at once would give the same object
    // two.
    for (int32_t i = 0; i < 32 && slot < 0; ++i)
        if (m_slots[i].object == keyed) slot = i;
    for (int32_t i = 0; i < 32 && slot < 0; ++i)
        if (m_slots[i].object < 0) slot = i;
    if (slot < 0) {
        RaiseScriptError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision overheads where possible.",
                         Object_GetName(keyed));
        return -1;
    }
    CollisionCategorySlot& mine = m_slots[slot];
    // Slot 3 gets category 1 << 3, which is 8. The mask starts empty and is filled below.
    if (mine.object < 0) mine = {keyed, 1u << slot, 0};
    for (int32_t partner : partners)
        for (CollisionCategorySlot& other : m_slots) {
            if (other.object != partner) continue;
            // Masks are set on both sides. A partner without a slot is passed over now, and the
            // link is made when it gets its own.
            mine.mask |= other.category;
            other.mask |= mine.category;
        }
    return slot;
}

// Fixtures hold copies of category and mask, so a mask that changed in a slot has to be written to
// them again. The group is kept.
void CPhysicsWorld::RefreshFilters()
{
    for (qnphys::Body* body : m_world->Bodies()) {
        const CPhysicsObject* object = InstanceOf(body)->m_physicsObject;
        if (object == nullptr || object->m_categorySlot < 0) continue;
        const CollisionCategorySlot& slot = m_slots[object->m_categorySlot];
        for (qnphys::Fixture* fixture : body->Fixtures()) fixture->SetFilter({slot.category, slot.mask, fixture->GetFilter().group});
    }
}

// Returns the fixture's id on the instance's body, or -1 on failure. Offsets are in pixels.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool keepOffset)
{
    if (!fixture->BuildShape(instance)) return -1;
    if (fixture->m_shape.kind == qnphys::SHAPE_NONE) {
        RaiseScriptError("No fixture shape data present for %s\n", ObjectNameOf(instance));
        return -1;
    }
    const int32_t slot = AssignCollisionCategory(instance->i_objectindex);
    qnphys::FixtureDef def;
    def.friction = fixture->m_friction;
    def.restitution = fixture->m_restitution;
    def.density = fixture->m_density;
    def.sensor = fixture->m_sensor;
    def.filter = slot >= 0 ? qnphys::Filter{m_slots[slot].category, m_slots[slot].mask, fixture->m_group} : qnphys::Filter{0, 0, fixture->m_group};
    // A density above 0 wins over the kinematic flag; only with neither is the body static.
    const qnphys::BodyType type = fixture->m_density > 0 ? qnphys::BODY_DYNAMIC : fixture->m_kinematic ? qnphys::BODY_KINEMATIC : qnphys::BODY_STATIC;
    const float angle = -instance->i_imageangle * kPiF / 180.0f;
    // The kit copies the shape: ours is moved on a copy, never on the definition.
    const qnphys::Vec moved = Rotated({offsetX * m_scale, offsetY * m_scale}, angle);
    qnphys::Shape shape = fixture->m_shape;
    def.shape = &shape;

    if (CPhysicsObject* object = instance->m_physicsObject) {
        // On an existing body the shape itself is moved, whatever keepOffset says, because the
        // body's position is already settled.
        Shape_Translate(&shape, moved);
        // The type is set again only while the body has no fixtures, so a later fixture does not
        // change it.
        if (object->m_body->Fixtures().empty()) object->m_body->SetType(type);
        qnphys::Fixture* made = object->m_body->CreateFixture(def);
        return made != nullptr ? object->AddFixture(made) : -1;
    }
    qnphys::BodyDef body;
    body.type = type;
    body.angle = angle;
    // Damping and the awake state come from the definition that creates the body; fixtures added
    // later do not change them.
    body.linearDamping = fixture->m_linearDamping;
    body.angularDamping = fixture->m_angularDamping;
    body.awake = fixture->m_awake;
    body.user = reinterpret_cast<uintptr_t>(instance);
    // With keepOffset the body is moved and the shape stays centred on it. At x = 100, offset 10,
    // angle 0 and scale 0.1 the body lies at 9, and MoveInstances returns 90 + 10 = 100.
    const qnphys::Vec r = keepOffset ? Rotated({offsetX, offsetY}, angle) : qnphys::Vec{};
    body.position = {(instance->i_x - r.x) * m_scale, (instance->i_y - r.y) * m_scale};
    qnphys::Body* made = m_world->CreateBody(body);
    if (made == nullptr) return -1;
    if (!keepOffset) Shape_Translate(&shape, moved);
    qnphys::Fixture* first = made->CreateFixture(def);
    CPhysicsObject* object = new CPhysicsObject(this, made, keepOffset ? offsetX : 0.0f, keepOffset ? offsetY : 0.0f, slot);
    instance->m_physicsObject = object;
    const int32_t id = object->AddFixture(first);
    // The new category may have widened the masks of other slots, so the bodies already in the
    // world need them too.
    RefreshFilters();
    return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) { m_world->DestroyBody(object->m_body); }

// ---- joints ----------------------------------------------------------------------

CPhysicsJoint* CPhysicsJoint::Find(int32_t id)
{
    auto found = s_joints.find(id);
    return found != s_joints.end() ? found->second : nullptr;
}

CPhysicsJoint* CPhysicsJoint::FindByKitJoint(const qnphys::Joint* joint)
{
    for (auto& [id, record] : s_joints)
        if (record->m_joint == joint) return record;
    return nullptr;
}

// Frees the records only; the kit joints go when the world's destructor deletes the kit world.
void CPhysicsJoint::ForgetWorld(const CPhysicsWorld* world)
{
    std::erase_if(s_joints, [world](const auto& entry) {
        if (entry.second->m_world != world) return false;
        delete entry.second;
        return true;
    });
}

float CPhysicsJoint::GetValue(int32_t code) const
{
    const CPhysicsWorld* world = Physics_CurrentWorld();
    // The scale comes from the running room's world when there is one, while the step time comes
    // from the joint's own world.
    const float scale = world != nullptr ? world->m_scale : m_world->m_scale;
    return m_joint->GetValue(code, scale, 1.0f / float(m_world->m_updateSpeed));
}

int32_t CPhysicsWorld::CreateJoint(const qnphys::JointDef& def)
{
    // Both bodies are used without a test, so neither may be null.
    Wake(def.a);
    Wake(def.b);
    qnphys::Joint* joint = m_world->CreateJoint(def);
    if (joint == nullptr) return -1;
    const int32_t id = s_nextJointId++;
    s_joints[id] = new CPhysicsJoint{this, joint, id};
    return id;
}

bool CPhysicsWorld::DeleteJoint(int32_t id)
{
    CPhysicsJoint* record = CPhysicsJoint::Find(id);
    if (record == nullptr) return false;
    // Taken out of the map before the kit joint is destroyed, so a JointGone call for it finds no
    // record and cannot delete it twice.
    s_joints.erase(id);
    // The record's own world: a joint lives where its bodies are.
    record->m_world->m_world->DestroyJoint(record->m_joint);
    delete record;
    return true;
}

// Drops the record when the kit joint goes by another way than DeleteJoint. A joint without a
// record is ignored.
void CPhysicsWorld::JointGone(qnphys::Joint* joint)
{
    CPhysicsJoint* record = CPhysicsJoint::FindByKitJoint(joint);
    if (record == nullptr) return;
    s_joints.erase(record->m_id);
    delete record;
}

// Null when no room is running or the room has no physics world, so callers have to test it.
CPhysicsWorld* Physics_CurrentWorld() { return g_RunRoom != nullptr ? g_RunRoom->m_physicsWorld : nullptr; }
