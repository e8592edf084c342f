// Masks and the per-pixel tests of a sprite frame placed at an instance:
// which mask a frame uses, the sample grids of both modes on their edges,
// the mask builder's boxes and shapes, and nine-slice hit tests.
#include <gtest/gtest.h>

#include <functional>

#include "collision/Collision_Main.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

#include "sprite/CollectorGlobals.h"

namespace {

using Solid = std::function<bool(int x, int y)>;

// A bitmap sprite of width x height with a full box and one run-time mask
// per frame, solid where the frame's predicate says.
struct MaskedSprite {
    CSprite sprite;

    // The order of the steps counts: the box has to be set before MaskRowBytes is asked, as the
    // row size follows from the box and not from the image width.
    MaskedSprite(int32_t width, int32_t height, int32_t originX, int32_t originY, const std::vector<Solid>& frames)
    {
        sprite.m_width = width;
        sprite.m_height = height;
        sprite.m_xorigin = originX;
        sprite.m_yorigin = originY;
        // Box edges are inclusive, so the full box of a 16 pixel image ends at 15.
        sprite.m_bbox = {0, 0, float(width - 1), float(height - 1)};
        sprite.m_numb = int32_t(frames.size());
        const int32_t stride = sprite.MaskRowBytes();
        // The pointer array and each mask are handed to the sprite; this struct releases nothing
        // itself.
        sprite.m_masks = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*) * frames.size()));
        for (size_t f = 0; f < frames.size(); ++f) {
            auto* mask = static_cast<uint8_t*>(MEM_ALLOC(size_t(stride * height)));
            // Solid pixels are only OR-ed in below, so the bytes have to start at zero.
            for (int32_t i = 0; i < stride * height; ++i) mask[i] = 0;
            // The leftmost pixel is the top bit of its byte. Pixel x 10 goes to byte 10 >> 3 = 1
            // as 0x80 >> 2 = 0x20.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    if (frames[f](x, y)) mask[y * stride + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
            sprite.m_masks[f] = mask;
        }
        sprite.m_maskCount = int32_t(frames.size());
        // Set by hand because BuildCollisionMasks, which would replace these masks, is not run
        // here.
        sprite.m_masksBuilt = true;
    }
};

Solid Everywhere() { return [](int, int) { return true; }; }
Solid Column(int column) { return [column](int x, int) { return x == column; }; }
Solid Pixel(int px, int py) { return [px, py](int x, int y) { return x == px && y == py; }; }

class PreciseTest : public testing::Test {
protected:
    // The mode is a global, and a test that loops over both modes ends with it on. Without the
    // reset the next test would compute its boxes in compatibility mode.
    void TearDown() override { g_CollisionCompatMode = false; }
};

TEST_F(PreciseTest, FramesPickTheirMaskWrappedAndSharedMasksServeEveryFrame)
{
    MaskedSprite s(8, 1, 0, 0, {Column(0), Column(1), Column(2)});
    // With three masks, frame 4 wraps to 1, -1 to 2, and -4 to -4 + 6 = 2; a bare remainder would
    // leave -1 for the last. When the masks are shared, each frame number gets mask 0.
    const struct {
        int32_t frame;
        bool separate;
        int32_t expectedMask;
    } rows[] = {
        {0, true, 0}, {2, true, 2}, {-1, true, 2}, {4, true, 1}, {-4, true, 2}, {2, false, 0}, {-1, false, 0},
    };
    for (const auto& row : rows) {
        s.sprite.m_separateMasks = row.separate;
        // Compares addresses, so a different mask with equal contents would still fail.
        EXPECT_EQ(s.sprite.GetMaskData(row.frame), s.sprite.m_masks[row.expectedMask]) << row.frame << " " << row.separate;
    }
}

