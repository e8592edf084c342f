// Our particle system for the physics kit: fluid-like particles and groups
// of them in a world, stepped after each of the world's steps.
//
// What always holds: particles are kept in index order; a group's particles
// are one contiguous index range; a particle flagged zombie (2) is removed
// at the next step and later indices shift down. The step visits particles
// and neighbour pairs in a fixed order, so runs repeat exactly.
//
// Units are the kit's: metres, radians, seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kits/physics/PhysicsKit.h"

namespace qnphys {

inline constexpr uint32_t PARTICLE_ZOMBIE = 0x2;

struct ParticleDef {
    uint32_t flags = 0;
    Vec position;
    Vec velocity;
    uint8_t colour[4] = {0, 0, 0, 0}; // r, g, b, a
    int64_t category = 0;
};

struct ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    Vec position;
    float angle = 0;
    Vec velocity;
    float angularVelocity = 0;
    uint8_t colour[4] = {0, 0, 0, 0};
    float strength = 1;
    const Shape* shape = nullptr; // circle, box or polygon
    bool destroyAutomatically = true;
    int64_t category = 0;
};

class ParticleGroup {
public:
    int32_t First() const { return m_first; }
    int32_t Count() const { return m_count; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    Transform GetTransform() const { return m_transform; }

    int32_t m_first = 0;
    int32_t m_count = 0;
    uint32_t m_flags = 0;
    Transform m_transform;
};

class Particles {
public:
    explicit Particles(World* world) : m_world(world) {}
    ~Particles();
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;

    int32_t Count() const { return int32_t(m_flags.size()); }
    // -1 when the maximum count (0: none) is reached.
    int32_t CreateParticle(const ParticleDef& def);
    // Flags the particle zombie; an index out of range fails the check.
    void DestroyParticle(int32_t index);
    // Every particle inside the shape at the transform; the count.
    int32_t DestroyInShape(const Shape& shape, const Transform& transform);

    ParticleGroup* CreateGroup(const ParticleGroupDef& def);
    // b's particles join a's; b is gone.
    void JoinGroups(ParticleGroup* a, ParticleGroup* b);
    void DestroyGroup(ParticleGroup* group);
    Vec GroupCentre(const ParticleGroup* group) const;
    Vec GroupVelocity(const ParticleGroup* group) const;
    float GroupAngularVelocity(const ParticleGroup* group) const;
    float GroupMass(const ParticleGroup* group) const;
    float GroupInertia(const ParticleGroup* group) const;

    uint32_t GetFlags(int32_t i) const { return m_flags[size_t(i)]; }
    void SetFlags(int32_t i, uint32_t flags) { m_flags[size_t(i)] = flags; }
    Vec GetPosition(int32_t i) const { return m_positions[size_t(i)]; }
    Vec GetVelocity(int32_t i) const { return m_velocities[size_t(i)]; }
    const uint8_t* GetColour(int32_t i) const { return m_colours[size_t(i)].bytes; }
    int64_t GetCategory(int32_t i) const { return m_categories[size_t(i)]; }

    int32_t m_maxCount = 0;
    float m_radius = 1.0f;
    float m_density = 1.0f;
    float m_damping = 0;
    float m_gravityScale = 1.0f;

    // The world's step calls this after its own.
    void Step(float dt);

private:
    struct Colour4 {
        uint8_t bytes[4];
    };
    void Append(const ParticleDef& def, ParticleGroup* group);
    void RemoveZombies();
    void ApplyPressure(float dt);
    void Collide(float dt);
    void GatherGroup(const ParticleGroup* group);
    void Reindex();
    float ParticleMass() const;

    World* m_world;
    std::vector<uint32_t> m_flags;
    std::vector<Vec> m_positions;
    std::vector<Vec> m_velocities;
    std::vector<Colour4> m_colours;
    std::vector<int64_t> m_categories;
    std::vector<ParticleGroup*> m_groupOf;
    std::vector<ParticleGroup*> m_groups;
};

} // namespace qnphys
