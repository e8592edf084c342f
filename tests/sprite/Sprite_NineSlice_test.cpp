// Nine-slice settings and drawing: the properties with their messages, the
// direct path's grid and winding, the tiled path's tiles and its cache, on
// the capture back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <set>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_GPU.h"
#include "function/Function_Math_Array.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

#include "sprite/CollectorGlobals.h"

namespace {

// Twice the signed area of a triangle: its winding on screen.
float Winding(const Vertex24* t) { return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y); }

// Each test calls Make first, draws through the sprite or directly through the settings, then
// reads the result with Drawn. The sprite holds pointers into the fixture (entry, frames), so
// TearDown has to undo what Make attached.
class NineSliceDraw : public CaptureGraphics {
protected:
    // A sprite of width x height on a page of the same size, borders 4.
    void Make(int32_t width, int32_t height)
    {
        std::vector<uint32_t> pixels(size_t(width * height), 0xFFFFFFFFu);
        const int32_t page = TexturePage_CreateFromPixels(width, height, pixels.data(), int32_t(pixels.size() * 4), 6, 0);
        entry = {0, 0, int16_t(width), int16_t(height), 0, 0, int16_t(width), int16_t(height), int16_t(width), int16_t(height), int16_t(page)};
        frames[0] = &entry;
        sprite.m_numb = 1;
        sprite.m_width = width;
        sprite.m_height = height;
        sprite.m_frameEntries = frames;
        sprite.m_frameEntryCount = 1;
        // Both fixtures set up the collector's globals before creating a CNineSliceData; keep that
        // order when adding a fixture.
        Test_EnsureCollectorGlobals();
        settings = new CNineSliceData;
        // These writes go to the fields and not through the properties, so they do not mark the
        // cache stale. That does no harm here because nothing has been drawn yet; after a first
        // draw the old cache would still be used.
        settings->m_left = settings->m_top = settings->m_right = settings->m_bottom = 4;
        settings->m_enabled = true;
        sprite.SetNineSlice(settings);
    }
    // The settings are detached and the frame table dropped while the fixture is still whole. The
    // table is a member array and not a heap block, so the sprite must not hold it when it is
    // destroyed. The graphics base goes down last.
    void TearDown() override
    {
        sprite.SetNineSlice(nullptr);
        sprite.m_frameEntries = nullptr;
        CaptureGraphics::TearDown();
    }
    // Taking the vertices also empties the capture, so each call returns only what was drawn since
    // the one before. Tests call it bare to throw a draw away.
    std::vector<Vertex24> Drawn() { return TakeDrawnVertices<Vertex24>(); }
    // The distinct x values are the grid's vertical lines: three columns side by side give four
    // values, as shared edges fall together. The comparison is exact, so tests choose sizes that
    // floats represent exactly.
    static std::set<float> Xs(const std::vector<Vertex24>& v)
    {
        std::set<float> xs;
        for (const Vertex24& p : v) xs.insert(p.x);
        return xs;
    }
    // The quads (as their six vertices) wholly inside the x range.
    static std::vector<std::vector<Vertex24>> QuadsWithin(const std::vector<Vertex24>& v, float left, float right, float top, float bottom)
    {
        std::vector<std::vector<Vertex24>> quads;
        // Relies on every quad being six consecutive vertices; an incomplete tail is ignored.
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            // The limits are inclusive, so a tile touching the border line counts, while the
            // border's own quad does not: with left = 4, a quad from 0 to 4 fails on its vertices
            // at 0.
            const bool inside = std::all_of(v.begin() + long(i), v.begin() + long(i + 6),
                                            [&](const Vertex24& p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; });
            if (inside) quads.emplace_back(v.begin() + long(i), v.begin() + long(i + 6));
        }
        return quads;
    }
    // The result of the search is dereferenced at once, so the quad must not be empty; the same
    // holds for MaxX and EdgeUs.
    static float MinX(const std::vector<Vertex24>& q)
    {
        return std::min_element(q.begin(), q.end(), [](const Vertex24& a, const Vertex24& b) { return a.x < b.x; })->x;
    }
    static float MaxX(const std::vector<Vertex24>& q)
    {
        return std::max_element(q.begin(), q.end(), [](const Vertex24& a, const Vertex24& b) { return a.x < b.x; })->x;
    }
    // The u of the vertex at the quad's left (first) and right edge.
    static std::pair<float, float> EdgeUs(const std::vector<Vertex24>& q)
    {
        // Both edges are copies of vertex positions, so the exact comparisons below are sure to
        // find them. A tile drawn mirrored gives a first u greater than the second.
        const float l = MinX(q), r = MaxX(q);
        float ul = 0, ur = 0;
        for (const Vertex24& p : q) {
            if (p.x == l) ul = p.u;
            if (p.x == r) ur = p.u;
        }
        return {ul, ur};
    }

    // Members are destroyed in reverse order, so entry and frames outlive the sprite that points
    // at them. The settings are never deleted here, as they belong to the collector.
    TexturePageEntry entry = {};
    const TexturePageEntry* frames[1] = {nullptr};
    CSprite sprite;
    CNineSliceData* settings = nullptr;
};