TEST_F(PreciseTest, TheMaskBitOfAPixelIsItsByteAndBitInTheBox)
{
    // A box 10 pixels wide from x 5: a stride of two bytes; pixel L is bit 7
    // of byte 0 and pixel L + 8 bit 7 of byte 1.
    CSprite sprite;
    // The image is wider than its box on purpose: 20 pixels would need three bytes a row, the 10
    // of the box need two.
    sprite.m_width = 20;
    sprite.m_height = 2;
    sprite.m_bbox = {5, 0, 14, 1};
    ASSERT_EQ(sprite.MaskRowBytes(), 2);
    // Row 0 is 0x80, 0x80 and marks x 5 and x 13. Row 1 is 0x00, 0x40, whose set bit is offset 8 +
    // 1 = 9 from the left edge, so x 14.
    const uint8_t mask[4] = {0x80, 0x80, 0x00, 0x40};
    // The last two points lie one pixel outside the box on either side and must miss without a bit
    // being looked up for them.
    const struct {
        float x, y;
        bool solid;
    } rows[] = {{5, 0, true}, {6, 0, false}, {13, 0, true}, {14, 1, true}, {13, 1, false}, {4, 0, false}, {15, 1, false}};
    for (const auto& row : rows) EXPECT_EQ(sprite.TestMaskPoint(row.x, row.y, mask, 1, 1, false), row.solid) << row.x << "," << row.y;
}

TEST_F(PreciseTest, WithoutMaskBytesTheBoxIsSolidAndAZeroScaleNeverCollides)
{
    CSprite a, b;
    for (CSprite* s : {&a, &b}) {
        s->m_numb = 1;
        s->m_width = s->m_height = 16;
        s->m_bbox = {0, 0, 15, 15};
    }
    // The world boxes end one past the last pixel, 15 + 1 = 16, while m_bbox is inclusive. The two
    // share 10..16 on both axes.
    const float boxA[4] = {0, 0, 16, 16}, boxB[4] = {10, 10, 26, 26};
    EXPECT_TRUE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 10, 10, 1, 1, 0));
    EXPECT_TRUE(a.PreciseCollisionCompat(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 10, 10, 1, 1, 0));
    EXPECT_TRUE(a.PreciseRect(0, boxA, 0, 0, 1, 1, 0, {4, 4, 5, 5}));
    // The loop makes one axis zero at a time, x scale 0 with y scale 1 and then the reverse. The
    // normal call gives it to the first sprite, the compatibility call to the second.
    for (float xs : {0.0f, 1.0f}) {
        const float ys = xs == 0 ? 1.0f : 0.0f;
        EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, xs, ys, 0, &b, 0, boxB, 10, 10, 1, 1, 0)) << xs;
        EXPECT_FALSE(a.PreciseCollisionCompat(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 10, 10, xs, ys, 0)) << xs;
    }
    EXPECT_FALSE(a.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, nullptr, 0, boxB, 10, 10, 1, 1, 0));
    // A sprite without frames collides with nothing, although the same boxes met above; the box
    // counts as solid only when there is a frame.
    b.m_numb = 0;
    EXPECT_FALSE(a.PreciseCollisionCompat(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 10, 10, 1, 1, 0));
}

TEST_F(PreciseTest, TheNormalModeSamplesPixelCentresOfTheOverlap)
{
    // A is solid in its last column only, B in its first: they meet where
    // the two columns share a pixel centre.
    MaskedSprite a(16, 16, 0, 0, {Column(15)});
    MaskedSprite b(16, 16, 0, 0, {Column(0)});
    // Column 15 of A covers 15..16, whose centre is 15.5. With B at 15.5 the overlap starts
    // exactly on that centre, which still counts; at 15.6 the overlap 15.6..16 holds no centre and
    // nothing is sampled.
    const struct {
        const char* what;
        float bx;
        bool hit;
    } rows[] = {
        {"touching at a whole number: no sample column", 16, false},
        {"half a pixel of overlap: one column, at 15.5", 15.5f, true},
        {"a whole pixel of overlap", 15, true},
        {"overlap ending short of a pixel centre", 15.6f, false},
    };
    for (const auto& row : rows) {
        const float boxA[4] = {0, 0, 16, 16};
        // The box has to move together with the position passed to the call: the box gives the
        // overlap, the position turns a sample into a mask column.
        const float boxB[4] = {row.bx, 0, row.bx + 16, 16};
        EXPECT_EQ(a.sprite.PreciseCollision(0, boxA, 0, 0, 1, 1, 0, &b.sprite, 0, boxB, row.bx, 0, 1, 1, 0), row.hit) << row.what;
    }
}

