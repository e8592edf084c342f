// The payloads of shape sprites (kind 1, also the content of ".zbs" files)
// and vector sprites (kind 3), written from structured records: the bytes
// that follow a sprite record's data version word and frame entries
// (SpriteRecord::shapeBytes).
//
// Kind 1: a header word (the JPEG table size; with the top bit set, a format
// word F follows, else F is 4), the tables padded to 4, the library items,
// the timeline (bounds in twips), then the mask blobs. Kind 3: from version
// 4 the frame table and the shape count, then the shapes, the mask count,
// width, height and blobs. Subshapes store their fringe counts in kind 3
// always, in kind 1 from F 5 (fill) and 6 (line).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace datafile {

using VectorMatrix = std::array<float, 9>; // m0..m8 row-major; m6..m8 unread
inline constexpr VectorMatrix kVectorIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct VectorPointRecord {
    float x, y;
};

// Type 1 solid, 2 gradient, 3 bitmap; any other type is written as its
// type word alone.
struct VectorFillRecord {
    int32_t type = 1;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t gradientKind = 0;
    int32_t entryIndex = -1; // kind 3, and kind 1 from F 8
    VectorMatrix matrix = kVectorIdentity;
    std::vector<std::pair<int32_t, uint32_t>> stops; // ratio, colour
    int32_t bitmapKind = 0;
    int32_t bitmapId = 0;
};

// Counts are the lengths of the arrays unless set here (records that lie
// about what they hold).
struct VectorCountOverrides {
    std::optional<int32_t> points, colours, triangles, fringeVectors;
};

struct VectorSubshapeRecord {
    uint32_t tag = 0;
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    std::vector<VectorPointRecord> points;
    std::vector<uint32_t> colours;
    std::vector<std::array<uint16_t, 2>> pairs;
    std::vector<std::array<uint16_t, 3>> triangles;
    std::vector<VectorPointRecord> linePoints;
    std::vector<std::array<uint16_t, 3>> lineTriangles;
    std::vector<std::array<uint16_t, 2>> fringeEdges;
    std::vector<VectorPointRecord> fringeVectors;
    std::vector<std::array<uint16_t, 2>> lineFringeEdges;
    std::vector<VectorPointRecord> lineFringeVectors;
    VectorCountOverrides counts;
};

struct VectorStyleGroupRecord {
    std::vector<VectorFillRecord> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorSubshapeRecord> subshapes;
};

struct VectorShapeRecord {
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::vector<VectorStyleGroupRecord> groups;
};

// Kind-1 bitmap items: from F 8 only the kind, size and entry index are
// stored; below 8 the image, alpha and palette bytes follow.
struct SWFBitmapRecord {
    int32_t kind = 1;
    int32_t width = 0, height = 0;
    int32_t entryIndex = -1;
    std::vector<uint8_t> data, alpha, palette;
};

// Type 1 a shape, 2 a bitmap, others their type and id alone.
struct SWFItemRecord {
    int32_t type = 1;
    int32_t id = 0;
    VectorShapeRecord shape;
    SWFBitmapRecord bitmap;
};

struct SWFDisplayObjectRecord {
    int32_t visible = 1;
    int32_t item = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    // Channels at bits 0-7, 8-15, 16-23, 24-31 (written in the stored order).
    std::array<int32_t, 4> multipliers = {256, 256, 256, 256};
    std::array<int32_t, 4> adds = {0, 0, 0, 0};
    float minX = 0, maxX = 0, minY = 0, maxY = 0; // twips
    VectorMatrix matrix = kVectorIdentity;
};

struct SWFFrameRecord {
    float minX = 0, maxX = 0, minY = 0, maxY = 0; // twips
    std::vector<SWFDisplayObjectRecord> objects;
};

struct VectorMasks {
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> blobs; // run-length masks
};

struct SWFPayload {
    int32_t format = 8;
    std::vector<uint8_t> jpegTables;
    std::vector<SWFItemRecord> items;
    uint32_t kept = 0;
    float minX = 0, maxX = 0, minY = 0, maxY = 0; // twips
    std::vector<SWFFrameRecord> frames;
    VectorMasks masks;
};

struct VectorPayload {
    int32_t version = 4; // below 4: one shape and no frame table
    std::vector<int32_t> frameShapes;
    std::vector<VectorShapeRecord> shapes;
    VectorMasks masks;
};

std::vector<uint8_t> SWF_PayloadBytes(const SWFPayload& payload);
std::vector<uint8_t> Vector_PayloadBytes(const VectorPayload& payload);

// A square shape from (x0, y0) to (x1, y1) of one solid or gradient fill:
// four points, two triangles, its four outline edges and the outward
// fringe vectors (±1, ±1) at the corners, so a fringe of width w widens
// each side by w.
VectorShapeRecord Vector_SquareShape(float x0, float y0, float x1, float y1, const VectorFillRecord& fill);

} // namespace datafile
