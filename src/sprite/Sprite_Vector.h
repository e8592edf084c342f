// The records of sprites whose frames are triangle meshes: kind 1 (a
// library of shapes and bitmaps and a timeline of display lists, in twips)
// and kind 3 (a list of shapes, one per frame, in pixels). Shapes arrive
// tessellated; drawing transforms and copies them (Sprite_VectorDraw.cpp).
//
// Invariants, which the reader establishes and drawing relies on: in every
// subshape C (point colours) is 0 or P, FV is 0 or P, LV is 0 or LP, and
// every 16-bit index is below P (fill meshes, pairs, fringe edges) or LP
// (line meshes); a fill style slot may be null. Everything a sprite's
// records hold is allocated through one VectorSprite and freed with it;
// only the gradient and bitmap texture pages and the shapes' cache owner
// maps are released one by one.
#pragma once

#include <cstdint>

#include "graphics/Graphics_Matrix.h"

struct VectorOwnerMap;
struct VectorBlock;

// Kind-1 shapes are in twips.
inline constexpr float VECTOR_TWIPS_TO_PIXELS = 0.05f;

struct VectorPoint {
    float x, y;
};

enum : int32_t {
    VECTOR_FILL_SOLID = 1,
    VECTOR_FILL_GRADIENT = 2,
    VECTOR_FILL_BITMAP = 3,
};

struct VectorGradientStop {
    int32_t ratio; // 0..255
    uint32_t colour;
};

struct VectorFill {
    int32_t type;
    uint32_t colour; // solid
    // Gradient: 0 linear, 1 radial (others draw nothing); -1 no entry.
    int32_t gradientKind;
    int32_t entryIndex;
    VectorGradientStop* stops;
    int32_t stopCount;
    int32_t texturePage; // a kind-1 gradient's own ramp, -1 none
    // Bitmap: fill kind, id and the library item (-1 none).
    int32_t bitmapKind;
    int32_t bitmapId;
    int32_t bitmapItem;
    GRMatrix matrix; // gradient or bitmap
};

struct VectorSubshape {
    uint32_t tag;
    int32_t fillStyle; // -1: no fill
    int32_t lineStyle; // -1: no line
    int32_t pointCount;
    VectorPoint* points;
    int32_t colourCount;
    uint32_t* colours;
    int32_t pairCount;
    uint16_t* pairs;
    int32_t triangleCount;
    uint16_t* triangles;
    int32_t linePointCount;
    VectorPoint* linePoints;
    int32_t lineTriangleCount;
    uint16_t* lineTriangles;
    int32_t fringeEdgeCount;
    uint16_t* fringeEdges;
    int32_t fringeVectorCount;
    VectorPoint* fringeVectors;
    int32_t lineFringeEdgeCount;
    uint16_t* lineFringeEdges;
    int32_t lineFringeVectorCount;
    VectorPoint* lineFringeVectors;
};

struct VectorStyleGroup {
    int32_t fillCount;
    VectorFill** fills;
    int32_t lineCount;
    uint32_t* lineColours;
    int32_t subshapeCount;
    VectorSubshape* subshapes;
};

struct VectorShape {
    float minX, maxX, minY, maxY;
    int32_t groupCount;
    VectorStyleGroup* groups;
    int32_t vertexCount;
    int32_t vertexCountWithFringe;
    bool uncacheable;
    VectorOwnerMap* ownerMap; // made by the first cached draw
};

enum : int32_t {
    SWF_ITEM_SHAPE = 1,
    SWF_ITEM_BITMAP = 2,
};

struct SWFItem {
    int32_t type;
    int32_t id;
    VectorShape* shape;  // shape items
    int32_t texturePage; // bitmap items: the decoded page, -1 none
    int32_t entryIndex;  // bitmap items: -1 none
    int32_t width;
    int32_t height;
};

struct SWFDisplayObject {
    int32_t visible;
    int32_t item;
    int32_t depth;
    int32_t clipDepth; // above 0: a mask for the objects up to that depth
    int32_t multipliers[4]; // channels at bits 0-7, 8-15, 16-23, 24-31; 256 is 1
    int32_t adds[4];
    float minX, maxX, minY, maxY;
    GRMatrix matrix;
};

struct SWFFrame {
    float minX, maxX, minY, maxY;
    int32_t objectCount;
    SWFDisplayObject* objects;
};

struct SWFTimeline {
    uint32_t kept;
    int32_t frameCount;
    float minX, maxX, minY, maxY; // pixels
    SWFFrame* frames;
};

// The records of one sprite of kind 1 or 3.
struct VectorSprite {
    // Kind 1.
    int32_t itemCount;
    SWFItem* items;
    SWFTimeline* timeline;
    // Kind 3.
    int32_t frameCount;
    int32_t* frameShapes;
    int32_t shapeCount;
    VectorShape** shapes;
    // Every block the records use, freed together.
    VectorBlock* blocks;
};

// Releases the texture pages and the owner maps, then every block.
void VectorSprite_Free(VectorSprite* vector);

void VectorShape_ComputeCounts(VectorShape* shape);
// The colour at a ratio (clamped to 0..255); 0 without stops.
uint32_t Gradient_ColourAt(const VectorFill* gradient, int32_t ratio);
// The ramp texture of a kind-1 gradient: 256 x 1 (linear) or 64 x 64
// (radial) pixels of Gradient_ColourAt; -1 for other kinds.
int32_t Gradient_CreateTexture(const VectorFill* gradient);
// One embedded bitmap as a texture page in item->texturePage (-1 when it
// cannot be decoded); item->width and height take the decoded size.
void SWFBitmap_Decode(SWFItem* item, int32_t bitmapKind, int32_t width, int32_t height, const uint8_t* data, int32_t dataSize,
                      const uint8_t* alpha, int32_t alphaSize, const uint8_t* palette, int32_t paletteSize, const uint8_t* tables,
                      int32_t tableSize);
// The 4 x 4 row-vector matrix of a file's 3 x 3 one.
void Vector_MatrixFromFile(GRMatrix* out, const float m[9]);
