// The readers of kind-1 and kind-3 payloads. Payloads come from the data
// file and from ".zbs" files in the save area, so no count is trusted: each
// is bounded by the words left before anything is allocated or read, point
// colours and fringe vectors must match their points, and every 16-bit
// index must name a point. A payload that breaks any of this is refused as
// a whole and the sprite keeps what it had.
#include <algorithm>
#include <cmath>

#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/VectorCache.h"

// Header in front of each allocation made for a sprite's records. The blocks form a singly linked
// list hanging off VectorSprite::blocks, so records can point at one another freely and still be
// freed together by walking that list.
struct VectorBlock {
    VectorBlock* next;
    int64_t pad; // keeps the records after it 16-byte aligned
};

namespace {

// Size of one stored display object: 4 leading words, 4 multipliers, 4 adds, 4 bounds and 9 matrix
// floats. ReadTimeline checks object counts against it, so it must change together with
// ReadDisplayObject.
constexpr int32_t kDisplayObjectWords = 25;

// Little-endian words of a payload, never past its end; the first read
// that would go past marks the whole read failed.
class PayloadReader {
public:
    // A negative size is treated as an empty payload, so the first read fails instead of m_end
    // landing before m_at.
    PayloadReader(const uint8_t* at, int64_t size) : m_at(at), m_end(at + std::max<int64_t>(size, 0)) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    // Zero after a failure, whatever is really left. This makes failure sticky: later reads return
    // 0 without moving, so callers may read several fields in a row and test Ok() once. One to
    // three trailing bytes do not count as a word.
    int64_t WordsLeft() const { return m_ok ? (m_end - m_at) / 4 : 0; }

