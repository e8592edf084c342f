/*
 * Turns shape calls into coloured vertices in the shared vertex batch; nothing is drawn here
 * directly. Shapes add the primitive offset, take the current draw depth as z, ask the batch for
 * room and fill it, giving up quietly when the helpers get none. User-built primitives take
 * another path: begin resets the shared g_Primitive state, the vertex calls collect into a fixed
 * array, and end copies that array into the batch in one go. The clear calls flush the batch and
 * pass their flags on to GR_D3D_Clear.
 */
#include "graphics/Graphics_Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/Colour.h"
#include "code/Code_Args.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"

int32_t g_PrimitiveKind = 0;
// A page number, or -1 for an untextured primitive; Draw_PrimitiveBegin replaces a handle by the
// page it lies on.
int32_t g_PrimitiveTexture = -1;
// Set only when begin was given a valid handle; while it is null, texture coordinates pass through
// unchanged.
const TexturePageEntry* g_PrimitiveEntry = nullptr;
// Both page sizes are meaningful only while g_PrimitiveEntry is set; begin does not reset them.
float g_PrimitivePageWidth = 0;
float g_PrimitivePageHeight = 0;
int32_t g_PrimitiveCount = 0;
// Kept in the batch's textured vertex layout so that Draw_PrimitiveEnd can copy it as one block.
Vertex24 g_PrimitiveVertices[kPrimitiveMaxVertices];

