// Physics: the part the instances use.
//
// Least form until the physics world exists: fixture definitions in their
// table, the instance's physics record, and the world calls that bind a
// fixture to an instance's body and destroy a body. The record keeps what
// was bound to it, in place of the kit's body.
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
    std::vector<PhysicsBoundFixture> m_fixtures;
};

class CPhysicsWorld {
public:
    // Makes the instance's body on its first bind and attaches a copy of
    // the fixture; the fixture's id.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool updateMass);
    // Destroys the body in the world; the record stays for its owner to free.
    void DestroyBody(CPhysicsObject* object);

    float m_scale = 0.1f; // metres per pixel
    int m_destroyedBodies = 0;
};
