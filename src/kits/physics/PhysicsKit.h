// Our physics kit: rigid bodies, fixtures and contacts over Box2D, with what
// the engine needs beyond the packaged library.
//
// - Filters hold 32-bit category and mask words and a 16-bit group; our own
//   contact filter applies them (Box2D's filter words are 16 bits).
// - A polygon holds up to 32 vertices: past Box2D's 8 it becomes a fan of
//   convex pieces of one density, still one kit fixture to the engine
//   (contacts, ownership, removal, materials, ray casts, overlap, drawing).
// - Chains are two-sided edges, grouped the same way.
// - The checks the engine names run here before Box2D is called and go to a
//   replaceable handler; nothing is raised inside a Box2D call or callback.
//
// Units are Box2D's: metres, radians, seconds. Box2D allocates through its
// own allocator (malloc); the kit's records go through the engine's.
#pragma once

#include <cstdint>
#include <vector>

namespace qnphys {

struct Vec {
    float x = 0;
    float y = 0;
};

enum BodyType : int32_t { BODY_STATIC = 0, BODY_KINEMATIC = 1, BODY_DYNAMIC = 2 };
enum ShapeKind : int32_t { SHAPE_NONE, SHAPE_CIRCLE, SHAPE_BOX, SHAPE_EDGE, SHAPE_CHAIN, SHAPE_POLYGON };

inline constexpr int32_t kMaxPolygonPoints = 32;
inline constexpr float kShapeRadius = 0.01f;

// A shape as the engine describes it; the kit turns it into Box2D shapes
// when a fixture is made. A box keeps its four corners.
struct Shape {
    ShapeKind kind = SHAPE_NONE;
    float radius = 0;
    Vec centre;
    std::vector<Vec> points;
    bool loop = false;
};

struct Filter {
    uint32_t category = 1;
    uint32_t mask = 0xFFFF;
    int16_t group = 0;
};

struct FixtureDef {
    const Shape* shape = nullptr;
    float friction = 0.2f;
    float restitution = 0;
    float density = 0;
    bool sensor = false;
    Filter filter;
};

struct BodyDef {
    BodyType type = BODY_STATIC;
    Vec position;
    float angle = 0;
    float linearDamping = 0;
    float angularDamping = 0;
    bool awake = true;
    uintptr_t user = 0;
};

struct Transform {
    Vec p;
    float angle = 0;
};

struct MassData {
    float mass = 0;
    Vec centre;
    float inertia = 0;
};

// A contact's world manifold as recorded: normal and up to two points.
struct Manifold {
    int32_t pointCount = 0;
    Vec normal;
    Vec points[2];
};

struct RayHit {
    Vec normal;
    float fraction = 0;
};

class Fixture;
class Body;
class Joint;
class Particles;

// Joint kinds with the engine's numbers.
enum JointKind : int32_t {
    JOINT_REVOLUTE = 1, JOINT_PRISMATIC = 2, JOINT_DISTANCE = 3, JOINT_PULLEY = 4, JOINT_GEAR = 6,
    JOINT_WHEEL = 7, JOINT_WELD = 8, JOINT_FRICTION = 9, JOINT_ROPE = 10,
};

// What a joint is made from; anchors and ground points are world points in
// metres, angles in radians. Springs are a frequency and a damping ratio.
struct JointDef {
    JointKind kind = JOINT_DISTANCE;
    Body* a = nullptr;
    Body* b = nullptr;
    bool collide = false;
    Vec anchorA, anchorB; // the one anchor of single-anchor kinds is anchorA
    Vec axis;
    Vec groundA, groundB;
    bool enableLimit = false;
    float lower = 0, upper = 0;
    bool enableMotor = false;
    float motorSpeed = 0, maxMotor = 0; // torque, or force for a prismatic joint
    float frequency = 0, dampingRatio = 0;
    float ratio = 1;
    float referenceAngle = 0;
    float maxLength = 0;
    float maxForce = 0, maxTorque = 0;
    Joint* jointA = nullptr; // a gear's two joints
    Joint* jointB = nullptr;
};

// Told of every joint the kit destroys on its own: with a body, or a gear
// that used a joint being deleted.
class IJointSink {
public:
    virtual ~IJointSink() = default;
    virtual void JointGone(Joint* joint) = 0;
};

// Receives the contacts Box2D reports inside a step.
class IContactSink {
public:
    virtual ~IContactSink() = default;
    virtual void RecordContact(Fixture* a, Fixture* b, const Manifold& manifold) = 0;
};

// The debug drawing callbacks; colours are Box2D's float triples.
struct Colour {
    float r, g, b;
};
class IDebugSink {
public:
    virtual ~IDebugSink() = default;
    virtual void DrawPolygon(const Vec* vertices, int32_t count, Colour colour) = 0;
    virtual void DrawSolidPolygon(const Vec* vertices, int32_t count, Colour colour) = 0;
    virtual void DrawCircle(Vec centre, float radius, Colour colour) = 0;
    virtual void DrawSolidCircle(Vec centre, float radius, Vec axis, Colour colour) = 0;
    virtual void DrawSegment(Vec p1, Vec p2, Colour colour) = 0;
    virtual void DrawTransform(const Transform& transform) = 0;
};

// The kit's consistency checks: the handler gets the failed condition's
// text; by default nothing happens.
using CheckHandler = void (*)(const wchar_t* text);
void SetCheckHandler(CheckHandler handler);
// False, after the handler, when the condition fails.
bool Check(bool condition, const wchar_t* text);

// Debug draw bits of the kit (Box2D's).
enum DrawBits : uint32_t { DRAW_SHAPES = 0x1, DRAW_JOINTS = 0x2, DRAW_AABBS = 0x4, DRAW_PAIRS = 0x8, DRAW_CENTRES = 0x10 };

class World {
public:
    explicit World(Vec gravity);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Box2D's step, then the particles'.
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);
    Particles& GetParticles();
    void ClearForces();
    Vec GetGravity() const;
    void SetGravity(Vec gravity);
    bool IsLocked() const;
    // Sensors report on begin, solid contacts after each solve.
    void SetContactSink(IContactSink* sink);
    void DrawDebug(uint32_t bits, IDebugSink* sink);