TEST_F(NineSliceDraw, AllStretchedIsNineQuadsWhoseCornersKeepTheirSize)
{
    Make(12, 12);
    // Scales 3 and 2 make the target 36 x 24. The borders stay 4 wide, so the columns run 8 to 12,
    // 12 to 40 and 40 to 44.
    sprite.Draw(0, 8, 8, 3, 2, 0, 0xFFFFFF, 1);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 54u);
    EXPECT_EQ(Xs(v), (std::set<float>{8, 12, 40, 44}));
    // No triangle may turn the other way; the small tolerance lets a rounding error pass.
    for (size_t t = 0; t < v.size(); t += 3) EXPECT_GT(Winding(&v[t]), -1e-3f) << t;
}

// The stretched draw slices too, from the target's top-left corner whatever
// the origin; an empty target draws nothing.
TEST_F(NineSliceDraw, AStretchedDrawSlicesTheTargetFromItsCorner)
{
    Make(12, 12);
    sprite.m_xorigin = sprite.m_yorigin = 6;
    sprite.DrawStretched(0, 8, 8, 36, 16, 0xFFFFFF, 1);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 54u);
    EXPECT_EQ(Xs(v), (std::set<float>{8, 12, 40, 44}));
    // The previous vertices were already taken, so anything found here would come from the empty
    // or negative width.
    for (const float width : {0.f, -36.f}) {
        sprite.DrawStretched(0, 8, 8, width, 16, 0xFFFFFF, 1);
        EXPECT_TRUE(Drawn().empty()) << width;
    }
}

TEST_F(NineSliceDraw, NarrowTargetsCutTheBordersAndLeaveNoCentre)
{
    Make(12, 12);
    const struct {
        float width;
        std::set<float> xs;
    } rows[] = {
        {3, {0, 3}},        // narrower than the left border: its first 3 pixels
        {6, {0, 4, 6}},     // between L and L + R: the left whole, 2 of the right
        {12, {0, 4, 8, 12}}, // natural size
    };
    for (const auto& row : rows) {
        // The widths divided by 12 give 0.25, 0.5 and 1, all exact in a float, so the edges can be
        // compared without tolerance.
        sprite.Draw(0, 0, 0, row.width / 12, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Xs(Drawn()), row.xs) << row.width;
    }
}

