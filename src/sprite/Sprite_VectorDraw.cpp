// Drawing kinds 1 and 3: a frame's shapes transformed and copied into the
// batch, or drawn from a cached device buffer under a changed world
// matrix; kind-1 display objects with a clip depth mask the objects after
// them through the stencil buffer. Edges may get a fringe: a strip whose
// outer vertices are pushed out by the fringe vectors and made transparent.
//
// Every state the drawing changes (stage 0's address modes, the stencil,
// colour-write and depth-write states) is put back when a frame is done.
#include <algorithm>
#include <cmath>

#include "graphics/Graphics_DeviceBuffer.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/VectorCache.h"

namespace {

constexpr int32_t kMaxPoints = 0x10000;
constexpr int32_t kSamplerAddressU = 2;
constexpr int32_t kSamplerAddressV = 3;
constexpr int32_t kAddressWrap = 0;
constexpr int32_t kAddressClamp = 1;
constexpr int32_t kCompareEqual = 3;
constexpr int32_t kCompareAlways = 8;
constexpr int32_t kStencilKeep = 1;
constexpr int32_t kStencilIncrement = 7;
constexpr int32_t kStencilDecrement = 8;
constexpr int32_t kMaxMaskDepth = 255;
// The gradient square -16384..16384 maps to 0..1.
constexpr float kGradientScale = 1.0f / 32768.0f;
constexpr const char* kTooManyVerts = "SWF/Vector subshape has too many verts!!\n";
constexpr const char* kTooManyAaVerts = "SWF/Vector subshape has too many aa verts!!\n";

RenderStateManager& RSM() { return g_RenderStateManager; }

// ---- colours ----

// The colour word and the object's transform combined: multipliers Mk,
// adds ak per channel (bits 0-7, 8-15, 16-23, 24-31).
struct ColourTransform {
    int32_t m[4];
    int32_t a[4];

    // Multipliers and adds come from files: the sums are taken wide.
    uint32_t Apply(uint32_t x) const
    {
        uint32_t out = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const int64_t v = int64_t((x >> (8 * k)) & 0xFF) * m[k] / 256 + a[k];
            out |= uint32_t(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
        }
        return out;
    }
    // The single colour of a textured fill.
    uint32_t Flat() const
    {
        uint32_t out = 0;
        for (int32_t k = 0; k < 4; ++k) out |= uint32_t(std::clamp<int64_t>(int64_t(m[k]) + a[k], 0, 255)) << (8 * k);
        return out;
    }
    void Key(uint16_t out[8]) const
    {
        for (int32_t k = 0; k < 4; ++k) {
            out[k] = uint16_t(m[k]);
            out[4 + k] = uint16_t(a[k]);
        }
    }
};

ColourTransform MakeTransform(uint32_t colourWord, const int32_t multipliers[4], const int32_t adds[4])
{
    ColourTransform t{};
    for (int32_t k = 0; k < 4; ++k) {
        t.m[k] = int32_t((int64_t((colourWord >> (8 * k)) & 0xFF) + 1) * multipliers[k] >> 8);
        t.a[k] = adds[k];
    }
    return t;
}

uint32_t Transparent(uint32_t colour) { return colour & 0x00FFFFFFu; }

uint32_t VectorColourWord(uint32_t colour, float alpha)
{
    const int32_t a = std::clamp(int32_t(alpha * 255.0f), 0, 255);
    return uint32_t(a) << 24 | (colour & 0x00FFFFFFu);
}

// ---- the working tables (main thread) ----

struct Scratch {
    VectorPoint points[kMaxPoints];
    VectorPoint fringePoints[kMaxPoints];
    uint32_t opaque[kMaxPoints];
    uint32_t transparent[kMaxPoints];
    VectorPoint uvs[kMaxPoints];
    VectorPoint fringeUVs[kMaxPoints];
};
Scratch& Tables()
{
    static Scratch* s_scratch = static_cast<Scratch*>(MEM_ALLOC(sizeof(Scratch)));
    return *s_scratch;
}

// ---- vertices ----

// One part of a subshape as it is written: positions, fringe positions
// (null without fringe), colours per point or one colour, texture
// coordinates per point or one pair, the fringe edges and the triangles.
struct MeshPart {
    const VectorPoint* inner;
    const VectorPoint* outer;
    const uint32_t* opaque;
    const uint32_t* transparent;
    uint32_t colour;
    const VectorPoint* uvs;
    const VectorPoint* outerUVs;
    VectorPoint uv;
    const uint16_t* edges;
    int32_t edgeCount;
    const uint16_t* triangles;
    int32_t triangleCount;
};

struct Corner {
    float x, y, u, v;
    uint32_t colour;
};

// Where vertices go: the batch (immediate drawing) or a scratch block (a
// cached buffer, never written past its end).
class VertexSink {
public:
    VertexSink(bool textured, float z) : m_textured(textured), m_z(z) {}
    virtual ~VertexSink() = default;
    // Room for up to `most` groups of `group` vertices; the groups given.
    virtual uint8_t* Reserve(int32_t group, int32_t most, int32_t* given) = 0;
    int32_t Stride() const { return m_textured ? 24 : 16; }

