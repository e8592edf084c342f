// Textures, render-target sets, read-back and clears on the OpenGL back end
// (offscreen driver), and the matrix store on the capture back end.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "graphics_api/OffscreenGraphics.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

// The window and the back buffer share this side, so screen pixels run from 0 to 31 on both axes.
// The partial clear further down relies on it: an area from 8 to 23 leaves a border of 8 pixels
// all round to check.
constexpr int kScreen = 32;

// Each test gets its own window, device and begun frame, so a test body can create textures, draw
// and read back at once.
class GLTextures : public testing::Test {
protected:
    void SetUp() override
    {
        // The window is held in an optional so that it is built here rather than with the fixture
        // object, and can be destroyed at a chosen point, after the device.
        blockWindow.emplace(kScreen, kScreen);
        window = blockWindow->Get();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GR_D3D_Init(window, kScreen, kScreen, 0));
        GR_D3D_BeginFrame();
    }
    // An ASSERT that fails in the middle of a test returns before the test's own pop, so leftover
    // render targets are popped here first. The device is then shut down while its window still
    // exists.
    void TearDown() override
    {
        while (GR_RenderTarget_Depth() > 0) GR_RenderTarget_Pop();
        GR_D3D_Shutdown();
        blockWindow.reset();
    }
    // Texel (x, y) of an RGBA8 read of a whole texture.
    static uint32_t At(const uint8_t* rgba, int width, int x, int y) { return reinterpret_cast<const uint32_t*>(rgba)[y * width + x]; }
    // Reads a single pixel of the screen texture. The read-back is memory the caller owns, so it
    // is freed before returning. EXPECT is used because gtest's ASSERT macros need a function that
    // returns void; a failed read gives 0, which matches none of the opaque colours the tests look
    // for.
    uint32_t ScreenPixel(int x, int y)
    {
        uint8_t* p = GR_Texture_ReadRect(g_ScreenTexture, x, y, 1, 1);
        EXPECT_NE(p, nullptr);
        const uint32_t v = p != nullptr ? At(p, 1, 0, 0) : 0;
        MEM_FREE(p);
        return v;
    }
    std::optional<BlockWindow> blockWindow;
    PlatformWindow* window = nullptr;
};

// A rectangle that hangs over an edge is read at its full size with zeros for the part outside,
// while one that shares no texel with the texture gives null.
TEST_F(GLTextures, AReadOverTheTopLeftCornerIsZeroOutsideTheTexture)
{
    // Each texel holds its own place, x in the low byte and y in the next, and both stay below 100
    // so they fit. The alpha of 0xFF keeps every texel different from the zero expected outside.
    std::vector<uint32_t> pixels(100 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) pixels[size_t(y * 100 + x)] = 0xFF000000u | uint32_t(y << 8 | x);
    GRTexture* t = GR_Texture_CreateFromPixels(pixels.data(), int32_t(pixels.size() * 4), 100, 100, nullptr, 6, 0);
    uint8_t* read = GR_Texture_ReadRect(t, -5, -5, 10, 10);
    ASSERT_NE(read, nullptr);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The read starts at -5, so position (7, 6) in it is texel (2, 1), stored as
            // 0xFF000102, and position (4, 6) lies left of the texture and must be 0.
            const uint32_t want = x < 5 || y < 5 ? 0u : pixels[size_t((y - 5) * 100 + (x - 5))];
            EXPECT_EQ(At(read, 10, x, y), want) << x << ", " << y;
        }
    }
    MEM_FREE(read);
    // Column 100 is one past the last, and the next read covers only -8 to -1 on both axes.
    // Neither overlaps the texture, so there is no memory to free.
    EXPECT_EQ(GR_Texture_ReadRect(t, 100, 0, 4, 4), nullptr);
    EXPECT_EQ(GR_Texture_ReadRect(t, -8, -8, 8, 8), nullptr);
    GR_Texture_Delete(t);
}