namespace {

// Page numbers above this can only be texture handles.
constexpr int64_t kMaxPageNumber = 16384;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;
constexpr int32_t kBlack = 0;

struct Point {
    float x, y;
};

float Depth() { return float(g_DrawDepth); }

// For plain colours, whose alpha comes from the global draw alpha. g_DrawColour is a finished word
// and is normally used without this step.
uint32_t WithDrawAlpha(int32_t colour) { return Colour_MakeRGBA(uint32_t(colour), uint32_t(g_DrawAlpha)); }

Point Offset(float x, float y) { return {x + g_PrimitiveOffset.x, y + g_PrimitiveOffset.y}; }

// V has to match the format, Vertex16 with the colour format and Vertex24 with the textured one,
// because the cast checks nothing. Shapes of both formats ask for the same page's texture. The
// result may be null, and callers test it before writing.
template <typename V> V* Alloc(int32_t kind, uint32_t format, int32_t count)
{
    return static_cast<V*>(VertexBuilder_AllocVertices(kind, TexturePage_GetTexture(g_WhiteTexturePage), format, count));
}

Vertex16 V16(Point p, uint32_t word) { return {p.x, p.y, Depth(), word}; }
// Texture coordinates stay at (0, 0), so a shape samples a single spot of the texture.
Vertex24 V24(Point p, uint32_t word) { return {0, 0, word, p.x, p.y, Depth()}; }

// A right or bottom edge on a whole pixel moves a hundredth of the offset
// further, so that the pixel it ends on is covered.
float NudgeWhole(float edge, float offset) { return std::floor(edge) == edge ? edge + offset * 0.01f : edge; }

struct Edges {
    float left, top, right, bottom;
};

// The corners ordered, the right and bottom edges nudged when whole.
Edges OrderedEdges(float x1, float y1, float x2, float y2)
{
    // With an offset of 0.5 a right edge at 10 becomes 10.005, while one at 10.5 stays. Ordering
    // comes first, so the nudge falls on the true right and bottom edges whichever way the corners
    // were given.
    return {std::min(x1, x2), std::min(y1, y2), NudgeWhole(std::max(x1, x2), g_PrimitiveOffset.x), NudgeWhole(std::max(y1, y2), g_PrimitiveOffset.y)};
}

void EmitLine(Point a, Point b, uint32_t wordA, uint32_t wordB)
{
    // A line without length is dropped before any room is taken in the batch.
    if (a.x == b.x && a.y == b.y) return;
    Vertex16* v = Alloc<Vertex16>(PRIMITIVE_LINE_LIST, VERTEX_FORMAT_COLOUR, 2);
    if (v == nullptr) return;
    v[0] = V16(a, wordA);
    v[1] = V16(b, wordB);
}

// Draws the line as a rectangle of two triangles, half the width to each side, with the colours
// running from end to end.
void EmitThickLine(float x1, float y1, float x2, float y2, float width, uint32_t wordA, uint32_t wordB)
{
    const Point a = Offset(x1, y1);
    const Point b = Offset(x2, y2);
    const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (length == 0.0f) return;
    const float h = width / 2.0f;
    // (nx, ny) is the line's direction turned a quarter and scaled to half the width. From (0, 0)
    // to (10, 0) with width 4 it is (0, 2), so the corners lie at y 2 and -2. The offset cancels
    // out in the differences, so the plain coordinates serve.
    const float nx = -(y2 - y1) * h / length;
    const float ny = (x2 - x1) * h / length;
    Vertex16* v = Alloc<Vertex16>(PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_COLOUR, 6);
    if (v == nullptr) return;
    v[0] = V16({a.x + nx, a.y + ny}, wordA);
    v[1] = V16({b.x + nx, b.y + ny}, wordB);
    v[2] = V16({b.x - nx, b.y - ny}, wordB);
    // The second triangle shares the diagonal between v[0] and v[2], which is why both are
    // repeated.
    v[3] = v[2];
    v[4] = V16({a.x - nx, a.y - ny}, wordA);
    v[5] = v[0];
}

void EmitTriangle(const Point p[3], const uint32_t words[3], bool outline)
{
    // A strip does not close itself: the fourth vertex repeats the first to draw the third side.
    if (outline) {
        Vertex24* v = Alloc<Vertex24>(PRIMITIVE_LINE_STRIP, VERTEX_FORMAT_TEXTURED, 4);
        if (v == nullptr) return;
        for (int32_t i = 0; i < 3; ++i) v[i] = V24(p[i], words[i]);
        v[3] = v[0];
        return;
    }
    Vertex24* v = Alloc<Vertex24>(PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_TEXTURED, 3);
    if (v == nullptr) return;
    for (int32_t i = 0; i < 3; ++i) v[i] = V24(p[i], words[i]);
}

// A fan of triangles as a list: (centre, rim k, rim k + 1) for each k.
void EmitFan(Point centre, const Point* rim, int32_t count, uint32_t centreWord, uint32_t rimWord)
{
    // A rim of count points gives count - 1 triangles, so 5 points take 12 vertices. The rim must
    // already end on its first point, or a wedge stays open.
    Vertex24* v = Alloc<Vertex24>(PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_TEXTURED, 3 * (count - 1));
    if (v == nullptr) return;
    for (int32_t k = 0; k + 1 < count; ++k) {
        *v++ = V24(centre, centreWord);
        *v++ = V24(rim[k], rimWord);
        *v++ = V24(rim[k + 1], rimWord);
    }
}

// Joins the points in order without closing the shape; the caller repeats the first point at the
// end if it wants that.
void EmitStrip(const Point* points, int32_t count, uint32_t word)
{
    Vertex24* v = Alloc<Vertex24>(PRIMITIVE_LINE_STRIP, VERTEX_FORMAT_TEXTURED, count);
    if (v == nullptr) return;
    for (int32_t k = 0; k < count; ++k) v[k] = V24(points[k], word);
}

// Takes the position as given, without the primitive offset, and records the draw depth of this
// moment, so a depth change between two vertices shows in the primitive.
void CollectVertex(float x, float y, uint32_t word, float u, float v)
{
    // Vertices beyond the array's capacity are dropped without an error.
    if (g_PrimitiveCount > kPrimitiveMaxVertices - 1) return;
    g_PrimitiveVertices[g_PrimitiveCount++] = {u, v, word, x, y, Depth()};
}

int32_t WholePrimitives(int32_t kind, int32_t count)
{
    switch (kind) {
    case PRIMITIVE_POINT_LIST: return count;
    case PRIMITIVE_LINE_LIST: return count / 2;
    // Gives -1 for an empty strip, and the default case can go negative too, so the caller tests
    // for less than 1 rather than for 0.
    case PRIMITIVE_LINE_STRIP: return count - 1;
    case PRIMITIVE_TRIANGLE_LIST: return count / 3;
    // In the remaining kinds each vertex after the first two adds a triangle: 5 vertices make 3.
    default: return count - 2;
    }
}

} // namespace

void Draw_PointCurrent(float x, float y)
{
    Vertex16* v = Alloc<Vertex16>(PRIMITIVE_POINT_LIST, VERTEX_FORMAT_COLOUR, 1);
    // Uses the current colour word with the alpha it already holds, where Draw_Point joins its
    // colour with the draw alpha.
    if (v != nullptr) v[0] = V16(Offset(x, y), g_DrawColour);
}

