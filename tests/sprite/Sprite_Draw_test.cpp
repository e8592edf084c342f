// Sprite draws on the capture back end: the frame each sub-image picks, the
// quad of GR_TPE_DrawExt (corners, order, turn, depth, colour), culling and
// the numbered messages of the failing paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <limits>
#include <vector>

#include "common/ConsoleCapture.h"
#include "function/Function_GPU.h"
#include "function/Function_Resource_Builtins.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "sprite/Sprite_Main.h"

namespace {

class SpriteDraw : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        std::vector<uint32_t> pixels(16 * 4, 0xFFFFFFFFu);
        const int32_t page = TexturePage_CreateFromPixels(16, 4, pixels.data(), int32_t(pixels.size() * 4), 6, 0);
        // Three 4 x 4 frames side by side on a 16 x 4 page.
        for (int16_t i = 0; i < 3; ++i) {
            entries[i] = {int16_t(4 * i), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
            frames[i] = &entries[i];
        }
        sprite.m_name = "spr";
        sprite.m_numb = 3;
        sprite.m_width = sprite.m_height = 4;
        sprite.m_xorigin = sprite.m_yorigin = 2;
        sprite.m_boundingRadius = 3;
        sprite.m_frameEntries = frames;
        sprite.m_frameEntryCount = 3;
        GR_SetView2D(0, 0, 64, 48, 0);
        g_DrawDepth = 0;
    }
    void TearDown() override
    {
        sprite.m_frameEntries = nullptr;
        sprite.m_sequence = nullptr;
        g_DrawDepth = 0;
        CaptureGraphics::TearDown();
    }
    // The vertices drawn since the last call.
    std::vector<Vertex24> Drawn() { return TakeDrawnVertices<Vertex24>(); }
    // Which frame the first drawn vertex shows (its u over the frame width).
    int FrameDrawn()
    {
        const std::vector<Vertex24> v = Drawn();
        return v.empty() ? -1 : int(std::lround(v[0].u * 16.0f / 4.0f));
    }

    TexturePageEntry entries[3];
    const TexturePageEntry* frames[3];
    CSprite sprite;
};

TEST_F(SpriteDraw, TheQuadRunsTopLeftTopRightBottomRightBottomLeftAtTheDrawDepth)
{
    g_DrawDepth = 5;
    sprite.Draw(0, 10, 20, 1, 1, 0, 0x00FF00, 0.5f);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    const float corners[6][2] = {{8, 18}, {12, 18}, {12, 22}, {12, 22}, {8, 22}, {8, 18}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_EQ(v[i].z, 5.0f) << i;
        EXPECT_EQ(v[i].colour, 0x7F00FF00u) << i; // alpha byte 127, truncated
    }
}

TEST_F(SpriteDraw, ATurnUsesTheSinglePrecisionRadiansAboutThePosition)
{
    sprite.Draw(0, 10, 20, 2, 1, 30, 0xFFFFFF, 1);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    const float a = 30.0f * 3.1415927f / 180.0f;
    // The top-left corner before the turn: (-2 x 2, -2).
    const float px = -4, py = -2;
    EXPECT_FLOAT_EQ(v[0].x, 10 + px * std::cos(a) + py * std::sin(a));
    EXPECT_FLOAT_EQ(v[0].y, 20 - px * std::sin(a) + py * std::cos(a));
}