TEST_F(PreciseTest, TheCompatibilityModeSamplesAMirroredSpriteOnePixelOver)
{
    // Drawn mirrored at x 10, column 0 of the image lands on pixel 9.
    MaskedSprite a(4, 4, 0, 0, {Column(0)});
    // The probe has no mask, so it is solid and the outcome depends on A's column alone.
    CSprite probe;
    probe.m_numb = 1;
    probe.m_width = probe.m_height = 1;
    // Compatibility boxes have inclusive far edges: four pixels, 6 to 9. Mirrored, columns 0 to 3
    // land on 9, 8, 7 and 6, so a probe over 6..8 meets only empty columns.
    const float boxA[4] = {6, 0, 9, 3};
    const struct {
        float left, right;
        bool hit;
    } rows[] = {{9, 9, true}, {6, 8, false}};
    for (const auto& row : rows) {
        const float boxProbe[4] = {row.left, 0, row.right, 3};
        EXPECT_EQ(a.sprite.PreciseCollisionCompat(0, boxA, 10, 0, -1, 1, 0, &probe, 0, boxProbe, row.left, 0, 1, 1, 0), row.hit) << row.left;
    }
}

TEST_F(PreciseTest, PointsAtTheInstancePositionTestTheOriginPixel)
{
    // The only solid pixel is the origin itself, so a result that is off by one pixel in either
    // axis becomes a miss.
    MaskedSprite s(4, 4, 2, 2, {Pixel(2, 2)});
    const CSprite& sprite = s.sprite;
    // Position and point share their fraction, so their difference is exactly 0 and the origin,
    // column 2, is tested. One unit further right is column 3, which is empty.
    EXPECT_TRUE(sprite.PrecisePoint(0, 10.3f, 20.7f, 1, 1, 0, 10.3f, 20.7f));
    EXPECT_FALSE(sprite.PrecisePoint(0, 10.3f, 20.7f, 1, 1, 0, 11.3f, 20.7f));
    EXPECT_TRUE(sprite.PrecisePointCompat(0, 10, 20, 1, 1, 0, 10, 20));
    EXPECT_FALSE(sprite.PrecisePointCompat(0, 10, 20, 1, 1, 0, 10, 21));
    // A quarter turn counter-clockwise puts the origin pixel above the position.
    EXPECT_TRUE(sprite.PrecisePoint(0, 10, 20, 1, 1, 90, 10.5f, 19.5f));
    // Undoing the turn at (10.5, 20.5) gives an offset of -0.5 in x and 0.5 in y from the origin,
    // so column 1 of row 2, which is empty. At y 19.5 both offsets are 0.5 and land in the origin
    // pixel.
    EXPECT_FALSE(sprite.PrecisePoint(0, 10, 20, 1, 1, 90, 10.5f, 20.5f));
}

TEST_F(PreciseTest, AZeroLengthLineTestsItsPointAgainstTheTruncatedPosition)
{
    // At x 10.7 the point x 12 is local x 12 - 10 + origin: column 2.
    MaskedSprite s(8, 4, 0, 0, {Column(2)});
    const float box[4] = {10.7f, 0, 18.7f, 4};
    // Without the truncation both results would flip: 12 - 10.7 = 1.3 falls in column 1, and 13 -
    // 10.7 = 2.3 in the solid column 2.
    EXPECT_TRUE(s.sprite.PreciseLine(0, box, 10.7f, 0, 1, 1, 0, 12, 1, 12, 1));
    EXPECT_FALSE(s.sprite.PreciseLine(0, box, 10.7f, 0, 1, 1, 0, 13, 1, 13, 1));
}

