// A room world's particles in room units: creation and deletion, groups
// under small table indices, their data into buffers, and their drawing as
// textured quads.
#include <algorithm>
#include <cmath>

#include "base/MathConstants.h"
#include "buffer/IBuffer.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "physics/Physics_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// Caps the points taken by DeleteParticlesInPolygon and AddGroupPoint; points past the 32nd are
// dropped silently.
constexpr int32_t kMaxGroupPoints = 32;

// The lowest byte of colour is stored first, so 0x0000FF gives 255, 0, 0. Alpha is expected within
// 0 to 1 and is truncated, not rounded: 0.5 becomes 127.
void ParticleColourBytes(int32_t colour, float alpha, uint8_t out[4])
{
    out[0] = uint8_t(colour & 0xFF);
    out[1] = uint8_t((colour >> 8) & 0xFF);
    out[2] = uint8_t((colour >> 16) & 0xFF);
    out[3] = uint8_t(int32_t(alpha * 255.0f));
}

} // namespace

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha, int64_t category)
{
    qnphys::ParticleDef def;
    def.flags = flags;
    // Positions and velocities are multiplied by m_scale on the way in and divided by it on the
    // way out, in WriteParticleData and DrawParticleQuads; the two must stay paired.
    def.position = {x * m_scale, y * m_scale};
    def.velocity = {vx * m_scale, vy * m_scale};
    ParticleColourBytes(colour, alpha, def.colour);
    def.category = category;
    return Particles().CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { Particles().DestroyParticle(index); }

int32_t CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight)
{
    const float w = halfWidth * m_scale, h = halfHeight * m_scale;
    // The corners lie about the origin and the transform passed below carries them to x, y. With
    // m_scale 0.1, a half width of 16 gives corners at -1.6 and 1.6.
    const qnphys::Shape box{qnphys::SHAPE_BOX, 0, {}, {{-w, -h}, {w, -h}, {w, h}, {-w, h}}, false};
    return Particles().DestroyInShape(box, {{x * m_scale, y * m_scale}, 0});
}

int32_t CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius)
{
    const qnphys::Shape circle{qnphys::SHAPE_CIRCLE, radius * m_scale, {}, {}, false};
    return Particles().DestroyInShape(circle, {{x * m_scale, y * m_scale}, 0});
}

// The points are x, y pairs already in room coordinates, so the array must hold 2 * n floats and
// the shape needs no placement of its own.
int32_t CPhysicsWorld::DeleteParticlesInPolygon(const float* points, int32_t n)
{
    qnphys::Shape polygon{qnphys::SHAPE_POLYGON, 0, {}, {}, false};
    for (int32_t i = 0; i < std::min(n, kMaxGroupPoints); ++i) polygon.points.push_back({points[2 * i] * m_scale, points[2 * i + 1] * m_scale});
    return Particles().DestroyInShape(polygon, {});
}

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                                       float angularVelocity, int32_t colour, float alpha, float strength, int64_t category)
{
    qnphys::ParticleGroupDef& def = m_pendingGroup;
    def.flags = flags;
    def.groupFlags = groupFlags;
    def.position = {x * m_scale, y * m_scale};
    // Degrees become radians with the sign turned round: 90 gives about -1.571.
    def.angle = -angle * kPiF / 180.0f;
    def.velocity = {vx * m_scale, vy * m_scale};
    def.angularVelocity = angularVelocity * kPiF / 180.0f;
    ParticleColourBytes(colour, alpha, def.colour);
    def.strength = strength;
    def.destroyAutomatically = true;
    def.category = category;
}

void CPhysicsWorld::SetGroupBoxShape(float halfWidth, float halfHeight)
{
    // A half size of exactly 0 counts as one room unit, so the box never collapses to a line for
    // that input.
    const float w = (halfWidth == 0 ? 1 : halfWidth) * m_scale, h = (halfHeight == 0 ? 1 : halfHeight) * m_scale;
    m_pendingShape = {qnphys::SHAPE_BOX, qnphys::kShapeRadius, {}, {{-w, -h}, {w, -h}, {w, h}, {-w, h}}, false};
    // The definition points at a member that is overwritten in place, so the pointer stays good
    // and the last SetGroup call before EndParticleGroup decides the shape.
    m_pendingGroup.shape = &m_pendingShape;
}

void CPhysicsWorld::SetGroupCircleShape(float radius)
{
    // A negative radius works like its positive twin: -8 and 8 give the same circle.
    m_pendingShape = {qnphys::SHAPE_CIRCLE, std::fabs(radius * m_scale), {}, {}, false};
    m_pendingGroup.shape = &m_pendingShape;
}

// Starts an empty polygon and discards earlier points, so it must come before the AddGroupPoint
// calls.
void CPhysicsWorld::SetGroupPolygonShape()
{
    m_pendingShape = {qnphys::SHAPE_POLYGON, qnphys::kShapeRadius, {}, {}, false};
    m_pendingGroup.shape = &m_pendingShape;
}