    void Put(uint8_t*& out, const Corner& c) const
    {
        if (m_textured) {
            auto* v = reinterpret_cast<Vertex24*>(out);
            *v = Vertex24{c.u, c.v, c.colour, c.x, c.y, m_z};
        } else {
            auto* v = reinterpret_cast<Vertex16*>(out);
            *v = Vertex16{c.x, c.y, m_z, c.colour};
        }
        out += Stride();
    }

private:
    bool m_textured;
    float m_z;
};

class BatchSink : public VertexSink {
public:
    BatchSink(bool textured, GRTexture* texture, float z) : VertexSink(textured, z), m_texture(texture) {}
    uint8_t* Reserve(int32_t group, int32_t most, int32_t* given) override
    {
        // At most a batch's worth per allocation.
        const int32_t fit = std::min(most, VertexBuilder_MaxBatchVertices() / group);
        auto* at = static_cast<uint8_t*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, Stride() == 24 ? m_texture : nullptr,
                                                                     Stride() == 24 ? VERTEX_FORMAT_TEXTURED : VERTEX_FORMAT_COLOUR,
                                                                     fit * group));
        *given = at != nullptr ? fit : 0;
        return at;
    }

private:
    GRTexture* m_texture;
};

class BlockSink : public VertexSink {
public:
    BlockSink(bool textured, float z, uint8_t* block, int32_t capacity) : VertexSink(textured, z), m_at(block), m_left(capacity) {}
    uint8_t* Reserve(int32_t group, int32_t most, int32_t* given) override
    {
        *given = std::min(most, m_left / group);
        uint8_t* at = m_at;
        m_at += int64_t(*given) * group * Stride();
        m_left -= *given * group;
        m_written += *given * group;
        return *given > 0 ? at : nullptr;
    }
    int32_t Written() const { return m_written; }

private:
    uint8_t* m_at;
    int32_t m_left;
    int32_t m_written = 0;
};

Corner InnerCorner(const MeshPart& p, int32_t i)
{
    const VectorPoint uv = p.uvs != nullptr ? p.uvs[i] : p.uv;
    return {p.inner[i].x, p.inner[i].y, uv.x, uv.y, p.opaque != nullptr ? p.opaque[i] : p.colour};
}

Corner OuterCorner(const MeshPart& p, int32_t i)
{
    const VectorPoint uv = p.outerUVs != nullptr ? p.outerUVs[i] : p.uv;
    return {p.outer[i].x, p.outer[i].y, uv.x, uv.y, p.transparent != nullptr ? p.transparent[i] : Transparent(p.colour)};
}

// The fringe strip (two triangles an edge), then the triangles; the
// triangles written.
int32_t WritePart(VertexSink& sink, const MeshPart& p)
{
    int32_t written = 0;
    for (int32_t e = 0; p.outer != nullptr && e < p.edgeCount;) {
        int32_t given = 0;
        uint8_t* out = sink.Reserve(6, p.edgeCount - e, &given);
        if (out == nullptr) return written;
        for (int32_t k = 0; k < given; ++k, ++e) {
            const int32_t i = p.edges[2 * e], j = p.edges[2 * e + 1];
            sink.Put(out, InnerCorner(p, i));
            sink.Put(out, InnerCorner(p, j));
            sink.Put(out, OuterCorner(p, i));
            sink.Put(out, OuterCorner(p, i));
            sink.Put(out, InnerCorner(p, j));
            sink.Put(out, OuterCorner(p, j));
        }
        written += 2 * given;
    }
    for (int32_t t = 0; t < p.triangleCount;) {
        int32_t given = 0;
        uint8_t* out = sink.Reserve(3, p.triangleCount - t, &given);
        if (out == nullptr) return written;
        for (int32_t k = 0; k < given; ++k, ++t)
            for (int32_t c = 0; c < 3; ++c) sink.Put(out, InnerCorner(p, p.triangles[3 * t + c]));
        written += given;
    }
    return written;
}