TEST_F(SpriteDraw, SubImagesAreFlooredThenWrapped)
{
    const struct {
        float subImage;
        int frame;
    } cases[] = {{0, 0}, {2.7f, 2}, {-1, 2}, {-0.5f, 2}, {4, 1}, {-4, 2}};
    for (const auto& c : cases) {
        sprite.Draw(c.subImage, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(FrameDrawn(), c.frame) << c.subImage;
    }
}

TEST_F(SpriteDraw, WithASequenceANegativeSubImageDrawsNothingButInstancesStillWrap)
{
    int marker = 0;
    sprite.m_sequence = reinterpret_cast<CSequence*>(&marker);
    sprite.Draw(-1, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(FrameDrawn(), -1);
    CInstance instance(10, 10, 1, 0, false);
    instance.i_imageindex = -1;
    sprite.DrawInstance(&instance);
    EXPECT_EQ(FrameDrawn(), 2);
    // The plain instance draw truncates: -0.5 is frame 0.
    instance.i_imageindex = -0.5f;
    sprite.DrawInstanceSimple(&instance);
    EXPECT_EQ(FrameDrawn(), 0);
}

TEST_F(SpriteDraw, ASpriteOutsideTheViewIsCulledSilentlyUnlessCullingIsOff)
{
    ConsoleCapture console;
    sprite.Draw(0, 200, 200, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    g_SpriteCullDisabled = true;
    sprite.Draw(0, 200, 200, 1, 1, 0, 0xFFFFFF, 1);
    g_SpriteCullDisabled = false;
    EXPECT_EQ(Drawn().size(), 6u);
    EXPECT_EQ(console.Debug(), "");
}

// A part drawn by DrawGeneral is culled by the circle around its turned,
// scaled rectangle; the view is 64 x 48.
TEST_F(SpriteDraw, AGeneralDrawIsCulledByTheCircleAroundItsTurnedRectangle)
{
    ConsoleCapture console;
    const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    const struct {
        const char* name;
        float x, scale, angle;
        bool drawn;
    } kCases[] = {
        {"right of the view", 70, 1, 0, false},
        {"outside, its circle reaching in", 64.5f, 1, 0, true},
        {"turned back into the view", 66, 1, 180, true},
        {"scaled, right of the view", 76, 4, 0, false},
        {"scaled and turned back in", 76, 4, 180, true},
    };
    for (const auto& c : kCases) {
        sprite.DrawGeneral(0, 0, 0, 4, 4, c.x, 10, c.scale, c.scale, c.angle, white, 1);
        EXPECT_EQ(Drawn().size(), c.drawn ? 6u : 0u) << c.name;
    }
    g_SpriteCullDisabled = true;
    sprite.DrawGeneral(0, 0, 0, 4, 4, 70, 10, 1, 1, 0, white, 1);
    g_SpriteCullDisabled = false;
    EXPECT_EQ(Drawn().size(), 6u) << "culling off";
    EXPECT_EQ(console.Debug(), "");
}

// Each method names itself in its failure: through an entry whose page is
// missing, and through a page id that names no page.
TEST_F(SpriteDraw, EachMethodPrintsItsOwnNumberWhenItsPageFails)
{
    ConsoleCapture console;
    const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    const float corners[8] = {1, 1, 5, 1, 5, 5, 1, 5};
    CInstance instance(10, 10, 2, 0, false);
    const struct {
        const char* method;
        std::function<void()> draw;
        const char* entryFailed;
        const char* pageFailed;
    } kCases[] = {
        {"Draw", [&] { sprite.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }, "", ""},
        {"DrawInstance", [&] { sprite.DrawInstance(&instance); }, "(3) ", "(4) "},
        {"DrawPos", [&] { sprite.DrawPos(0, corners, 0xFFFFFF, 1); }, "(5) ", nullptr},
        {"DrawSimple", [&] { sprite.DrawSimple(0, 10, 10); }, "(7) ", "(6) "},
        {"DrawInstanceSimple", [&] { sprite.DrawInstanceSimple(&instance); }, "(9) ", "(8) "},
        {"DrawStretched", [&] { sprite.DrawStretched(0, 10, 10, 8, 8, 0xFFFFFF, 1); }, "(10) ", "(11) "},
        {"DrawPart", [&] { sprite.DrawPart(0, 0, 0, 4, 4, 10, 10, 1, 1, 0xFFFFFF, 1); }, "(12) ", "(13) "},
        {"DrawGeneral", [&] { sprite.DrawGeneral(0, 0, 0, 4, 4, 10, 10, 1, 1, 0, white, 1); }, "(14) ", "(15) "},
        {"DrawTiled", [&] { sprite.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1); }, "(16) ", "(17) "},
    };
    const int32_t pages[1] = {-1};
    for (const auto& c : kCases) {
        entries[0].page = 999; // no such page
        sprite.m_frameEntries = frames;
        sprite.m_framePages = nullptr;
        c.draw();
        EXPECT_EQ(console.Debug(), std::string("Error attempting to draw sprite ") + c.entryFailed + "spr\n") << c.method;
        console.Clear();
        sprite.m_frameEntries = nullptr;
        sprite.m_framePages = pages;
        sprite.m_framePageCount = 1;
        c.draw();
        // Free corners need an entry: without one nothing is drawn or said.
        EXPECT_EQ(console.Debug(), c.pageFailed == nullptr ? std::string() : std::string("Error attempting to draw sprite ") + c.pageFailed + "spr\n")
            << c.method;
        console.Clear();
    }
    sprite.m_framePages = nullptr;
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpriteDraw, CullingFollowsEachChangeOfTheWorldMatrixScale)
{
    // The sprite's radius 3 at (70, 10) misses the 64-wide view unless the
    // world matrix scales it; a scale kept from an earlier matrix would
    // cull or draw the wrong ones.
    const struct {
        float scale;
        bool drawn;
    } kCases[] = {{1, false}, {3, true}, {1, false}, {2.5f, true}, {1.8f, false}};
    for (const auto& c : kCases) {
        const float world[16] = {c.scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 70 - 70 * c.scale, 0, 0, 1};
        GR_Matrix_Set(MATRIX_WORLD, world);
        sprite.Draw(0, 70, 10, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(!Drawn().empty(), c.drawn) << "scale " << c.scale;
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GR_Matrix_Set(MATRIX_WORLD, identity);
}

TEST_F(SpriteDraw, ASphereIsVisibleUntilItLiesWhollyBeyondOnePlaneOfTheView)
{
    // The 64 x 48 view looks along z from -16000, seeing depths -15999 to
    // 16000. A sphere touching a plane from outside is still seen; any
    // sliver beyond it is not. A NaN reaches no verdict of any plane, so
    // nothing is culled; a negative radius culls a centre that near.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    const float doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        const char* name;
        float point[3];
        float radius;
        const float* world; // null: the identity
        bool visible;
    } kCases[] = {
        {"centre", {32, 24, 0}, 3, nullptr, true},
        {"touching the left", {-3, 24, 0}, 3, nullptr, true},
        {"beyond the left", {-3.25f, 24, 0}, 3, nullptr, false},
        {"touching the right", {67, 24, 0}, 3, nullptr, true},
        {"beyond the right", {67.25f, 24, 0}, 3, nullptr, false},
        {"touching the top", {32, -3, 0}, 3, nullptr, true},
        {"beyond the top", {32, -3.25f, 0}, 3, nullptr, false},
        {"touching the bottom", {32, 51, 0}, 3, nullptr, true},
        {"beyond the bottom", {32, 51.25f, 0}, 3, nullptr, false},
        {"corner, outside only diagonally", {-2, -2, 0}, 3, nullptr, true},
        {"beyond the far depth", {32, 24, 16010}, 3, nullptr, false},
        {"inside the far depth", {32, 24, 16002}, 3, nullptr, true},
        {"beyond the near depth", {32, 24, -16010}, 3, nullptr, false},
        {"zero radius on the edge", {0, 0, 0}, 0, nullptr, true},
        {"negative radius near the left", {1, 24, 0}, -2, nullptr, false},
        {"negative radius at the centre", {32, 24, 0}, -2, nullptr, true},
        {"NaN position", {kNaN, 24, 0}, 3, nullptr, true},
        {"NaN radius", {-100, 24, 0}, kNaN, nullptr, true},
        {"moved into the view", {-50, 24, 0}, 3, moved, true},
        {"moved out of the view", {32, 24, 0}, 3, moved, false},
        {"doubled, its radius too", {-3, 24, 0}, 3, doubled, true},
        {"doubled, just beyond", {-3.25f, 24, 0}, 3, doubled, false},
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& c : kCases) {
        GR_Matrix_Set(MATRIX_WORLD, c.world != nullptr ? c.world : identity);
        EXPECT_EQ(Sphere_IsVisible(c.point, c.radius, true), c.visible) << c.name;
        // Without the world matrix the point is where it is given.
        GR_Matrix_Set(MATRIX_WORLD, identity);
        if (c.world == nullptr) {
            EXPECT_EQ(Sphere_IsVisible(c.point, c.radius, false), c.visible) << c.name;
        }
    }
    GR_Matrix_Set(MATRIX_WORLD, moved);
    const float centre[3] = {32, 24, 0};
    EXPECT_TRUE(Sphere_IsVisible(centre, 3, false)) << "the world matrix ignored";
    GR_Matrix_Set(MATRIX_WORLD, identity);
    EXPECT_TRUE(Sphere_IsVisible(nullptr, 0, true)) << "no point: the origin";
    EXPECT_FALSE(Sphere_IsVisible(nullptr, -1, false)) << "no point, negative radius";
    // Infinitely far right is beyond the right plane as given; through the
    // world matrix its zeros times infinity make every coordinate NaN.
    const float farRight[3] = {kInf, 24, 0};
    EXPECT_FALSE(Sphere_IsVisible(farRight, 3, false));
    EXPECT_TRUE(Sphere_IsVisible(farRight, 3, true));
}

TEST_F(SpriteDraw, FailingPathsPrintTheirNumberedMessages)
{
    ConsoleCapture console;
    frames[1] = nullptr;
    sprite.Draw(1, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(console.Debug(), "Error: Texture page for spr is not loaded\n");
    console.Clear();
    entries[0].page = 999; // no such page
    sprite.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
    CInstance instance(10, 10, 2, 0, false);
    sprite.DrawInstance(&instance);
    EXPECT_EQ(console.Debug(), "Error attempting to draw sprite (16) spr\nError attempting to draw sprite (3) spr\n");
    console.Clear();
    const int32_t pages[1] = {-1};
    sprite.m_frameEntries = nullptr;
    sprite.m_framePages = pages;
    sprite.m_framePageCount = 1;
    sprite.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
    EXPECT_EQ(console.Debug(), "Error attempting to draw sprite (17) spr\n");
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpriteDraw, SphereIsVisibleTellsWhetherASphereReachesIntoTheView)
{
    const struct {
        double x, y, radius;
        bool visible;
    } kCases[] = {
        {10, 10, 1, true},   // inside the 64 x 48 view
        {100, 10, 1, false}, // right of it
        {70, 10, 8, true},   // centre outside, the radius reaches in
        {70, 10, 5, false},  // and here it does not
        {10, -6, 5, false},  // above
        {-3, 50, 4, true},   // past a corner, within reach of both edges
    };
    for (const auto& c : kCases) {
        RValue args[4];
        Value_InitReal(&args[0], c.x);
        Value_InitReal(&args[1], c.y);
        Value_InitReal(&args[2], 0);
        Value_InitReal(&args[3], c.radius);
        RValue result;
        Value_InitReal(&result, -1);
        F_SphereIsVisible(result, nullptr, nullptr, 4, args);
        EXPECT_EQ(result.kind, VALUE_BOOL) << c.x << ", " << c.y;
        EXPECT_EQ(result.real != 0, c.visible) << c.x << ", " << c.y << " r " << c.radius;
    }
}

} // namespace
