// Kinds 1 and 3 drawn on the capture back end: the triangles and colours of
// the immediate path, the cached buffer under the world matrix, the stencil
// states of masks, the fringe's width on screen, which cache entry a draw
// uses, and the subshapes left out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "datafile/VectorShapes.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsFixture.h"
#include "platform/RunState.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/VectorCache.h"

namespace sprite_vector_draw {

using datafile::VectorFillRecord;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr int64_t kDefaultLimit = 33554432;

VectorFillRecord SolidFill(uint32_t colour)
{
    VectorFillRecord f;
    f.colour = colour;
    return f;
}

// A subshape of n points on a line and one triangle over the first three.
datafile::VectorSubshapeRecord ManyPoints(int32_t n)
{
    datafile::VectorSubshapeRecord s;
    s.fillStyle = 0;
    for (int32_t i = 0; i < n; ++i) s.points.push_back({float(i % 4), float(i / 4 % 4)});
    s.fringeVectors.assign(size_t(n), {0, 0});
    s.triangles = {{0, 1, 5}};
    return s;
}

datafile::SWFDisplayObjectRecord Object(int32_t depth, int32_t clipDepth, int32_t visible = 1)
{
    datafile::SWFDisplayObjectRecord o;
    o.depth = depth;
    o.clipDepth = clipDepth;
    o.visible = visible;
    return o;
}

// What the device was asked to do for one batch.
struct BatchState {
    bool stencilEnable;
    int32_t stencilFunc, passOp, stencilRef;
    uint32_t writeMask;
    bool operator==(const BatchState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BatchState& s)
{
    return out << "{enable " << s.stencilEnable << ", func " << s.stencilFunc << ", pass " << s.passOp << ", ref " << s.stencilRef << ", mask "
               << s.writeMask << "}";
}

class VectorDraw : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        VectorCache_Reset();
        GR_SetView2D(0, 0, 64, 48, 0);
        g_DrawDepth = 0;
        g_FrameNumber = 0;
        VertexBuilder_Flush();
        device->ClearEvents();
    }
    void TearDown() override
    {
        sprite.Clear();
        VectorCache_Reset();
        g_SvgAAEnabled = g_SwfAAEnabled = false;
        g_SvgAALevel = g_SwfAALevel = 1;
        g_DrawDepth = 0;
        g_FrameNumber = 0;
        CaptureGraphics::TearDown();
    }
    void LoadVector(const std::vector<datafile::VectorShapeRecord>& shapes)
    {
        sprite.Clear();
        datafile::VectorPayload p;
        p.frameShapes = {0};
        p.shapes = shapes;
        const std::vector<uint8_t> bytes = datafile::Vector_PayloadBytes(p);
        // The kind is the SPRT record's; the reader leaves it.
        sprite.m_kind = SPRITE_KIND_VECTOR;
        ASSERT_TRUE(sprite.LoadVector(bytes.data(), int64_t(bytes.size()), 0, 0, 4));
    }
    void LoadSquare(uint32_t colour) { LoadVector({datafile::Vector_SquareShape(0, 0, 4, 4, SolidFill(colour))}); }
    // Item 0: a 4-pixel square (80 twips) of red; one frame of the objects.
    void LoadSWF(const std::vector<datafile::SWFDisplayObjectRecord>& objects)
    {
        sprite.Clear();
        datafile::SWFPayload p;
        datafile::SWFItemRecord square;
        square.id = 1;
        square.shape = datafile::Vector_SquareShape(0, 0, 80, 80, SolidFill(kRed));
        p.items = {square};
        p.maxX = p.maxY = 80;
        p.frames = {datafile::SWFFrameRecord{0, 80, 0, 80, objects}};
        const std::vector<uint8_t> bytes = datafile::SWF_PayloadBytes(p);
        ASSERT_TRUE(sprite.LoadSWF(bytes.data(), int64_t(bytes.size()), 0, 0));
    }
    void Draw(float x, float y, float scale, uint32_t colour = 0xFFFFFF, float alpha = 1)
    {
        sprite.DrawVector(0, 0, 0, x, y, scale, scale, 0, colour, alpha);
    }
    std::vector<Vertex16> Drawn() { return TakeDrawnVertices<Vertex16>(); }
    std::vector<BatchState> States()
    {
        VertexBuilder_Flush();
        std::vector<BatchState> out;
        for (int32_t b = 0; b < device->BatchCount(); ++b) {
            const CaptureBatch& batch = device->Batch(b);
            const DeviceDepthStencilState& s = batch.depthStencil;
            out.push_back({s.stencilEnable, s.stencilFunc, s.passOp, s.stencilRef, batch.blend.writeMask});
        }
        device->ClearEvents();
        return out;
    }
    const VectorShape* Shape() const { return sprite.m_vector->shapes[0]; }