// ---- transforms ----

VectorPoint Transform(const GRMatrix& a, VectorPoint p) { return {p.x * a.m[0] + p.y * a.m[4] + a.m[12], p.x * a.m[1] + p.y * a.m[5] + a.m[13]}; }
VectorPoint Linear(const GRMatrix& a, VectorPoint p) { return {p.x * a.m[0] + p.y * a.m[4], p.x * a.m[1] + p.y * a.m[5]}; }

GRMatrix Translation(float x, float y)
{
    GRMatrix t;
    Matrix_BuildTranslation(&t, x, y);
    return t;
}

GRMatrix Scaling(float x, float y)
{
    GRMatrix s;
    Matrix_BuildScale(&s, x, y);
    return s;
}

GRMatrix Product(const GRMatrix& a, const GRMatrix& b)
{
    GRMatrix out;
    Matrix_Multiply(&out, a, b);
    return out;
}

// Positions (by `place`, from `source`) of n points, and with fringe
// vectors the fringe positions: point + vector × w, the vector through
// `linear`.
template <typename Place, typename Push>
void PlacePoints(const VectorPoint* source, const VectorPoint* vectors, int32_t n, float w, VectorPoint* out, VectorPoint* fringeOut,
                 Place place, Push push)
{
    for (int32_t i = 0; i < n; ++i) {
        out[i] = place(source[i]);
        if (vectors == nullptr) continue;
        const VectorPoint pushed = push(VectorPoint{vectors[i].x * w, vectors[i].y * w});
        fringeOut[i] = {out[i].x + pushed.x, out[i].y + pushed.y};
    }
}

// The sprite's first entry and its page, the constant texture coordinates
// of shapes written in the textured format.
struct ShapeTexture {
    GRTexture* texture;
    VectorPoint uv;
};

bool FirstEntryTexture(const CSprite* sprite, ShapeTexture* out)
{
    if (sprite->m_frameEntries == nullptr || sprite->m_frameEntryCount < 1 || sprite->m_frameEntries[0] == nullptr) return false;
    const TexturePageEntry* entry = sprite->m_frameEntries[0];
    const TexturePage* page = TexturePage_Get(entry->page, false, false, false, false);
    if (page == nullptr || page->texture == nullptr || page->width == 0 || page->height == 0) return false;
    *out = {page->texture, {float(entry->sourceX) / float(page->width), float(entry->sourceY) / float(page->height)}};
    return true;
}

const TexturePageEntry* SpriteEntry(const CSprite* sprite, int32_t index)
{
    if (sprite->m_frameEntries == nullptr || index < 0 || index >= sprite->m_frameEntryCount) return nullptr;
    return sprite->m_frameEntries[index];
}

TexturePage* ResidentPage(int32_t page)
{
    TexturePage* p = page >= 0 ? TexturePage_Get(page, false, false, false, false) : nullptr;
    return p != nullptr && p->texture != nullptr && p->width > 0 && p->height > 0 ? p : nullptr;
}

// The texture and texture matrix of a gradient without point colours or a
// bitmap fill; false when it has nothing to draw with. Sets stage 0's
// address modes.
bool FillTexture(const CSprite* sprite, const VectorFill& fill, const GRMatrix& gradientMatrix, GRTexture** texture, GRMatrix* matrix)
{
    TexturePage* page = nullptr;
    int32_t address = kAddressClamp;
    if (fill.type == VECTOR_FILL_GRADIENT) {
        const GRMatrix base = Product(fill.matrix, gradientMatrix);
        if (fill.entryIndex >= 0) {
            const TexturePageEntry* e = SpriteEntry(sprite, fill.entryIndex);
            if (e == nullptr || (page = ResidentPage(e->page)) == nullptr) return false;
            const float pw = float(page->width), ph = float(page->height);
            *matrix = Product(Product(base, Scaling(float(e->sourceWidth - 1) / pw, float(e->sourceHeight - 1) / ph)),
                              Translation(float(e->sourceX) / pw, float(e->sourceY) / ph));
        } else {
            if ((page = ResidentPage(fill.texturePage)) == nullptr) return false;
            *matrix = base;
        }
    } else {
        const VectorSprite* v = sprite->m_vector;
        const SWFItem* item = v != nullptr && fill.bitmapItem >= 0 && fill.bitmapItem < v->itemCount ? &v->items[fill.bitmapItem] : nullptr;
        if (item == nullptr) return false;
        if (const TexturePageEntry* e = SpriteEntry(sprite, item->entryIndex)) {
            if ((page = ResidentPage(e->page)) == nullptr || e->boundingWidth == 0 || e->boundingHeight == 0) return false;
            const float kx = float(e->sourceWidth) / float(e->boundingWidth), ky = float(e->sourceHeight) / float(e->boundingHeight);
            *matrix = Product(Product(fill.matrix, Translation(float(e->sourceX) / kx, float(e->sourceY) / ky)),
                              Scaling(kx / float(page->width), ky / float(page->height)));
        } else {
            if ((page = ResidentPage(item->texturePage)) == nullptr) return false;
            *matrix = Product(fill.matrix, Scaling(1.0f / float(page->width), 1.0f / float(page->height)));
        }
        if ((fill.bitmapKind & ~2) == 0) address = kAddressWrap;
    }
    *texture = page->texture;
    RSM().SetSamplerState(0, kSamplerAddressU, address);
    RSM().SetSamplerState(0, kSamplerAddressV, address);
    return true;
}