TEST_F(NineSliceDraw, ANegativeWidthMirrorsAboutTheOriginAndKeepsTheWinding)
{
    Make(12, 12);
    sprite.m_xorigin = 6;
    // The unmirrored draw at natural size also has nine quads and serves as the reference for the
    // winding, triangle by triangle.
    sprite.Draw(0, 50, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<Vertex24> plain = Drawn();
    // The settings' own Draw takes a size in pixels, not a scale. The origin 6 of 12 becomes 50 of
    // 100, so the mirrored target runs from 100 down to 0.
    settings->Draw(50, 0, -100, 12, 0, 0xFFFFFF, 1, 0, &sprite, false);
    const std::vector<Vertex24> mirrored = Drawn();
    ASSERT_EQ(mirrored.size(), 54u);
    // The origin, half way across, stays on x 50.
    EXPECT_EQ(Xs(mirrored), (std::set<float>{0, 4, 96, 100}));
    // Negating x alone would reverse every triangle, so the vertex order has to be turned back for
    // a mirrored draw.
    for (size_t t = 0; t < mirrored.size(); t += 3)
        EXPECT_EQ(Winding(&mirrored[t]) > 0, Winding(&plain[t]) > 0) << t;
    // The image's left border is on the right.
    EXPECT_EQ(mirrored[0].x, 100);
}

TEST_F(NineSliceDraw, ARepeatedCentreTilesAtItsOwnSizeAndCutsTheLastTile)
{
    // A source centre of 10 pixels drawn 25 wide: tiles at 4, 14 and 24,
    // the last 5 pixels with half the texture width.
    Make(18, 12);
    settings->m_tileModes[NINESLICE_CENTRE] = NINESLICE_REPEAT;
    settings->Draw(0, 0, 33, 12, 0, 0xFFFFFF, 1, 0, &sprite, false);
    // The centre ends at 33 - 4 = 29. Its height 12 - 8 = 4 equals the source centre's, so there
    // is a single row of tiles.
    const auto centre = QuadsWithin(Drawn(), 4, 29, 4, 8);
    ASSERT_EQ(centre.size(), 3u);
    const float starts[3] = {4, 14, 24}, ends[3] = {14, 24, 29};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MinX(centre[size_t(i)]), starts[i]);
        EXPECT_EQ(MaxX(centre[size_t(i)]), ends[i]);
    }
    const auto [u0, u1] = EdgeUs(centre[0]);
    const auto [w0, w1] = EdgeUs(centre[2]);
    // Every tile starts again at the same u; the last shows 5 of 10 pixels and so spans half the
    // range.
    EXPECT_FLOAT_EQ(w0, u0);
    EXPECT_FLOAT_EQ(w1 - w0, (u1 - u0) / 2);
}

TEST_F(NineSliceDraw, MirroredTilesTurnEverySecondTile)
{
    Make(18, 12);
    settings->m_tileModes[NINESLICE_CENTRE] = NINESLICE_MIRROR;
    settings->Draw(0, 0, 33, 12, 0, 0xFFFFFF, 1, 0, &sprite, false);
    const auto centre = QuadsWithin(Drawn(), 4, 29, 4, 8);
    ASSERT_EQ(centre.size(), 3u);
    // Even tiles run forwards and odd ones backwards; the third is cut short but keeps its
    // direction.
    EXPECT_LT(EdgeUs(centre[0]).first, EdgeUs(centre[0]).second);
    EXPECT_GT(EdgeUs(centre[1]).first, EdgeUs(centre[1]).second);
    EXPECT_LT(EdgeUs(centre[2]).first, EdgeUs(centre[2]).second);
}

TEST_F(NineSliceDraw, TheCacheIsKeptForAMoveAndRebuiltForANewSize)
{
    Make(18, 12);
    settings->m_tileModes[NINESLICE_CENTRE] = NINESLICE_REPEAT;
    const auto draw = [&](float x, float width, float angle) { settings->Draw(x, 0, width, 12, angle, 0xFFFFFF, 1, 0, &sprite, false); };
    draw(0, 36, 0);
    Drawn();
    // Written behind the setters' back, the border change shows only once
    // the cache is rebuilt.
    settings->m_left = 2;
    // A new position and angle must not rebuild the cache. The rotated vertices are thrown away,
    // since their x values say nothing about the border; the unrotated draw after it shows the old
    // border at 100 + 4.
    draw(100, 36, 45);
    Drawn();
    draw(100, 36, 0);
    EXPECT_EQ(Xs(Drawn()).count(104), 1u);
    // Only the width differs from the last draw. The rebuild picks up the border of 2, so the line
    // moves from 104 to 102.
    draw(100, 54, 0);
    const std::set<float> rebuilt = Xs(Drawn());
    EXPECT_EQ(rebuilt.count(102), 1u);
    EXPECT_EQ(rebuilt.count(104), 0u);
}