    CSprite sprite;
};

// The cache off: the batch gets the square placed by the frame matrix;
// on: the buffer holds it in shape units and the world matrix places it.
TEST_F(VectorDraw, ASolidSquareDrawsInItsFillColourAtTheDrawDepth)
{
    const float corners[6][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 0}, {4, 4}, {0, 4}};
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "immediate");
        VectorCache_SetLimit(cached ? kDefaultLimit : 0);
        LoadSquare(kRed);
        g_DrawDepth = 5;
        Draw(10, 20, 2);
        VertexBuilder_Flush();
        ASSERT_EQ(device->BatchCount(), 1);
        const float* world = device->Batch(0).matrices[MATRIX_WORLD];
        const std::vector<Vertex16> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            const float px = cached ? corners[i][0] : 10 + 2 * corners[i][0], py = cached ? corners[i][1] : 20 + 2 * corners[i][1];
            EXPECT_EQ(v[i].x, px) << i;
            EXPECT_EQ(v[i].y, py) << i;
            EXPECT_EQ(v[i].z, 5.0f) << i;
            EXPECT_EQ(v[i].colour, kRed) << i;
        }
        EXPECT_EQ(world[0], cached ? 2.0f : 1.0f);
        EXPECT_EQ(world[12], cached ? 10.0f : 0.0f);
        EXPECT_EQ(world[13], cached ? 20.0f : 0.0f);
        // Six 16-byte vertices and the entry's 72.
        EXPECT_EQ(g_VectorCache.used, cached ? 6 * 16 + 72 : 0);
        float after[16];
        GR_Matrix_Get(MATRIX_WORLD, after);
        EXPECT_EQ(after[0], 1.0f) << "the world matrix is put back";
    }
}

// Each channel k: fill byte x (Mk = draw byte + 1) / 256, the alpha byte
// (int)(alpha x 255); each colour key its own owner (the fill is changed
// in place only where the key is new, as records never change).
TEST_F(VectorDraw, TheDrawColourAndAlphaScaleTheFillAndKeyTheirOwnCacheOwner)
{
    const struct {
        uint32_t fill, colour;
        float alpha;
        uint32_t drawn;
        int32_t owners;
    } kCases[] = {
        {0xFF0000FFu, 0xFFFFFF, 1, 0xFF0000FFu, 1},
        {0xFFFFFFFFu, 0x00FF00, 0.5f, 0x7F00FF00u, 2},
        {0xFF808080u, 0x0000FF, 1, 0xFF000080u, 3},
        {0xFF808080u, 0x0000FF, 1, 0xFF000080u, 3},
    };
    LoadSquare(0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "fill " << c.fill << " colour " << c.colour);
        sprite.m_vector->shapes[0]->groups[0].fills[0]->colour = c.fill;
        Draw(0, 0, 1, c.colour, c.alpha);
        const std::vector<Vertex16> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, c.drawn);
        EXPECT_EQ(Shape()->ownerMap->Used(), c.owners);
    }
}

// Stencil codes: func 3 equal, 8 always; pass 1 keep, 7 increment, 8
// decrement. Masks write no colour.
TEST_F(VectorDraw, ClipDepthsMaskTheObjectsUpToThemThroughTheStencil)
{
    VectorCache_SetLimit(0);
    const BatchState write{true, 8, 7, 0, 0}, writeInner{true, 8, 7, 1, 0};
    const struct {
        const char* what;
        std::vector<datafile::SWFDisplayObjectRecord> objects;
        std::vector<BatchState> batches;
    } kCases[] = {
        {"a mask to depth 5, then depths 3 and 6",
         {Object(1, 5), Object(3, 0), Object(6, 0)},
         {write, {true, 3, 1, 1, 0xF}, {true, 8, 8, 1, 0}, {false, 3, 1, 0, 0xF}}},
        {"nested masks",
         {Object(1, 10), Object(2, 10), Object(3, 0)},
         {write, writeInner, {true, 3, 1, 2, 0xF}, {true, 8, 8, 2, 0}}},
        {"an invisible mask", {Object(1, 5, 0), Object(3, 0)}, {{true, 3, 1, 1, 0xF}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LoadSWF(c.objects);
        const int32_t savedEnable = g_RenderStateManager.GetRenderState(RS_STENCILENABLE);
        sprite.DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        // Remaining masks are taken back in one pass, so they share a batch.
        EXPECT_EQ(States(), c.batches);
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_STENCILENABLE), savedEnable);
        EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_COLORWRITEENABLE), 0xF);
    }
}

