// The readers of kind-1 and kind-3 payloads written by tools/datafile: the
// header word and format gates, frame tables, gradient ramps, bitmap fill
// look-ups, embedded bitmaps, and the refusal of payloads whose counts or
// indices do not hold.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/ImageEncoders.h"
#include "datafile/VectorShapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/VectorCache.h"

namespace sprite_vector_load {

using datafile::VectorFillRecord;

// Sets only the colour, so the fill's type and its other fields keep the record's defaults.
VectorFillRecord Solid(uint32_t colour)
{
    VectorFillRecord f;
    f.colour = colour;
    return f;
}

// Type 2 is a gradient. Each stop pairs a ratio with a colour, and an entry of -1 is also what a
// reader reports when the payload's format stores no entry word.
VectorFillRecord Gradient(int32_t kind, std::vector<std::pair<int32_t, uint32_t>> stops, int32_t entry = -1)
{
    VectorFillRecord f;
    f.type = 2;
    f.gradientKind = kind;
    f.entryIndex = entry;
    f.stops = std::move(stops);
    return f;
}

// The id here is matched against the ids of items, not their positions: the look-up test below
// expects id 7 to resolve to position 0.
VectorFillRecord BitmapFill(int32_t id)
{
    VectorFillRecord f;
    f.type = 3;
    f.bitmapId = id;
    return f;
}

// The item's type is left at its default, while items that stand for bitmaps have to set type 2
// themselves.
datafile::SWFItemRecord ShapeItem(int32_t id, const datafile::VectorShapeRecord& shape)
{
    datafile::SWFItemRecord item;
    item.id = id;
    item.shape = shape;
    return item;
}

// One frame showing item 0.
datafile::SWFPayload OneFrameOf(std::vector<datafile::SWFItemRecord> items, int32_t format)
{
    datafile::SWFPayload p;
    p.format = format;
    p.items = std::move(items);
    p.maxX = p.maxY = 320;
    p.frames = {datafile::SWFFrameRecord{0, 320, 0, 320, {datafile::SWFDisplayObjectRecord{}}}};
    return p;
}

// One frame that shows shape 0, a square from 0 to 4 on both axes. The refusal and mask tests
// start from this valid payload and alter one thing at a time.
datafile::VectorPayload OneSquare(const VectorFillRecord& fill)
{
    datafile::VectorPayload p;
    p.frameShapes = {0};
    p.shapes = {datafile::Vector_SquareShape(0, 0, 4, 4, fill)};
    return p;
}

class VectorLoad : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        VectorCache_Reset();
    }
    // Takes things down in the reverse order of SetUp: the sprite is cleared first, while the
    // vector cache and the captured graphics are both still up.
    void TearDown() override
    {
        sprite.Clear();
        VectorCache_Reset();
        CaptureGraphics::TearDown();
    }
    // The bytes live only until this returns, yet the tests go on to inspect sprite.m_vector, so a
    // loaded sprite must not depend on the buffer it was read from.
    bool LoadSWF(const datafile::SWFPayload& p)
    {
        const std::vector<uint8_t> bytes = datafile::SWF_PayloadBytes(p);
        return sprite.LoadSWF(bytes.data(), int64_t(bytes.size()), 0, 0);
    }
    bool LoadVector(const std::vector<uint8_t>& bytes, int32_t version)
    {
        return sprite.LoadVector(bytes.data(), int64_t(bytes.size()), 0, 0, version);
    }
    // Neither accessor checks for null or an empty table, so call them only after a load was
    // asserted to succeed. Fills are held by pointer, hence the extra dereference in the second
    // one.
    const VectorSubshape& FirstSubshape(const VectorShape* shape) const { return shape->groups[0].subshapes[0]; }
    const VectorFill& Fill(const VectorShape* shape, int32_t i) const { return *shape->groups[0].fills[i]; }

    CSprite sprite;
};

