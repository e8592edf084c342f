/*
 * Runs rigid body physics on Box2D behind handles for worlds, bodies, fixtures and joints. A
 * handle's Impl holds the Box2D object, and that object's user data points back at the handle,
 * which is how queries, listeners and joint or body lists find their way to ours. One fixture may
 * stand for several Box2D pieces, so its setters, ray casts and overlap tests walk the whole piece
 * list. Stepping a world calls the filter, contact and joint listeners stored beside it. Creating
 * or destroying bodies, fixtures and joints is refused while Box2D has the world locked, and
 * destruction goes gears first, then the joints they refer to.
 */
#include "kits/physics/PhysicsKit.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "kits/physics/PhysicsParticles.h"

namespace qnphys {

namespace {

CheckHandler s_checkHandler = nullptr;

b2Vec2 B2(Vec v) { return {v.x, v.y}; }
Vec Ours(const b2Vec2& v) { return {v.x, v.y}; }

// The kit fixture behind a Box2D piece.
Fixture* Owner(b2Fixture* piece) { return reinterpret_cast<Fixture*>(piece->GetUserData().pointer); }
// Relies on CreateBody having put the handle in the user data before Box2D made the body; the
// fixture and joint lookups rest on the same rule in CreateFixture and CreateJoint.
Body* Owner(b2Body* body) { return reinterpret_cast<Body*>(body->GetUserData().pointer); }

} // namespace

// Andrew's monotone chain.
std::vector<Vec> Shape_Hull(const std::vector<Vec>& input)
{
    std::vector<Vec> points = input;
    // Ties in x are broken by y, so the order is total and the first and last points are certain
    // to be hull corners.
    std::sort(points.begin(), points.end(), [](Vec a, Vec b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Fewer than three points come back sorted but otherwise as given; callers that need an area
    // test the size of the result.
    if (points.size() < 3) return points;
    // Twice the signed area of the triangle o, a, b: positive for a left turn, zero when the three
    // lie on one line.
    auto cross = [](Vec o, Vec a, Vec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    // Each of the two passes pushes a point at most once, so twice the input size is enough room.
    std::vector<Vec> hull(2 * points.size());
    size_t k = 0;
    // Lower side, left to right. A turn that is not strictly left drops the middle point, so
    // collinear points and duplicates go too: with (0,0), (1,0), (2,0), (2,2), (0,2) the point
    // (1,0) is popped when (2,0) arrives.
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // Upper side, right to left, on top of the lower one. The bound k + 1 keeps this pass from
    // popping the finished lower side.
    for (size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
        hull[k++] = points[i - 1];
    }
    // The second pass ends on the starting point again, so the last entry is dropped. The example
    // above leaves (0,0), (2,0), (2,2), (0,2), counter-clockwise; points on one line leave just
    // their two ends.
    hull.resize(k - 1);
    return hull;
}

namespace {

// Box2D polygons of at most 8 vertices: one, or a fan around vertex 0.
std::vector<b2PolygonShape> PolygonPieces(const Shape& shape)
{
    std::vector<b2PolygonShape> pieces;
    const std::vector<Vec> hull = Shape_Hull(shape.points);
    // Without an area there is no polygon to build, and the fixture ends up with an empty piece
    // list.
    if (hull.size() < 3) return pieces;
    const size_t n = hull.size();
    // A piece holds vertex 0 and up to seven more, and the next starts at the last vertex of the
    // one before, hence the step of 6. A hull of 10 gives 0 to 7 and then 0, 7, 8, 9. A fan works
    // here because the hull is convex; a step of 7 would leave a gap between the pieces.
    for (size_t first = 1; first + 1 < n; first += b2_maxPolygonVertices - 2) {
        b2Vec2 vertices[b2_maxPolygonVertices];
        int32 count = 0;
        vertices[count++] = B2(hull[0]);
        for (size_t i = first; i < n && count < b2_maxPolygonVertices; ++i) vertices[count++] = B2(hull[i]);
        b2PolygonShape piece;
        piece.Set(vertices, count);
        pieces.push_back(piece);
    }
    return pieces;
}

// One edge per pair of neighbouring points, used for single edges and for chains. Fewer than two
// points give none.
std::vector<b2EdgeShape> ChainPieces(const Shape& shape)
{
    std::vector<b2EdgeShape> pieces;
    const size_t n = shape.points.size();
    if (n < 2) return pieces;
    // Closing the loop adds one edge from the last point to the first: 4 points give 4 edges
    // closed and 3 open. Two points are not closed, since that would lay the same edge twice.
    const size_t edges = shape.loop && n > 2 ? n : n - 1;
    for (size_t i = 0; i < edges; ++i) {
        b2EdgeShape edge;
        // The modulo matters for the closing edge alone, where i + 1 equals n and wraps to point
        // 0.
        edge.SetTwoSided(B2(shape.points[i]), B2(shape.points[(i + 1) % n]));
        pieces.push_back(edge);
    }
    return pieces;
}

} // namespace

// Our filter words decide every pair; Box2D's own words are left open.
class FilterWords : public b2ContactFilter {
public:
    // Both pieces are traced to their kit fixtures, so the pieces of one fixture share one filter
    // and a change made through SetFilter is seen at the next query.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return Filter_ShouldCollide(Owner(a)->GetFilter(), Owner(b)->GetFilter()); }
};

// Turns Box2D contacts into calls on the sink. These arrive from inside World::Step while the
// world is locked, so a sink can't create or destroy bodies, fixtures or joints from there.
class ContactForwarder : public b2ContactListener {
public:
    IContactSink* sink = nullptr;

    void BeginContact(b2Contact* contact) override
    {
        // Box2D doesn't solve contacts with a sensor, so PostSolve is not called for them; the
        // start of the touch is the moment they are reported. Solid contacts are left to PostSolve
        // here, or they would be reported twice.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) Forward(contact);
    }
    // Comes after the solver has handled the contact, so a lasting solid contact is reported again
    // in later steps while it is being solved.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { Forward(contact); }

private:
    void Forward(b2Contact* contact)
    {
        if (sink == nullptr) return;
        b2WorldManifold world;
        contact->GetWorldManifold(&world);
        Manifold manifold;
        manifold.pointCount = contact->GetManifold()->pointCount;
        manifold.normal = Ours(world.normal);
        // Box2D fills in just the first pointCount world points, so the rest must not be read.
        for (int32_t i = 0; i < manifold.pointCount; ++i) manifold.points[i] = Ours(world.points[i]);
        sink->RecordContact(Owner(contact->GetFixtureA()), Owner(contact->GetFixtureB()), manifold);
    }
};

// Joints Box2D destroys with a body leave our records and the engine's.
class JointFarewell : public b2DestructionListener {
public:
    IJointSink* sink = nullptr;
    // CreateJoint adds to this list; SayGoodbye and ForgetJoint take out. DestroyGearsOver
    // searches it for gears.
    std::vector<Joint*> joints; // every joint of the world
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}
};

// The Box2D world keeps plain pointers to the filter and the two listeners, so they live in the
// same allocation and last as long as the world uses them.
struct World::Impl {
    b2World world;
    FilterWords filter;
    ContactForwarder contacts;
    JointFarewell farewell;
    Particles* particles = nullptr;
    explicit Impl(Vec gravity) : world(B2(gravity)) {}
};

// The frequency and damping ratio stay here as the caller gave them, because Box2D stores only the
// stiffness and damping worked out from them. The two gear pointers are not owned;
// DestroyGearsOver compares them to find gears that depend on a joint.
struct Joint::Impl {
    b2Joint* joint;
    JointKind kind;
    float frequency;
    float dampingRatio;
    Joint* gearA;
    Joint* gearB;
};

struct Body::Impl {
    b2Body* body;
    World* world;
    // The caller's own value, kept here because the Box2D user data slot is taken by the pointer
    // to the Body.
    uintptr_t user;
    std::vector<Fixture*> fixtures;
};

// Keeps its own copy of the shape as given, which debug drawing and GetShape use, since the pieces
// no longer show the original outline. Density is stored too, so it can be read back even when
// there are no pieces.
struct Fixture::Impl {
    Body* body;
    Shape shape;
    Filter filter;
    float density;
    // Owned by the Box2D body. Empty when the shape was too degenerate to build, for example a
    // polygon whose points lie on one line.
    std::vector<b2Fixture*> pieces;
};

void SetCheckHandler(CheckHandler handler) { s_checkHandler = handler; }

// Hands the condition back so callers can bail out in the same expression. With no handler set a
// failure is not reported, but the caller still sees false.
bool Check(bool condition, const wchar_t* text)
{
    if (!condition && s_checkHandler != nullptr) s_checkHandler(text);
    return condition;
}

bool Filter_ShouldCollide(const Filter& a, const Filter& b)
{
    // A shared non-zero group overrides the masks: two fixtures in group 3 collide, two in group
    // -3 do not.
    if (a.group == b.group && a.group != 0) return a.group > 0;
    // Both sides must agree. With categories 1 and 2, masks 2 and 1 collide; masks 2 and 4 do not,
    // because the second does not accept category 1.
    return (a.mask & b.category) != 0 && (b.mask & a.category) != 0;
}

// ---- world ------------------------------------------------------------------

World::World(Vec gravity) : m_impl(new Impl(gravity))
{
    m_impl->world.SetContactFilter(&m_impl->filter);
    m_impl->world.SetContactListener(&m_impl->contacts);
    m_impl->world.SetDestructionListener(&m_impl->farewell);
    m_impl->particles = new Particles(this);
}

World::~World()
{
    // Bodies go through DestroyBody rather than being left to Box2D, so that the fixture, joint
    // and body handles are freed as well. Bodies() returns a copy, which allows the list to shrink
    // during the loop. A joint sink that is still set hears of the joints that go, so it must
    // outlive the world or be cleared first.
    for (Body* body : Bodies()) DestroyBody(body);
    delete m_impl->particles;
    delete m_impl;
}

void World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    m_impl->world.Step(dt, velocityIterations, positionIterations);
    // Particles move after the bodies, once Box2D has finished its step and released the lock.
    m_impl->particles->Step(dt);
}

Particles& World::GetParticles() { return *m_impl->particles; }

void World::ClearForces() { m_impl->world.ClearForces(); }
Vec World::GetGravity() const { return Ours(m_impl->world.GetGravity()); }
void World::SetGravity(Vec gravity) { m_impl->world.SetGravity(B2(gravity)); }
bool World::IsLocked() const { return m_impl->world.IsLocked(); }
void World::SetContactSink(IContactSink* sink) { m_impl->contacts.sink = sink; }

Body* World::CreateBody(const BodyDef& def)
{
    if (!Check(!IsLocked(), L"IsLocked() == false")) return nullptr;
    b2BodyDef b2def;
    b2def.type = b2BodyType(def.type);
    b2def.position = B2(def.position);
    b2def.angle = def.angle;
    b2def.linearDamping = def.linearDamping;
    b2def.angularDamping = def.angularDamping;
    b2def.awake = def.awake;
    Body* body = new Body();
    // The Impl starts without a Box2D body because the handle has to exist first: its address goes
    // into the definition that Box2D creates the body from.
    body->m_impl = new Body::Impl{nullptr, this, def.user, {}};
    b2def.userData.pointer = reinterpret_cast<uintptr_t>(body);
    body->m_impl->body = m_impl->world.CreateBody(&b2def);
    return body;
}

void World::DestroyBody(Body* body)
{
    // A null body is ignored quietly; a locked world is reported through the check handler and the
    // body stays.
    if (body == nullptr || !Check(!IsLocked(), L"IsLocked() == false")) return;
    // A gear over one of these joints would keep pointing at it.
    for (Joint* joint : body->Joints()) DestroyGearsOver(joint);
    // Only the handles are freed here; Box2D removes the pieces together with the body below.
    // Their user data dangles in between, so the listener callbacks Box2D makes while destroying a
    // body must not look up a fixture's owner.
    for (Fixture* fixture : body->m_impl->fixtures) {
        delete fixture->m_impl;
        delete fixture;
    }
    // Box2D calls SayGoodbye for the joints still attached, and that frees their handles. This has
    // to come before the Impl is deleted, since the Box2D body is read from it.
    m_impl->world.DestroyBody(body->m_impl->body);
    delete body->m_impl;
    delete body;
}

std::vector<Body*> World::Bodies() const
{
    std::vector<Body*> bodies;
    for (b2Body* body = m_impl->world.GetBodyList(); body != nullptr; body = body->GetNext()) bodies.push_back(Owner(body));
    return bodies;
}

// Finds candidates, not exact hits: Box2D compares its slightly enlarged bounding boxes with the
// query box, so a listed fixture may not reach into the box itself.
std::vector<Fixture*> World::QueryBox(Vec lower, Vec upper) const
{
    struct Collect : b2QueryCallback {
        std::vector<Fixture*> found;
        bool ReportFixture(b2Fixture* piece) override
        {
            // A fixture cut into several pieces can be met several times, but is listed once.
            if (std::find(found.begin(), found.end(), Owner(piece)) == found.end()) found.push_back(Owner(piece));
            // Returning true tells Box2D to go on with the search.
            return true;
        }
    } collect;
    b2AABB box;
    box.lowerBound = B2(lower);
    box.upperBound = B2(upper);
    m_impl->world.QueryAABB(&collect, box);
    return collect.found;
}

// Box2D's debug colours; the outlines are the engine's shapes, not the
// pieces they were cut into.
void World::DrawDebug(uint32_t bits, IDebugSink* sink)
{
    for (b2Body* b = m_impl->world.GetBodyList(); b != nullptr; b = b->GetNext()) {
        const b2Transform& xf = b->GetTransform();
        if ((bits & DRAW_SHAPES) != 0) {
            // The first matching state wins: a disabled static body gets the disabled colour, and
            // the sleeping colour is left for dynamic bodies.
            Colour colour{0.9f, 0.7f, 0.7f};
            if (!b->IsEnabled())
                colour = {0.5f, 0.5f, 0.3f};
            else if (b->GetType() == b2_staticBody)
                colour = {0.5f, 0.9f, 0.5f};
            else if (b->GetType() == b2_kinematicBody)
                colour = {0.5f, 0.5f, 0.9f};
            else if (!b->IsAwake())
                colour = {0.6f, 0.6f, 0.6f};
            for (Fixture* fixture : Owner(b)->Fixtures()) {
                const Shape& shape = fixture->GetShape();
                std::vector<Vec> points;
                // Shape points are stored relative to the body, so they go through its transform
                // before drawing.
                for (Vec p : shape.points) points.push_back(Ours(b2Mul(xf, B2(p))));
                switch (shape.kind) {
                case SHAPE_CIRCLE:
                    sink->DrawSolidCircle(Ours(b2Mul(xf, B2(shape.centre))), shape.radius, Ours(xf.q.GetXAxis()), colour);
                    break;
                case SHAPE_BOX:
                case SHAPE_POLYGON: {
                    // The hull is what collides; in Box2D's winding.
                    std::vector<Vec> hull = Shape_Hull(shape.points);
                    for (Vec& p : hull) p = Ours(b2Mul(xf, B2(p)));
                    sink->DrawSolidPolygon(hull.data(), int32_t(hull.size()), colour);
                    break;
                }
                case SHAPE_EDGE:
                case SHAPE_CHAIN:
                    for (size_t i = 0; i + 1 < points.size(); ++i) sink->DrawSegment(points[i], points[i + 1], colour);
                    // The closing segment follows the same rule as ChainPieces: a loop of two
                    // points isn't closed.
                    if (shape.kind == SHAPE_CHAIN && shape.loop && points.size() > 2) sink->DrawSegment(points.back(), points.front(), colour);
                    break;
                default:
                    break;
                }
            }
        }
        if ((bits & DRAW_AABBS) != 0) {
            // Boxes are drawn per piece, so a polygon cut in two shows two. Child 0 is enough
            // because circles, polygons and edges have a single child in Box2D.
            for (b2Fixture* piece = b->GetFixtureList(); piece != nullptr; piece = piece->GetNext()) {
                const b2AABB& box = piece->GetAABB(0);
                const Vec corners[4] = {Ours(box.lowerBound), {box.upperBound.x, box.lowerBound.y}, Ours(box.upperBound), {box.lowerBound.x, box.upperBound.y}};
                sink->DrawPolygon(corners, 4, {0.9f, 0.3f, 0.9f});
            }
        }
        if ((bits & DRAW_CENTRES) != 0) sink->DrawTransform({Ours(b->GetWorldCenter()), b->GetAngle()});
    }
    // Box2D's joint lines: each body's origin to its anchor, and anchor to anchor.
    if ((bits & DRAW_JOINTS) == 0) return;
    for (b2Joint* j = m_impl->world.GetJointList(); j != nullptr; j = j->GetNext()) {
        const Colour colour{0.5f, 0.8f, 0.8f};
        const Vec a = Ours(j->GetAnchorA()), b = Ours(j->GetAnchorB());
        sink->DrawSegment(Ours(j->GetBodyA()->GetPosition()), a, colour);
        sink->DrawSegment(a, b, colour);
        sink->DrawSegment(Ours(j->GetBodyB()->GetPosition()), b, colour);
    }
}

void World::SetJointSink(IJointSink* sink) { m_impl->farewell.sink = sink; }

// ---- joints -------------------------------------------------------------------

namespace {

Joint* OwnerOf(b2Joint* joint) { return reinterpret_cast<Joint*>(joint->GetUserData().pointer); }

// Converts a frequency in hertz and a damping ratio into Box2D's stiffness and damping, using the
// bodies' masses, or their inertias when angular. For two dynamic bodies of mass 2 the effective
// mass is 1, so 0.5 Hz with ratio 0.5 gives a stiffness of about 9.87 and a damping of about 3.14.
// A frequency of 0 gives 0 for both.
void SpringOf(const JointDef& def, const b2Body* a, const b2Body* b, bool angular, float* stiffness, float* damping)
{
    if (angular)
        b2AngularStiffness(*stiffness, *damping, def.frequency, def.dampingRatio, a, b);
    else
        b2LinearStiffness(*stiffness, *damping, def.frequency, def.dampingRatio, a, b);
}

// A distance joint that stays rigid: the length, minimum and maximum move
// together, in the order the clamps allow.
void SetRigidLength(b2DistanceJoint* joint, float length)
{
    // Box2D keeps the maximum from falling below the minimum and the minimum from rising above the
    // maximum. Going from 2 to 5, the maximum must move first or the minimum would stop at 2;
    // going from 5 to 2, the minimum must move first or the maximum would stay at 5.
    if (length >= joint->GetMaxLength()) {
        joint->SetMaxLength(length);
        joint->SetMinLength(length);
    } else {
        joint->SetMinLength(length);
        joint->SetMaxLength(length);
    }
    joint->SetLength(length);
}

b2Vec2 LocalPoint(const b2Body* body, Vec world) { return body->GetLocalPoint(B2(world)); }

} // namespace

// Box2D calls this for joints that go because a body is destroyed, not for an explicit
// DestroyJoint, so a handle is freed either here or in ForgetJoint. The sink is told first, while
// the handle and the Box2D joint still exist.
void JointFarewell::SayGoodbye(b2Joint* joint)
{
    Joint* ours = OwnerOf(joint);
    if (sink != nullptr) sink->JointGone(ours);
    std::erase(joints, ours);
    delete ours->m_impl;
    delete ours;
}

Joint* World::CreateJoint(const JointDef& def)
{
    if (!Check(!IsLocked(), L"IsLocked() == false")) return nullptr;
    // Both bodies must be given, for a gear as well; they are read without a null test.
    b2Body* a = def.a->m_impl->body;
    b2Body* b = def.b->m_impl->body;
    Joint* joint = new Joint();
    joint->m_impl = new Joint::Impl{nullptr, def.kind, def.frequency, def.dampingRatio, def.jointA, def.jointB};
    // Fills in what the kinds have in common and creates the joint at once, so settings made on
    // the definition after this call would be lost. The user data is set before creation so that
    // OwnerOf works from the start.
    auto make = [&](b2JointDef& kit) {
        kit.collideConnected = def.collide;
        kit.userData.pointer = reinterpret_cast<uintptr_t>(joint);
        joint->m_impl->joint = m_impl->world.CreateJoint(&kit);
    };
    switch (def.kind) {
    case JOINT_DISTANCE: {
        b2DistanceJointDef kit;
        // Takes world anchors and derives the local anchors and the length from where the bodies
        // stand now.
        kit.Initialize(a, b, B2(def.anchorA), B2(def.anchorB));
        SpringOf(def, a, b, false, &kit.stiffness, &kit.damping);
        make(kit);
        break;
    }
    case JOINT_ROPE: {
        // A distance joint slack up to its maximum and without a spring.
        b2DistanceJointDef kit;
        kit.bodyA = a;
        kit.bodyB = b;
        kit.localAnchorA = LocalPoint(a, def.anchorA);
        kit.localAnchorB = LocalPoint(b, def.anchorB);
        kit.minLength = b2_linearSlop;
        // The maximum is held at or above the minimum, which std::clamp on the next line requires:
        // a requested length of 0 becomes the slop.
        kit.maxLength = std::max(def.maxLength, b2_linearSlop);
        kit.length = std::clamp(b2Distance(B2(def.anchorA), B2(def.anchorB)), kit.minLength, kit.maxLength);
        kit.stiffness = 0;
        kit.damping = 0;
        make(kit);
        break;
    }
    case JOINT_REVOLUTE: {
        b2RevoluteJointDef kit;
        // Also records the bodies' present relative angle as zero, so the limits, in radians,
        // count from the pose at creation.
        kit.Initialize(a, b, B2(def.anchorA));
        kit.enableLimit = def.enableLimit;
        kit.lowerAngle = def.lower;
        kit.upperAngle = def.upper;
        kit.enableMotor = def.enableMotor;
        kit.motorSpeed = def.motorSpeed;
        kit.maxMotorTorque = def.maxMotor;
        make(kit);
        break;
    }
    case JOINT_PRISMATIC: {
        b2PrismaticJointDef kit;
        kit.Initialize(a, b, B2(def.anchorA), B2(def.axis));
        kit.enableLimit = def.enableLimit;
        kit.lowerTranslation = def.lower;
        kit.upperTranslation = def.upper;
        kit.enableMotor = def.enableMotor;
        kit.maxMotorForce = def.maxMotor;
        kit.motorSpeed = def.motorSpeed;
        make(kit);
        break;
    }
    case JOINT_PULLEY: {
        b2PulleyJointDef kit;
        kit.Initialize(a, b, B2(def.groundA), B2(def.groundB), B2(def.anchorA), B2(def.anchorB), def.ratio);
        make(kit);
        break;
    }
    case JOINT_WHEEL: {
        b2WheelJointDef kit;
        kit.Initialize(a, b, B2(def.anchorA), B2(def.axis));
        kit.enableMotor = def.enableMotor;
        kit.maxMotorTorque = def.maxMotor;
        kit.motorSpeed = def.motorSpeed;
        SpringOf(def, a, b, false, &kit.stiffness, &kit.damping);
        make(kit);
        break;
    }
    case JOINT_WELD: {
        b2WeldJointDef kit;
        kit.Initialize(a, b, B2(def.anchorA));
        // Must follow Initialize, which sets the reference angle from the bodies' current angles
        // and would overwrite this one.
        kit.referenceAngle = def.referenceAngle;
        SpringOf(def, a, b, true, &kit.stiffness, &kit.damping);
        make(kit);
        break;
    }
    case JOINT_FRICTION: {
        b2FrictionJointDef kit;
        kit.Initialize(a, b, B2(def.anchorA));
        kit.maxForce = def.maxForce;
        kit.maxTorque = def.maxTorque;
        make(kit);
        break;
    }
    case JOINT_GEAR: {
        auto geared = [](const Joint* j) { return j != nullptr && (j->GetKind() == JOINT_REVOLUTE || j->GetKind() == JOINT_PRISMATIC); };
        // Box2D can gear only revolute and prismatic joints. Anything else, null included, leaves
        // the joint unmade, and the cleanup below returns null.
        if (!geared(def.jointA) || !geared(def.jointB)) break;
        b2GearJointDef kit;
        kit.bodyA = a;
        kit.bodyB = b;
        kit.joint1 = def.jointA->m_impl->joint;
        kit.joint2 = def.jointB->m_impl->joint;
        kit.ratio = def.ratio;
        make(kit);
        break;
    }
    }
    // The pointer is set only by make, so null here means that no Box2D joint was created: a
    // refused gear or an unknown kind.
    if (joint->m_impl->joint != nullptr) {
        m_impl->farewell.joints.push_back(joint);
        return joint;
    }
    delete joint->m_impl;
    delete joint;
    return nullptr;
}

// Box2D ties a gear to two bodies, but the gear also reads the two joints it couples, whose other
// ends may be different bodies. It therefore has to go before either joint. The argument is only
// compared, not followed, because DestroyBody may pass a gear that an earlier round of its loop
// has already freed.
void World::DestroyGearsOver(Joint* joint)
{
    // Loops over a copy because ForgetJoint erases from the live list.
    for (Joint* gear : std::vector<Joint*>(m_impl->farewell.joints)) {
        if (gear->m_impl->gearA != joint && gear->m_impl->gearB != joint) continue;
        // The caller asked for another joint or a body to go, so the sink has to be told of the
        // gear. DestroyJoint does not report the joint it was asked to destroy.
        if (m_impl->farewell.sink != nullptr) m_impl->farewell.sink->JointGone(gear);
        ForgetJoint(gear);
    }
}

// Frees a joint on our own request. Box2D makes no farewell call in this case, so the list entry
// and the handle are cleaned up here; the Box2D joint goes first because its pointer is read from
// the Impl.
void World::ForgetJoint(Joint* joint)
{
    std::erase(m_impl->farewell.joints, joint);
    m_impl->world.DestroyJoint(joint->m_impl->joint);
    delete joint->m_impl;
    delete joint;
}

void World::DestroyJoint(Joint* joint)
{
    if (!Check(!IsLocked(), L"IsLocked() == false")) return;
    DestroyGearsOver(joint);
    ForgetJoint(joint);
}

JointKind Joint::GetKind() const { return m_impl->kind; }
Body* Joint::GetBodyA() const { return Owner(m_impl->joint->GetBodyA()); }
Body* Joint::GetBodyB() const { return Owner(m_impl->joint->GetBodyB()); }
Vec Joint::GetAnchorA() const { return Ours(m_impl->joint->GetAnchorA()); }
Vec Joint::GetAnchorB() const { return Ours(m_impl->joint->GetAnchorB()); }
Vec Joint::GetGroundAnchorA() const
{
    // The kind guards the cast; for a joint that is not a pulley the result is a default Vec.
    return m_impl->kind == JOINT_PULLEY ? Ours(static_cast<b2PulleyJoint*>(m_impl->joint)->GetGroundAnchorA()) : Vec{};
}
Vec Joint::GetGroundAnchorB() const
{
    return m_impl->kind == JOINT_PULLEY ? Ours(static_cast<b2PulleyJoint*>(m_impl->joint)->GetGroundAnchorB()) : Vec{};
}

void Joint::EnableMotor(bool on)
{
    b2Joint* joint = m_impl->joint;
    switch (m_impl->kind) {
    case JOINT_REVOLUTE: static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
    case JOINT_PRISMATIC: static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
    case JOINT_WHEEL: static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
    // Kinds without a motor return here, before their bodies are woken.
    default: return;
    }
    // Wakes both bodies even when the setting did not change, so a sleeping pair responds to the
    // motor.
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Reads one property by number; a code that doesn't fit the joint's kind gives 0. Positions,
// translations and lengths are divided by s, so with s = 0.1 an anchor at x = 2.5 reads 25, and s
// must not be 0. Speeds, forces and torques are not divided.
float Joint::GetValue(int32_t code, float s, float inverseStep) const
{
    b2Joint* j = m_impl->joint;
    const JointKind kind = m_impl->kind;
    // Cast only once the kind is known: the joint is of one kind alone.
    const auto revolute = [j] { return static_cast<b2RevoluteJoint*>(j); };
    const auto prismatic = [j] { return static_cast<b2PrismaticJoint*>(j); };
    const auto wheel = [j] { return static_cast<b2WheelJoint*>(j); };
    switch (code) {
    case 0: return j->GetAnchorA().x / s;
    case 1: return j->GetAnchorA().y / s;
    case 2: return j->GetAnchorB().x / s;
    case 3: return j->GetAnchorB().y / s;
    // Box2D keeps impulses, and inverseStep turns them into forces: an impulse of 0.5 at 60 steps
    // a second reads as 30.
    case 4: return j->GetReactionForce(inverseStep).x;
    case 5: return j->GetReactionForce(inverseStep).y;
    case 6: return j->GetReactionTorque(inverseStep);
    case 7:
        if (kind == JOINT_REVOLUTE) return revolute()->GetMotorSpeed();
        if (kind == JOINT_PRISMATIC) return prismatic()->GetMotorSpeed();
        if (kind == JOINT_WHEEL) return wheel()->GetMotorSpeed();
        return 0;
    case 8:
        // In radians, as is the reference angle below, whereas the limits under codes 19 and 20
        // are in degrees.
        if (kind == JOINT_REVOLUTE) return revolute()->GetJointAngle();
        if (kind == JOINT_WELD) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
        return 0;
    case 9:
        if (kind == JOINT_REVOLUTE) return revolute()->GetMotorTorque(inverseStep);
        if (kind == JOINT_WHEEL) return wheel()->GetMotorTorque(inverseStep);
        return 0;
    case 10:
        if (kind == JOINT_REVOLUTE) return revolute()->GetMaxMotorTorque();
        if (kind == JOINT_WHEEL) return wheel()->GetMaxMotorTorque();
        return 0;
    case 11:
        if (kind == JOINT_PRISMATIC) return prismatic()->GetJointTranslation() / s;
        if (kind == JOINT_WHEEL) return wheel()->GetJointTranslation() / s;
        return 0;
    case 12:
        if (kind == JOINT_PRISMATIC) return prismatic()->GetJointSpeed();
        if (kind == JOINT_WHEEL) return wheel()->GetJointLinearSpeed();
        return 0;
    case 13: return kind == JOINT_PRISMATIC ? prismatic()->GetMotorForce(inverseStep) : 0;
    case 14: return kind == JOINT_PRISMATIC ? prismatic()->GetMaxMotorForce() : 0;
    case 15:
        if (kind == JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(j)->GetLength() / s;
        if (kind == JOINT_PULLEY) return static_cast<b2PulleyJoint*>(j)->GetLengthA() / s;
        return 0;
    case 16: return kind == JOINT_PULLEY ? static_cast<b2PulleyJoint*>(j)->GetLengthB() / s : 0;
    // Codes 17 and 18 return the settings as given, since Box2D holds just the converted values.
    case 17: return kind == JOINT_DISTANCE || kind == JOINT_WHEEL || kind == JOINT_WELD ? m_impl->dampingRatio : 0;
    case 18: return kind == JOINT_DISTANCE || kind == JOINT_WHEEL || kind == JOINT_WELD ? m_impl->frequency : 0;
    case 19: return kind == JOINT_REVOLUTE ? revolute()->GetLowerLimit() * 180.0f / b2_pi : 0;
    case 20: return kind == JOINT_REVOLUTE ? revolute()->GetUpperLimit() * 180.0f / b2_pi : 0;
    case 21: return kind == JOINT_REVOLUTE && revolute()->IsLimitEnabled() ? 1.0f : 0.0f;
    // A rope is a Box2D distance joint underneath. The kind keeps the two apart, so code 15 gives
    // 0 for a rope and code 22 gives 0 for a distance joint.
    case 22: return kind == JOINT_ROPE ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() / s : 0;
    case 23: return kind == JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxTorque() : 0;
    case 24: return kind == JOINT_FRICTION ? static_cast<b2FrictionJoint*>(j)->GetMaxForce() : 0;
    default: return 0;
    }
}

// The spring settings are kept as given and converted for Box2D.
void Joint::SetSpring()
{
    b2Joint* j = m_impl->joint;
    JointDef def;
    def.frequency = m_impl->frequency;
    def.dampingRatio = m_impl->dampingRatio;
    float stiffness = 0, damping = 0;
    // Works with the bodies' masses at this moment. Only a weld springs by angle, so it alone
    // takes the angular conversion.
    SpringOf(def, j->GetBodyA(), j->GetBodyB(), m_impl->kind == JOINT_WELD, &stiffness, &damping);
    switch (m_impl->kind) {
    case JOINT_DISTANCE:
        static_cast<b2DistanceJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2DistanceJoint*>(j)->SetDamping(damping);
        break;
    case JOINT_WHEEL:
        static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(j)->SetDamping(damping);
        break;
    case JOINT_WELD:
        static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(j)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// Sets a property under the same numbers GetValue uses; codes that can't be set, or don't fit the
// kind, are ignored. There is no scale here, so lengths must come in world units.
void Joint::SetValue(int32_t code, float value)
{
    b2Joint* j = m_impl->joint;
    const JointKind kind = m_impl->kind;
    // Cast only once the kind is known: the joint is of one kind alone.
    const auto revolute = [j] { return static_cast<b2RevoluteJoint*>(j); };
    const bool sprung = kind == JOINT_DISTANCE || kind == JOINT_WHEEL || kind == JOINT_WELD;
    switch (code) {
    case 7:
        if (kind != JOINT_REVOLUTE && kind != JOINT_PRISMATIC && kind != JOINT_WHEEL) return;
        // Both bodies are woken even if the speed stays the same, so that a resting pair starts to
        // follow the motor.
        j->GetBodyA()->SetAwake(true);
        j->GetBodyB()->SetAwake(true);
        if (kind == JOINT_REVOLUTE) revolute()->SetMotorSpeed(value);
        if (kind == JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
        if (kind == JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
        return;
    case 10:
        if (kind == JOINT_REVOLUTE) revolute()->SetMaxMotorTorque(value);
        if (kind == JOINT_WHEEL) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
        return;
    case 14:
        if (kind == JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
        return;
    case 15:
        if (kind == JOINT_DISTANCE) SetRigidLength(static_cast<b2DistanceJoint*>(j), value);
        return;
    case 17:
    case 18:
        if (!sprung) return;
        (code == 17 ? m_impl->dampingRatio : m_impl->frequency) = value;
        // Stiffness and damping both depend on the frequency, and damping on the ratio too, so the
        // pair is recomputed whichever setting changed.
        SetSpring();
        return;
    case 19:
        // Degrees to radians, so 90 becomes about 1.571. Box2D sets the two limits together, so
        // the other is read back and passed on unchanged. It expects lower not to exceed upper at
        // each call: to go from 0...10 to 20...30, raise the upper limit first.
        if (kind == JOINT_REVOLUTE) revolute()->SetLimits(value * b2_pi / 180.0f, revolute()->GetUpperLimit());
        return;
    case 20:
        if (kind == JOINT_REVOLUTE) revolute()->SetLimits(revolute()->GetLowerLimit(), value * b2_pi / 180.0f);
        return;
    case 21:
        if (kind == JOINT_REVOLUTE) revolute()->EnableLimit(value > 0.5f);
        return;
    case 22:
        // Box2D doesn't let the maximum fall below the minimum, which CreateJoint set to the slop.
        if (kind == JOINT_ROPE) static_cast<b2DistanceJoint*>(j)->SetMaxLength(value);
        return;
    case 23:
        if (kind == JOINT_FRICTION) static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
        return;
    case 24:
        if (kind == JOINT_FRICTION) static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
        return;
    default:
        return;
    }
}

// ---- body -------------------------------------------------------------------

uintptr_t Body::User() const { return m_impl->user; }

Fixture* Body::CreateFixture(const FixtureDef& def)
{
    if (!Check(!m_impl->world->IsLocked(), L"IsLocked() == false") || def.shape == nullptr) return nullptr;
    Fixture* fixture = new Fixture();
    // Copies the shape, so the caller's may be released after the call.
    fixture->m_impl = new Fixture::Impl{this, *def.shape, def.filter, def.density, {}};
    b2FixtureDef b2def;
    b2def.friction = def.friction;
    b2def.restitution = def.restitution;
    b2def.density = def.density;
    b2def.isSensor = def.sensor;
    b2def.userData.pointer = reinterpret_cast<uintptr_t>(fixture);
    // One definition serves the whole fixture, with just the shape pointer changing. Box2D clones
    // the shape on creation, so the local circle or piece may go out of scope afterwards. The
    // shared user data leads from a piece back to this fixture.
    auto add = [&](const b2Shape& piece) {
        b2def.shape = &piece;
        fixture->m_impl->pieces.push_back(m_impl->body->CreateFixture(&b2def));
    };
    const Shape& shape = *def.shape;
    switch (shape.kind) {
    case SHAPE_CIRCLE: {
        b2CircleShape circle;
        circle.m_p = B2(shape.centre);
        circle.m_radius = shape.radius;
        add(circle);
        break;
    }
    case SHAPE_BOX:
    case SHAPE_POLYGON:
        for (const b2PolygonShape& piece : PolygonPieces(shape)) add(piece);
        break;
    case SHAPE_EDGE:
    case SHAPE_CHAIN:
        for (const b2EdgeShape& piece : ChainPieces(shape)) add(piece);
        break;
    default:
        break;
    }
    // A fixture with no pieces is listed and returned too: it collides with nothing, reads
    // friction and restitution as 0 and is not a sensor.
    m_impl->fixtures.push_back(fixture);
    return fixture;
}

void Body::DestroyFixture(Fixture* fixture)
{
    // The membership test comes first, so null, a fixture of another body or one already removed
    // is ignored without being dereferenced and without a report.
    if (!HasFixture(fixture) || !Check(!m_impl->world->IsLocked(), L"IsLocked() == false")) return;
    // Needs the piece list from the Impl, so it precedes the deletes. Box2D recomputes the body's
    // mass as pieces leave.
    for (b2Fixture* piece : fixture->m_impl->pieces) m_impl->body->DestroyFixture(piece);
    std::erase(m_impl->fixtures, fixture);
    delete fixture->m_impl;
    delete fixture;
}

bool Body::HasFixture(const Fixture* fixture) const
{
    return std::find(m_impl->fixtures.begin(), m_impl->fixtures.end(), fixture) != m_impl->fixtures.end();
}

const std::vector<Fixture*>& Body::Fixtures() const { return m_impl->fixtures; }

BodyType Body::GetType() const { return BodyType(m_impl->body->GetType()); }
void Body::SetType(BodyType type) { m_impl->body->SetType(b2BodyType(type)); }
Transform Body::GetTransform() const { return {Ours(m_impl->body->GetPosition()), m_impl->body->GetAngle()}; }
void Body::SetTransform(Vec position, float angle) { m_impl->body->SetTransform(B2(position), angle); }
Vec Body::GetWorldCentre() const { return Ours(m_impl->body->GetWorldCenter()); }
Vec Body::GetLinearVelocity() const { return Ours(m_impl->body->GetLinearVelocity()); }
void Body::SetLinearVelocity(Vec velocity) { m_impl->body->SetLinearVelocity(B2(velocity)); }
float Body::GetAngularVelocity() const { return m_impl->body->GetAngularVelocity(); }
void Body::SetAngularVelocity(float velocity) { m_impl->body->SetAngularVelocity(velocity); }
float Body::GetLinearDamping() const { return m_impl->body->GetLinearDamping(); }
void Body::SetLinearDamping(float value) { m_impl->body->SetLinearDamping(value); }
float Body::GetAngularDamping() const { return m_impl->body->GetAngularDamping(); }
void Body::SetAngularDamping(float value) { m_impl->body->SetAngularDamping(value); }
bool Body::IsAwake() const { return m_impl->body->IsAwake(); }
// Box2D's SetAwake(true) resets the sleep time and sets the flag.
void Body::Wake()
{
    // A body already awake is left alone, so its sleep timer runs on and repeated calls don't keep
    // it from falling asleep.
    if (!m_impl->body->IsAwake()) m_impl->body->SetAwake(true);
}
bool Body::IsBullet() const { return m_impl->body->IsBullet(); }
void Body::SetBullet(bool on) { m_impl->body->SetBullet(on); }
bool Body::IsFixedRotation() const { return m_impl->body->IsFixedRotation(); }
void Body::SetFixedRotation(bool on) { m_impl->body->SetFixedRotation(on); }
bool Body::IsEnabled() const { return m_impl->body->IsEnabled(); }
void Body::SetEnabled(bool on) { m_impl->body->SetEnabled(on); }
float Body::GetMass() const { return m_impl->body->GetMass(); }
float Body::GetInertia() const { return m_impl->body->GetInertia(); }

// Box2D takes the inertia about the body's origin, not its centre of mass: mass 2 with its centre
// at (1,0) and inertia 5 leaves 3 about the centre. The values apply to dynamic bodies and last
// until the mass is recomputed, as by ResetMassData or a fixture's SetDensity.
void Body::SetMassData(const MassData& data)
{
    b2MassData mass;
    mass.mass = data.mass;
    mass.center = B2(data.centre);
    mass.I = data.inertia;
    m_impl->body->SetMassData(&mass);
}

void Body::ResetMassData() { m_impl->body->ResetMassData(); }
Vec Body::WorldPoint(Vec local) const { return Ours(m_impl->body->GetWorldPoint(B2(local))); }
Vec Body::WorldVector(Vec local) const { return Ours(m_impl->body->GetWorldVector(B2(local))); }
// The point is in world coordinates, and a force off the centre of mass also turns the body. The
// final true wakes a sleeping body, here and in the three calls below.
void Body::ApplyForce(Vec force, Vec point) { m_impl->body->ApplyForce(B2(force), B2(point), true); }
void Body::ApplyImpulse(Vec impulse, Vec point) { m_impl->body->ApplyLinearImpulse(B2(impulse), B2(point), true); }
void Body::ApplyTorque(float torque) { m_impl->body->ApplyTorque(torque, true); }
void Body::ApplyAngularImpulse(float impulse) { m_impl->body->ApplyAngularImpulse(impulse, true); }

// Returns a copy, so joints may be destroyed while it is walked. Gears appear too when Box2D has
// tied them to this body.
std::vector<Joint*> Body::Joints() const
{
    std::vector<Joint*> joints;
    for (b2JointEdge* edge = m_impl->body->GetJointList(); edge != nullptr; edge = edge->next) joints.push_back(OwnerOf(edge->joint));
    return joints;
}

// ---- fixture ----------------------------------------------------------------

Body* Fixture::GetBody() const { return m_impl->body; }
const Shape& Fixture::GetShape() const { return m_impl->shape; }
// The pieces were made from one definition, so the first answers for the fixture; the same holds
// for friction and restitution.
bool Fixture::IsSensor() const { return !m_impl->pieces.empty() && m_impl->pieces.front()->IsSensor(); }
float Fixture::GetDensity() const { return m_impl->density; }

void Fixture::SetDensity(float value)
{
    m_impl->density = value;
    for (b2Fixture* piece : m_impl->pieces) piece->SetDensity(value);
    // Setting the density on a piece does not change the body's mass by itself. This recomputes it
    // from the fixtures and replaces values given through SetMassData.
    m_impl->body->ResetMassData();
}

float Fixture::GetFriction() const { return m_impl->pieces.empty() ? 0.0f : m_impl->pieces.front()->GetFriction(); }
void Fixture::SetFriction(float value)
{
    // Contacts that already exist keep the friction mixed when they were made; new contacts take
    // the new value. Restitution behaves the same way.
    for (b2Fixture* piece : m_impl->pieces) piece->SetFriction(value);
}
float Fixture::GetRestitution() const { return m_impl->pieces.empty() ? 0.0f : m_impl->pieces.front()->GetRestitution(); }
void Fixture::SetRestitution(float value)
{
    for (b2Fixture* piece : m_impl->pieces) piece->SetRestitution(value);
}
const Filter& Fixture::GetFilter() const { return m_impl->filter; }

void Fixture::SetFilter(const Filter& filter)
{
    // Stored before the pieces are refiltered, because FilterWords reads the words from here.
    // Refilter makes Box2D ask again about existing contacts and look for new pairs in a later
    // step.
    m_impl->filter = filter;
    for (b2Fixture* piece : m_impl->pieces) piece->Refilter();
}

// Finds the nearest hit among the pieces. On a miss the result is left untouched; on a hit the
// point is p1 + fraction * (p2 - p1).
bool Fixture::RayCast(Vec p1, Vec p2, float maxFraction, RayHit* hit) const
{
    b2RayCastInput input;
    input.p1 = B2(p1);
    input.p2 = B2(p2);
    input.maxFraction = maxFraction;
    bool found = false;
    for (b2Fixture* piece : m_impl->pieces) {
        b2RayCastOutput output;
        if (!piece->RayCast(&output, input, 0)) continue;
        // Testing found first means the caller's initial fraction is not read. Hits at 0.6, 0.3
        // and 0.4 end with 0.3, and of equal hits the first is kept.
        if (found && output.fraction >= hit->fraction) continue;
        hit->normal = Ours(output.normal);
        hit->fraction = output.fraction;
        found = true;
    }
    return found;
}

// Tests this fixture as if its body stood at the given transform, against the other where its body
// is now. Nothing is moved, and the filter words play no part.
bool Fixture::Overlaps(const Transform& a, const Fixture& other) const
{
    const b2Transform xfA(B2(a.p), b2Rot(a.angle));
    // The outer Impl gives the other fixture's Body handle, the inner one its Box2D body.
    const b2Transform& xfB = other.m_impl->body->m_impl->body->GetTransform();
    for (b2Fixture* mine : m_impl->pieces)
        for (b2Fixture* theirs : other.m_impl->pieces)
            if (b2TestOverlap(mine->GetShape(), 0, theirs->GetShape(), 0, xfA, xfB)) return true;
    // Reached when no pair of pieces overlaps, which includes a fixture that has no pieces.
    return false;
}

} // namespace qnphys
