/*
 * Simulates particles stored as parallel arrays, where one index names the same particle in each
 * array. Step drives the frame: it drops flagged particles, adds gravity and damping to the
 * velocities, lets overlapping neighbours push apart, moves the particles against the world's
 * fixtures, then carries the group transforms along. Groups hold only an index range, which
 * Reindex rebuilds from the owner array whenever particles change places. Destroying a particle
 * merely flags it, so indices stay usable until the next Step that has a positive dt.
 */
#include "kits/physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>

namespace qnphys {

namespace {

constexpr float kSurfaceGap = 0.005f; // metres
// Compared with rows times columns before the fill starts, so it limits points tested, not
// particles made.
constexpr int64_t kMaxFill = 1 << 22; // grid points one group may test

Vec Plus(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec Minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec Times(Vec a, float k) { return {a.x * k, a.y * k}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counter-clockwise of a: (1, 0) with (0, 1) gives 1.
float Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

Vec Rotate(Vec v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Inside a circle, or inside the convex hull of a box or polygon.
bool ShapeHolds(const Shape& shape, Vec p)
{
    if (shape.kind == SHAPE_CIRCLE) return Dot(Minus(p, shape.centre), Minus(p, shape.centre)) <= shape.radius * shape.radius;
    const std::vector<Vec> hull = Shape_Hull(shape.points);
    if (hull.size() < 3) return false;
    // Reads the hull as counter-clockwise: a point right of an edge gives a negative cross product
    // and is outside, while one exactly on an edge gives 0 and counts as inside.
    for (size_t i = 0; i < hull.size(); ++i)
        if (Cross(Minus(hull[(i + 1) % hull.size()], hull[i]), Minus(p, hull[i])) < 0) return false;
    return true;
}

// Bounds in the shape's own axes. A shape without points gets an empty box at the origin.
void ShapeBounds(const Shape& shape, Vec* lower, Vec* upper)
{
    if (shape.kind == SHAPE_CIRCLE) {
        *lower = Minus(shape.centre, {shape.radius, shape.radius});
        *upper = Plus(shape.centre, {shape.radius, shape.radius});
        return;
    }
    *lower = *upper = shape.points.empty() ? Vec{} : shape.points.front();
    for (Vec p : shape.points) {
        *lower = {std::min(lower->x, p.x), std::min(lower->y, p.y)};
        *upper = {std::max(upper->x, p.x), std::max(upper->y, p.y)};
    }
}

// The particles' neighbour grid: cells one diameter wide, entries sorted by
// cell and then index, so lookups and pair order are fixed.
struct CellEntry {
    int64_t cell;
    int32_t index;
    // The index as second key lets ApplyPressure start a search partway through a cell.
    bool operator<(const CellEntry& o) const { return cell < o.cell || (cell == o.cell && index < o.index); }
};

// Puts cx in the high half and cy in the low half. The unsigned cast stops a negative cy from
// spreading its sign bits over cx: (0, -1) becomes 0x00000000FFFFFFFF.
int64_t CellKey(int32_t cx, int32_t cy) { return (int64_t(cx) << 32) ^ int64_t(uint32_t(cy)); }

} // namespace

Particles::~Particles()
{
    // Groups are owned here, so pointers handed out by CreateGroup end with this object; the world
    // is left alone.
    for (ParticleGroup* group : m_groups) delete group;
}

float Particles::ParticleMass() const
{
    // The same spacing CreateGroup fills with, so each particle weighs as much as its grid square:
    // radius 1 and density 1 give 2.25.
    const float stride = 1.5f * m_radius;
    return m_density * stride * stride;
}

// Every per-particle array must grow here together. A new array also has to be handled in
// GatherGroup and RemoveZombies, or indices stop matching.
void Particles::Append(const ParticleDef& def, ParticleGroup* group)
{
    m_flags.push_back(def.flags);
    m_positions.push_back(def.position);
    m_velocities.push_back(def.velocity);
    m_colours.push_back({{def.colour[0], def.colour[1], def.colour[2], def.colour[3]}});
    m_categories.push_back(def.category);
    m_groupOf.push_back(group);
}

int32_t Particles::CreateParticle(const ParticleDef& def)
{
    // Particles flagged zombie still count towards the maximum until they are removed.
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    Append(def, nullptr);
    return Count() - 1;
}

void Particles::DestroyParticle(int32_t index)
{
    if (!Check(index < Count() && index >= 0, L"index<m_count && index>=0")) return;
    m_flags[size_t(index)] |= PARTICLE_ZOMBIE;
}

int32_t Particles::DestroyInShape(const Shape& shape, const Transform& transform)
{
    int32_t destroyed = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        // Already flagged particles are skipped, so the result counts only newly destroyed ones.
        if ((m_flags[size_t(i)] & PARTICLE_ZOMBIE) != 0) continue;
        // Undoes the placement in reverse, first the shift and then the turn, to test the point in
        // the shape's own axes.
        const Vec local = Rotate(Minus(m_positions[size_t(i)], transform.p), -transform.angle);
        if (!ShapeHolds(shape, local)) continue;
        m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
        ++destroyed;
    }
    return destroyed;
}

ParticleGroup* Particles::CreateGroup(const ParticleGroupDef& def)
{
    ParticleGroup* group = new ParticleGroup();
    // New particles go to the end of the arrays, so starting at Count() makes the group's range
    // contiguous. The early returns below leave a valid, registered group with no particles.
    group->m_first = Count();
    group->m_flags = def.groupFlags;
    group->m_transform = {def.position, def.angle};
    m_groups.push_back(group);
    // A grid of 0.75 diameters in the group's own axes, inside the shape; a
    // radius that is not positive fills nothing.
    const float stride = 1.5f * m_radius;
    // Written as a negation so that a NaN stride is refused too.
    if (def.shape == nullptr || !(stride > 0)) return group;
    Vec lower, upper;
    ShapeBounds(*def.shape, &lower, &upper);
    // Whole grid steps, so that a tiny stride on a far shape cannot stall a
    // float loop; past kMaxFill particles the fill stops.
    const double rows = std::floor(double(upper.y) / stride) - std::ceil(double(lower.y) / stride) + 1;
    // Counts the multiples of stride within the bounds: from -2 to 2 with stride 1.5 it is 1 -
    // (-1) + 1 = 3, namely -1.5, 0 and 1.5. Bounds that contain no multiple give 0.
    const double columns = std::floor(double(upper.x) / stride) - std::ceil(double(lower.x) / stride) + 1;
    // A grid over the limit gives an empty group, not a partial fill. Infinite or NaN sizes fail
    // the comparison as well.
    if (!(rows * columns <= double(kMaxFill))) return group;
    const int64_t row0 = int64_t(std::ceil(double(lower.y) / stride)), column0 = int64_t(std::ceil(double(lower.x) / stride));
    for (int64_t r = 0; r < int64_t(rows); ++r) {
        for (int64_t c = 0; c < int64_t(columns); ++c) {
            // Each coordinate comes from its whole step number, so rounding errors do not add up
            // along a row.
            const float x = float(double(column0 + c) * stride), y = float(double(row0 + r) * stride);
            if (!ShapeHolds(*def.shape, {x, y})) continue;
            // Leaves only the current row, but later rows meet the same full count at their first
            // inside point and add nothing.
            if (m_maxCount > 0 && Count() >= m_maxCount) break;
            const Vec offset = Rotate({x, y}, def.angle);
            ParticleDef particle;
            particle.flags = def.flags;
            particle.position = Plus(def.position, offset);
            // Adds the velocity of a rigid spin about the group's position: angular velocity 2 at
            // offset (1, 0) adds (0, 2).
            particle.velocity = Plus(def.velocity, Vec{-def.angularVelocity * offset.y, def.angularVelocity * offset.x});
            std::copy(def.colour, def.colour + 4, particle.colour);
            particle.category = def.category;
            Append(particle, group);
        }
    }
    group->m_count = Count() - group->m_first;
    return group;
}

// The group's particles, kept in their order, gathered where its first one
// is; the others keep their order.
void Particles::GatherGroup(const ParticleGroup* group)
{
    // order[n] is the old index of the particle that moves to n. With owners A, none, A, none,
    // gathering A gives 0, 2, 1, 3.
    std::vector<int32_t> order;
    bool gathered = false;
    for (int32_t i = 0; i < Count(); ++i) {
        if (m_groupOf[size_t(i)] != group) {
            order.push_back(i);
            continue;
        }
        // Later members were already taken by the inner loop when the first one was met.
        if (gathered) continue;
        gathered = true;
        for (int32_t k = i; k < Count(); ++k)
            if (m_groupOf[size_t(k)] == group) order.push_back(k);
    }
    auto permute = [&order](auto& values) {
        // Reads from a copy, since writing in place would overwrite values still to be moved.
        const auto copy = values;
        for (size_t n = 0; n < order.size(); ++n) values[n] = copy[size_t(order[n])];
    };
    permute(m_flags);
    permute(m_positions);
    permute(m_velocities);
    permute(m_colours);
    permute(m_categories);
    permute(m_groupOf);
}

void Particles::Reindex()
{
    for (ParticleGroup* group : m_groups) {
        group->m_count = 0;
        // Count() is above every index, so the first member found always lowers it. A group
        // without members keeps it, with a count of 0.
        group->m_first = Count();
    }
    for (int32_t i = 0; i < Count(); ++i) {
        ParticleGroup* group = m_groupOf[size_t(i)];
        if (group == nullptr) continue;
        group->m_first = std::min(group->m_first, i);
        ++group->m_count;
    }
}

void Particles::JoinGroups(ParticleGroup* a, ParticleGroup* b)
{
    // Joining a group to itself would otherwise delete the group that is meant to survive.
    if (a == b) return;
    for (ParticleGroup*& owner : m_groupOf)
        if (owner == b) owner = a;
    // The owners must be changed first, because gathering goes by owner. Afterwards the ranges of
    // other groups may have shifted too, hence the Reindex at the end.
    GatherGroup(a);
    std::erase(m_groups, b);
    delete b;
    Reindex();
}

void Particles::DestroyGroup(ParticleGroup* group)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (m_groupOf[size_t(i)] == group) {
            m_flags[size_t(i)] |= PARTICLE_ZOMBIE;
            // The group is deleted now but its particles stay until the next removal, and a
            // Reindex before then would write through the old pointer.
            m_groupOf[size_t(i)] = nullptr;
        }
    std::erase(m_groups, group);
    delete group;
}

Vec Particles::GroupCentre(const ParticleGroup* group) const
{
    Vec sum;
    for (int32_t i = group->m_first; i < group->m_first + group->m_count; ++i) sum = Plus(sum, m_positions[size_t(i)]);
    // An empty group answers with its transform's position, so Step measures no movement for it
    // and leaves its transform in place.
    return group->m_count > 0 ? Times(sum, 1.0f / float(group->m_count)) : group->m_transform.p;
}

Vec Particles::GroupVelocity(const ParticleGroup* group) const
{
    Vec sum;
    for (int32_t i = group->m_first; i < group->m_first + group->m_count; ++i) sum = Plus(sum, m_velocities[size_t(i)]);
    return group->m_count > 0 ? Times(sum, 1.0f / float(group->m_count)) : Vec{};
}

float Particles::GroupAngularVelocity(const ParticleGroup* group) const
{
    // Fits one spin to all the particles, with their equal masses cancelling out. Particles at (1,
    // 0) and (-1, 0) moving at (0, 2) and (0, -2) give moment 4 over spread 2, so 2 radians per
    // second.
    const Vec c = GroupCentre(group), v = GroupVelocity(group);
    float moment = 0, spread = 0;
    for (int32_t i = group->m_first; i < group->m_first + group->m_count; ++i) {
        const Vec r = Minus(m_positions[size_t(i)], c);
        moment += Cross(r, Minus(m_velocities[size_t(i)], v));
        spread += Dot(r, r);
    }
    // A single particle, or several at one point, has no spread and reports no spin.
    return spread > 0 ? moment / spread : 0;
}

float Particles::GroupMass(const ParticleGroup* group) const { return float(group->m_count) * ParticleMass(); }

float Particles::GroupInertia(const ParticleGroup* group) const
{
    const Vec c = GroupCentre(group);
    float inertia = 0;
    for (int32_t i = group->m_first; i < group->m_first + group->m_count; ++i) {
        const Vec r = Minus(m_positions[size_t(i)], c);
        inertia += ParticleMass() * Dot(r, r);
    }
    return inertia;
}

void Particles::RemoveZombies()
{
    // Compacts in place: kept never passes i, so nothing is overwritten before it is read.
    // Survivors keep their order, which keeps group ranges contiguous.
    size_t kept = 0;
    for (size_t i = 0; i < m_flags.size(); ++i) {
        if ((m_flags[i] & PARTICLE_ZOMBIE) != 0) continue;
        m_flags[kept] = m_flags[i];
        m_positions[kept] = m_positions[i];
        m_velocities[kept] = m_velocities[i];
        m_colours[kept] = m_colours[i];
        m_categories[kept] = m_categories[i];
        m_groupOf[kept] = m_groupOf[i];
        ++kept;
    }
    m_flags.resize(kept);
    m_positions.resize(kept);
    m_velocities.resize(kept);
    m_colours.resize(kept);
    m_categories.resize(kept);
    m_groupOf.resize(kept);
    Reindex();
}

// Overlapping neighbours push each other apart, in index order.
void Particles::ApplyPressure(float dt)
{
    const float diameter = 2 * m_radius;
    // Without a positive diameter the cell division below has no meaning.
    if (!(diameter > 0)) return;
    std::vector<CellEntry> cells;
    cells.reserve(m_positions.size());
    for (int32_t i = 0; i < Count(); ++i) {
        const Vec p = m_positions[size_t(i)];
        cells.push_back({CellKey(int32_t(std::floor(p.x / diameter)), int32_t(std::floor(p.y / diameter))), i});
    }
    // Positions do not change during this pass, only velocities, so the sorted cells stay valid
    // throughout.
    std::sort(cells.begin(), cells.end());
    // Needs dt above zero, which Step ensures.
    const float push = 0.25f / dt;
    for (int32_t i = 0; i < Count(); ++i) {
        const Vec p = m_positions[size_t(i)];
        const int32_t cx = int32_t(std::floor(p.x / diameter)), cy = int32_t(std::floor(p.y / diameter));
        // Cells are one diameter wide, so any particle close enough to overlap is in this cell or
        // one of its eight neighbours.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int64_t key = CellKey(cx + dx, cy + dy);
                // Starting at index i + 1 visits each pair once, from its lower index.
                for (auto it = std::lower_bound(cells.begin(), cells.end(), CellEntry{key, i + 1}); it != cells.end() && it->cell == key; ++it) {
                    const Vec d = Minus(m_positions[size_t(it->index)], p);
                    const float distance = std::sqrt(Dot(d, d));
                    // Two particles at the same point have no direction to part in, and the
                    // division by distance would fail.
                    if (distance >= diameter || distance <= 0) continue;
                    // Sized so that the next move undoes a quarter of the overlap, whatever dt is.
                    // With radius 1, distance 1 and dt 0.25, push is 1 and the impulse 0.5; each
                    // particle then moves 0.125, opening 0.25 of the overlap of 1.
                    const Vec impulse = Times(d, push * (diameter - distance) / diameter / distance * m_radius);
                    m_velocities[size_t(i)] = Minus(m_velocities[size_t(i)], impulse);
                    m_velocities[size_t(it->index)] = Plus(m_velocities[size_t(it->index)], impulse);
                }
            }
    }
}

// Moves every particle, stopping it at the first solid fixture on its way
// and taking away its speed into that fixture.
void Particles::Collide(float dt)
{
    for (int32_t i = 0; i < Count(); ++i) {
        const Vec from = m_positions[size_t(i)];
        Vec& v = m_velocities[size_t(i)];
        const Vec to = Plus(from, Times(v, dt));
        // The box covers the whole path, not just its end, so a fast particle still finds fixtures
        // in between.
        const Vec lower{std::min(from.x, to.x) - m_radius, std::min(from.y, to.y) - m_radius};
        const Vec upper{std::max(from.x, to.x) + m_radius, std::max(from.y, to.y) + m_radius};
        RayHit nearest;
        bool hit = false;
        for (const Fixture* fixture : m_world->QueryBox(lower, upper)) {
            RayHit candidate;
            if (fixture->IsSensor() || !fixture->RayCast(from, to, 1, &candidate)) continue;
            // On equal fractions the fixture met first in the query stays.
            if (hit && candidate.fraction >= nearest.fraction) continue;
            nearest = candidate;
            hit = true;
        }
        if (!hit) {
            m_positions[size_t(i)] = to;
            continue;
        }
        // Left a little off the surface along its normal: a ray that starts
        // on the surface would not see it.
        const Vec at = Plus(from, Times(Minus(to, from), nearest.fraction));
        m_positions[size_t(i)] = Plus(at, Times(nearest.normal, kSurfaceGap));
        // Negative means moving against the normal. Only that part is removed, so the particle
        // slides: (3, -4) on normal (0, 1) becomes (3, 0). The rest of this step's travel is
        // dropped.
        const float into = Dot(v, nearest.normal);
        if (into < 0) v = Minus(v, Times(nearest.normal, into));
    }
}

void Particles::Step(float dt)
{
    // Also skips the removal of zombies, so they outlast a step of zero length.
    if (dt <= 0) return;
    RemoveZombies();
    const Vec g = Times(m_world->GetGravity(), m_gravityScale * dt);
    // Held at zero so that strong damping stops a particle instead of reversing it: dt 0.5 with
    // damping 3 would give -0.5.
    const float keep = std::max(0.0f, 1.0f - dt * m_damping);
    std::vector<Vec> centres;
    // Taken after the removal and before any movement, so the difference below is pure motion and
    // not a change of members.
    for (const ParticleGroup* group : m_groups) centres.push_back(GroupCentre(group));
    for (Vec& v : m_velocities) v = Times(Plus(v, g), keep);
    ApplyPressure(dt);
    Collide(dt);
    for (size_t k = 0; k < m_groups.size(); ++k) {
        ParticleGroup* group = m_groups[k];
        // Shifts the transform by the centre's movement instead of setting it to the centre,
        // because the group's origin need not be its centre.
        group->m_transform.p = Plus(group->m_transform.p, Minus(GroupCentre(group), centres[k]));
        group->m_transform.angle += GroupAngularVelocity(group) * dt;
    }
}

} // namespace qnphys