// Format 4 (header word 0) stores no gradient entry and no fringe counts;
// 5 the fill's; 6 the line's too; the top bit of the header word names the
// table size and a format word follows.
TEST_F(VectorLoad, TheHeaderWordGivesTheTablesAndTheFormatThatGatesOptionalWords)
{
    // The fields after the header word are what the reader should report, not what was written.
    // With 16 table bytes the word is 0x80000000 | 16 = 0x80000010, and with none it is the bare
    // top bit.
    const struct {
        int32_t format;
        size_t tableBytes;
        uint32_t headerWord;
        int32_t entryIndex, fillFringeEdges, lineFringeEdges;
    } kCases[] = {
        {4, 0, 0, -1, 0, 0},
        {5, 0, 0x80000000u, -1, 4, 0},
        {6, 0, 0x80000000u, -1, 4, 1},
        {8, 16, 0x80000010u, 2, 4, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // The same shape goes into each case, with gradient entry 2 and both kinds of fringe, so
        // any difference in what is read back comes from the format alone. Entry 2 survives only
        // in the format 8 row.
        datafile::VectorShapeRecord shape = datafile::Vector_SquareShape(0, 0, 80, 80, Gradient(0, {{0, 0xFF0000FFu}}, 2));
        datafile::VectorSubshapeRecord& s = shape.groups[0].subshapes[0];
        shape.groups[0].lineColours = {0xFF00FF00u};
        s.lineStyle = 0;
        // Three line points need three line fringe vectors, since a count other than 0 or the
        // number of points is refused. The single fringe edge is the 1 expected from format 6 on.
        s.linePoints = {{0, 0}, {1, 0}, {0, 1}};
        s.lineTriangles = {{0, 1, 2}};
        s.lineFringeEdges = {{0, 1}};
        s.lineFringeVectors = {{0, -1}, {0, -1}, {0, 1}};
        datafile::SWFPayload p = OneFrameOf({ShapeItem(1, shape)}, c.format);
        p.jpegTables.assign(c.tableBytes, 0xD8);
        const std::vector<uint8_t> bytes = datafile::SWF_PayloadBytes(p);
        uint32_t head;
        // Copying the four bytes avoids reading the byte buffer through a uint32_t pointer.
        // Asserting the word before the load separates a fault in the writer from one in the
        // reader.
        std::memcpy(&head, bytes.data(), 4);
        ASSERT_EQ(head, c.headerWord);
        ASSERT_TRUE(sprite.LoadSWF(bytes.data(), int64_t(bytes.size()), 0, 0));
        ASSERT_EQ(sprite.m_vector->itemCount, 1);
        const VectorShape* read = sprite.m_vector->items[0].shape;
        EXPECT_EQ(Fill(read, 0).entryIndex, c.entryIndex);
        EXPECT_EQ(FirstSubshape(read).fringeEdgeCount, c.fillFringeEdges);
        EXPECT_EQ(FirstSubshape(read).lineFringeEdgeCount, c.lineFringeEdges);
        EXPECT_EQ(sprite.m_numb, 1);
        sprite.Clear();
    }
}

TEST_F(VectorLoad, KindThreeBelowVersionFourHasOneFrameOfOneShape)
{
    // Version 3 is given no frame table, and the reader must supply the single frame {0}. Version
    // 4 lists three frames over two shapes, so a shape may be shown by more than one frame.
    const struct {
        int32_t version;
        std::vector<int32_t> frameShapes;
        int32_t shapes;
    } kCases[] = {{3, {}, 1}, {4, {1, 0, 1}, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        datafile::VectorPayload p;
        p.version = c.version;
        p.frameShapes = c.frameShapes;
        // Each shape is one unit wider than the one before. Two shapes are 4 and 5 wide, which
        // gives the expected sprite width 4 + 2 - 1 = 5.
        for (int32_t i = 0; i < c.shapes; ++i) p.shapes.push_back(datafile::Vector_SquareShape(0, 0, 4.0f + float(i), 4, Solid(~0u)));
        ASSERT_TRUE(LoadVector(datafile::Vector_PayloadBytes(p), c.version));
        const std::vector<int32_t> expected = c.frameShapes.empty() ? std::vector<int32_t>{0} : c.frameShapes;
        ASSERT_EQ(sprite.m_numb, int32_t(expected.size()));
        EXPECT_EQ(sprite.m_vector->shapeCount, c.shapes);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sprite.m_vector->frameShapes[i], expected[i]);
        // Without masks the widest shape gives the width.
        EXPECT_EQ(sprite.m_width, 4 + c.shapes - 1);
        sprite.Clear();
    }
}

// Stops at 0 (opaque red) and 255 (opaque blue): at 128, e = 128.
TEST_F(VectorLoad, AGradientsColourBlendsTheStopsAroundTheRatio)
{
    // The low byte is red and the third byte blue. The ramp first uses stops 0 and 1; the last two
    // share the ratio 255 and serve the duplicate case further down.
    VectorGradientStop stops[] = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}, {255, 0xFF00FF00u}};
    VectorFill ramp{};
    ramp.stops = stops;
    ramp.stopCount = 2;
    // Ratios outside 0 to 255 take the nearest end stop: -4 gives the red one and 300 the blue
    // one.
    const struct {
        int32_t ratio;
        uint32_t colour;
    } kCases[] = {
        // ((128 x 255) >> 8) of each side: 127; the alpha byte 127 + 127.
        {128, 0xFE7F007Fu},
        {0, 0xFF0000FFu},
        {255, 0xFFFF0000u},
        {-4, 0xFF0000FFu},
        {300, 0xFFFF0000u},
    };
    for (const auto& c : kCases) EXPECT_EQ(Gradient_ColourAt(&ramp, c.ratio), c.colour) << "ratio " << c.ratio;
    // A ramp without stops has no colour to offer and gives 0, fully transparent.
    ramp.stopCount = 0;
    EXPECT_EQ(Gradient_ColourAt(&ramp, 10), 0u);
    // Two stops at 255: the first one found at or above the ratio ends
    // the blend, with nothing to blend across.
    ramp.stops = stops + 1;
    ramp.stopCount = 2;
    EXPECT_EQ(Gradient_ColourAt(&ramp, 255), 0xFFFF0000u);
}