void Draw_Point(float x, float y, int32_t colour)
{
    Vertex16* v = Alloc<Vertex16>(PRIMITIVE_POINT_LIST, VERTEX_FORMAT_COLOUR, 1);
    if (v != nullptr) v[0] = V16(Offset(x, y), WithDrawAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) { EmitLine(Offset(x1, y1), Offset(x2, y2), g_DrawColour, g_DrawColour); }

void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2)
{
    EmitLine(Offset(x1, y1), Offset(x2, y2), WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) { EmitThickLine(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour); }

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2)
{
    EmitThickLine(x1, y1, x2, y2, width, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

void Draw_Arrow(float x1, float y1, float x2, float y2, float size)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    // The head is never longer than the line itself.
    const float s = std::min(length, size);
    const float hx = dx * s / length;
    const float hy = dy * s / length;
    Draw_Line(x1, y1, x2, y2);
    // The head's base lies s behind the tip and reaches a third of s to each side. For a line from
    // (0, 0) to (10, 0) with size 3 the corners are (7, 1), (10, 0) and (7, -1), before the
    // offset.
    const Point head[3] = {Offset(x2 - hx - hy / 3.0f, y2 - hy + hx / 3.0f), Offset(x2, y2), Offset(x2 - hx + hy / 3.0f, y2 - hy - hx / 3.0f)};
    const uint32_t words[3] = {g_DrawColour, g_DrawColour, g_DrawColour};
    EmitTriangle(head, words, false);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline)
{
    // The alpha byte is cut off because Draw_RectangleColour puts the global draw alpha in its
    // place.
    const int32_t colour = int32_t(g_DrawColour & 0xFFFFFF);
    Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, outline);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool outline)
{
    // Only the second corner is offset: the rectangle grows by the offset.
    const Edges e = OrderedEdges(x1, y1, x2 + g_PrimitiveOffset.x, y2 + g_PrimitiveOffset.y);
    // Colours belong to the ordered edges, clockwise from the top left, so swapping the two input
    // corners does not move them.
    const Vertex24 corners[4] = {V24({e.left, e.top}, WithDrawAlpha(c1)), V24({e.right, e.top}, WithDrawAlpha(c2)),
                                 V24({e.right, e.bottom}, WithDrawAlpha(c3)), V24({e.left, e.bottom}, WithDrawAlpha(c4))};
    if (!outline) {
        Vertex24* v = Alloc<Vertex24>(PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_TEXTURED, 6);
        if (v == nullptr) return;
        // Two triangles sharing the diagonal from corner 0 (top left) to corner 2 (bottom right).
        static constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
        for (int32_t i = 0; i < 6; ++i) v[i] = corners[kOrder[i]];
        return;
    }
    Vertex24* strip = Alloc<Vertex24>(PRIMITIVE_LINE_STRIP, VERTEX_FORMAT_TEXTURED, 5);
    if (strip == nullptr) return;
    for (int32_t i = 0; i < 4; ++i) strip[i] = corners[i];
    strip[4] = corners[0];
    // The corner pixels themselves, which a strip may leave unlit.
    Vertex24* points = Alloc<Vertex24>(PRIMITIVE_POINT_LIST, VERTEX_FORMAT_TEXTURED, 4);
    if (points == nullptr) return;
    for (int32_t i = 0; i < 4; ++i) points[i] = corners[i];
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float xsize, float ysize, bool outline)
{
    // Edges are ordered and nudged before the core adds the offset, which moves both corners here,
    // unlike the plain rectangle.
    const Edges e = OrderedEdges(x1, y1, x2, y2);
    Draw_RoundRectCore(e.left, e.top, e.right, e.bottom, xsize, ysize, g_DrawColour, g_DrawColour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xsize, float ysize, int32_t centre, int32_t rim, bool outline)
{
    const Edges e = OrderedEdges(x1, y1, x2, y2);
    Draw_RoundRectCore(e.left, e.top, e.right, e.bottom, xsize, ysize, WithDrawAlpha(centre), WithDrawAlpha(rim), outline);
}

// Expects finished colour words. The rim is built once as a closed list of points and then drawn
// either as a strip or as a fan about the centre.
void Draw_RoundRectCore(float x1, float y1, float x2, float y2, float xsize, float ysize, uint32_t centreWord, uint32_t rimWord, bool outline)
{
    const Point topLeft = Offset(x1, y1);
    const Point bottomRight = Offset(x2, y2);
    const float w = std::fabs(bottomRight.x - topLeft.x);
    const float h = std::fabs(bottomRight.y - topLeft.y);
    // A corner size larger than the rectangle is cut to it, so that opposite curves meet instead
    // of crossing; with both sizes cut the shape is an ellipse.
    const float sx = std::min(w, xsize);
    const float sy = std::min(h, ysize);
    const Point centre = {(topLeft.x + bottomRight.x) / 2.0f, (topLeft.y + bottomRight.y) / 2.0f};
    // The distance from the middle to the curve centres. A width of 100 with xsize 20 gives 40,
    // and the curve's radius of 10 then reaches the edge at 50.
    const float u = w / 2.0f - sx / 2.0f;
    const float v = h / 2.0f - sy / 2.0f;
    // Four quarter curves about the corner centres, each run including both
    // its ends: the repeated angle at a boundary makes the straight edge.
    const int32_t n = g_CirclePrecision;
    // Listed in the order of the table's quarters: where cosine and sine are both positive, the
    // curve belongs to the corner at +u, +v.
    const Point corners[4] = {{centre.x + u, centre.y + v}, {centre.x - u, centre.y + v}, {centre.x - u, centre.y - v}, {centre.x + u, centre.y - v}};
    // The four runs give n + 4 points in all, since neighbours share an index, and the closing
    // point makes n + 5. g_CirclePrecision must therefore not exceed kCircleTableSize.
    Point rim[kCircleTableSize + 5];
    int32_t count = 0;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
        // Multiplying before dividing makes the runs meet even when n is not a multiple of 4: for
        // n = 10 they are 0..2, 2..5, 5..7 and 7..10.
        for (int32_t i = quarter * n / 4; i <= (quarter + 1) * n / 4; ++i)
            rim[count++] = {corners[quarter].x + sx / 2.0f * g_CircleCos[i], corners[quarter].y + sy / 2.0f * g_CircleSin[i]};
    }
    rim[count++] = rim[0];
    if (outline) return EmitStrip(rim, count, rimWord);
    EmitFan(centre, rim, count, centreWord, rimWord);
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline)
{
    const Point p[3] = {Offset(x1, y1), Offset(x2, y2), Offset(x3, y3)};
    const uint32_t words[3] = {g_DrawColour, g_DrawColour, g_DrawColour};
    EmitTriangle(p, words, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2, int32_t c3, bool outline)
{
    const Point p[3] = {Offset(x1, y1), Offset(x2, y2), Offset(x3, y3)};
    const uint32_t words[3] = {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3)};
    EmitTriangle(p, words, outline);
}

