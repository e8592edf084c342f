// Physics: the part the instances and the physics built-in variables use.
//
// Least form until the physics world runs over the physics kit: the body of
// an instance as the plain fields the kit's body has, the instance's
// physics record, and the world's scale and the contact it is reporting.
// The setters do what the world does to a body (set, wake, make kinematic);
// nothing is simulated.
//
// Units: positions in metres, angles in radians, velocities per second; the
// world's scale is metres per pixel.
#pragma once

#include <cstdint>

class CInstance;

enum PhysicsBodyType : int32_t {
    PHYSICS_BODY_STATIC = 0,
    PHYSICS_BODY_KINEMATIC = 1,
    PHYSICS_BODY_DYNAMIC = 2,
};

struct PhysicsVec2 {
    float x, y;
};

struct PhysicsBody {
    PhysicsBodyType type = PHYSICS_BODY_DYNAMIC;
    bool awake = true;
    bool bullet = false;
    bool fixedRotation = false;
    bool active = true;
    PhysicsVec2 position = {0, 0}; // the transform's origin
    float angle = 0;
    PhysicsVec2 worldCenter = {0, 0};
    PhysicsVec2 localCenter = {0, 0};
    PhysicsVec2 linearVelocity = {0, 0};
    float angularVelocity = 0;
    float linearDamping = 0;
    float angularDamping = 0;
    float mass = 0;
    float inertia = 0; // about the centre of mass

    // The kit's setters of the two flags that change the simulation.
    void SetActive(bool value) { active = value; }
    void SetFixedRotation(bool value) { fixedRotation = value; }
};

class CPhysicsObject {
public:
    virtual ~CPhysicsObject() = default;

    void SetRotation(float degrees);
    void SetPosition(float x, float y);
    void SetAngularVelocity(float degreesPerSecond);
    void SetLinearVelocity(float vx, float vy);

    PhysicsBody m_body;
    float m_previousX = 0; // metres
    float m_previousY = 0;
};

// One manifold of a contact: its normal and its points (pixels).
struct PhysicsManifold {
    PhysicsVec2 normal;
    int32_t pointCount;
    PhysicsVec2 points[2];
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
    // Destroys the body in the world; the record stays for its owner to free.
    void DestroyBody(CPhysicsObject* object);
    int m_destroyedBodies = 0;
    float m_scale = 0.1f; // metres per pixel
    PhysicsContact m_contact;
};

// The current contact of the running room's world: its point count for the
// instance (0 when the instance is not one of its two), and its point or
// normal i counted over the manifolds in order; false when the instance is
// not part of the contact or i is not below the point count. The normal
// points away from the instance (negated for the contact's second).
int32_t PhysicsWorld_GetContactPointCount(CInstance* instance);
bool PhysicsWorld_GetContactPoint(CInstance* instance, int32_t index, float* x, float* y);
bool PhysicsWorld_GetContactNormal(CInstance* instance, int32_t index, float* x, float* y);