// The first fringe edge runs from corner 0 to corner 1: its third vertex is
// corner 0 pushed out by (-1, -1) x w, transparent.
TEST_F(VectorDraw, AFringeAtLevelHalfIsHalfAPixelWideAtAnyScale)
{
    VectorCache_SetLimit(0);
    g_SvgAAEnabled = g_SwfAAEnabled = true;
    g_SvgAALevel = g_SwfAALevel = 0.5f;
    for (const float scale : {1.0f, 3.0f, 0.25f}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        LoadSquare(kRed);
        Draw(20, 20, scale);
        std::vector<Vertex16> v = Drawn();
        ASSERT_EQ(v.size(), 30u) << "four edges of two triangles, then the square";
        EXPECT_NEAR(v[2].x - v[0].x, -0.5f, 1e-4f);
        EXPECT_NEAR(v[2].y - v[0].y, -0.5f, 1e-4f);
        EXPECT_EQ(v[0].colour, kRed);
        EXPECT_EQ(v[2].colour, kRed & 0xFFFFFFu);
        LoadSWF({Object(1, 0)});
        sprite.DrawSWF(0, 0, 0, 20, 20, scale, scale, 0, 0xFFFFFF, 1);
        v = Drawn();
        ASSERT_EQ(v.size(), 30u);
        EXPECT_NEAR(v[2].x - v[0].x, -0.5f, 1e-4f) << "twips drawn at the same width";
    }
}

// With the fringe on, an entry serves a wanted width within 0.8..1.25 of its
// own; without it, one entry serves every size.
TEST_F(VectorDraw, ACachedEntryIsReusedWhileTheFringeWidthStaysInItsWindow)
{
    const struct {
        bool fringe;
        float scale;
        int32_t entries;
    } kCases[] = {{true, 1.2f, 1}, {true, 1.3f, 2}, {true, 1 / 1.3f, 2}, {false, 2, 1}, {false, 5, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.fringe ? "fringe" : "no fringe") << " at " << c.scale);
        VectorCache_Reset();
        g_SvgAAEnabled = c.fringe;
        LoadSquare(kRed);
        Draw(0, 0, 1);
        Draw(0, 0, c.scale);
        EXPECT_EQ(g_VectorCache.entryCount, c.entries);
        EXPECT_EQ(g_VectorCache.head->vertexCount, c.fringe ? 30 : 6);
        Drawn();
    }
}

// The immediate path skips the subshape and draws the rest; a cached
// buffer holds only what was written, so its count is the square's.
TEST_F(VectorDraw, ASubshapeOfMorePointsThanTheTablesHoldIsLeftOut)
{
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached, fringe on" : "immediate");
        VectorCache_SetLimit(cached ? kDefaultLimit : 0);
        g_SvgAAEnabled = cached;
        datafile::VectorShapeRecord shape = datafile::Vector_SquareShape(0, 0, 4, 4, SolidFill(kRed));
        shape.groups[0].subshapes.insert(shape.groups[0].subshapes.begin(), ManyPoints(70000));
        LoadVector({shape});
        ConsoleCapture console;
        Draw(0, 0, 1);
        EXPECT_NE(console.Debug().find("SWF/Vector subshape has too many verts!!\n"), std::string::npos);
        const size_t square = cached ? 30 : 6;
        EXPECT_EQ(Drawn().size(), square);
        if (cached) {
            EXPECT_EQ(Shape()->vertexCountWithFringe, 33) << "the shape counts the left-out triangle";
            EXPECT_EQ(g_VectorCache.head->vertexCount, 30);
            EXPECT_EQ(g_VectorCache.used, 30 * 16 + 72);
        }
    }
}

// Freeing the sprite detaches its entries; they stay counted until the
// upkeep frees them.
TEST_F(VectorDraw, AFreedSpritesEntriesWaitDetachedForTheUpkeep)
{
    LoadSquare(kRed);
    Draw(0, 0, 1);
    sprite.Clear();
    ASSERT_EQ(g_VectorCache.entryCount, 1);
    EXPECT_EQ(g_VectorCache.head->owner, nullptr);
    EXPECT_EQ(g_VectorCache.used, 6 * 16 + 72);
    g_FrameNumber = 2000;
    VectorCache_FrameUpkeep();
    EXPECT_EQ(g_VectorCache.entryCount, 0);
    EXPECT_EQ(g_VectorCache.used, 0);
}

} // namespace sprite_vector_draw