// Passes the circle on as the square around it; the current colour is already a full word, so no
// alpha is joined.
void Draw_Circle(float x, float y, float r, bool outline) { Draw_EllipseColour(x - r, y - r, x + r, y + r, g_DrawColour, g_DrawColour, outline); }

void Draw_CircleColour(float x, float y, float r, int32_t centre, int32_t rim, bool outline)
{
    Draw_EllipseColour(x - r, y - r, x + r, y + r, WithDrawAlpha(centre), WithDrawAlpha(rim), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) { Draw_EllipseColour(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline); }

void Draw_EllipseColourAlpha(float x1, float y1, float x2, float y2, int32_t centre, int32_t rim, bool outline)
{
    Draw_EllipseColour(x1, y1, x2, y2, WithDrawAlpha(centre), WithDrawAlpha(rim), outline);
}

// Takes finished colour words; callers with plain colours go through Draw_EllipseColourAlpha. The
// corners may come in either order, since the radii are absolute values.
void Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centreWord, uint32_t rimWord, bool outline)
{
    const Point a = Offset(x1, y1);
    const Point b = Offset(x2, y2);
    const float rx = std::fabs(a.x - b.x) / 2.0f;
    const float ry = std::fabs(a.y - b.y) / 2.0f;
    const Point centre = {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
    const int32_t n = g_CirclePrecision;
    // Indices run from 0 to n inclusive, so the cosine and sine tables need n + 1 entries for the
    // precision in use.
    auto rim = [&](int32_t i) { return V16({centre.x + rx * g_CircleCos[i], centre.y + ry * g_CircleSin[i]}, rimWord); };
    // Straight into the batch's memory: no list of rim points in between.
    if (outline) {
        Vertex16* v = Alloc<Vertex16>(PRIMITIVE_LINE_STRIP, VERTEX_FORMAT_COLOUR, n + 1);
        if (v == nullptr) return;
        for (int32_t i = 0; i <= n; ++i) v[i] = rim(i);
        return;
    }
    Vertex16* v = Alloc<Vertex16>(PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_COLOUR, 3 * n);
    if (v == nullptr) return;
    const Vertex16 middle = V16(centre, centreWord);
    // Each rim point ends one triangle and starts the next, so it is kept here instead of being
    // computed twice or read back from the batch.
    Vertex16 previous = rim(0);
    for (int32_t i = 0; i < n; ++i) {
        *v++ = middle;
        *v++ = previous;
        previous = rim(i + 1);
        *v++ = previous;
    }
}

// Two triangles split the button along a diagonal, one colour at the top left and the other at the
// bottom right; swapping the colours makes it look pressed.
void Draw_Button(float x1, float y1, float x2, float y2, bool up)
{
    const int32_t light = int32_t(up ? kWhite : kGrey);
    const int32_t shade = int32_t(up ? kGrey : kWhite);
    Draw_TriangleColour(x1, y1, x2, y1, x1, y2, light, light, light, false);
    Draw_TriangleColour(x1, y2, x2, y1, x2, y2, shade, shade, shade, false);
    const int32_t face = int32_t(g_DrawColour & 0xFFFFFF);
    // Comes last because it covers the middle of both triangles and leaves a border 2 units wide.
    Draw_RectangleColour(x1 + 2, y1 + 2, x2 - 2, y2 - 2, face, face, face, face, false);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t min, int32_t mid, int32_t max, int32_t direction,
                    bool showBack, bool showBorder)
{
    if (showBack) {
        Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, true);
    }
    const float a = std::min(std::max(amount, 0.0f), 100.0f);
    // An empty bar shows just the background, if that was asked for; no border is drawn round a
    // fill of no size.
    if (a == 0.0f) return;
    const float f = a / 100.0f;
    // Moves one edge so that the fill grows from the opposite side: 1 from the right, 2 from the
    // top, 3 from the bottom, other values from the left. With x from 0 to 200 and amount 25,
    // direction 1 moves x1 to 150.
    switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Two blends meet at 50: amount 25 lies halfway between min and mid, and 75 halfway between
    // mid and max.
    const int32_t colour = int32_t(a > 50.0f ? Colour_Merge(uint32_t(mid), uint32_t(max), (a - 50.0f) / 50.0f)
                                              : Colour_Merge(uint32_t(min), uint32_t(mid), a / 50.0f));
    Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
    // The coordinates were moved above, so this border surrounds the filled part, not the whole
    // bar.
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, true);
}