    uint32_t Word()
    {
        if (WordsLeft() < 1) {
            Fail();
            return 0;
        }
        // Assembled byte by byte, so neither the alignment of the payload nor the byte order of
        // the machine matters.
        const uint32_t v = uint32_t(m_at[0]) | uint32_t(m_at[1]) << 8 | uint32_t(m_at[2]) << 16 | uint32_t(m_at[3]) << 24;
        m_at += 4;
        return v;
    }
    int32_t Int() { return int32_t(Word()); }
    float Float()
    {
        const uint32_t bits = Word();
        float f;
        static_assert(sizeof f == sizeof bits);
        __builtin_memcpy(&f, &bits, sizeof f);
        return f;
    }
    // n items of `words` words each fit what is left.
    bool Fits(int64_t n, int64_t words)
    {
        if (n < 0 || n * words > WordsLeft()) Fail();
        return m_ok;
    }
    // n bytes and their padding to a word; null when they do not fit.
    const uint8_t* Bytes(int64_t n)
    {
        // 5 bytes take up 8. The padding must be present too: with only 5 bytes left, a request
        // for 5 is refused. A request for 0 bytes succeeds and returns the current position, not
        // null.
        const int64_t padded = (n + 3) & ~int64_t(3);
        if (!m_ok || n < 0 || padded > m_end - m_at) {
            Fail();
            return nullptr;
        }
        const uint8_t* at = m_at;
        m_at += padded;
        return at;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    bool m_ok = true;
};

// A block of the sprite's records, freed with them.
void* AllocIn(VectorSprite* v, int64_t bytes)
{
    auto* block = static_cast<VectorBlock*>(MEM_ALLOC(sizeof(VectorBlock) + size_t(bytes)));
    block->next = v->blocks;
    v->blocks = block;
    return block + 1;
}

// Room for at least one element is requested, so a count of zero still gives a real pointer. No
// constructors run, and n must have been bounded against the payload beforehand.
template <typename T> T* AllocArray(VectorSprite* v, int64_t n) { return static_cast<T*>(AllocIn(v, int64_t(sizeof(T)) * std::max<int64_t>(n, 1))); }

// The sprite record is not itself a block, because it holds the head of the block list;
// VectorSprite_Free frees it last.
VectorSprite* NewVectorSprite()
{
    auto* v = static_cast<VectorSprite*>(MEM_ALLOC(sizeof(VectorSprite)));
    *v = VectorSprite{};
    return v;
}

void ReadMatrix(PayloadReader& r, GRMatrix* out)
{
    float m[9];
    for (float& f : m) f = r.Float();
    Vector_MatrixFromFile(out, m);
}

VectorPoint* ReadPoints(PayloadReader& r, VectorSprite* v, int32_t n)
{
    auto* points = AllocArray<VectorPoint>(v, n);
    // Braced initialisers are evaluated left to right, so x is read before y. The same guarantee
    // carries the other braced reads in these functions; turning one into a function call with
    // arguments would lose it.
    for (int32_t i = 0; i < n; ++i) points[i] = {r.Float(), r.Float()};
    return points;
}

// n groups of `per` 16-bit values, each below `limit`.
uint16_t* ReadIndices(PayloadReader& r, VectorSprite* v, int32_t n, int32_t per, int32_t limit)
{
    auto* values = AllocArray<uint16_t>(v, int64_t(n) * per);
    for (int64_t i = 0; i < int64_t(n) * per; ++i) {
        values[i] = uint16_t(r.Word());
        if (values[i] >= limit) r.Fail();
    }
    return values;
}

// What a kind of payload stores: the format version decides the optional
// words of kind 1; kind 3 stores all of them and has no library.
struct PayloadForm {
    bool vector;
    int32_t format;
    bool HasGradientEntry() const { return vector || format >= 8; }
    bool HasFillFringe() const { return vector || format >= 5; }
    bool HasLineFringe() const { return vector || format >= 6; }
};

// The library a kind-1 bitmap fill looks its id up in: the items before
// the one being read.
struct Library {
    const SWFItem* items;
    int32_t count;
};

// Returns null for an unknown fill type after consuming only its type word. That alone does not
// fail the payload, so users of a group's fills must accept null entries, as ReleaseShape and
// VectorShape_ComputeCounts do.
VectorFill* ReadFill(PayloadReader& r, VectorSprite* v, const PayloadForm& form, const Library& library)
{
    const int32_t type = r.Int();
    if (type != VECTOR_FILL_SOLID && type != VECTOR_FILL_GRADIENT && type != VECTOR_FILL_BITMAP) return nullptr;
    auto* fill = AllocArray<VectorFill>(v, 1);
    *fill = VectorFill{};
    fill->type = type;
    fill->entryIndex = -1;
    // Must be -1 before anything below can fail: ReleaseShape releases any page number of 0 or
    // more, so a zero left here would release a page this fill does not own.
    fill->texturePage = -1;
    fill->bitmapItem = -1;
    if (type == VECTOR_FILL_SOLID) {
        fill->colour = r.Word();
    } else if (type == VECTOR_FILL_GRADIENT) {
        fill->gradientKind = r.Int();
        if (form.HasGradientEntry()) fill->entryIndex = r.Int();
        ReadMatrix(r, &fill->matrix);
        fill->stopCount = r.Int();
        if (!r.Fits(fill->stopCount, 2)) return fill;
        fill->stops = AllocArray<VectorGradientStop>(v, fill->stopCount);
        for (int32_t i = 0; i < fill->stopCount; ++i) fill->stops[i] = {r.Int(), r.Word()};
        // Comes after the stops are read, as the texture is made from the fill record. The page
        // then belongs to the fill until ReleaseShape gives it back. Kind-3 fills keep -1.
        if (!form.vector) fill->texturePage = Gradient_CreateTexture(fill);
    } else {
        fill->bitmapKind = r.Int();
        fill->bitmapId = r.Int();
        ReadMatrix(r, &fill->matrix);
        // The first item with a matching id wins. If none matches, bitmapItem stays -1, which is
        // also the result for every kind-3 bitmap fill, since its library is empty.
        for (int32_t i = 0; i < library.count && fill->bitmapItem < 0; ++i)
            if (library.items[i].id == fill->bitmapId) fill->bitmapItem = i;
    }
    return fill;
}

// Reads all the counts first, validates them together, and only then allocates and reads the
// arrays in stored order. Fringe counts that the format lacks keep their initial values from
// VectorSubshape{}.
void ReadSubshape(PayloadReader& r, VectorSprite* v, const PayloadForm& form, VectorSubshape* s)
{
    *s = VectorSubshape{};
    s->tag = r.Word();
    s->fillStyle = r.Int();
    s->lineStyle = r.Int();
    s->pointCount = r.Int();
    s->colourCount = r.Int();
    s->pairCount = r.Int();
    s->triangleCount = r.Int();
    s->linePointCount = r.Int();
    s->lineTriangleCount = r.Int();
    if (form.HasFillFringe()) {
        s->fringeEdgeCount = r.Int();
        s->fringeVectorCount = r.Int();
    }
    if (form.HasLineFringe()) {
        s->lineFringeEdgeCount = r.Int();
        s->lineFringeVectorCount = r.Int();
    }
    const int32_t counts[] = {s->pointCount,     s->colourCount,         s->pairCount,           s->triangleCount,
                              s->linePointCount, s->lineTriangleCount,   s->fringeEdgeCount,     s->fringeVectorCount,
                              s->lineFringeEdgeCount, s->lineFringeVectorCount};
    // Words per element, in the order of counts: points and vectors take 2, colours 1, index pairs
    // and edges 2, triangles 3. For example 4 points, 4 colours and 2 triangles need 8 + 4 + 6 =
    // 18 words. The two arrays must stay in step with each other and with the reads below.
    const int64_t wordsEach[] = {2, 1, 2, 3, 2, 3, 2, 2, 2, 2};
    int64_t words = 0;
    for (int32_t i = 0; i < 10; ++i) {
        if (counts[i] < 0) return r.Fail();
        words += counts[i] * wordsEach[i];
    }
    const int32_t p = s->pointCount, lp = s->linePointCount;
    // Colours and fringe vectors are optional, but when present there is one per point, so code
    // that walks the points can use the same index for them. Line fringe vectors are matched
    // against the line points instead.
    const bool matched = (s->colourCount == 0 || s->colourCount == p) && (s->fringeVectorCount == 0 || s->fringeVectorCount == p) &&
                         (s->lineFringeVectorCount == 0 || s->lineFringeVectorCount == lp);
    if (!matched || !r.Fits(words, 1)) return r.Fail();
    s->points = ReadPoints(r, v, p);
    s->colours = AllocArray<uint32_t>(v, s->colourCount);
    for (int32_t i = 0; i < s->colourCount; ++i) s->colours[i] = r.Word();
    s->pairs = ReadIndices(r, v, s->pairCount, 2, p);
    s->triangles = ReadIndices(r, v, s->triangleCount, 3, p);
    s->linePoints = ReadPoints(r, v, lp);
    s->lineTriangles = ReadIndices(r, v, s->lineTriangleCount, 3, lp);
    s->fringeEdges = ReadIndices(r, v, s->fringeEdgeCount, 2, p);
    s->fringeVectors = ReadPoints(r, v, s->fringeVectorCount);
    s->lineFringeEdges = ReadIndices(r, v, s->lineFringeEdgeCount, 2, lp);
    s->lineFringeVectors = ReadPoints(r, v, s->lineFringeVectorCount);
}

void ReadStyleGroup(PayloadReader& r, VectorSprite* v, const PayloadForm& form, const Library& library, VectorStyleGroup* g)
{
    *g = VectorStyleGroup{};
    g->fillCount = r.Int();
    g->lineCount = r.Int();
    g->subshapeCount = r.Int();
    // A fill takes at least a word, a line colour one, a subshape nine.
    if (!r.Fits(g->fillCount, 1) || !r.Fits(g->lineCount, 1) || !r.Fits(g->subshapeCount, 9)) return;
    g->fills = AllocArray<VectorFill*>(v, g->fillCount);
    for (int32_t i = 0; i < g->fillCount && r.Ok(); ++i) g->fills[i] = ReadFill(r, v, form, library);
    g->lineColours = AllocArray<uint32_t>(v, g->lineCount);
    for (int32_t i = 0; i < g->lineCount; ++i) g->lineColours[i] = r.Word();
    g->subshapes = AllocArray<VectorSubshape>(v, g->subshapeCount);
    for (int32_t i = 0; i < g->subshapeCount && r.Ok(); ++i) ReadSubshape(r, v, form, &g->subshapes[i]);
}

VectorShape* ReadShape(PayloadReader& r, VectorSprite* v, const PayloadForm& form, const Library& library)
{
    auto* shape = AllocArray<VectorShape>(v, 1);
    *shape = VectorShape{};
    shape->minX = r.Float();
    shape->maxX = r.Float();
    shape->minY = r.Float();
    shape->maxY = r.Float();
    shape->groupCount = r.Int();
    // A style group begins with three counts, so it takes at least 3 words.
    if (!r.Fits(shape->groupCount, 3)) return shape;
    shape->groups = AllocArray<VectorStyleGroup>(v, shape->groupCount);
    for (int32_t i = 0; i < shape->groupCount && r.Ok(); ++i) ReadStyleGroup(r, v, form, library, &shape->groups[i]);
    // Only for a complete shape, because the counting walks every group, fill and subshape the
    // counts promise.
    if (r.Ok()) VectorShape_ComputeCounts(shape);
    return shape;
}

void ReadItem(PayloadReader& r, VectorSprite* v, const PayloadForm& form, const uint8_t* tables, int32_t tableSize, int32_t index)
{
    SWFItem& item = v->items[index];
    // Stored before the rest is read, so the item is in a releasable state with no shape and no
    // texture if a later read fails.
    item = SWFItem{r.Int(), r.Int(), nullptr, -1, -1, 0, 0};
    if (item.type == SWF_ITEM_SHAPE) {
        // The library ends just before this item: a shape at index 3 can find bitmaps at 0 to 2
        // only, so bitmaps must precede the shapes that use them.
        item.shape = ReadShape(r, v, form, {v->items, index});
    } else if (item.type == SWF_ITEM_BITMAP) {
        const int32_t kind = r.Int();
        item.width = r.Int();
        item.height = r.Int();
        // From format 8 on, the payload carries an entry index in place of the pixel data, and
        // nothing is decoded here.
        if (form.format >= 8) {
            item.entryIndex = r.Int();
            return;
        }
        // Three byte counts followed by their data back to back, padded once at the end: 5, 6 and
        // 2 bytes occupy 16, not 20. The sum is made in 64 bits, and a non-null result shows that
        // all three parts lie inside the payload.
        const int64_t z = r.Word(), x = r.Word(), y = r.Word();
        const uint8_t* data = r.Bytes(z + x + y);
        if (data == nullptr) return;
        SWFBitmap_Decode(&item, kind, item.width, item.height, data, int32_t(z), data + z, int32_t(x), data + z + x, int32_t(y), tables,
                         tableSize);
    }
}

void ReadDisplayObject(PayloadReader& r, SWFDisplayObject* o)
{
    o->visible = r.Int();
    o->item = r.Int();
    o->depth = r.Int();
    o->clipDepth = r.Int();
    // Stored for the channels at bits 16-23, 8-15, 0-7, 24-31.
    constexpr int32_t kChannels[4] = {2, 1, 0, 3};
    for (int32_t k : kChannels) o->multipliers[k] = r.Int();
    for (int32_t k : kChannels) o->adds[k] = r.Int();
    o->minX = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    o->maxX = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    o->minY = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    o->maxY = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    ReadMatrix(r, &o->matrix);
}

// The payload's mask count, width and height.
struct MaskHead {
    int32_t count, width, height;
};

// The mask head sits between the timeline's bounds and its frames, so it is read here and handed
// out, while the blobs themselves follow the last frame. Distances are scaled from twips to pixels
// as they are read.
SWFTimeline* ReadTimeline(PayloadReader& r, VectorSprite* v, MaskHead* masks)
{
    auto* t = AllocArray<SWFTimeline>(v, 1);
    t->kept = r.Word();
    t->frameCount = r.Int();
    t->minX = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    t->maxX = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    t->minY = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    t->maxY = r.Float() * VECTOR_TWIPS_TO_PIXELS;
    *masks = {r.Int(), r.Int(), r.Int()};
    // A frame takes at least 5 words: its object count and four bounds.
    if (!r.Fits(t->frameCount, 5)) return t;
    t->frames = AllocArray<SWFFrame>(v, t->frameCount);
    for (int32_t f = 0; f < t->frameCount && r.Ok(); ++f) {
        SWFFrame& frame = t->frames[f];
        frame.objectCount = r.Int();
        frame.minX = r.Float() * VECTOR_TWIPS_TO_PIXELS;
        frame.maxX = r.Float() * VECTOR_TWIPS_TO_PIXELS;
        frame.minY = r.Float() * VECTOR_TWIPS_TO_PIXELS;
        frame.maxY = r.Float() * VECTOR_TWIPS_TO_PIXELS;
        if (!r.Fits(frame.objectCount, kDisplayObjectWords)) return t;
        frame.objects = AllocArray<SWFDisplayObject>(v, frame.objectCount);
        // Needs no Ok() test, since display objects have a fixed size and the check above covered
        // all of them.
        for (int32_t i = 0; i < frame.objectCount; ++i) ReadDisplayObject(r, &frame.objects[i]);
    }
    return t;
}

// The mask blobs: a size word and the bytes each; their places in the
// payload go to the sprite's mask decoder.
struct MaskBlobs {
    const uint8_t** data;
    int32_t* sizes;
};

// The two arrays live in the sprite's blocks, but the data pointers lead into the payload itself,
// so the masks must be decoded while the payload is still in memory.
MaskBlobs ReadMaskBlobs(PayloadReader& r, VectorSprite* v, int32_t count)
{
    if (!r.Fits(count, 1)) return {nullptr, nullptr};
    MaskBlobs blobs{AllocArray<const uint8_t*>(v, count), AllocArray<int32_t>(v, count)};
    for (int32_t i = 0; i < count && r.Ok(); ++i) {
        blobs.sizes[i] = r.Int();
        // A negative size fails here, so once the whole read is Ok() every size is zero or more
        // and its bytes are all present.
        blobs.data[i] = r.Bytes(blobs.sizes[i]);
    }
    return blobs;
}

// Whole pixels of a size or distance read from a file: held to the sizes a
// sprite's box can have (and 0 for NaN), so the conversion is defined.
constexpr float kPixelLimit = 16777216.0f;

float HeldPixels(float v) { return std::isnan(v) ? 0 : std::clamp(v, -kPixelLimit, kPixelLimit); }
// Truncates towards zero: 12.9 becomes 12 and -0.5 becomes 0. Infinities end up at the limit.
int32_t WholePixels(float v) { return int32_t(HeldPixels(v)); }

// Distance from the origin to the farthest corner: for origin (0, 0) and a box from (0, 0) to (3,
// 4) it is 5. A corner whose distance is NaN is passed over, because std::max keeps its first
// argument when the comparison is false.
float CornerDistance(float ox, float oy, float minX, float maxX, float minY, float maxY)
{
    const float xs[2] = {minX, maxX}, ys[2] = {minY, maxY};
    float most = 0;
    for (float x : xs)
        for (float y : ys) most = std::max(most, std::sqrt((x - ox) * (x - ox) + (y - oy) * (y - oy)));
    return most;
}

// A sprite read from a shape file has no box of its own: it takes the
// records' bounds and the given origin.
void AdoptVector(CSprite& s, VectorSprite* vector, int32_t frames, int32_t width, int32_t height, SpriteRect bounds, int32_t xorigin,
                          int32_t yorigin)
{
    // From here the sprite owns the new vector and the old one is gone, so callers must have
    // passed their last Ok() test before calling.
    VectorSprite_Free(s.m_vector);
    s.m_vector = vector;
    s.m_numb = frames;
    s.m_width = width;
    s.m_height = height;
    // A sprite from the data file keeps its own box and origin, so callers compute the radius from
    // the members after this call and not from their arguments.
    if (s.m_fromData) return;
    s.m_bbox = {HeldPixels(bounds.left), HeldPixels(bounds.top), HeldPixels(bounds.right), HeldPixels(bounds.bottom)};
    s.m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    s.m_xorigin = xorigin;
    s.m_yorigin = yorigin;
}

} // namespace

namespace {

// Gives back what a shape holds outside the sprite's blocks: the texture pages of its fills and
// its entry in the vector cache. The null tests let it run on a shape whose reading stopped after
// a count was set.
void ReleaseShape(VectorShape* shape)
{
    if (shape == nullptr) return;
    for (int32_t g = 0; g < shape->groupCount && shape->groups != nullptr; ++g) {
        const VectorStyleGroup& group = shape->groups[g];
        for (int32_t f = 0; f < group.fillCount && group.fills != nullptr; ++f)
            if (group.fills[f] != nullptr && group.fills[f]->texturePage >= 0) TexturePage_Release(group.fills[f]->texturePage);
    }
    VectorCache_FreeOwnerMap(shape);
}

} // namespace

// Accepts null and partly read sprites. Textures and cache maps go first, because finding them
// means walking records that live in the blocks; the blocks follow, and the sprite record that
// heads their list goes last.
void VectorSprite_Free(VectorSprite* v)
{
    if (v == nullptr) return;
    for (int32_t i = 0; i < v->itemCount && v->items != nullptr; ++i) {
        ReleaseShape(v->items[i].shape);
        if (v->items[i].texturePage >= 0) TexturePage_Release(v->items[i].texturePage);
    }
    for (int32_t i = 0; i < v->shapeCount && v->shapes != nullptr; ++i) ReleaseShape(v->shapes[i]);
    for (VectorBlock* b = v->blocks; b != nullptr;) {
        VectorBlock* next = b->next;
        MemoryManager_Free(b);
        b = next;
    }
    MemoryManager_Free(v);
}

// Works out how many vertices drawing the shape takes, with and without its fringe, at three per
// triangle. Each fringe edge adds two triangles: 10 triangles and 4 edges give 30 vertices, or 3 *
// (10 + 8) = 54 with the fringe. A fill style that is out of range or names a null fill adds
// nothing.
void VectorShape_ComputeCounts(VectorShape* shape)
{
    int64_t triangles = 0, fringe = 0;
    shape->uncacheable = false;
    for (int32_t g = 0; g < shape->groupCount; ++g) {
        const VectorStyleGroup& group = shape->groups[g];
        for (int32_t i = 0; i < group.subshapeCount; ++i) {
            const VectorSubshape& s = group.subshapes[i];
            const VectorFill* fill = s.fillStyle >= 0 && s.fillStyle < group.fillCount ? group.fills[s.fillStyle] : nullptr;
            if (s.fillStyle >= 0 && s.triangleCount > 0 && fill != nullptr) {
                triangles += s.triangleCount;
                fringe += 2 * int64_t(s.fringeEdgeCount);
                // One such subshape marks the whole shape: a gradient fill without per-point
                // colours, or any bitmap fill.
                if ((fill->type == VECTOR_FILL_GRADIENT && s.colourCount == 0) || fill->type == VECTOR_FILL_BITMAP) shape->uncacheable = true;
            }
            if (s.lineStyle >= 0 && s.lineTriangleCount > 0) {
                triangles += s.lineTriangleCount;
                fringe += 2 * int64_t(s.lineFringeEdgeCount);
            }
        }
    }
    shape->vertexCount = int32_t(3 * triangles);
    shape->vertexCountWithFringe = int32_t(3 * (triangles + fringe));
}

bool CSprite::LoadSWF(const uint8_t* payload, int64_t size, int32_t xorigin, int32_t yorigin)
{
    if (payload == nullptr) return false;
    PayloadReader r(payload, size);
    const int32_t head = r.Int();
    // A set top bit means that a format word follows and the other 31 bits are the table size:
    // 0x80000010 gives 16 table bytes and then the format. Without it the word is the size itself
    // and the format is 4, which has no fringes and no gradient entries.
    const int32_t tableSize = head < 0 ? int32_t(uint32_t(head) & 0x7FFFFFFFu) : head;
    const PayloadForm form{false, head < 0 ? r.Int() : 4};
    const uint8_t* tables = tableSize > 0 ? r.Bytes(tableSize) : nullptr;
    VectorSprite* v = NewVectorSprite();
    v->itemCount = r.Int();
    if (r.Fits(v->itemCount, 2)) {
        v->items = AllocArray<SWFItem>(v, v->itemCount);
        // Every item is made empty up front. If reading stops at item 2 of 5, VectorSprite_Free
        // still walks all 5 and must find no shape and no texture in the rest.
        for (int32_t i = 0; i < v->itemCount; ++i) v->items[i] = SWFItem{0, 0, nullptr, -1, -1, 0, 0};
        for (int32_t i = 0; i < v->itemCount && r.Ok(); ++i) ReadItem(r, v, form, tables, tableSize, i);
    }
    MaskHead masks{};
    v->timeline = ReadTimeline(r, v, &masks);
    const MaskBlobs blobs = ReadMaskBlobs(r, v, masks.count);
    // The single test for everything read above. The sprite has not been touched yet, so a refusal
    // only frees the new records.
    if (!r.Ok()) {
        VectorSprite_Free(v);
        return false;
    }
    const SWFTimeline& t = *v->timeline;
    // With masks present their size is the sprite's size; otherwise it is the right and bottom
    // bounds, measured from 0 and not from the left and top.
    AdoptVector(*this, v, t.frameCount, masks.count > 0 ? masks.width : WholePixels(t.maxX), masks.count > 0 ? masks.height : WholePixels(t.maxY),
                {t.minX, t.minY, t.maxX, t.maxY}, xorigin, yorigin);
    m_boundingRadius = WholePixels(CornerDistance(float(m_xorigin), float(m_yorigin), m_bbox.left, m_bbox.right, m_bbox.top, m_bbox.bottom));
    DecodeShapeMasks(blobs.data, blobs.sizes, masks.count);
    return true;
}

// Before version 4 the payload holds one shape and no frame table, so a single frame showing shape
// 0 is set up. From version 4 on, a frame count, a shape index per frame and a shape count come
// first.
bool CSprite::LoadVector(const uint8_t* payload, int64_t size, int32_t xorigin, int32_t yorigin, int32_t version)
{
    if (payload == nullptr) return false;
    PayloadReader r(payload, size);
    VectorSprite* v = NewVectorSprite();
    v->frameCount = 1;
    v->shapeCount = 1;
    if (version >= 4) {
        v->frameCount = r.Int();
        r.Fits(v->frameCount, 1);
    }
    v->frameShapes = AllocArray<int32_t>(v, r.Ok() ? v->frameCount : 0);
    for (int32_t i = 0; i < v->frameCount && r.Ok(); ++i) v->frameShapes[i] = version >= 4 ? r.Int() : 0;
    if (version >= 4) v->shapeCount = r.Int();
    // The format number is never consulted for kind 3, since the vector flag answers every
    // question in PayloadForm.
    const PayloadForm form{true, 0};
    // A shape takes at least 5 words: four bounds and its group count.
    if (r.Fits(v->shapeCount, 5)) {
        v->shapes = AllocArray<VectorShape*>(v, v->shapeCount);
        for (int32_t i = 0; i < v->shapeCount && r.Ok(); ++i) v->shapes[i] = ReadShape(r, v, form, {nullptr, 0});
    }
    const MaskHead masks{r.Int(), r.Int(), r.Int()};
    const MaskBlobs blobs = ReadMaskBlobs(r, v, masks.count);
    if (!r.Ok()) {
        VectorSprite_Free(v);
        return false;
    }
    SpriteRect box{0, 0, 0, 0};
    float width = 0, height = 0;
    for (int32_t i = 0; i < v->shapeCount; ++i) {
        const VectorShape& s = *v->shapes[i];
        box = i == 0 ? SpriteRect{s.minX, s.minY, s.maxX, s.maxY}
                     : SpriteRect{std::min(box.left, s.minX), std::min(box.top, s.minY), std::max(box.right, s.maxX),
                                  std::max(box.bottom, s.maxY)};
        // Width and height come from the largest single shape, not the union: shapes spanning 0 to
        // 10 and 20 to 30 give a width of 10, while the box spans 0 to 30.
        width = std::max(width, s.maxX - s.minX);
        height = std::max(height, s.maxY - s.minY);
    }
    AdoptVector(*this, v, v->frameCount, masks.count > 0 ? masks.width : WholePixels(width), masks.count > 0 ? masks.height : WholePixels(height), box,
                xorigin, yorigin);
    float radius = 0;
    for (int32_t i = 0; i < v->shapeCount; ++i) {
        const VectorShape& s = *v->shapes[i];
        // Rounded up for each shape, so a distance of 5.2 gives a radius of 6.
        radius = std::max(radius, std::ceil(CornerDistance(float(m_xorigin), float(m_yorigin), s.minX, s.maxX, s.minY, s.maxY)));
    }
    m_boundingRadius = WholePixels(radius);
    DecodeShapeMasks(blobs.data, blobs.sizes, masks.count);
    return true;
}

void CSprite::DecodeShapeMasks(const uint8_t* const* data, const int32_t* sizes, int32_t count)
{
    if (data == nullptr || sizes == nullptr) return;
    // Old masks are dropped before the checks below can return, so a sprite that gets no new ones
    // is not left with those of its previous picture.
    if (m_masksBuilt) FreeMasks();
    if (m_collisionKind != SPRITE_COLLISION_PRECISE || count <= 0) return;
    const int32_t rows = std::max(MaskRows(), 0), rowBytes = std::max(MaskRowBytes(), 0);
    const int64_t bytes = int64_t(rows) * rowBytes;
    // A run byte covers at most 128 pixels: a blob too short to cover its
    // mask cannot be one, and masks are never made larger than their blobs
    // could describe.
    for (int32_t i = 0; i < count; ++i)
        if (bytes * 8 > int64_t(sizes[i]) * 128) return;
    m_masks = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*) * size_t(count)));
    m_maskCount = count;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* mask = static_cast<uint8_t*>(MEM_ALLOC(size_t(std::max<int64_t>(bytes, 1))));
        m_masks[i] = mask;
        // Runs of (b & 0x7F) + 1 pixels of value b >> 7, row after row, from
        // bit 7 down; a blob that runs out leaves the rest clear.
        int32_t at = 0, left = 0, value = 0;
        // The position runs straight through the mask, so a run may cross from one row into the
        // next. A first byte of 0x82 means 3 set pixels and turns mask byte 0 into 0xE0; a
        // following 0x04 skips 5 pixels and ends that byte.
        for (int64_t bit = 0; bit < bytes * 8; ++bit) {
            if (left == 0) {
                if (at >= sizes[i]) break;
                const uint8_t b = data[i][at++];
                left = (b & 0x7F) + 1;
                value = b >> 7;
            }
            if (value != 0) mask[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
            --left;
        }
    }
    m_masksBuilt = true;
}