TEST_F(GLTextures, FormatsKeepTheirTexelsThroughTheDevice)
{
    // RGBA4 in the B4G4R4A4 bit order: blue in the low nibble.
    const uint16_t rgba4[4] = {0xF00F, 0x0F0F, 0x00FF, 0x1234};
    const uint8_t r8[4] = {1, 2, 254, 255};
    const struct {
        int format;
        const void* data;
        // Size of the four texels of a 2 x 2 texture: two bytes each make 8, one byte each makes
        // 4.
        int bytes;
    } cases[] = {{11, rgba4, 8}, {12, r8, 4}};
    for (const auto& c : cases) {
        GRTexture* t = GR_Texture_CreateFromPixels(c.data, c.bytes, 2, 2, nullptr, c.format, 0);
        uint8_t* read = GR_Texture_ReadRect(t, 0, 0, 2, 2);
        ASSERT_NE(read, nullptr) << c.format;
        // The read comes back in the texture's own format, not widened to RGBA8, so the bytes can
        // be compared directly with what was uploaded.
        EXPECT_EQ(std::memcmp(read, c.data, size_t(c.bytes)), 0) << c.format;
        MEM_FREE(read);
        GR_Texture_Delete(t);
    }
}

TEST_F(GLTextures, BlockTexturesKeepEveryRowOfBlocksAndReachTheDevice)
{
    // DXT5, BC7 and ASTC (4 x 4 blocks) take 16 bytes a block; a side that
    // is not a multiple of 4 still takes its last, partly covered, row.
    const struct {
        int format;
        int width;
        int height;
        // Written out by hand as the expected rounding: 6 texel rows need 2 block rows, and 9 need
        // 3.
        int blockRows;
    } cases[] = {{5, 4, 4, 1}, {5, 4, 6, 2}, {5, 8, 7, 2}, {16, 6, 9, 3}, {17, 8, 5, 2}};
    for (const auto& c : cases) {
        // Adding 3 before dividing rounds the width up to whole blocks. The 6 x 9 case has 2
        // blocks across and 3 down, so 96 bytes.
        const size_t bytes = size_t((c.width + 3) / 4) * size_t(c.blockRows) * 16;
        std::vector<uint8_t> blocks(bytes);
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so
        // neighbouring blocks differ and a lost or shifted row shows up in the comparison.
        for (size_t i = 0; i < bytes; ++i) blocks[i] = uint8_t(i * 7 + 1);
        GRTexture* t = GR_Texture_CreateFromPixels(blocks.data(), int32_t(bytes), c.width, c.height, nullptr, c.format, TEXTURE_CREATE_RAW);
        // The kept copy is compared before EnsureCreated is called, which tells a row of blocks
        // lost on creation apart from a failure to make the device texture.
        ASSERT_NE(t->pixels, nullptr) << c.format << " " << c.height;
        EXPECT_EQ(std::memcmp(t->pixels, blocks.data(), bytes), 0) << c.format << " " << c.height;
        EXPECT_TRUE(GR_Texture_EnsureCreated(t)) << c.format << " " << c.height;
        GR_Texture_Delete(t);
    }
}