// A mesh part of more points than the working tables hold is left out,
// cached or not.
bool ShapeFits(int32_t points)
{
    if (points <= kMaxPoints) return true;
    g_DebugConsole.Output("%s", kTooManyVerts);
    return false;
}

// What VectorShape_Draw and the cache builder share of one draw.
struct ShapeDraw {
    const CSprite* sprite;
    VectorShape* shape;
    GRMatrix matrix; // shape units to drawing space
    float fringeWidth;
    bool fringe;
    bool textured;
    GRMatrix gradientMatrix;
    ColourTransform colours;
    ShapeTexture texture;
};

// A mesh part drawn with more fringe vectors than the working tables hold
// is left out like one of too many points.
bool FringeFits(const ShapeDraw& d, int32_t vectors)
{
    if (!d.fringe || vectors <= kMaxPoints) return true;
    g_DebugConsole.Output("%s", kTooManyAaVerts);
    return false;
}

// The fringe vectors a part is drawn with: none without fringe. They are
// as many as the points (the reader's rule), so the points' bound holds
// them too.
const VectorPoint* FringeVectors(const ShapeDraw& d, const VectorPoint* vectors, int32_t count)
{
    return d.fringe && count > 0 ? vectors : nullptr;
}

// Opaque colours and their transparent twins of every point.
void PointColours(const ColourTransform& t, const uint32_t* colours, int32_t n, uint32_t* opaque, uint32_t* transparent)
{
    for (int32_t i = 0; i < n; ++i) {
        opaque[i] = t.Apply(colours[i]);
        transparent[i] = Transparent(opaque[i]);
    }
}

// The fill of a subshape drawn immediately; the triangles written.
int32_t DrawFillImmediate(const ShapeDraw& d, const VectorFill& fill, const VectorSubshape& s, const VectorPoint* vectors)
{
    Scratch& t = Tables();
    MeshPart part{t.points, vectors != nullptr ? t.fringePoints : nullptr, nullptr, nullptr, 0, nullptr, nullptr, d.texture.uv,
                  s.fringeEdges, s.fringeEdgeCount, s.triangles, s.triangleCount};
    const bool pointColours = fill.type == VECTOR_FILL_GRADIENT && s.colourCount > 0;
    if (fill.type == VECTOR_FILL_SOLID || pointColours) {
        if (pointColours) {
            PointColours(d.colours, s.colours, s.pointCount, t.opaque, t.transparent);
            part.opaque = t.opaque;
            part.transparent = t.transparent;
        } else {
            part.colour = d.colours.Apply(fill.colour);
        }
        BatchSink sink(d.textured, d.texture.texture, float(g_DrawDepth));
        return WritePart(sink, part);
    }
    GRTexture* texture = nullptr;
    GRMatrix texMatrix;
    if (!FillTexture(d.sprite, fill, d.gradientMatrix, &texture, &texMatrix)) return 0;
    PlacePoints(s.points, vectors, s.pointCount, d.fringeWidth, t.uvs, t.fringeUVs,
                [&](VectorPoint p) { return Transform(texMatrix, p); }, [&](VectorPoint v) { return Linear(texMatrix, v); });
    part.colour = d.colours.Flat();
    part.uvs = t.uvs;
    part.outerUVs = vectors != nullptr ? t.fringeUVs : nullptr;
    BatchSink sink(true, texture, float(g_DrawDepth));
    return WritePart(sink, part);
}