TEST_F(PreciseTest, LinesRectanglesAndEllipsesMeetOnlySolidPixels)
{
    // A 16 x 16 sprite at (0, 0) solid in column 8 only.
    MaskedSprite s(16, 16, 0, 0, {Column(8)});
    const CSprite& sprite = s.sprite;
    // The same sprite area in two conventions: the normal tests take a far edge one past the last
    // pixel, the compatibility tests the last pixel itself.
    const float box[4] = {0, 0, 16, 16};
    const float compatBox[4] = {0, 0, 15, 15};
    EXPECT_TRUE(sprite.PreciseLine(0, box, 0, 0, 1, 1, 0, 0, 3, 15, 3));
    // The line stops at x 7, one pixel short of the solid column, though it lies well inside the
    // sprite's box.
    EXPECT_FALSE(sprite.PreciseLine(0, box, 0, 0, 1, 1, 0, 0, 3, 7, 3));
    EXPECT_TRUE(sprite.PreciseLine(0, box, 0, 0, 1, 1, 0, 8.5f, 0, 8.5f, 15));
    EXPECT_TRUE(sprite.PreciseLineCompat(0, compatBox, 0, 0, 1, 1, 0, 0, 0, 15, 12));
    EXPECT_FALSE(sprite.PreciseLineCompat(0, compatBox, 0, 0, 1, 1, 0, 0, 0, 7, 12));
    // In normal mode 8..9 spans the single column 8, as its centre 8.5 lies between. The
    // compatibility call below writes the same column as 8..8.
    EXPECT_TRUE(sprite.PreciseRect(0, box, 0, 0, 1, 1, 0, {8, 2, 9, 3}));
    EXPECT_FALSE(sprite.PreciseRect(0, box, 0, 0, 1, 1, 0, {9, 2, 12, 3}));
    EXPECT_TRUE(sprite.PreciseRectCompat(0, compatBox, 0, 0, 1, 1, 0, {8, 2, 8, 3}));
    EXPECT_FALSE(sprite.PreciseRectCompat(0, compatBox, 0, 0, 1, 1, 0, {9, 2, 12, 3}));
    EXPECT_TRUE(sprite.PreciseEllipse(0, compatBox, 0, 0, 1, 1, 0, {6, 4, 10, 8}));
    // The ellipse starts at x 10, beyond column 8, which ends at 9. It overlaps the sprite's box,
    // so a test of boxes alone would wrongly report a hit.
    EXPECT_FALSE(sprite.PreciseEllipse(0, compatBox, 0, 0, 1, 1, 0, {10, 4, 14, 8}));
    CSprite empty;
    // No frames means no hit, even for shapes that cover the whole box passed in.
    empty.m_numb = 0;
    EXPECT_FALSE(empty.PreciseRect(0, box, 0, 0, 1, 1, 0, {0, 0, 16, 16}));
    EXPECT_FALSE(empty.PreciseLine(0, box, 0, 0, 1, 1, 0, 0, 0, 16, 16));
}

TEST_F(PreciseTest, BoxesRelativeToThePositionFollowTheMode)
{
    CSprite sprite;
    sprite.m_width = sprite.m_height = 32;
    sprite.m_xorigin = sprite.m_yorigin = 16;
    sprite.m_bbox = {0, 0, 31, 31};
    for (bool compat : {false, true}) {
        // ComputeBoundingBox takes no mode argument; the global is what changes its far edges.
        g_CollisionCompatMode = compat;
        const SpriteRect r = sprite.ComputeBoundingBox(2, 2);
        // At scale 2 the near edge is (0 - 16) * 2 = -32 and the far one (31 + 1 - 16) * 2 = 32.
        // Compatibility mode takes one off after scaling, giving 31; scaling the inclusive edge
        // would have given 30.
        const float far = compat ? 31 : 32;
        EXPECT_EQ(r.left, -32);
        EXPECT_EQ(r.top, -32);
        EXPECT_EQ(r.right, far);
        EXPECT_EQ(r.bottom, far);
        // A negative scale swaps the edges so that left stays below right: the image's right side,
        // 16 * -1 = -16, becomes the left edge, and only the far edge loses a pixel in
        // compatibility mode.
        const SpriteRect m = sprite.ComputeBoundingBox(-1, 1);
        EXPECT_EQ(m.left, -16);
        EXPECT_EQ(m.right, 16 - (compat ? 1 : 0));
    }
}

// ---- the mask builder ----