TEST_F(GLTextures, DepthValuesReadBackAndWriteBack)
{
    GRTexture* colour = GR_Texture_Create(4, 4, 0, TEXTURE_CREATE_RENDER_TARGET, 6);
    GRTexture* depth = GR_Texture_Create(4, 4, 0, TEXTURE_CREATE_DEPTH, 8);
    // The push saves the current targets, so the pop at the end of the test returns to them before
    // the two textures are deleted.
    ASSERT_TRUE(GR_RenderTarget_Push());
    ASSERT_TRUE(GR_RenderTarget_Set(0, colour, depth));
    GR_D3D_SetViewport(0, 0, 4, 4);
    GR_D3D_Clear(0, 0.25f, 7, 6);
    float* values = GR_Texture_ReadDepth(depth);
    ASSERT_NE(values, nullptr);
    // The first and last of the 16 values stand for the whole surface: the clear has to reach both
    // opposite corners.
    EXPECT_NEAR(values[0], 0.25f, 1e-6f);
    EXPECT_NEAR(values[15], 0.25f, 1e-6f);
    // The ramp runs from 0 to 1, so both ends of the depth range make the round trip. Value 5 is
    // in row 1, column 1; if only one direction flipped the rows, it would come back as value 9,
    // which is 0.6 and not 0.333.
    for (int i = 0; i < 16; ++i) values[i] = float(i) / 15.0f;
    ASSERT_TRUE(GR_Texture_WriteDepth(values, depth));
    // The same pointer takes the second read, so the first block has to be freed before it is
    // overwritten.
    MEM_FREE(values);
    values = GR_Texture_ReadDepth(depth);
    ASSERT_NE(values, nullptr);
    EXPECT_NEAR(values[0], 0.0f, 1e-6f);
    EXPECT_NEAR(values[5], 5.0f / 15.0f, 1e-6f);
    EXPECT_NEAR(values[15], 1.0f, 1e-6f);
    MEM_FREE(values);
    GR_RenderTarget_Pop();
    GR_Texture_Delete(colour);
    GR_Texture_Delete(depth);
}

TEST_F(GLTextures, APartialViewportClearTouchesOnlyThatAreaAndRestoresTheState)
{
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    // Anything still batched is drawn first, so the matrices and draw state saved below are taken
    // with no vertices waiting.
    VertexBuilder_Flush();
    float before[3][16];
    for (int i = 0; i < 3; ++i) GR_Matrix_Get(i, before[i]);
    // A copy by value, because the clear under test works on the global itself.
    const DrawState stateBefore = g_DrawState;
    // The area covers pixels 8 to 23 on both axes. The checks below take its two opposite corners,
    // the pixels one step outside them, and (12, 30), whose column is inside but whose row is not.
    GR_D3D_SetViewport(8, 8, 16, 16);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);
    EXPECT_EQ(ScreenPixel(8, 8), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(23, 23), 0xFF0000FFu);
    EXPECT_EQ(ScreenPixel(7, 8), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(24, 23), 0xFF000000u);
    EXPECT_EQ(ScreenPixel(12, 30), 0xFF000000u);
    for (int i = 0; i < 3; ++i) {
        float after[16];
        GR_Matrix_Get(i, after);
        // The bytes are compared, not the values within a tolerance, so a matrix that was worked
        // out again with a small rounding difference would fail too.
        EXPECT_EQ(std::memcmp(before[i], after, sizeof(after)), 0) << "matrix " << i;
    }
    EXPECT_EQ(std::memcmp(&stateBefore, &g_DrawState, sizeof(DrawState)), 0);
    int32_t scissor[4];
    // The viewport call set this scissor before the clear, so finding 8 and 16 here shows that the
    // clear left it as it was.
    GR_D3D_GetScissor(scissor);
    EXPECT_EQ(scissor[0], 8);
    EXPECT_EQ(scissor[2], 16);
}