TEST_F(NineSliceDraw, ALargeCacheIsWrittenWholeInChunksOfTheBatchLimit)
{
    // Edges hidden, a 1 x 1 centre repeated 45 x 74 times: 3330 tiles and
    // 4 corners, 20004 vertices.
    Make(3, 3);
    settings->m_left = settings->m_top = settings->m_right = settings->m_bottom = 1;
    for (int32_t region : {NINESLICE_LEFT, NINESLICE_TOP, NINESLICE_RIGHT, NINESLICE_BOTTOM}) settings->m_tileModes[region] = NINESLICE_HIDE;
    settings->m_tileModes[NINESLICE_CENTRE] = NINESLICE_REPEAT;
    settings->Draw(0, 0, 47, 76, 0, 0xFFFFFF, 1, 0, &sprite, false);
    // (47 - 2) x (76 - 2) = 3330 tiles and 4 corners make 3334 quads of six vertices; the hidden
    // edges add none.
    ASSERT_EQ(settings->m_cache.count, 20004);
    EXPECT_EQ(Drawn().size(), 20004u);
    // The draw needs 6668 triangles, more than one batch of 5461 holds. If the limit grows past
    // that, this test no longer covers the split and needs a larger target.
    EXPECT_EQ(VertexBuilder_MaxBatchVertices() / 3, 5461);
}

TEST_F(NineSliceDraw, SpritesOfOtherKindsOrWithoutFramesDrawNothing)
{
    Make(12, 12);
    sprite.m_kind = 3;
    settings->Draw(0, 0, 24, 24, 0, 0xFFFFFF, 1, 0, &sprite, false);
    // The kind is put back so that the missing frames alone must stop the second draw; the single
    // check below covers both.
    sprite.m_kind = 0;
    sprite.m_numb = 0;
    settings->Draw(0, 0, 24, 24, 0, 0xFFFFFF, 1, 0, &sprite, false);
    EXPECT_TRUE(Drawn().empty());
}

// ---- properties ----

class NineSliceProperties : public testing::Test {
protected:
    void SetUp() override
    {
        Test_EnsureCollectorGlobals();
        settings = new CNineSliceData;
    }
    // The accessors live on the prototype, not on the object, which is why Get and Set pass the
    // settings along as the instance.
    RValue* Property(const char* name) { return settings->m_prototype->FindMember(name); }
    RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        // Starts as undefined, so a load that raises an error before writing leaves a defined
        // value to return.
        RValue out = {{0}, 0, VALUE_UNDEFINED};
        Value_Load(&out, Property(name), reinterpret_cast<CInstance*>(settings), index);
        return out;
    }
    void Set(const char* name, const RValue& value, int32_t index = ARRAY_INDEX_NONE)
    {
        Value_Store(Property(name), &value, reinterpret_cast<CInstance*>(settings), index);
    }
    static RValue Real(double d)
    {
        RValue v;
        Value_InitReal(&v, d);
        return v;
    }
    static RValue Modes(const std::vector<double>& modes)
    {
        RValue array = {{0}, 0, VALUE_UNDEFINED};
        Array_NewResult(array);
        for (size_t i = 0; i < modes.size(); ++i) {
            const RValue mode = Real(modes[i]);
            Array_StoreElement(&array, &mode, nullptr, int32_t(i));
        }
        return array;
    }
    // Whether the code raises the error; each as if it came first.
    static bool Raises(const std::function<void()>& code, const std::string& message)
    {
        // The flag is global, so it is cleared before the code runs and again afterwards, keeping
        // one expected error from affecting the next check or test.
        g_ErrorQuitting = false;
        const std::string text = ScriptError_Capture(code);
        g_ErrorQuitting = false;
        return text.find(message) != std::string::npos;
    }
    // Two pointers in the braces select the vector's range constructor, so this copies the five
    // stored modes.
    std::vector<int32_t> StoredModes() const { return {settings->m_tileModes, settings->m_tileModes + 5}; }
    CNineSliceData* settings = nullptr;
};