void CPhysicsWorld::AddGroupPoint(float x, float y)
{
    // The kind is checked because a box keeps its corners in the same points array and would
    // otherwise gain extra ones.
    if (m_pendingGroup.shape == nullptr || m_pendingShape.kind != qnphys::SHAPE_POLYGON || int32_t(m_pendingShape.points.size()) >= kMaxGroupPoints)
        return;
    m_pendingShape.points.push_back({x * m_scale, y * m_scale});
}

// Returns the group's slot in m_groupTable, which the other group methods take as their index. The
// lowest empty slot is used first, so an index is handed out again after its group is deleted or
// joined to another.
int32_t CPhysicsWorld::EndParticleGroup()
{
    qnphys::ParticleGroup* group = Particles().CreateGroup(m_pendingGroup);
    auto free = std::find(m_groupTable.begin(), m_groupTable.end(), nullptr);
    if (free != m_groupTable.end()) {
        *free = group;
        return int32_t(free - m_groupTable.begin());
    }
    const size_t n = m_groupTable.size();
    // Grows by about half, and the + 3 ensures at least one new slot even from an empty table: 0,
    // 1, 3, 6, 10. The new slots are null so that later searches find them free; n, read before
    // the resize, is the first of them.
    m_groupTable.resize((3 * n + 3) / 2, nullptr);
    m_groupTable[n] = group;
    return int32_t(n);
}

// A negative index, one past the table and an empty slot all give null, which the callers treat as
// no group.
qnphys::ParticleGroup* CPhysicsWorld::ParticleGroupAt(int32_t index) const
{
    return index >= 0 && index < int32_t(m_groupTable.size()) ? m_groupTable[size_t(index)] : nullptr;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b)
{
    qnphys::ParticleGroup* into = ParticleGroupAt(a);
    qnphys::ParticleGroup* joined = ParticleGroupAt(b);
    // Joining a group to itself must stop here, or the line that empties slot b would lose a group
    // that still exists.
    if (into == nullptr || joined == nullptr || into == joined) return;
    Particles().JoinGroups(into, joined);
    m_groupTable[size_t(b)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t index)
{
    qnphys::ParticleGroup* group = ParticleGroupAt(index);
    if (group == nullptr) return;
    Particles().DestroyGroup(group);
    // Emptying the slot keeps the index from reaching the destroyed group and lets
    // EndParticleGroup reuse it.
    m_groupTable[size_t(index)] = nullptr;
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags)
{
    if (index >= 0 && index < Particles().Count()) Particles().SetFlags(index, flags);
}

// Category 0 selects every particle, as it does when drawing, so particles whose own category is 0
// cannot be picked out alone.
void CPhysicsWorld::SetParticleFlagsByCategory(int64_t category, uint32_t flags)
{
    qnphys::Particles& particles = Particles();
    for (int32_t i = 0; i < particles.Count(); ++i)
        if (category == 0 || particles.GetCategory(i) == category) particles.SetFlags(i, flags);
}

// Writes the particles from first up to but not including end, one after another, each with its
// chosen fields in the order of their bits: fields 0x3 gives flags, x, y for each.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t end)
{
    const qnphys::Particles& particles = Particles();
    const int32_t count = particles.Count();
    // A bad range writes nothing and leaves the buffer's position as it was. Since first must be
    // below the count, an empty system is turned away here too.
    if (first < 0 || first >= count || end < first || end > count) return;
    const int32_t start = int32_t(buffer->m_Position);
    for (int32_t i = first; i < end; ++i) {
        if ((fields & 0x1) != 0) Buffer_WriteU32(buffer, particles.GetFlags(i));
        if ((fields & 0x2) != 0) {
            Buffer_WriteF32(buffer, particles.GetPosition(i).x / m_scale);
            Buffer_WriteF32(buffer, particles.GetPosition(i).y / m_scale);
        }
        if ((fields & 0x4) != 0) {
            Buffer_WriteF32(buffer, particles.GetVelocity(i).x / m_scale);
            Buffer_WriteF32(buffer, particles.GetVelocity(i).y / m_scale);
        }
        if ((fields & 0x8) != 0) {
            const uint8_t* c = particles.GetColour(i);
            // Alpha goes to the top and the first stored byte comes next, unlike the vertex colour
            // in DrawParticleQuads: bytes 1, 2, 3, 4 give 0x04010203.
            Buffer_WriteU32(buffer, uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]));
        }
        if ((fields & 0x10) != 0) Buffer_WriteS32(buffer, int32_t(particles.GetCategory(i)));
    }
    // Returns to where writing began, so the data can be read without a seek by the caller.
    buffer->Seek(0, start);
}

// How one particle's quad is laid out about its position.
struct CPhysicsWorld::ParticleQuad {
    float xscale = 1, yscale = 1;
    // In radians, as it goes straight to cos and sin.
    float angle = 0;
    bool corners = false; // the four corner colours below, else the particle's own
    uint32_t colours[4] = {};
};

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int64_t category, CSprite* sprite, int32_t frame)
{
    DrawParticleQuads(typeMask, category, sprite, frame, {});
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int64_t category, CSprite* sprite, int32_t frame, float xscale, float yscale,
                                     float angle, int32_t colour, float alpha)
{
    // With corners set, the given colour and alpha replace those of the particles instead of
    // blending with them.
    ParticleQuad quad{xscale, yscale, angle, true, {}};
    Draw_GetCornerColours(uint32_t(colour), alpha, quad.colours);
    DrawParticleQuads(typeMask, category, sprite, frame, quad);
}