TEST_F(VectorLoad, KindOneGradientsGetRampPagesOfTheirKindsSize)
{
    // Kind 0 needs a single row of 256 ratios, kind 1 a 64 x 64 square, and kind 2 must leave the
    // fill's page at -1.
    const struct {
        int32_t kind;
        int32_t width, height; // 0: no page
    } kCases[] = {{0, 256, 1}, {1, 64, 64}, {2, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "gradient kind " << c.kind);
        ASSERT_TRUE(LoadSWF(OneFrameOf({ShapeItem(1, datafile::Vector_SquareShape(0, 0, 80, 80, Gradient(c.kind, {{0, ~0u}})))}, 8)));
        const int32_t page = Fill(sprite.m_vector->items[0].shape, 0).texturePage;
        if (c.width == 0) {
            EXPECT_EQ(page, -1);
        } else {
            // Stops the test before a page of -1 is used to look up a record.
            ASSERT_GE(page, 0);
            EXPECT_EQ(TexturePage_GetRecord(page)->width, c.width);
            EXPECT_EQ(TexturePage_GetRecord(page)->height, c.height);
        }
        sprite.Clear();
    }
    // The same kind 0 gradient that got a 256 x 1 page through LoadSWF gets none through
    // LoadVector.
    datafile::VectorPayload vector = OneSquare(Gradient(0, {{0, ~0u}}));
    ASSERT_TRUE(LoadVector(datafile::Vector_PayloadBytes(vector), 4));
    EXPECT_EQ(Fill(sprite.m_vector->shapes[0], 0).texturePage, -1) << "kind-3 gradients get no ramp at load";
}

TEST_F(VectorLoad, ABitmapFillFindsOnlyItemsReadBeforeItsShape)
{
    datafile::SWFItemRecord earlier, later;
    // The two bitmap items carry no pixels. The load still succeeds, and the look-up needs only
    // their ids.
    earlier.type = later.type = 2;
    earlier.id = 7;
    later.id = 9;
    datafile::VectorShapeRecord shape = datafile::Vector_SquareShape(0, 0, 80, 80, BitmapFill(7));
    shape.groups[0].fills.push_back(BitmapFill(9));
    // The order of the items is the point: id 7 sits at position 0, before the shape at 1, and id
    // 9 at position 2, after it. Fill 0 therefore finds item 0, and fill 1 stays at -1.
    ASSERT_TRUE(LoadSWF(OneFrameOf({earlier, ShapeItem(1, shape), later}, 8)));
    const VectorShape* read = sprite.m_vector->items[1].shape;
    EXPECT_EQ(Fill(read, 0).bitmapItem, 0);
    EXPECT_EQ(Fill(read, 1).bitmapItem, -1);
    EXPECT_TRUE(read->uncacheable);
}