class MaskBuilder : public testing::Test {
protected:
    // A 4 x 4 frame with one opaque pixel at (1, 2), alpha 0x80.
    void SetUp() override
    {
        sprite.m_width = sprite.m_height = 4;
        sprite.m_numb = 1;
        sprite.m_bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*)));
        sprite.m_bitmaps[0] = new CBitmap32(4, 4, 0);
        // Bitmaps are counted apart from m_numb, so a test that adds a frame has to raise both.
        sprite.m_bitmapCount = 1;
        uint32_t* pixels = sprite.m_bitmaps[0]->GetBits()->pixels;
        // Cleared by hand so that the tests rest on exactly one visible pixel, whatever the bitmap
        // was created with.
        for (int32_t i = 0; i < 16; ++i) pixels[i] = 0;
        pixels[2 * 4 + 1] = 0x80FFFFFFu;
    }
    static void ExpectBox(const SpriteRect& r, float l, float t, float right, float b)
    {
        EXPECT_EQ(r.left, l);
        EXPECT_EQ(r.top, t);
        EXPECT_EQ(r.right, right);
        EXPECT_EQ(r.bottom, b);
    }
    CSprite sprite;
};

TEST_F(MaskBuilder, TheAutomaticBoxHoldsThePixelsAboveTheTolerance)
{
    // The tolerance sits in the alpha byte, hence the shift. Alpha 0x80 is above 0x7F, so the
    // pixel counts; the empty box passed here is not used in automatic mode.
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_SHAPE_PRECISE, 0x7Fu << 24);
    ExpectBox(sprite.m_bbox, 1, 2, 1, 2);
    ASSERT_TRUE(sprite.m_masksBuilt);
    // Mask bits count from the box's corner, not the image's. The box is the one pixel (1, 2), so
    // its single byte has just the top bit set.
    EXPECT_EQ(sprite.GetMaskData(0)[0], 0x80);
    // At or below the tolerance nothing counts: 255 never finds a pixel.
    for (uint32_t tolerance : {0x80u, 0xFFu}) {
        // Building again on the same sprite replaces the earlier result. Alpha 0x80 is not above
        // 0x80, so with no pixel found the box falls back to zeros.
        sprite.BuildCollisionMasks(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_SHAPE_PRECISE, tolerance << 24);
        ExpectBox(sprite.m_bbox, 0, 0, 0, 0);
    }
}

TEST_F(MaskBuilder, ManualShapesKeepTheirBoxAndPreciseOnesAreClampedToTheImage)
{
    // The box sticks out on all four sides of the 4 x 4 image. The precise shape reads pixels and
    // so is cut to 0..3 on both axes, while ellipse and diamond are worked out from the box alone.
    const SpriteRect outside = {-3, -2, 9, 7};
    for (int32_t shape : {SPRITE_SHAPE_ELLIPSE, SPRITE_SHAPE_DIAMOND}) {
        sprite.BuildCollisionMasks(true, SPRITE_BBOX_MANUAL, outside, shape, 0);
        ExpectBox(sprite.m_bbox, -3, -2, 9, 7);
    }
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_MANUAL, outside, SPRITE_SHAPE_PRECISE, 0);
    ExpectBox(sprite.m_bbox, 0, 0, 3, 3);
    // A rectangle needs no mask, as a missing one means the whole box is solid. The masks left
    // from the precise build must be gone, or the tests would go on reading them.
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_MANUAL, outside, SPRITE_SHAPE_RECTANGLE, 0);
    EXPECT_FALSE(sprite.m_masksBuilt);
    EXPECT_EQ(sprite.GetMaskData(0), nullptr);
}