TEST_F(NineSliceProperties, ANewObjectIsANineSliceOfKind20WithZeroSettings)
{
    EXPECT_EQ(settings->m_kind, OBJECT_KIND_NINESLICE);
    EXPECT_STREQ(settings->m_class, "NineSlice");
    EXPECT_STREQ(settings->m_prototype->m_class, "NineSlicePrototype");
    const RValue left = Get("left");
    EXPECT_EQ(Value_Kind(&left), VALUE_REAL);
    EXPECT_EQ(left.real, 0);
    const RValue enabled = Get("enabled");
    // The flag is a truth value in the object, but the property reads back as a real.
    EXPECT_EQ(Value_Kind(&enabled), VALUE_REAL);
    EXPECT_EQ(enabled.real, 0);
}

TEST_F(NineSliceProperties, TileModesFromAnArrayStoreStretchForUnknownModesOnce)
{
    ConsoleCapture console;
    Set("tilemode", Modes({1, 2, 3, 4, 9}));
    EXPECT_EQ(StoredModes(), (std::vector<int32_t>{1, 2, 3, 4, 0}));
    // The whole output is compared, so a second message, or one for a valid mode, would fail.
    EXPECT_EQ(console.Debug(), "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    RValue modes = Get("tilemode");
    ASSERT_EQ(Value_Kind(&modes), VALUE_ARRAY);
    ASSERT_EQ(modes.arr->length, 5);
    EXPECT_EQ(modes.arr->items[2].real, 3);
}

TEST_F(NineSliceProperties, MisusedPropertiesRaiseTheirErrors)
{
    // Filled with ones first, so that a partial copy of the short array would show: its first
    // element is 0.
    Set("tilemode", Modes({1, 1, 1, 1, 1}));
    EXPECT_TRUE(Raises([&] { Set("tilemode", Modes({0, 1, 2})); }, "Array passed to tilemode property is too small - should have 5 elements"));
    EXPECT_EQ(StoredModes(), (std::vector<int32_t>{1, 1, 1, 1, 1}));
    EXPECT_TRUE(Raises([&] { Get("top", 0); }, "trying to index a property which is not an array"));
    EXPECT_TRUE(Raises([&] { Set("left", Real(3), 0); }, "trying to index a property which is not an array"));
    EXPECT_EQ(settings->m_left, 0);
    EXPECT_TRUE(Raises([&] { Get("tilemode", 5); }, "trying to access index 5 from an array with 5 elements"));
    EXPECT_TRUE(Raises([&] { Get("tilemode", -1); }, "trying to access index -1 from an array with 5 elements"));
    EXPECT_FALSE(Raises([&] { Get("tilemode", 4); }, "trying"));
    // The indexed store takes any mode.
    Set("tilemode", Real(7), 2);
    EXPECT_EQ(settings->m_tileModes[2], 7);
    // The stored 7 is left as it is; the mode is checked when read through TileMode, which gives
    // stretch for it.
    EXPECT_EQ(settings->TileMode(2), NINESLICE_STRETCH);
}

TEST_F(NineSliceProperties, InsetsAndModesMarkTheCacheStaleButEnabledDoesNot)
{
    const struct {
        const char* name;
        int32_t index;
        bool stale;
    } rows[] = {{"enabled", ARRAY_INDEX_NONE, false}, {"left", ARRAY_INDEX_NONE, true}, {"bottom", ARRAY_INDEX_NONE, true},
                {"tilemode", 4, true}};
    for (const auto& row : rows) {
        // Cleared for every row, so a flag left by one property cannot pass for the next one's.
        settings->m_cache.stale = false;
        Set(row.name, Real(1), row.index);
        EXPECT_EQ(settings->m_cache.stale, row.stale) << row.name;
    }
    // Confirms that the stores took effect, so an unchanged flag for enabled does not come from a
    // store that did nothing.
    EXPECT_TRUE(settings->m_enabled);
    EXPECT_EQ(settings->m_left, 1);
}

} // namespace