// n points and their fringe placed by the draw's matrix in the working
// tables; false (after the message) when there are too many.
bool PlaceMesh(const ShapeDraw& d, const VectorPoint* points, int32_t n, const VectorPoint* vectors, int32_t vectorCount,
               const VectorPoint** placedVectors)
{
    if (!ShapeFits(n) || !FringeFits(d, vectorCount)) return false;
    *placedVectors = FringeVectors(d, vectors, vectorCount);
    Scratch& t = Tables();
    PlacePoints(points, *placedVectors, n, d.fringeWidth, t.points, t.fringePoints, [&](VectorPoint p) { return Transform(d.matrix, p); },
                [&](VectorPoint v) { return Linear(d.matrix, v); });
    return true;
}

int32_t DrawLineImmediate(const ShapeDraw& d, const VectorStyleGroup& g, const VectorSubshape& s)
{
    if (s.lineStyle < 0 || s.lineTriangleCount <= 0 || s.lineStyle >= g.lineCount) return 0;
    const VectorPoint* vectors = nullptr;
    if (!PlaceMesh(d, s.linePoints, s.linePointCount, s.lineFringeVectors, s.lineFringeVectorCount, &vectors)) return 0;
    Scratch& t = Tables();
    const MeshPart part{t.points, vectors != nullptr ? t.fringePoints : nullptr, nullptr, nullptr, d.colours.Apply(g.lineColours[s.lineStyle]),
                        nullptr, nullptr, d.texture.uv, s.lineFringeEdges, s.lineFringeEdgeCount, s.lineTriangles, s.lineTriangleCount};
    BatchSink sink(d.textured, d.texture.texture, float(g_DrawDepth));
    return WritePart(sink, part);
}

int32_t DrawSubshapeImmediate(const ShapeDraw& d, const VectorStyleGroup& g, const VectorSubshape& s)
{
    int32_t drawn = 0;
    if (s.fillStyle >= 0 && s.triangleCount > 0) {
        const VectorPoint* vectors = nullptr;
        if (!PlaceMesh(d, s.points, s.pointCount, s.fringeVectors, s.fringeVectorCount, &vectors)) return 0;
        const VectorFill* fill = s.fillStyle < g.fillCount ? g.fills[s.fillStyle] : nullptr;
        if (fill != nullptr) drawn += DrawFillImmediate(d, *fill, s, vectors);
    }
    return drawn + DrawLineImmediate(d, g, s);
}

int32_t DrawImmediate(const ShapeDraw& d)
{
    int32_t drawn = 0;
    for (int32_t gi = 0; gi < d.shape->groupCount; ++gi) {
        const VectorStyleGroup& g = d.shape->groups[gi];
        for (int32_t i = 0; i < g.subshapeCount; ++i) drawn += DrawSubshapeImmediate(d, g, g.subshapes[i]);
    }
    return drawn;
}

// ---- cached buffers ----

// The parts of a subshape in shape units into the block, left out as the
// immediate drawing leaves them out.
void BuildSubshape(const ShapeDraw& d, BlockSink& sink, const VectorStyleGroup& g, const VectorSubshape& s)
{
    Scratch& t = Tables();
    const auto same = [](VectorPoint p) { return p; };
    const bool hasFill = s.fillStyle >= 0 && s.triangleCount > 0;
    if (hasFill && (!ShapeFits(s.pointCount) || !FringeFits(d, s.fringeVectorCount))) return;
    const VectorFill* fill = hasFill && s.fillStyle < g.fillCount ? g.fills[s.fillStyle] : nullptr;
    const VectorPoint* vectors = FringeVectors(d, s.fringeVectors, s.fringeVectorCount);
    if (fill != nullptr) {
        MeshPart part{s.points, nullptr, nullptr, nullptr, 0, nullptr, nullptr, d.texture.uv, s.fringeEdges, s.fringeEdgeCount, s.triangles,
                      s.triangleCount};
        if (vectors != nullptr) {
            PlacePoints(s.points, vectors, s.pointCount, d.fringeWidth, t.points, t.fringePoints, same, same);
            part.outer = t.fringePoints;
        }
        if (s.colourCount > 0 && fill->type == VECTOR_FILL_GRADIENT) {
            PointColours(d.colours, s.colours, s.pointCount, t.opaque, t.transparent);
            part.opaque = t.opaque;
            part.transparent = t.transparent;
        } else {
            part.colour = d.colours.Apply(fill->colour);
        }
        WritePart(sink, part);
    }
    if (s.lineStyle < 0 || s.lineTriangleCount <= 0 || s.lineStyle >= g.lineCount || !ShapeFits(s.linePointCount) ||
        !FringeFits(d, s.lineFringeVectorCount))
        return;
    vectors = FringeVectors(d, s.lineFringeVectors, s.lineFringeVectorCount);
    MeshPart line{s.linePoints, nullptr, nullptr, nullptr, d.colours.Apply(g.lineColours[s.lineStyle]), nullptr, nullptr, d.texture.uv,
                  s.lineFringeEdges, s.lineFringeEdgeCount, s.lineTriangles, s.lineTriangleCount};
    if (vectors != nullptr) {
        PlacePoints(s.linePoints, vectors, s.linePointCount, d.fringeWidth, t.points, t.fringePoints, same, same);
        line.outer = t.fringePoints;
    }
    WritePart(sink, line);
}