namespace sprite_vector_draw {

// Fills without point colours draw textured: a kind-1 gradient on its own
// ramp, u = x / 32768 + 0.5 (v likewise); a bitmap fill on the decoded
// item, its points over the image's size; one flat colour; gradients
// clamp, bitmap fills of kinds 0 and 2 repeat.
TEST_F(VectorDraw, GradientAndBitmapFillsDrawTexturedInTheirTexturesSpace)
{
    VectorCache_SetLimit(0);
    const struct {
        const char* what;
        VectorFillRecord fill;
        float u2; // u of the square's corner (80, 80) twips
        int32_t address;
    } kCases[] = {
        {"linear gradient", [] {
             VectorFillRecord f;
             f.type = 2;
             f.stops = {{0, kRed}, {255, 0xFFFF0000u}};
             return f;
         }(), 80.0f / 32768 + 0.5f, DEVICE_ADDRESS_CLAMP},
        {"bitmap fill, kind 0", [] {
             VectorFillRecord f;
             f.type = 3;
             f.bitmapId = 5;
             return f;
         }(), 40, DEVICE_ADDRESS_WRAP},
        {"bitmap fill, kind 1", [] {
             VectorFillRecord f;
             f.type = 3;
             f.bitmapKind = 1;
             f.bitmapId = 5;
             return f;
         }(), 40, DEVICE_ADDRESS_CLAMP},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        sprite.Clear();
        datafile::SWFPayload p;
        p.format = 7;
        datafile::SWFItemRecord bitmap, square;
        bitmap.type = 2;
        bitmap.id = 5;
        bitmap.bitmap = {6, 2, 2, -1, std::vector<uint8_t>(16, 0xFF), {}, {}};
        square.id = 1;
        square.shape = datafile::Vector_SquareShape(0, 0, 80, 80, c.fill);
        p.items = {bitmap, square};
        p.maxX = p.maxY = 80;
        datafile::SWFDisplayObjectRecord shown = Object(1, 0);
        shown.item = 1;
        p.frames = {datafile::SWFFrameRecord{0, 80, 0, 80, {shown}}};
        const std::vector<uint8_t> bytes = datafile::SWF_PayloadBytes(p);
        ASSERT_TRUE(sprite.LoadSWF(bytes.data(), int64_t(bytes.size()), 0, 0));
        ASSERT_TRUE(sprite.m_vector->items[1].shape->uncacheable);
        sprite.DrawSWF(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        ASSERT_EQ(device->BatchCount(), 1);
        const CaptureBatch& batch = device->Batch(0);
        EXPECT_EQ(batch.formatCode, VERTEX_FORMAT_TEXTURED);
        EXPECT_EQ(batch.stages[0].sampler.addressU, c.address);
        const std::vector<Vertex24> v = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[2].x, 4.0f) << "twips placed as pixels";
        EXPECT_FLOAT_EQ(v[2].u, c.u2);
        EXPECT_FLOAT_EQ(v[2].v, c.u2);
        EXPECT_EQ(v[2].colour, 0xFFFFFFFFu);
    }
}

} // namespace sprite_vector_draw

namespace sprite_vector_draw {

// A 4 x 4 vector sprite, origin (2, 2), tiled along x over a 16-pixel
// region from x = 1: ceil(16 / 4) + 1 tiles from the one that starts
// before the region; stretched to 8 x 12 it is scaled from its top-left
// corner, the origin unused.
TEST_F(VectorDraw, TiledAndStretchedDrawsPlaceTheShapeAsBitmapsArePlaced)
{
    VectorCache_SetLimit(0);
    LoadSquare(kRed);
    sprite.m_xorigin = sprite.m_yorigin = 2;
    sprite.DrawTiled(0, 1, 10, 1, 1, true, false, 0, 0, 16, 16, 0xFFFFFF, 1);
    std::vector<Vertex16> v = Drawn();
    ASSERT_EQ(v.size(), 5u * 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v[size_t(i) * 6].x, -1.0f + 4.0f * float(i)) << "tile " << i;
        EXPECT_EQ(v[size_t(i) * 6].y, 8.0f) << "the untiled axis stays at the position";
    }
    for (const float tiny : {0.0f, 0.00005f}) {
        sprite.DrawTiled(0, 1, 10, tiny, 1, true, false, 0, 0, 16, 16, 0xFFFFFF, 1);
        EXPECT_TRUE(Drawn().empty()) << "scale " << tiny << " draws nothing";
    }
    sprite.DrawStretched(0, 5, 6, 8, 12, 0xFFFFFF, 1);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 5.0f);
    EXPECT_EQ(v[0].y, 6.0f);
    EXPECT_EQ(v[2].x, 13.0f);
    EXPECT_EQ(v[2].y, 18.0f);
}

} // namespace sprite_vector_draw