void Draw_PrimitiveBegin(int32_t kind, int64_t texture)
{
    g_PrimitiveKind = kind;
    g_PrimitiveTexture = int32_t(texture);
    // Vertices collected since an earlier begin without an end are discarded.
    g_PrimitiveCount = 0;
    g_PrimitiveEntry = nullptr;
    // Success means the number is itself a usable page; the entry stays null and texture
    // coordinates are taken as fractions of the page.
    if (TexturePage_EnsureResident(g_PrimitiveTexture, false, false, false, true)) return;
    if (g_PrimitiveTexture == -1) return;
    // Only a handle the runtime gave out is followed; any other number
    // would make the engine read whatever address a script names.
    const TexturePageEntry* entry = texture > kMaxPageNumber ? TexturePage_EntryOfValue(texture) : nullptr;
    const TexturePage* page = entry != nullptr ? TexturePage_GetRecord(entry->page) : nullptr;
    if (page == nullptr) {
        // Reset before the error is raised, so that a bad number is not left behind as a page.
        g_PrimitiveTexture = -1;
        return RaiseScriptErrorText("Illegal texture supplied.");
    }
    g_PrimitiveEntry = entry;
    // Draw_PrimitiveEnd looks the texture up by page number, so the handle is replaced by its
    // page.
    g_PrimitiveTexture = entry->page;
    g_PrimitivePageWidth = float(page->width);
    g_PrimitivePageHeight = float(page->height);
}

void Draw_Vertex(float x, float y) { CollectVertex(x, y, g_DrawColour, 0, 0); }