// A buffer holding the vertices written: a part left out shortens it, so no
// unwritten vertex is ever drawn. Null when nothing was written.
DeviceVertexBuffer* VectorShape_BuildCachedBuffer(const ShapeDraw& d, int32_t vertexCount, int32_t* written)
{
    const int32_t stride = d.textured ? 24 : 16;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(vertexCount) * size_t(stride)));
    BlockSink sink(d.textured, float(g_DrawDepth), block, vertexCount);
    for (int32_t gi = 0; gi < d.shape->groupCount; ++gi) {
        const VectorStyleGroup& g = d.shape->groups[gi];
        for (int32_t i = 0; i < g.subshapeCount; ++i) BuildSubshape(d, sink, g, g.subshapes[i]);
    }
    *written = sink.Written();
    DeviceVertexBuffer* buffer = DeviceVertexBuffer::Create(stride, *written, 0);
    if (buffer != nullptr) buffer->SetData(block, *written * stride);
    MemoryManager_Free(block);
    return buffer;
}

// The shape's owner of the draw's colour key, made and inserted when new.
VectorCacheOwner* OwnerOf(const ShapeDraw& d)
{
    VectorCacheOwner probe{};
    probe.textured = d.textured;
    d.colours.Key(probe.colours);
    probe.key = VectorCache_KeyWord(probe.textured, probe.colours);
    probe.shape = d.shape;
    if (d.shape->ownerMap == nullptr) d.shape->ownerMap = new VectorOwnerMap;
    if (VectorCacheOwner* found = VectorCache_Find(d.shape->ownerMap, &probe)) return found;
    auto* owner = static_cast<VectorCacheOwner*>(MEM_ALLOC(sizeof(VectorCacheOwner)));
    *owner = probe;
    VectorCache_OwnerMapInsert(d.shape->ownerMap, owner);
    return owner;
}

// The cached draw; false when the cache cannot hold the shape.
bool DrawCached(const ShapeDraw& d, int32_t* drawn)
{
    VectorCacheOwner* owner = OwnerOf(d);
    const float wanted = d.fringe ? d.fringeWidth : 0.0f;
    const int32_t stride = d.textured ? 24 : 16;
    VectorCacheEntry* entry = VectorCache_FindEntry(owner, wanted);
    if (entry == nullptr) {
        const int32_t count = d.fringe ? d.shape->vertexCountWithFringe : d.shape->vertexCount;
        const int64_t cost = int64_t(count) * stride + VECTOR_CACHE_ENTRY_OVERHEAD;
        if (g_VectorCache.used + cost > g_VectorCache.limit && !VectorCache_Evict(cost, owner, true, -1, -1)) return false;
        int32_t written = 0;
        DeviceVertexBuffer* buffer = VectorShape_BuildCachedBuffer(d, count, &written);
        if (buffer == nullptr) {
            *drawn = 0;
            return true;
        }
        entry = VectorCache_AddEntry(owner, wanted, buffer, written, written * stride);
    }
    VectorCache_Touch(entry);
    float world[16];
    GR_Matrix_Get(MATRIX_WORLD, world);
    GRMatrix current, placed;
    std::copy(world, world + 16, current.m);
    Matrix_Multiply(&placed, d.matrix, current);
    GR_Matrix_Set(MATRIX_WORLD, placed.m);
    GR_DrawDeviceBuffer(PRIMITIVE_TRIANGLE_LIST, entry->vertexCount, 0, stride, d.textured ? d.texture.texture : nullptr, entry->buffer);
    GR_Matrix_Set(MATRIX_WORLD, world);
    *drawn = entry->vertexCount / 3;
    return true;
}

