/*
 * Turns structured sprite records into the little-endian payload bytes of shape and vector
 * sprites. Both payload writers fill one Words buffer by walking the records from the outside in:
 * shape, style group, then fill or subshape. A small Form value goes down with the walk and
 * decides which optional words are stored. Fields are told apart by position alone, so the order
 * of the write calls is the format itself.
 */
#include "datafile/VectorShapes.h"

#include <cstring>

namespace datafile {
namespace {

class Words {
public:
    Words& U32(uint32_t v)
    {
        // Low byte first whatever the host's byte order: 0x8000000A becomes 0A 00 00 80.
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Words& I32(int32_t v) { return U32(uint32_t(v)); }
    Words& F32(float v)
    {
        // The float's bit pattern is stored, not its converted value: 1.0f goes out as 0x3F800000.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    // The bytes, padded with zeros to a multiple of 4.
    Words& Padded(const std::vector<uint8_t>& bytes)
    {
        // The padding is measured on the whole buffer, which works because everything else adds
        // whole words. Five bytes gain three zeros, an empty array gains none.
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
        return *this;
    }
    Words& Matrix(const VectorMatrix& m)
    {
        for (float f : m) F32(f);
        return *this;
    }
    // Each 16-bit index takes a full 32-bit word in the payload.
    template <size_t N> Words& Indices(const std::vector<std::array<uint16_t, N>>& groups)
    {
        for (const auto& g : groups)
            for (uint16_t v : g) U32(v);
        return *this;
    }
    Words& Points(const std::vector<VectorPointRecord>& points)
    {
        for (const VectorPointRecord& p : points) F32(p.x).F32(p.y);
        return *this;
    }
    // Moves the buffer out, so this has to be the last call on the object.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// What the payload's kind stores of the optional words.
struct Form {
    bool vector;
    int32_t format;
};

// An override changes the count word alone; the array behind it is still written at its real
// length. An override of 0 counts as given.
int32_t Count(const std::optional<int32_t>& given, size_t actual) { return given ? *given : int32_t(actual); }

// A gradient with two stops takes 17 words at format 8: three leading words, nine of matrix, the
// stop count and two per stop. At format 7 it takes 16, without the entry index.
void WriteFill(Words& w, const VectorFillRecord& f, const Form& form)
{
    w.I32(f.type);
    if (f.type == 1) {
        w.U32(f.colour);
    } else if (f.type == 2) {
        w.I32(f.gradientKind);
        if (form.vector || form.format >= 8) w.I32(f.entryIndex);
        w.Matrix(f.matrix).I32(int32_t(f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) w.I32(ratio).U32(colour);
    } else if (f.type == 3) {
        w.I32(f.bitmapKind).I32(f.bitmapId).Matrix(f.matrix);
    }
}

// All counts come first, then the arrays in the same order as their counts. A new array needs its
// count and its data added at matching places.
void WriteSubshape(Words& w, const VectorSubshapeRecord& s, const Form& form)
{
    const VectorCountOverrides& c = s.counts;
    w.U32(s.tag).I32(s.fillStyle).I32(s.lineStyle).I32(Count(c.points, s.points.size())).I32(Count(c.colours, s.colours.size()));
    w.I32(int32_t(s.pairs.size())).I32(Count(c.triangles, s.triangles.size())).I32(int32_t(s.linePoints.size()));
    w.I32(int32_t(s.lineTriangles.size()));
    // A format without the fringe counts stores no fringe arrays either.
    const bool fillFringe = form.vector || form.format >= 5, lineFringe = form.vector || form.format >= 6;
    if (fillFringe) w.I32(int32_t(s.fringeEdges.size())).I32(Count(c.fringeVectors, s.fringeVectors.size()));
    if (lineFringe) w.I32(int32_t(s.lineFringeEdges.size())).I32(int32_t(s.lineFringeVectors.size()));
    w.Points(s.points);
    for (uint32_t colour : s.colours) w.U32(colour);
    w.Indices(s.pairs).Indices(s.triangles).Points(s.linePoints).Indices(s.lineTriangles);
    if (fillFringe) w.Indices(s.fringeEdges).Points(s.fringeVectors);
    if (lineFringe) w.Indices(s.lineFringeEdges).Points(s.lineFringeVectors);
}

void WriteShape(Words& w, const VectorShapeRecord& shape, const Form& form)
{
    w.F32(shape.minX).F32(shape.maxX).F32(shape.minY).F32(shape.maxY).I32(int32_t(shape.groups.size()));
    for (const VectorStyleGroupRecord& g : shape.groups) {
        w.I32(int32_t(g.fills.size())).I32(int32_t(g.lineColours.size())).I32(int32_t(g.subshapes.size()));
        for (const VectorFillRecord& f : g.fills) WriteFill(w, f, form);
        for (uint32_t colour : g.lineColours) w.U32(colour);
        for (const VectorSubshapeRecord& s : g.subshapes) WriteSubshape(w, s, form);
    }
}

void WriteItem(Words& w, const SWFItemRecord& item, const Form& form)
{
    w.I32(item.type).I32(item.id);
    // A shape or an unknown type ends the item here, so the lines below deal with bitmaps only.
    if (item.type == 1) return WriteShape(w, item.shape, form);
    if (item.type != 2) return;
    const SWFBitmapRecord& b = item.bitmap;
    w.I32(b.kind).I32(b.width).I32(b.height);
    if (form.format >= 8) {
        w.I32(b.entryIndex);
        return;
    }
    // The three lengths are unpadded and the arrays are padded once, as one run: 5 data and 3
    // alpha bytes take 8 bytes, where padding each alone would take 12.
    w.I32(int32_t(b.data.size())).I32(int32_t(b.alpha.size())).I32(int32_t(b.palette.size()));
    std::vector<uint8_t> joined = b.data;
    joined.insert(joined.end(), b.alpha.begin(), b.alpha.end());
    joined.insert(joined.end(), b.palette.begin(), b.palette.end());
    w.Padded(joined);
}

void WriteObject(Words& w, const SWFDisplayObjectRecord& o)
{
    w.I32(o.visible).I32(o.item).I32(o.depth).I32(o.clipDepth);
    // Stored for the channels at bits 16-23, 8-15, 0-7, 24-31.
    for (int k : {2, 1, 0, 3}) w.I32(o.multipliers[k]);
    for (int k : {2, 1, 0, 3}) w.I32(o.adds[k]);
    w.F32(o.minX).F32(o.maxX).F32(o.minY).F32(o.maxY).Matrix(o.matrix);
}

void WriteMaskBlobs(Words& w, const VectorMasks& masks)
{
    // Here every blob is padded by itself, and its length word holds the size before padding.
    for (const std::vector<uint8_t>& blob : masks.blobs) w.I32(int32_t(blob.size())).Padded(blob);
}

} // namespace

std::vector<uint8_t> SWF_PayloadBytes(const SWFPayload& p)
{
    Words w;
    const auto tables = uint32_t(p.jpegTables.size());
    // Ten table bytes at format 8 give the words 0x8000000A and 8, then 12 bytes of tables. The
    // size must stay below 2^31, as the top bit is the flag.
    if (p.format == 4) w.U32(tables);
    else w.U32(0x80000000u | tables).I32(p.format);
    w.Padded(p.jpegTables);
    const Form form{false, p.format};
    w.I32(int32_t(p.items.size()));
    for (const SWFItemRecord& item : p.items) WriteItem(w, item, form);
    w.U32(p.kept).I32(int32_t(p.frames.size())).F32(p.minX).F32(p.maxX).F32(p.minY).F32(p.maxY);
    // The mask count and size stand before the frames, the blobs themselves after them.
    w.I32(int32_t(p.masks.blobs.size())).I32(p.masks.width).I32(p.masks.height);
    for (const SWFFrameRecord& f : p.frames) {
        w.I32(int32_t(f.objects.size())).F32(f.minX).F32(f.maxX).F32(f.minY).F32(f.maxY);
        for (const SWFDisplayObjectRecord& o : f.objects) WriteObject(w, o);
    }
    WriteMaskBlobs(w, p.masks);
    return w.Take();
}

std::vector<uint8_t> Vector_PayloadBytes(const VectorPayload& p)
{
    Words w;
    if (p.version >= 4) {
        w.I32(int32_t(p.frameShapes.size()));
        for (int32_t shape : p.frameShapes) w.I32(shape);
        w.I32(int32_t(p.shapes.size()));
    }
    // Format 0 passes none of the format tests, so the vector flag alone turns the optional words
    // on.
    const Form form{true, 0};
    for (const VectorShapeRecord& shape : p.shapes) WriteShape(w, shape, form);
    w.I32(int32_t(p.masks.blobs.size())).I32(p.masks.width).I32(p.masks.height);
    WriteMaskBlobs(w, p.masks);
    return w.Take();
}

VectorShapeRecord Vector_SquareShape(float x0, float y0, float x1, float y1, const VectorFillRecord& fill)
{
    VectorSubshapeRecord s;
    s.fillStyle = 0;
    // The corners run around the outline, and both triangles share the diagonal from point 0 to
    // point 2. The fringe vectors point outward only if x0 < x1 and y0 < y1.
    s.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    s.fringeEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    s.fringeVectors = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    VectorShapeRecord shape{x0, x1, y0, y1, {}};
    shape.groups.push_back({{fill}, {}, {s}});
    return shape;
}

} // namespace datafile