    void SetJointSink(IJointSink* sink);
    // Null in a locked world, or for a gear over joints that are not
    // revolute or prismatic.
    Joint* CreateJoint(const JointDef& def);
    // The gears over it first (told to the sink), then the joint.
    void DestroyJoint(Joint* joint);

    // Null in a locked world (after the check handler).
    Body* CreateBody(const BodyDef& def);
    void DestroyBody(Body* body);
    // In Box2D's order (last created first).
    std::vector<Body*> Bodies() const;
    // Fixtures whose bounding boxes overlap the box.
    std::vector<Fixture*> QueryBox(Vec lower, Vec upper) const;

    struct Impl;
    Impl* m_impl;

private:
    void DestroyGearsOver(Joint* joint);
    void ForgetJoint(Joint* joint);
};

class Body {
public:
    uintptr_t User() const;

    Fixture* CreateFixture(const FixtureDef& def);
    void DestroyFixture(Fixture* fixture);
    bool HasFixture(const Fixture* fixture) const;
    const std::vector<Fixture*>& Fixtures() const;

    BodyType GetType() const;
    void SetType(BodyType type);
    Transform GetTransform() const;
    void SetTransform(Vec position, float angle);
    Vec GetWorldCentre() const;
    Vec GetLinearVelocity() const;
    void SetLinearVelocity(Vec velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float velocity);
    float GetLinearDamping() const;
    void SetLinearDamping(float value);
    float GetAngularDamping() const;
    void SetAngularDamping(float value);
    bool IsAwake() const;
    // Sleep time back to 0 and the awake flag set, when it was clear.
    void Wake();
    bool IsBullet() const;
    void SetBullet(bool on);
    bool IsFixedRotation() const;
    void SetFixedRotation(bool on);
    bool IsEnabled() const;
    void SetEnabled(bool on);
    float GetMass() const;
    // About the body's origin (Box2D's definition).
    float GetInertia() const;
    void SetMassData(const MassData& data);
    void ResetMassData();
    Vec WorldPoint(Vec local) const;
    Vec WorldVector(Vec local) const;

    void ApplyForce(Vec force, Vec point);
    void ApplyImpulse(Vec impulse, Vec point);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    std::vector<Joint*> Joints() const;

    struct Impl;
    Impl* m_impl;
};

class Joint {
public:
    JointKind GetKind() const;
    Body* GetBodyA() const;
    Body* GetBodyB() const;
    Vec GetAnchorA() const;
    Vec GetAnchorB() const;
    Vec GetGroundAnchorA() const;
    Vec GetGroundAnchorB() const;
    // Revolute, prismatic and wheel joints; others are left alone.
    void EnableMotor(bool on);
    // The engine's value codes 0 to 24 (lengths in metres over scale);
    // 0 and nothing for a code the kind does not have.
    float GetValue(int32_t code, float scale, float inverseStep) const;
    void SetValue(int32_t code, float value);

    struct Impl;
    Impl* m_impl;

private:
    void SetSpring();
};

class Fixture {
public:
    Body* GetBody() const;
    const Shape& GetShape() const;
    bool IsSensor() const;
    float GetDensity() const;
    void SetDensity(float value);
    float GetFriction() const;
    void SetFriction(float value);
    float GetRestitution() const;
    void SetRestitution(float value);
    const Filter& GetFilter() const;
    // Sets the words and has Box2D look at this fixture's pairs again.
    void SetFilter(const Filter& filter);
    // The nearest hit over the pieces, against the body's transform.
    bool RayCast(Vec p1, Vec p2, float maxFraction, RayHit* hit) const;
    // Any piece of this at transform a against any of other at its body's.
    bool Overlaps(const Transform& a, const Fixture& other) const;

    struct Impl;
    Impl* m_impl;
};

// The convex hull, counter-clockwise in the kit's axes (clockwise on a
// y-down screen), collinear points dropped.
std::vector<Vec> Shape_Hull(const std::vector<Vec>& points);

// Box2D's collision rule over our 32-bit words.
bool Filter_ShouldCollide(const Filter& a, const Filter& b);

} // namespace qnphys