int32_t VectorShape_Draw(const ShapeDraw& d)
{
    int32_t drawn = 0;
    if (g_VectorCache.limit > 0 && !d.shape->uncacheable && DrawCached(d, &drawn)) return drawn;
    return DrawImmediate(d);
}

// The width in shape units of `level` pixels on screen: the larger step
// of one shape unit along x and y, projected at the drawing depth.
float FringeWidth(const GRMatrix& a, float level)
{
    float wvp[16];
    GR_Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, wvp);
    GRMatrix full, placed;
    std::copy(wvp, wvp + 16, full.m);
    Matrix_Multiply(&placed, a, full);
    int32_t viewport[4];
    GR_D3D_GetViewport(viewport);
    const float z = float(g_DrawDepth);
    const auto project = [&](float x, float y) {
        const float* m = placed.m;
        const float cx = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
        return VectorPoint{cx / cw * float(viewport[2]), cy / cw * float(viewport[3])};
    };
    const VectorPoint o = project(0, 0), px = project(1, 0), py = project(0, 1);
    const float s = 0.5f * std::max(std::hypot(px.x - o.x, px.y - o.y), std::hypot(py.x - o.x, py.y - o.y));
    return (s > 0 ? 1.0f / s : 1.0f) * level;
}

// Stage 0's address modes and the stencil, colour-write and depth-write
// states, as they were before a frame was drawn.
struct SavedStates {
    int32_t addressU, addressV;
    int32_t stencilRef, stencilEnable, stencilFunc, stencilPass, colourWrite, depthWrite;

    static SavedStates Take()
    {
        return {RSM().GetSamplerState(0, kSamplerAddressU), RSM().GetSamplerState(0, kSamplerAddressV), RSM().GetRenderState(RS_STENCILREF),
                RSM().GetRenderState(RS_STENCILENABLE),     RSM().GetRenderState(RS_STENCILFUNC),          RSM().GetRenderState(RS_STENCILPASS),
                RSM().GetRenderState(RS_COLORWRITEENABLE),  RSM().GetRenderState(RS_ZWRITEENABLE)};
    }
    void Restore() const
    {
        RSM().SetSamplerState(0, kSamplerAddressU, addressU);
        RSM().SetSamplerState(0, kSamplerAddressV, addressV);
        RSM().SetRenderState(RS_STENCILREF, stencilRef);
        RSM().SetRenderState(RS_STENCILENABLE, stencilEnable);
        RSM().SetRenderState(RS_STENCILFUNC, stencilFunc);
        RSM().SetRenderState(RS_STENCILPASS, stencilPass);
        RSM().SetRenderState(RS_COLORWRITEENABLE, colourWrite);
        RSM().SetRenderState(RS_ZWRITEENABLE, depthWrite);
    }
};

// T(-origin) × S(scale) × R(angle) × T(x, y).
GRMatrix FrameMatrix(float ox, float oy, float xscale, float yscale, float angle, float x, float y)
{
    GRMatrix rotation;
    Matrix_BuildRotationZ(&rotation, angle);
    return Product(Product(Product(Translation(-ox, -oy), Scaling(xscale, yscale)), rotation), Translation(x, y));
}

GRMatrix GradientMatrix() { return Product(Scaling(kGradientScale, kGradientScale), Translation(0.5f, 0.5f)); }

// Mask writes: the stencil moves by `op` wherever the mask draws, and
// nothing else is written.
void BeginMaskWrites(int32_t op)
{
    RSM().SetRenderState(RS_STENCILFUNC, kCompareAlways);
    RSM().SetRenderState(RS_STENCILPASS, op);
    RSM().SetRenderState(RS_COLORWRITEENABLE, 0);
    RSM().SetRenderState(RS_ZWRITEENABLE, 0);
}

// Back to drawing where the stencil equals the reference.
void EndMaskWrites(const SavedStates& saved)
{
    RSM().SetRenderState(RS_STENCILFUNC, kCompareEqual);
    RSM().SetRenderState(RS_STENCILPASS, kStencilKeep);
    RSM().SetRenderState(RS_COLORWRITEENABLE, saved.colourWrite);
    RSM().SetRenderState(RS_ZWRITEENABLE, saved.depthWrite);
}

} // namespace

