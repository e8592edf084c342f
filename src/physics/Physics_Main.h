// Physics: a room's world over the physics kit, the fixture definitions the
// scripts describe, and the instances' bodies.
//
// Units: the kit works in metres, radians and seconds; the world's scale is
// metres per pixel, and every room coordinate is multiplied by it on the way
// in and divided by it on the way out.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kits/physics/PhysicsKit.h"
#include "kits/physics/PhysicsParticles.h"

class CInstance;
class CSprite;
class IBuffer;

// A fixture definition, entered in the fixture table by Create; ids run
// from 1 and are never reused.
class CPhysicsFixture {
public:
    static CPhysicsFixture* Create();
    static CPhysicsFixture* Find(int32_t id);
    // Removes the definition from the table and frees it; false for an
    // unknown id. Bodies made from it keep their fixtures.
    static bool Delete(int32_t id);
    static int32_t LiveCount();
    // Program exit: every remaining definition.
    static void DeleteAll();

    // Lengths in metres. Setting a shape drops the old one and its points.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetChainShape(bool loop);
    void SetPolygonShape();
    // False when the point is not taken or the outline is not convex and
    // clockwise on the screen (the point stays then); raises its errors.
    bool AddPoint(float x, float y);
    void ReservePoints(int32_t n);
    // The collected points checked before a bind; false after the error.
    bool BuildShape(CInstance* instance);
    int32_t PointCapacity() const { return m_pointCapacity; }

    int32_t m_id = 0;
    qnphys::Shape m_shape;
    float m_linearDamping = 0;
    float m_angularDamping = 0;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_sensor = false;
    float m_friction = 0.2f;
    float m_restitution = 0;
    float m_density = 0;
    int16_t m_group = 0;

private:
    int32_t m_pointCapacity = 0;
};

// Moves a shape by the offset (metres); a polygon's stored centre stays.
void Shape_Translate(qnphys::Shape* shape, qnphys::Vec offset);

class CPhysicsWorld;

// A joint the engine made, under an id from 1 that is never reused; one
// table for every world.
class CPhysicsJoint {
public:
    static CPhysicsJoint* Find(int32_t id);
    static CPhysicsJoint* FindByKitJoint(const qnphys::Joint* joint);
    // Every joint of the world leaves the table (the world is going).
    static void ForgetWorld(const CPhysicsWorld* world);

    void EnableMotor(bool on) { m_joint->EnableMotor(on); }
    float GetValue(int32_t code) const;
    void SetValue(int32_t code, float value) { m_joint->SetValue(code, value); }

    CPhysicsWorld* m_world;
    qnphys::Joint* m_joint;
    int32_t m_id;
};

// The body of one instance and the fixtures bound to it under per-instance
// ids (from 0).
class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, qnphys::Body* body, float offsetX, float offsetY, int32_t categorySlot);
    // Destroys the body and its joints in the body's own world.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    int32_t AddFixture(qnphys::Fixture* fixture);
    bool OwnsFixture(const qnphys::Fixture* fixture) const;
    bool RemoveFixture(int32_t id);
    qnphys::Fixture* FindFixture(int32_t id) const;
    float GetFixtureDensity(int32_t id) const;
    float GetFixtureFriction(int32_t id) const;
    float GetFixtureRestitution(int32_t id) const;
    void SetFixtureDensity(int32_t id, float value);
    void SetFixtureFriction(int32_t id, float value);
    void SetFixtureRestitution(int32_t id, float value);

    // Metres, degrees, per second; each wakes the body.
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetMassProperties(float mass, float centreX, float centreY, float inertia);

    // Dynamic bodies only; points in metres.
    void ApplyForce(qnphys::Vec point, qnphys::Vec force);
    void ApplyImpulse(qnphys::Vec point, qnphys::Vec impulse);
    void ApplyLocalForce(qnphys::Vec point, qnphys::Vec force);
    void ApplyLocalImpulse(qnphys::Vec point, qnphys::Vec impulse);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    // Outlines in the current colour, coordinates times k.
    void DrawDebug(float k) const;
    // The nearest hit over the fixtures (metres).
    bool Raycast(qnphys::Vec p1, qnphys::Vec p2, float maxFraction, qnphys::RayHit* hit) const;
    // Any fixture of this body placed at the transform against any of other.
    bool Overlaps(const qnphys::Transform& placed, const CPhysicsObject& other) const;

    CPhysicsWorld* m_world;
    qnphys::Body* m_body;
    float m_offsetX, m_offsetY; // pixels
    float m_previousX, m_previousY; // metres
    int32_t m_categorySlot;
    int32_t m_nextFixtureId = 0;
    std::map<int32_t, qnphys::Fixture*> m_fixtures;
};

struct CollisionCategorySlot {
    int32_t object = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
};

inline constexpr int32_t kPhysicsManifoldsPerEntry = 8;

// The manifolds one fixture pair gathered in one update.
struct PhysicsContactEntry {
    int32_t count = 0;
    qnphys::Fixture* fixtureA = nullptr;
    qnphys::Fixture* fixtureB = nullptr;
    qnphys::Manifold manifolds[kPhysicsManifoldsPerEntry];
};