// Each row breaks one rule of a valid square payload; the sprite keeps
// what it had.
TEST_F(VectorLoad, APayloadWhoseCountsOrIndicesDoNotHoldIsRefused)
{
    using Sub = datafile::VectorSubshapeRecord;
    using Bytes = std::vector<uint8_t>;
    const auto none = [](Bytes&) {};
    // A row can break the payload in two places: record edits the subshape before it is turned
    // into bytes, and bytes edits the finished buffer. P is the number of points, 4 for the
    // square, and LP the number of line points.
    const struct {
        const char* what;
        std::function<void(Sub&)> record;
        std::function<void(Bytes&)> bytes;
        bool loads;
    } kCases[] = {
        {"the square as written", [](Sub&) {}, none, true},
        {"point colours neither 0 nor P", [](Sub& s) { s.colours = {1, 2}; }, none, false},
        {"point colours for every point", [](Sub& s) { s.colours = {1, 2, 3, 4}; }, none, true},
        {"fringe vectors neither 0 nor P", [](Sub& s) { s.fringeVectors.pop_back(); }, none, false},
        {"line fringe vectors neither 0 nor LP",
         [](Sub& s) {
             // LP is 3 here while only one line fringe vector is given, so the count is neither 0
             // nor 3.
             s.linePoints = {{0, 0}, {1, 0}, {0, 1}};
             s.lineFringeVectors = {{0, 1}};
         },
         none, false},
        {"a triangle index at P", [](Sub& s) { s.triangles[1][2] = 4; }, none, false},
        {"a fringe edge index at P", [](Sub& s) { s.fringeEdges[0][1] = 4; }, none, false},
        {"a line triangle index at LP",
         [](Sub& s) {
             // With three line points the valid indices are 0 to 2, and 3 is the first one past
             // them.
             s.linePoints = {{0, 0}, {1, 0}, {0, 1}};
             s.lineTriangles = {{0, 1, 3}};
         },
         none, false},
        {"a pair index at P", [](Sub& s) { s.pairs = {{0, 9}}; }, none, false},
        {"a point count past the bytes", [](Sub& s) { s.counts.points = 0x3FFFFFFF; }, none, false},
        {"a negative triangle count", [](Sub& s) { s.counts.triangles = -1; }, none, false},
        {"the last word cut off", [](Sub&) {}, [](Bytes& b) { b.resize(b.size() - 4); }, false},
        {"a shape count past the bytes", [](Sub&) {},
         [](Bytes& b) {
             // Overwrites the word at byte 8 with a count of 0x10000000 shapes, which the few
             // bytes that follow could not hold.
             const uint32_t huge = 0x10000000u;
             std::memcpy(b.data() + 8, &huge, 4);
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        datafile::VectorPayload p = OneSquare(Solid(~0u));
        c.record(p.shapes[0].groups[0].subshapes[0]);
        std::vector<uint8_t> bytes = datafile::Vector_PayloadBytes(p);
        c.bytes(bytes);
        // A marker value: a refused load has to leave the frame count at 7. The null m_vector is
        // checked as well, and it holds because the sprite was cleared after the row before.
        sprite.m_numb = 7;
        EXPECT_EQ(LoadVector(bytes, 4), c.loads);
        if (!c.loads) {
            EXPECT_EQ(sprite.m_vector, nullptr);
            EXPECT_EQ(sprite.m_numb, 7);
        }
        sprite.Clear();
    }
}

// 2 x 2 pixels; palette images pad their rows to 4 bytes.
TEST_F(VectorLoad, EmbeddedBitmapsDecodeOrLeaveTheItemWithoutATexture)
{
    // Two palette entries of four bytes each, so 0 and 1 are the only valid indices.
    const std::vector<uint8_t> palette = {10, 20, 30, 255, 40, 50, 60, 128};
    // Each row is two indices and two bytes of padding, 8 bytes in all. The row cut to 6 bytes
    // still has all four indices and is refused for the missing padding alone.
    const std::vector<uint8_t> rows = {0, 1, 0, 0, 1, 0, 0, 0};
    const std::vector<uint8_t> words(16, 0x80);
    const struct {
        const char* what;
        int32_t kind;
        std::vector<uint8_t> data, palette;
        bool decodes;
    } kCases[] = {
        {"palette image", 5, rows, palette, true},
        {"palette kind 8", 8, rows, palette, true},
        {"an index past the palette", 5, {0, 2, 0, 0, 1, 0, 0, 0}, palette, false},
        {"rows shorter than their padding", 5, {0, 1, 0, 0, 1, 0}, palette, false},
        {"32-bit pixels", 6, words, {}, true},
        {"32-bit pixels cut short", 9, std::vector<uint8_t>(15, 0x80), {}, false},
        {"a kind above 9", 10, words, {}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The item starts without a texture page, so a page of 0 or more afterwards can only come
        // from the decode.
        SWFItem item{SWF_ITEM_BITMAP, 1, nullptr, -1, -1, 2, 2};
        SWFBitmap_Decode(&item, c.kind, 2, 2, c.data.data(), int32_t(c.data.size()), nullptr, 0, c.palette.data(), int32_t(c.palette.size()),
                         nullptr, 0);
        EXPECT_EQ(item.texturePage >= 0, c.decodes);
        // The item is a local that no sprite owns, so the test has to give the page back itself.
        if (item.texturePage >= 0) TexturePage_Release(item.texturePage);
    }
}

// A JPEG whose alpha plane inflates to three times its pixels: the plane
// stops at one byte a pixel and the image still decodes.
TEST_F(VectorLoad, AnAlphaPlaneInflatesToAtMostOneByteAPixel)
{
    const std::vector<uint8_t> jpeg = EncodeJpeg(2, 2, 3, std::vector<uint8_t>(12, 200));
    // Four pixels need 4 alpha bytes and this plane has 12, so an inflate sized by the stream
    // would run past the pixels.
    std::vector<uint8_t> plane(12, 0x40);
    std::vector<uint8_t> packed(64);
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, plane.data(), plane.size()), Z_OK);
    // Width and height start at 0 and are passed as 0, so the 2 x 2 expected below must come from
    // the JPEG itself.
    SWFItem item{SWF_ITEM_BITMAP, 1, nullptr, -1, -1, 0, 0};
    SWFBitmap_Decode(&item, 2, 0, 0, jpeg.data(), int32_t(jpeg.size()), packed.data(), int32_t(packedSize), nullptr, 0, nullptr, 0);
    ASSERT_GE(item.texturePage, 0);
    EXPECT_EQ(item.width, 2);
    EXPECT_EQ(item.height, 2);
    TexturePage_Release(item.texturePage);
}

} // namespace sprite_vector_load