void CSprite::DrawSWF(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha)
{
    const VectorSprite* v = m_vector;
    if (v == nullptr || v->items == nullptr || v->timeline == nullptr || v->timeline->frameCount < 1) return;
    const SWFTimeline& timeline = *v->timeline;
    int32_t f = frame % timeline.frameCount;
    if (f < 0) f += timeline.frameCount;
    const SWFFrame& objects = timeline.frames[f];
    const SavedStates saved = SavedStates::Take();
    const GRMatrix m = FrameMatrix(xorigin * 20.0f, yorigin * 20.0f, xscale * VECTOR_TWIPS_TO_PIXELS, yscale * VECTOR_TWIPS_TO_PIXELS, angle, x, y);
    const GRMatrix g = GradientMatrix();
    const uint32_t word = VectorColourWord(colour, alpha);
    // The active masks, innermost last; their number is the reference. The
    // stencil holds 8 bits, so deeper nesting could not be told apart.
    const SWFDisplayObject* masks[kMaxMaskDepth];
    int32_t n = 0;
    for (int32_t i = 0; i < objects.objectCount; ++i) {
        const SWFDisplayObject& h = objects.objects[i];
        for (int32_t k = n - 1; k >= 0; --k) {
            if (masks[k]->clipDepth >= h.depth) continue;
            BeginMaskWrites(kStencilDecrement);
            DrawSWFObject(*masks[k], m, g, word, false);
            std::copy(masks + k + 1, masks + n, masks + k);
            --n;
            RSM().SetRenderState(RS_STENCILREF, n);
            EndMaskWrites(saved);
        }
        const bool mask = h.clipDepth > 0 && n < kMaxMaskDepth;
        if (mask) {
            masks[n++] = &h;
            RSM().SetRenderState(RS_STENCILENABLE, 1);
            BeginMaskWrites(kStencilIncrement);
        }
        if (n == 0) RSM().SetRenderState(RS_STENCILENABLE, 0);
        DrawSWFObject(h, m, g, word, g_SwfAAEnabled && !mask);
        if (mask) {
            RSM().SetRenderState(RS_STENCILREF, n);
            EndMaskWrites(saved);
        }
    }
    if (n > 0) BeginMaskWrites(kStencilDecrement);
    while (n > 0) DrawSWFObject(*masks[--n], m, g, word, false);
    saved.Restore();
}

void CSprite::DrawSWFObject(const SWFDisplayObject& object, const GRMatrix& frameMatrix, const GRMatrix& gradientMatrix, uint32_t colour,
                            bool fringe)
{
    const VectorSprite* v = m_vector;
    if (object.visible == 0 || object.item < 0 || object.item >= v->itemCount) return;
    const SWFItem& item = v->items[object.item];
    if (item.type != SWF_ITEM_SHAPE || item.shape == nullptr) return;
    ShapeDraw d{this, item.shape, Product(object.matrix, frameMatrix), 1.0f, fringe, false, gradientMatrix,
                MakeTransform(colour, object.multipliers, object.adds), {nullptr, {0, 0}}};
    if (fringe) d.fringeWidth = FringeWidth(d.matrix, g_SwfAALevel);
    d.textured = g_pRequestedShader != nullptr && FirstEntryTexture(this, &d.texture);
    VectorShape_Draw(d);
}

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha)
{
    VectorSprite* v = m_vector;
    if (v == nullptr || v->shapes == nullptr || v->frameShapes == nullptr || frame < 0 || frame >= v->frameCount) return;
    const int32_t index = v->frameShapes[frame];
    if (index < 0 || index >= v->shapeCount) return;
    const SavedStates saved = SavedStates::Take();
    DrawVectorShape(v->shapes[index], FrameMatrix(xorigin, yorigin, xscale, yscale, angle, x, y), GradientMatrix(), VectorColourWord(colour, alpha),
                    g_SvgAAEnabled);
    saved.Restore();
}

void CSprite::DrawVectorShape(VectorShape* shape, const GRMatrix& matrix, const GRMatrix& gradientMatrix, uint32_t colour, bool fringe)
{
    constexpr int32_t kOne[4] = {256, 256, 256, 256}, kNone[4] = {0, 0, 0, 0};
    ShapeDraw d{this, shape, matrix, 1.0f, fringe, false, gradientMatrix, MakeTransform(colour, kOne, kNone), {nullptr, {0, 0}}};
    if (fringe) d.fringeWidth = FringeWidth(matrix, g_SvgAALevel);
    if (g_pRequestedShader != nullptr) {
        d.textured = true;
        if (!FirstEntryTexture(this, &d.texture)) d.texture = {TexturePage_GetTexture(g_WhiteTexturePage), {0, 0}};
    }
    VectorShape_Draw(d);
}