void CPhysicsWorld::DrawParticleQuads(uint32_t typeMask, int64_t category, CSprite* sprite, int32_t frame, const ParticleQuad& quad)
{
    // The frame count must be above zero for the remainder below.
    if (sprite == nullptr || sprite->m_numb <= 0) return;
    frame %= sprite->m_numb;
    // The remainder keeps the sign of frame, so with 4 frames -1 stays -1 and becomes 3 here.
    if (frame < 0) frame += sprite->m_numb;
    auto* entry = const_cast<TexturePageEntry*>(sprite->GetTexture(frame));
    if (entry == nullptr) return;
    TexturePage* page = TexturePage_Get(entry->page, false, false, false, false);
    if (page == nullptr || page->texture == nullptr) return;
    // This changes the texture entry itself, hence the const_cast, and the new size outlasts the
    // call.
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;

    const qnphys::Particles& particles = Particles();
    auto selected = [&](int32_t i) {
        const uint32_t flags = particles.GetFlags(i);
        // A particle without flags passes whatever the mask; the others need at least one bit in
        // common with it.
        return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || particles.GetCategory(i) == category);
    };
    std::vector<int32_t> drawn;
    for (int32_t i = 0; i < particles.Count(); ++i)
        if (selected(i)) drawn.push_back(i);
    if (drawn.empty()) return;

    // Offsets from the sprite origin are the same for every particle, so they are worked out once.
    // With targetX 2, origin 16, width 32 and xscale 2 they run from -28 to 36.
    const float dx0 = float(entry->targetX - sprite->m_xorigin) * quad.xscale, dy0 = float(entry->targetY - sprite->m_yorigin) * quad.yscale;
    const float dx[4] = {dx0, dx0 + float(entry->targetWidth) * quad.xscale, dx0 + float(entry->targetWidth) * quad.xscale, dx0};
    const float dy[4] = {dy0, dy0, dy0 + float(entry->targetHeight) * quad.yscale, dy0 + float(entry->targetHeight) * quad.yscale};
    const float u0 = float(entry->sourceX) * page->texelWidth, v0 = float(entry->sourceY) * page->texelHeight;
    const float u1 = float(entry->sourceX + entry->sourceWidth) * page->texelWidth, v1 = float(entry->sourceY + entry->sourceHeight) * page->texelHeight;
    const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
    const bool turned = std::fabs(quad.angle) >= 0.001f;
    const float c = std::cos(quad.angle), s = std::sin(quad.angle);
    const float depth = float(g_DrawDepth);
    // Rounded down to whole quads so that none is split between batches: a limit of 1000 vertices
    // gives 996, or 166 quads.
    const int32_t batch = (VertexBuilder_MaxBatchVertices() / 6) * 6;
    static constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    static constexpr uint32_t kCornerBits[4] = {0, 0x1, 0x10000, 0x10001};

    // The inner loop advances at. With 166 quads to a batch, 400 particles go out as 166, 166 and
    // 68.
    for (size_t at = 0; at < drawn.size();) {
        const int32_t quads = std::min(int32_t(drawn.size() - at), batch / 6);
        auto* out = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, page->texture, VERTEX_FORMAT_TEXTURED, quads * 6));
        if (out == nullptr) return;
        for (int32_t q = 0; q < quads; ++q, ++at) {
            const int32_t i = drawn[at];
            const qnphys::Vec p = particles.GetPosition(i);
            const float px = p.x / m_scale, py = p.y / m_scale;
            const uint8_t* rgba = particles.GetColour(i);
            const uint32_t own = uint32_t(std::clamp(int32_t(float(rgba[3]) / 255.0f * 255.0f), 0, 255)) << 24 | uint32_t(rgba[2]) << 16 |
                                 uint32_t(rgba[1]) << 8 | uint32_t(rgba[0]);
            for (int32_t k = 0; k < 6; ++k) {
                const int32_t corner = kOrder[k];
                Vertex24& vertex = out[q * 6 + k];
                // Scaling is already in the offsets, so it acts before the turn. A quarter turn
                // takes (10, 0) to (0, -10).
                const float ox = turned ? dx[corner] * c + dy[corner] * s : dx[corner];
                const float oy = turned ? -dx[corner] * s + dy[corner] * c : dy[corner];
                vertex.x = px + ox;
                vertex.y = py + oy;
                vertex.z = depth;
                vertex.u = u[corner];
                vertex.v = v[corner];
                vertex.colour = quad.corners ? quad.colours[corner] : own;
                // Overwrites bits 0 and 16 of the colour with the corner's number, which shifts
                // two channels by at most 1.
                if (g_CornerIdEnabled) vertex.colour = (vertex.colour & ~0x10001u) | kCornerBits[corner];
            }
        }
    }
}