namespace sprite_vector_load {

// A 4 x 4 square read without a record box takes its bounds (0..4, so 5
// rows of one byte); each blob byte is a run of (b & 0x7F) + 1 pixels of
// value b >> 7, row after row over whole bytes.
TEST_F(VectorLoad, MaskBlobsDecodeAsRunsOverTheBox)
{
    const std::vector<uint8_t> fiveOnThreeOff = {0x84, 0x02};
    // 0x84 is 4 + 1 = 5 pixels on and 0x02 is 3 off, together the byte 0xF8. 0x8B is 12 on: eight
    // fill row 0 and four give 0xF0 in row 1. 0x7F then clears 128 pixels, more than the 28 left,
    // and the surplus is harmless.
    const struct {
        const char* what;
        std::vector<uint8_t> blob;
        bool built;
        std::vector<uint8_t> rows;
    } kCases[] = {
        {"five on, three off, each row", {0x84, 0x02, 0x84, 0x02, 0x84, 0x02, 0x84, 0x02, 0x84, 0x02}, true, {0xF8, 0xF8, 0xF8, 0xF8, 0xF8}},
        {"a run across rows", {0x8B, 0x7F}, true, {0xFF, 0xF0, 0x00, 0x00, 0x00}},
        {"runs that end early leave the rest clear", fiveOnThreeOff, true, {0xF8, 0x00, 0x00, 0x00, 0x00}},
        {"an empty blob cannot cover the mask", {}, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        datafile::VectorPayload p = OneSquare(Solid(~0u));
        p.masks = {4, 4, {c.blob}};
        const std::vector<uint8_t> bytes = datafile::Vector_PayloadBytes(p);
        // Set before the load and again in each pass, because the masks are checked straight after
        // loading and the sprite is cleared at the end of each case.
        sprite.m_collisionKind = SPRITE_COLLISION_PRECISE;
        ASSERT_TRUE(LoadVector(bytes, 4));
        EXPECT_EQ(sprite.m_width, 4) << "the masks' width";
        // An empty blob does not make the load fail: the sprite loads with its width, and only the
        // masks stay unbuilt.
        ASSERT_EQ(sprite.m_masksBuilt, c.built);
        if (c.built) {
            ASSERT_EQ(sprite.m_maskCount, 1);
            // Confirms the mask is five bytes long before five bytes are copied from it.
            ASSERT_EQ(sprite.MaskRows() * sprite.MaskRowBytes(), 5);
            EXPECT_EQ(std::vector<uint8_t>(sprite.m_masks[0], sprite.m_masks[0] + 5), c.rows);
        }
        sprite.Clear();
    }
}

} // namespace sprite_vector_load
