// The primitive back ends: every 2D shape as vertices of the vertex batch
// on the white page, the script-built primitives of draw_primitive_begin /
// draw_vertex / draw_primitive_end, and the clears of the current targets.
// Called by the shape built-ins, compiled game code and engine drawing.
//
// Colours are 0xBBGGRR. "The draw colour" is g_DrawColour as it is (its top
// byte the draw alpha); an explicit colour is given the draw alpha. Every
// vertex but a collected primitive's is shifted by g_PrimitiveOffset
// (rectangles: the second corner only) and takes z from g_DrawDepth.
#pragma once

#include <cstdint>

struct GRTexture;
struct TexturePageEntry;

// Primitive kinds of the batch.
enum : int32_t {
    PRIMITIVE_POINT_LIST = 1,
    PRIMITIVE_LINE_LIST = 2,
    PRIMITIVE_LINE_STRIP = 3,
    PRIMITIVE_TRIANGLE_LIST = 4,
    PRIMITIVE_TRIANGLE_STRIP = 5,
    PRIMITIVE_TRIANGLE_FAN = 6,
};

// The vertex formats, named by their stride.
struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

void Draw_PointCurrent(float x, float y);
void Draw_Point(float x, float y, int32_t colour);
// Lines, thick lines and arrows of zero length draw nothing.
void Draw_Line(float x1, float y1, float x2, float y2);
void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2);
void Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2);
void Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left.
void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool outline);
// The sizes are the corner curves' diameters.
void Draw_RoundRect(float x1, float y1, float x2, float y2, float xsize, float ysize, bool outline);
void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xsize, float ysize, int32_t centre, int32_t rim, bool outline);
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float xsize, float ysize, uint32_t centreWord, uint32_t rimWord, bool outline);
void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2, int32_t c3, bool outline);
void Draw_Circle(float x, float y, float r, bool outline);
void Draw_CircleColour(float x, float y, float r, int32_t centre, int32_t rim, bool outline);
void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw_EllipseColourAlpha(float x1, float y1, float x2, float y2, int32_t centre, int32_t rim, bool outline);
// The words are used as given.
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t rimWord, bool outline);
void Draw_Button(float x1, float y1, float x2, float y2, bool up);
// The whole texture (or, without one, plain white) over a rectangle at
// depth z, untinted, opaque and unshifted, whatever the draw colour, alpha
// and primitive offset are.
void Draw_WhiteQuad(GRTexture* texture, float left, float top, float right, float bottom, float z);
// amount 0..100; direction 0 from the left, 1 from the right, 2 from the
// top, 3 from the bottom.
void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t min, int32_t mid, int32_t max, int32_t direction,
                    bool showBack, bool showBorder);

// Script-built primitives. The texture is a page index, -1 for none, or a
// texture handle the runtime gave out; anything else reports "Illegal
// texture supplied.". At most 1001 vertices are kept; later ones are
// dropped.
inline constexpr int32_t kPrimitiveMaxVertices = 1001;
extern int32_t g_PrimitiveKind;
extern int32_t g_PrimitiveTexture;
extern const TexturePageEntry* g_PrimitiveEntry;
extern float g_PrimitivePageWidth;
extern float g_PrimitivePageHeight;
extern int32_t g_PrimitiveCount;
extern Vertex24 g_PrimitiveVertices[kPrimitiveMaxVertices];

void Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw_Vertex(float x, float y);
void Draw_VertexColour(float x, float y, int32_t colour, float alpha);
void Draw_VertexTexture(float x, float y, float u, float v);
void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha);
// u, v mapped through the primitive's texture entry, when it has one.
void Draw_PrimitiveTexcoord(float out[2], float u, float v);
void Draw_PrimitiveEnd();

// Each flushes the batch first.
void Draw_Clear(uint32_t word);
void Draw_ClearAlpha(int32_t colour, float alpha);
void Draw_ClearDepth(float depth);
void Draw_ClearStencil(int32_t stencil);
void Draw_ClearExt(bool hasColour, uint32_t word, bool hasDepth, float depth, bool hasStencil, int32_t stencil);