TEST_F(MaskBuilder, EllipseAndDiamondMasksIgnoreThePixels)
{
    // A 5 x 5 box: the ellipse takes all but the corners, the diamond the
    // pixels whose distances from the centre sum under the radius.
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_MANUAL, {0, 0, 4, 4}, SPRITE_SHAPE_ELLIPSE, 0);
    const uint8_t* ellipse = sprite.GetMaskData(0);
    EXPECT_FALSE(sprite.TestMaskPoint(0, 0, ellipse, 1, 1, false));
    // The frame's pixel at (1, 0) is fully transparent, so a mask made from the image would be
    // empty here.
    EXPECT_TRUE(sprite.TestMaskPoint(1, 0, ellipse, 1, 1, false));
    EXPECT_TRUE(sprite.TestMaskPoint(2, 2, ellipse, 1, 1, false));
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_MANUAL, {0, 0, 4, 4}, SPRITE_SHAPE_DIAMOND, 0);
    // The pointer is fetched again because the rebuild replaced the masks; the ellipse pointer
    // must not be used from here on.
    const uint8_t* diamond = sprite.GetMaskData(0);
    // From the centre (2, 2) the distances of (1, 0) sum to 1 + 2 = 3, outside the diamond. For
    // (2, 0) and (1, 1) they sum to 2, which is inside.
    EXPECT_FALSE(sprite.TestMaskPoint(1, 0, diamond, 1, 1, false));
    EXPECT_TRUE(sprite.TestMaskPoint(2, 0, diamond, 1, 1, false));
    EXPECT_TRUE(sprite.TestMaskPoint(1, 1, diamond, 1, 1, false));
}

TEST_F(MaskBuilder, SpritesFromTheGameDataAndOtherKindsAreLeftAlone)
{
    TexturePageEntry entry = {};
    const TexturePageEntry* entries[1] = {&entry};
    // Frame entries alone are enough to make the builder leave the sprite untouched, even though
    // it still has a bitmap with a visible pixel.
    sprite.m_frameEntries = entries;
    sprite.m_bbox = {0, 0, 3, 3};
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_SHAPE_PRECISE, 0);
    ExpectBox(sprite.m_bbox, 0, 0, 3, 3);
    EXPECT_FALSE(sprite.m_masksBuilt);
    // Cleared so that the kind alone is tested next, and because the array is a local that ends
    // before the fixture's sprite does.
    sprite.m_frameEntries = nullptr;
    sprite.m_kind = 3;
    sprite.BuildCollisionMasks(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_SHAPE_PRECISE, 0);
    ExpectBox(sprite.m_bbox, 0, 0, 3, 3);
}