void Draw_VertexColour(float x, float y, int32_t colour, float alpha)
{
    // The alpha is this vertex's own; the global draw alpha plays no part.
    CollectVertex(x, y, Colour_MakeRGBA(uint32_t(colour), Colour_AlphaToByte(alpha)), 0, 0);
}

void Draw_VertexTexture(float x, float y, float u, float v)
{
    float uv[2];
    Draw_PrimitiveTexcoord(uv, u, v);
    CollectVertex(x, y, g_DrawColour, uv[0], uv[1]);
}

void Draw_VertexTextureColour(float x, float y, float u, float v, int32_t colour, float alpha)
{
    float uv[2];
    Draw_PrimitiveTexcoord(uv, u, v);
    CollectVertex(x, y, Colour_MakeRGBA(uint32_t(colour), Colour_AlphaToByte(alpha)), uv[0], uv[1]);
}

// Maps coordinates within an entry to coordinates within its page. With a target width of 64,
// source x 128 and a page 512 wide, u = 0.5 becomes (32 + 128) / 512 = 0.3125.
void Draw_PrimitiveTexcoord(float out[2], float u, float v)
{
    const TexturePageEntry* e = g_PrimitiveEntry;
    if (e == nullptr) {
        out[0] = u;
        out[1] = v;
        return;
    }
    out[0] = (float(e->targetWidth) * u + float(e->sourceX)) / g_PrimitivePageWidth;
    out[1] = (float(e->targetHeight) * v + float(e->sourceY)) / g_PrimitivePageHeight;
}

void Draw_PrimitiveEnd()
{
    // Begin accepts any kind, so an unknown one is caught here and nothing is drawn.
    if (g_PrimitiveKind < PRIMITIVE_POINT_LIST || g_PrimitiveKind > PRIMITIVE_TRIANGLE_FAN) return;
    // Too few vertices for a single primitive, none included, draw nothing.
    if (WholePrimitives(g_PrimitiveKind, g_PrimitiveCount) < 1) return;
    GRTexture* texture = g_PrimitiveTexture == -1 ? nullptr : TexturePage_GetTexture(g_PrimitiveTexture);
    void* v = VertexBuilder_AllocVertices(g_PrimitiveKind, texture, VERTEX_FORMAT_TEXTURED, g_PrimitiveCount);
    if (v != nullptr) std::memcpy(v, g_PrimitiveVertices, sizeof(Vertex24) * size_t(g_PrimitiveCount));
}

// Clears all three parts: the colour to the word, depth to 1 and stencil to 0.
void Draw_Clear(uint32_t word) { Draw_ClearExt(true, word, true, 1.0f, true, 0); }

void Draw_ClearAlpha(int32_t colour, float alpha) { Draw_Clear(Colour_MakeRGBA(uint32_t(colour), Colour_AlphaToByte(alpha))); }

void Draw_ClearDepth(float depth) { Draw_ClearExt(false, 0, true, depth, false, 0); }

void Draw_ClearStencil(int32_t stencil) { Draw_ClearExt(false, 0, false, 0.0f, true, stencil); }

void Draw_ClearExt(bool hasColour, uint32_t word, bool hasDepth, float depth, bool hasStencil, int32_t stencil)
{
    VertexBuilder_Flush();
    // Colour is 1, depth 2 and stencil 4, so colour with depth gives 3; with no part chosen,
    // GR_D3D_Clear returns without clearing.
    const uint32_t flags = (hasColour ? 1u : 0u) | (hasDepth ? 2u : 0u) | (hasStencil ? 4u : 0u);
    GR_D3D_Clear(hasColour ? word : 0, depth, stencil, flags);
}

// Places the whole texture over the given rectangle at the given z; neither the primitive offset
// nor the draw depth, colour or alpha is applied.
void Draw_WhiteQuad(GRTexture* texture, float left, float top, float right, float bottom, float z)
{
    constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
    const Vertex24 corners[6] = {{0, 0, kOpaqueWhite, left, top, z},     {1, 0, kOpaqueWhite, right, top, z}, {1, 1, kOpaqueWhite, right, bottom, z},
                                 {1, 1, kOpaqueWhite, right, bottom, z}, {0, 1, kOpaqueWhite, left, bottom, z}, {0, 0, kOpaqueWhite, left, top, z}};
    auto* out = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_FORMAT_TEXTURED, 6));
    std::copy(std::begin(corners), std::end(corners), out);
}
