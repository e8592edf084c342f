// Physics: the part the instances and the physics built-in variables use.
//
// Least form until the physics world runs over the physics kit: fixture
// definitions in their table; the instance's physics record with what was
// bound to it and, in place of the kit's body, the plain fields the kit's
// body has; the world calls that bind a fixture and destroy a body; the
// world's scale and the contact it is reporting. The body setters do what
// the world does to a body (set, wake, make kinematic); nothing is
// simulated.
//
// Units: body positions in metres, angles in radians, velocities per
// second; the world's scale is metres per pixel.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

enum PhysicsShapeKind : int32_t {
    PHYSICS_SHAPE_NONE = 0,
    PHYSICS_SHAPE_CIRCLE = 1,
    PHYSICS_SHAPE_POLYGON = 2,
};

inline constexpr int32_t PHYSICS_MAX_POLYGON_POINTS = 32;

struct PhysicsPoint {
    float x;
    float y;
};

enum PhysicsBodyType : int32_t {
    PHYSICS_BODY_STATIC = 0,
    PHYSICS_BODY_KINEMATIC = 1,
    PHYSICS_BODY_DYNAMIC = 2,
};

struct PhysicsBody {
    PhysicsBodyType type = PHYSICS_BODY_DYNAMIC;
    bool awake = true;
    bool bullet = false;
    bool fixedRotation = false;
    bool active = true;
    PhysicsPoint position = {0, 0}; // the transform's origin
    float angle = 0;
    PhysicsPoint worldCenter = {0, 0};
    PhysicsPoint localCenter = {0, 0};
    PhysicsPoint linearVelocity = {0, 0};
    float angularVelocity = 0;
    float linearDamping = 0;
    float angularDamping = 0;
    float mass = 0;
    float inertia = 0; // about the centre of mass

    // The kit's setters of the two flags that change the simulation.
    void SetActive(bool value) { active = value; }
    void SetFixedRotation(bool value) { fixedRotation = value; }
};

// A fixture definition, entered in the fixture table by Create.
class CPhysicsFixture {
public:
    static CPhysicsFixture* Create();
    // Removes the fixture from the table and frees it; false for an unknown id.
    static bool Delete(int32_t id);
    static int32_t LiveCount();

    void SetCircle(float radius);
    void BeginPolygon();
    // False past the polygon's point limit.
    bool AddPoint(float x, float y);

    int32_t m_id = -1;
    PhysicsShapeKind m_shapeKind = PHYSICS_SHAPE_NONE;
    float m_radius = 0;
    std::vector<PhysicsPoint> m_points;
    float m_linearDamping = 0;
    float m_angularDamping = 0;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_sensor = false;
    float m_friction = 0.2f;
    float m_restitution = 0;
    float m_density = 0;
    int16_t m_group = 0;
    uint16_t m_category = 1;
    uint16_t m_mask = 0xFFFF;
};

// A fixture as bound to a body, with the body offset it was bound at.
struct PhysicsBoundFixture {
    CPhysicsFixture definition;
    float offsetX;
    float offsetY;
};

class CPhysicsObject {
public:
    virtual ~CPhysicsObject() = default;

    void SetRotation(float degrees);
    void SetPosition(float x, float y);
    void SetAngularVelocity(float degreesPerSecond);
    void SetLinearVelocity(float vx, float vy);

    std::vector<PhysicsBoundFixture> m_fixtures;
    PhysicsBody m_body;
    float m_previousX = 0; // metres
    float m_previousY = 0;
};

// One manifold of a contact: its normal and its points (pixels).
struct PhysicsManifold {
    PhysicsPoint normal;
    int32_t pointCount;
    PhysicsPoint points[2];
};

// The contact being reported during a collision event; no instances when
// none.
struct PhysicsContact {
    CInstance* instanceA = nullptr;
    CInstance* instanceB = nullptr;
    int32_t manifoldCount = 0;
    PhysicsManifold manifolds[4] = {};
};

class CPhysicsWorld {
public:
    CPhysicsWorld() = default;
    // A room's world: metres per pixel and the updates per second.
    CPhysicsWorld(float scale, int32_t updateSpeed) : m_scale(scale), m_updateSpeed(updateSpeed) {}
    // Wakes the sleeping bodies when the gravity is not zero.
    void SetGravity(float x, float y);

    // Makes the instance's body on its first bind and attaches a copy of
    // the fixture; the fixture's id.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool updateMass);
    // Destroys the body in the world; the record stays for its owner to free.
    void DestroyBody(CPhysicsObject* object);

    float m_scale = 0.1f; // metres per pixel
    int32_t m_updateSpeed = 30;
    float m_gravityX = 0, m_gravityY = 0;
    PhysicsContact m_contact;
    int m_destroyedBodies = 0;
};

// The current contact of the running room's world: its point count for the
// instance (0 when the instance is not one of its two), and its point or
// normal i counted over the manifolds in order; false when the instance is
// not part of the contact or i is not below the point count. The normal
// points away from the instance (negated for the contact's second).
int32_t PhysicsWorld_GetContactPointCount(CInstance* instance);
bool PhysicsWorld_GetContactPoint(CInstance* instance, int32_t index, float* x, float* y);
bool PhysicsWorld_GetContactNormal(CInstance* instance, int32_t index, float* x, float* y);