TEST_F(GLTextures, TwoColourTargetsAreBothClearedInsideAPartialViewport)
{
    GRTexture* a = GR_Texture_Create(8, 8, 0, TEXTURE_CREATE_RENDER_TARGET, 6);
    GRTexture* b = GR_Texture_Create(8, 8, 0, TEXTURE_CREATE_RENDER_TARGET, 6);
    // This push is the single level that the depth check after the read-backs expects to find.
    GR_RenderTarget_Push();
    GR_RenderTarget_Set(0, a, nullptr);
    GR_RenderTarget_Set(1, b, nullptr);
    GR_D3D_SetViewport(0, 0, 8, 8);
    // A clear of the full area first gives both targets a known background, so texels outside the
    // smaller viewport have a defined colour.
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    // Covers texels 2 to 5 on both axes, so (2, 2) and (5, 5) must change while (1, 2) and (6, 6)
    // must not.
    GR_D3D_SetViewport(2, 2, 4, 4);
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
    for (GRTexture* t : {a, b}) {
        uint8_t* read = GR_Texture_ReadRect(t, 0, 0, 8, 8);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(At(read, 8, 2, 2), 0xFF00FF00u);
        EXPECT_EQ(At(read, 8, 5, 5), 0xFF00FF00u);
        EXPECT_EQ(At(read, 8, 1, 2), 0xFF000000u);
        EXPECT_EQ(At(read, 8, 6, 6), 0xFF000000u);
        MEM_FREE(read);
    }
    EXPECT_EQ(GR_RenderTarget_Depth(), 1) << "the clear's own push is popped";
    GR_RenderTarget_Pop();
    GR_Texture_Delete(a);
    GR_Texture_Delete(b);
}

// Minified by two, a texture with mip levels shows its second level (the
// average of its red and green checks); one without shows its only level,
// through the same sampler stage and point filters. The stage's mip mode
// decides whether the texture drawn has levels.
TEST_F(GLTextures, OnlyTexturesWithMipLevelsSampleThemWhenMinified)
{
    std::vector<uint32_t> checks(4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) checks[size_t(y * 4 + x)] = (x + y) % 2 == 0 ? 0xFF0000FFu : 0xFF00FF00u;
    GRTexture* mipped = GR_Texture_CreateFromPixels(checks.data(), int32_t(checks.size() * 4), 4, 4, nullptr, 6, 0);
    GRTexture* flat = GR_Texture_CreateFromPixels(checks.data(), int32_t(checks.size() * 4), 4, 4, nullptr, 6, 0);
    for (const int32_t state : {0, 1, 4}) g_RenderStateManager.SetSamplerState(0, state, 0);
    // Sampler states are passed as 32-bit integers, so a float value travels as its bit pattern; a
    // plain conversion to 1000 would store different bits.
    g_RenderStateManager.SetSamplerState(0, 6, std::bit_cast<int32_t>(1000.0f));
    g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0);
    // Has to match the layout of VERTEX_FORMAT_TEXTURED byte for byte, since the vertices are
    // written straight into the builder's memory: 8 bytes of texture coordinates, 4 of colour and
    // 12 of position.
    struct Vertex24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    // The mipped texture is drawn again after the flat one, to show that changing the mip mode
    // works in both directions.
    const struct {
        GRTexture* texture;
        int32_t mipMode;
        bool mixed;
    } draws[] = {{mipped, 1, true}, {flat, 0, false}, {mipped, 1, true}};
    for (const auto& draw : draws) {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        g_RenderStateManager.SetSamplerState(0, 9, draw.mipMode);
        // Six vertices form two triangles over a square of 2 x 2 pixels. The texture is 4 x 4, so
        // each pixel covers 2 x 2 texels, which is the halving the test needs.
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, draw.texture, VERTEX_FORMAT_TEXTURED, 6));
        const Vertex24 tl{0, 0, 0xFFFFFFFFu, 0, 0, 0}, tr{1, 0, 0xFFFFFFFFu, 2, 0, 0};
        const Vertex24 bl{0, 1, 0xFFFFFFFFu, 0, 2, 0}, br{1, 1, 0xFFFFFFFFu, 2, 2, 0};
        v[0] = tl, v[1] = tr, v[2] = bl, v[3] = tr, v[4] = br, v[5] = bl;
        VertexBuilder_Flush();
        // Looked at only after the flush, when the draw has gone through with the chosen mip mode.
        ASSERT_EQ(draw.texture->device->mipLevels > 1, draw.mixed);
        const uint32_t pixel = ScreenPixel(0, 0);
        // Red is the low byte, as in 0xFF0000FF for the red checks, and green is the one above it.
        const uint32_t red = pixel & 0xFF, green = (pixel >> 8) & 0xFF;
        if (draw.mixed) {
            // Two red and two green texels average to about 0x80 in each channel; the band leaves
            // room for rounding.
            EXPECT_TRUE(red > 0x60 && red < 0xA0 && green > 0x60 && green < 0xA0) << std::hex << pixel;
        } else {
            EXPECT_TRUE((red == 0xFF && green == 0) || (red == 0 && green == 0xFF)) << std::hex << pixel;
        }
    }
    // The render state manager is a global object, so the mip mode is set back to 0.
    g_RenderStateManager.SetSamplerState(0, 9, 0);
    GR_Texture_Delete(mipped);
    GR_Texture_Delete(flat);
}