TEST_F(MaskBuilder, TheBoxFromTheFramesFollowsTheModeAndTheRadiusTheOrigin)
{
    // A second frame with a pixel at (3, 0): the automatic box spans both.
    sprite.m_bitmaps = static_cast<CBitmap32**>(MEM_REALLOC(sprite.m_bitmaps, 2 * sizeof(CBitmap32*)));
    sprite.m_bitmaps[1] = new CBitmap32(4, 4, 0);
    sprite.m_bitmapCount = 2;
    sprite.m_numb = 2;
    uint32_t* pixels = sprite.m_bitmaps[1]->GetBits()->pixels;
    for (int32_t i = 0; i < 16; ++i) pixels[i] = 0;
    // Black but opaque: the box goes by alpha, so the colour must not matter.
    pixels[3] = 0xFF000000u;
    sprite.m_xorigin = 1;
    sprite.m_yorigin = 1;
    // The visible pixels are (1, 2) in the first frame and (3, 0) in the second, so their joint
    // box runs from x 1 to 3 and from y 0 to 2.
    const struct {
        const char* what;
        int32_t mode;
        bool transparent;
        int32_t frames;
        SpriteRect box;
    } rows[] = {
        {"automatic: the opaque pixels of every frame", SPRITE_BBOX_AUTOMATIC, true, 2, {1, 0, 3, 2}},
        {"full image", SPRITE_BBOX_FULL_IMAGE, true, 2, {0, 0, 3, 3}},
        // The automatic box follows the frames' own alpha whether or not
        // the background was made transparent.
        {"not transparent, automatic: the opaque pixels", SPRITE_BBOX_AUTOMATIC, false, 2, {1, 0, 3, 2}},
        {"not transparent, full image", SPRITE_BBOX_FULL_IMAGE, false, 2, {0, 0, 3, 3}},
        {"manual: unchanged", SPRITE_BBOX_MANUAL, true, 2, {7, 7, 7, 7}},
        {"no frames", SPRITE_BBOX_AUTOMATIC, true, 0, {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The sevens lie outside each computed box, so a box that was not recomputed shows up; the
        // manual row expects just that.
        sprite.m_bbox = {7, 7, 7, 7};
        // The fields are written directly, not through the setters, so that CalcBoundingBox is the
        // one call under test.
        sprite.m_bboxMode = row.mode;
        sprite.m_transparent = row.transparent;
        sprite.m_numb = row.frames;
        sprite.CalcBoundingBox();
        ExpectBox(sprite.m_bbox, row.box.left, row.box.top, row.box.right, row.box.bottom);
        // The far corner (4, 4) lies sqrt(18) from the origin (1, 1).
        EXPECT_EQ(sprite.m_boundingRadius, 5);
    }
}

// ---- nine-slice hit tests ----

TEST_F(PreciseTest, NineSliceRegionsHitAsTheyAreDrawn)
{
    // A solid 12 x 12 frame with borders of 4, drawn three times as wide:
    // the centre spans drawn x 4..32, one image centre (4 pixels) per 4
    // drawn pixels when repeated.
    Test_EnsureCollectorGlobals();
    // The whole mask is solid, so a miss can come only from the way the nine-slice regions are
    // laid out.
    MaskedSprite s(12, 12, 0, 0, {Everywhere()});
    auto* settings = new CNineSliceData;
    settings->m_left = settings->m_top = settings->m_right = settings->m_bottom = 4;
    settings->m_enabled = true;
    s.sprite.SetNineSlice(settings);
    const uint8_t* mask = s.sprite.GetMaskData(0);
    // Drawn x 14 is 10 pixels into the centre, and 10 / 4 puts it in the third repetition. Drawn x
    // 6 is 2 pixels in, still in the first, and x 2 is in the left border, which hiding the centre
    // does not touch.
    const struct {
        const char* what;
        int32_t centreMode;
        float drawnX;
        bool hit;
    } rows[] = {
        {"hidden centre", NINESLICE_HIDE, 16, false},
        {"hidden centre, corner still solid", NINESLICE_HIDE, 2, true},
        {"single: first repetition", NINESLICE_SINGLE, 6, true},
        {"single: third repetition is empty", NINESLICE_SINGLE, 14, false},
        {"repeat: third repetition", NINESLICE_REPEAT, 14, true},
        {"a stored mode past 4 tests as stretch", 9, 14, true},
    };
    for (const auto& row : rows) {
        // The settings are changed after SetNineSlice, so the test relies on the sprite reading
        // this same object at each call.
        settings->m_tileModes[NINESLICE_CENTRE] = row.centreMode;
        // The drawn point in image units: drawn / scale.
        EXPECT_EQ(s.sprite.TestMaskPoint(row.drawnX / 3, 6, mask, 3, 1, false), row.hit) << row.what;
    }
    // Detaches the settings before the sprite goes out of scope; the pointer is not used after
    // this.
    s.sprite.SetNineSlice(nullptr);
}

// ---- tiles ----

// A 16 x 16 tile at (16, 16) in the room, from the top-left 16 x 16 of a
// tile set whose mask is solid in columns 0..7 only.
class TileTest : public testing::Test {
protected:
    TileTest() : tiles(16, 16, 0, 0, {[](int x, int) { return x < 8; }}) {}
    const uint8_t* Mask() const { return tiles.sprite.GetMaskData(0); }
    MaskedSprite tiles;
    // Corners run clockwise from the top left. Corner i of the room quad belongs to corner i of
    // the texture quad, and this pairing is how a room point finds its place in the tile set.
    const TileQuad room = {{{16, 16}, {32, 16}, {32, 32}, {16, 32}}};
    const TileQuad plain = {{{0, 0}, {16, 0}, {16, 16}, {0, 16}}};
    // The x values are swapped, so the tile's left edge in the room reads tile-set x 16. Room x
    // 20, 4 pixels in, reads x 16 - 4 = 12, an empty column.
    const TileQuad mirrored = {{{16, 0}, {0, 0}, {0, 16}, {16, 16}}};
};

TEST_F(TileTest, ShapesMeetTheTileWhereItsMaskIsSolid)
{
    // Room x 16..23 falls on tile-set columns 0 to 7 and x 24..32 on 8 to 15, so in the unmirrored
    // rows 24 is where the tile stops being solid.
    const struct {
        const char* what;
        bool mirror;
        // One signature for the rectangle, ellipse and line tests lets them share the table; the
        // generic lambdas fit their arguments to it.
        std::function<bool(const CSprite*, const uint8_t*, const TileQuad&, const TileQuad&)> test;
        bool hit;
    } rows[] = {
        {"rectangle over the solid half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskRect(s, m, q, t, 16, 16, 23, 32); }, true},
        {"rectangle over the empty half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskRect(s, m, q, t, 24, 16, 32, 32); }, false},
        {"mirrored tile: the empty half is on the left", true,
         [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskRect(s, m, q, t, 16, 16, 23, 32); }, false},
        {"mirrored tile: the solid half is on the right", true,
         [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskRect(s, m, q, t, 24, 16, 32, 32); }, true},
        {"ellipse over the solid half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskEllipse(s, m, q, t, 16, 16, 24, 32); }, true},
        {"ellipse over the empty half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskEllipse(s, m, q, t, 26, 16, 32, 32); }, false},
        {"line reaching the solid half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskLine(s, m, q, t, 18, 20, 31, 20); }, true},
        {"line over the empty half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskLine(s, m, q, t, 24, 20, 31, 20); }, false},
        {"steep line in the solid half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskLine(s, m, q, t, 18, 30, 19, 17); }, true},
        {"point in the solid half", false, [](auto s, auto m, auto& q, auto& t) { return Sprite_TileMaskLine(s, m, q, t, 20, 20, 20, 20); }, true},
    };
    for (const auto& row : rows) EXPECT_EQ(row.test(&tiles.sprite, Mask(), room, row.mirror ? mirrored : plain), row.hit) << row.what;
}

TEST_F(TileTest, ShapesMeetTheTilesSquareWithoutAMask)
{
    EXPECT_FALSE(Sprite_TileBoxEllipse(room, 0, 0, 10, 10));
    // The ellipse has its centre at (15, 15), outside the square, and a radius of 5. It still
    // takes in the tile's corner at (16, 16).
    EXPECT_TRUE(Sprite_TileBoxEllipse(room, 10, 10, 20, 20));
    EXPECT_FALSE(Sprite_TileBoxLine(room, 0, 0, 10, 10));
    // Both ends lie outside the square, here and in the steep line below, so testing the end
    // points alone would miss the crossing.
    EXPECT_TRUE(Sprite_TileBoxLine(room, 0, 20, 40, 20));
    EXPECT_TRUE(Sprite_TileBoxLine(room, 20, 0, 21, 40));
    EXPECT_TRUE(Sprite_TileBoxLine(room, 20, 20, 20, 20));
    // The square is half-open for a point.
    EXPECT_FALSE(Sprite_TileBoxLine(room, 32, 20, 32, 20));
}

TEST_F(TileTest, AnInstanceMeetsTheTileWhereBothAreSolid)
{
    // An 8 x 8 solid sprite placed at x 20 covers tile-set columns 4..11.
    CSprite solid;
    // No mask is given, so the whole 8 x 8 box is solid and a miss can come only from the tile's
    // side.
    solid.m_numb = 1;
    solid.m_width = solid.m_height = 8;
    solid.m_bbox = {0, 0, 7, 7};
    // At x 20 the sprite reaches the solid columns 4 to 7. At x 25 it starts at column 9, past the
    // solid half, and its last pixel column lies beyond the tile's edge at 32.
    const float over[4] = {20, 20, 28, 28}, beside[4] = {25, 20, 33, 28};
    EXPECT_TRUE(solid.PreciseTile(0, over, 20, 20, 1, 1, 0, room, plain, Mask(), &tiles.sprite));
    EXPECT_FALSE(solid.PreciseTile(0, beside, 25, 20, 1, 1, 0, room, plain, Mask(), &tiles.sprite));
    // Without a tile-set mask the tile is solid.
    EXPECT_TRUE(solid.PreciseTile(0, beside, 25, 20, 1, 1, 0, room, plain, nullptr, &tiles.sprite));
}

} // namespace