// The engine's debug draw over the drawing primitives, in pixels.
class CPhysicsDebugRender : public qnphys::IDebugSink {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const qnphys::Vec* vertices, int32_t count, qnphys::Colour colour) override;
    void DrawSolidPolygon(const qnphys::Vec* vertices, int32_t count, qnphys::Colour colour) override;
    void DrawCircle(qnphys::Vec centre, float radius, qnphys::Colour colour) override;
    void DrawSolidCircle(qnphys::Vec centre, float radius, qnphys::Vec axis, qnphys::Colour colour) override;
    void DrawSegment(qnphys::Vec p1, qnphys::Vec p2, qnphys::Colour colour) override;
    void DrawTransform(const qnphys::Transform& transform) override;

private:
    const CPhysicsWorld* m_world;
};

// A kit colour as the engine's word: min(255, trunc(c x 256)) per
// component, so 1.0 is full.
uint32_t Physics_KitColour(qnphys::Colour colour);

class CPhysicsWorld : public qnphys::IContactSink, public qnphys::IJointSink {
public:
    // A room's world: metres per pixel and the steps per second.
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A copied room's world: the settings and the gravity, no bodies.
    CPhysicsWorld(const CPhysicsWorld& source);
    ~CPhysicsWorld() override;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void AttachCallbacks();
    // One game step of the world at the game speed fps.
    void Update(int32_t fps, bool anyOnPath);
    // Metres per second squared; a gravity other than zero wakes every
    // dynamic body.
    void SetGravity(float x, float y);
    // The slot of the object (keyed by the parent that shares its partners),
    // -1 for none; raises when all 32 are taken.
    int32_t AssignCollisionCategory(int32_t objectIndex);

    void RecordContact(qnphys::Fixture* a, qnphys::Fixture* b, const qnphys::Manifold& manifold) override;
    PhysicsContactEntry* PopContact();
    // Clears the fixture from every entry, the one being dispatched too.
    void ForgetFixtureContacts(const qnphys::Fixture* fixture);

    int32_t GetContactPointCount(const CInstance* instance) const;
    bool GetContactPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetContactNormal(const CInstance* instance, int32_t index, float* nx, float* ny) const;
    void DrawDebug(uint32_t flags);

    // The per-instance id of the new fixture, or -1.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool keepOffset);
    void DestroyBody(CPhysicsObject* object);

    // The joint's id, or -1 when the kit refuses it (a gear over other kinds).
    int32_t CreateJoint(const qnphys::JointDef& def);
    bool DeleteJoint(int32_t id);
    void JointGone(qnphys::Joint* joint) override;

    // Particles, in room units (see the kit for their rules).
    qnphys::Particles& Particles() { return m_world->GetParticles(); }
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha, int64_t category);
    void DeleteParticle(int32_t index);
    int32_t DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    int32_t DeleteParticlesInCircle(float x, float y, float radius);
    int32_t DeleteParticlesInPolygon(const float* points, int32_t n);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy, float angularVelocity,
                            int32_t colour, float alpha, float strength, int64_t category);
    void SetGroupBoxShape(float halfWidth, float halfHeight);
    void SetGroupCircleShape(float radius);
    void SetGroupPolygonShape();
    void AddGroupPoint(float x, float y);
    int32_t EndParticleGroup();
    void JoinParticleGroups(int32_t a, int32_t b);
    void DeleteParticleGroup(int32_t index);
    // Null for an index outside the table or a free slot.
    qnphys::ParticleGroup* ParticleGroupAt(int32_t index) const;
    void SetParticleFlags(int32_t index, uint32_t flags);
    void SetParticleFlagsByCategory(int64_t category, uint32_t flags);
    void WriteParticleData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t end);
    void DrawParticles(uint32_t typeMask, int64_t category, CSprite* sprite, int32_t frame);
    void DrawParticlesExt(uint32_t typeMask, int64_t category, CSprite* sprite, int32_t frame, float xscale, float yscale, float angle,
                          int32_t colour, float alpha);

    qnphys::ParticleGroupDef m_pendingGroup;
    qnphys::Shape m_pendingShape;
    std::vector<qnphys::ParticleGroup*> m_groupTable;

    std::vector<PhysicsContactEntry> m_contacts;
    int32_t m_contactCount = 0;
    PhysicsContactEntry* m_currentContact = nullptr;
    qnphys::World* m_world;
    CPhysicsDebugRender* m_debugRender = nullptr;
    int32_t m_updateSpeed;
    int32_t m_iterations = 10;
    float m_scale;
    bool m_paused = false;
    CollisionCategorySlot m_slots[32];

private:
    void MovePathBodies();
    void ForgetDestroyedBodies();
    void MoveInstances();
    void DispatchContacts();
    void RefreshFilters();
    struct ParticleQuad;
    void DrawParticleQuads(uint32_t typeMask, int64_t category, CSprite* sprite, int32_t frame, const ParticleQuad& quad);
    // The entry's manifold holding point index and the point's place in it.
    const qnphys::Manifold* ContactManifold(const CInstance* instance, int32_t index, int32_t* place) const;
};

// The running room's world; null without one.
CPhysicsWorld* Physics_CurrentWorld();