TEST_F(GLTextures, SettingTheViewportAlsoSetsTheScissor)
{
    // Four other values go in first, so the match below can only come from the viewport call.
    GR_D3D_SetScissor(1, 2, 3, 4);
    GR_D3D_SetViewport(10, 20, 300, 200);
    int32_t scissor[4];
    GR_D3D_GetScissor(scissor);
    // The area is far larger than the 32-pixel window, which shows that the scissor is stored as
    // given and not cut to the target.
    EXPECT_EQ(std::vector<int32_t>(scissor, scissor + 4), (std::vector<int32_t>{10, 20, 300, 200}));
}

// ---- the matrix store -----------------------------------------------------------------------

using MatrixStore = CaptureGraphics;

// Sixteen consecutive values make a matrix that is not symmetric, so a transposed matrix or a
// swapped product gives other numbers.
GRMatrix Numbered(float base)
{
    GRMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = base + float(i);
    return m;
}

TEST_F(MatrixStore, WorldViewProjectionIsWorldThenViewThenProjection)
{
    const GRMatrix view = Numbered(1);
    const GRMatrix projection = Numbered(-3);
    const GRMatrix world = Numbered(0.5f);
    // The matrices are set in a different order from the one they are multiplied in, so the
    // products must depend on the slots and not on the order of the calls.
    GR_Matrix_Set(MATRIX_VIEW, view.m);
    GR_Matrix_Set(MATRIX_PROJECTION, projection.m);
    GR_Matrix_Set(MATRIX_WORLD, world.m);
    GRMatrix worldView;
    GRMatrix want;
    Matrix_Multiply(&worldView, world, view);
    Matrix_Multiply(&want, worldView, projection);
    float got[16];
    GR_Matrix_Get(MATRIX_WORLD_VIEW_PROJECTION, got);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], want.m[i]) << i;
    GR_Matrix_Get(MATRIX_WORLD_VIEW, got);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got[i], worldView.m[i]) << i;
}

TEST_F(MatrixStore, VerticesBatchedBeforeAMatrixChangeKeepTheOldMatrices)
{
    struct Vertex16 {
        float x, y, z;
        uint32_t colour;
    };
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(MATRIX_WORLD, identity.m);
    // Drops what was recorded so far, so that batch 0 below is the one holding these vertices.
    device->ClearEvents();
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, 3));
    // The positions do not matter, only which matrices the batch is drawn with. Nothing here
    // flushes, so the vertices are still waiting when the matrix changes.
    v[0] = v[1] = v[2] = {0, 0, 0, 0xFFFFFFFF};
    const GRMatrix moved = Numbered(2);
    GR_Matrix_Set(MATRIX_WORLD, moved.m);
    ASSERT_EQ(device->BatchCount(), 1) << "the change drew the batch first";
    // The captured batch must carry the identity matrix that was current when the vertices were
    // added, although the new one has been set by now.
    EXPECT_EQ(std::memcmp(device->Batch(0).matrices[MATRIX_WORLD], identity.m, sizeof(identity.m)), 0);
}

} // namespace
