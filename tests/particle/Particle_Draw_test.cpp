// The drawing of a system on the capture back end: the six vertices of a
// built-in shape, the blend switch of additive types, and the colours and
// alphas laid over each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "extension/Extension_EmbeddedImages.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsFixture.h"
#include "particle/Particle_Main.h"
#include "room/Room_Main.h"

namespace particle_draw_test {

// Gives each test a capturing graphics device, a room and one particle system. The image table
// must be registered before the shape textures are created from it, and both need the device that
// the base class sets up.
class ParticleDrawing : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        g_RunRoom = &room;
        Particle_Reset();
        EmbeddedImage_Register(g_EmbeddedImageTable);
        Particle_CreateShapeTextures();
        g_DrawDepth = 0;
        system = ParticleSystem_Create(-1, true, nullptr, -1);
    }
    void TearDown() override
    {
        // The particle side, with its shape textures, is shut down while the graphics device still
        // exists; the base class takes that down last.
        Particle_Shutdown();
        room.RemoveAllLayers();
        g_RunRoom = nullptr;
        CaptureGraphics::TearDown();
    }
    // A square type of the size, created as one particle at (x, y).
    int32_t Square(float x, float y, float size = 1)
    {
        // The shape and size are set before the particle is made, so that it starts with them.
        const int32_t type = ParticleType_Create();
        ParticleType_SetShape(type, 2);
        ParticleType_SetSize(type, 3, size, size, 0, 0);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
        return type;
    }
    CRoom room;
    int32_t system = -1;
};

TEST_F(ParticleDrawing, TheProgramsShapeImagesAreWhiteRawImagesWithTheShapeInAlpha)
{
    // The table starts with a 32-bit count, followed by 8-byte pairs of size and offset. Pair n
    // has its size at 4 + 8n and its offset at 8 + 8n, so image 1 is read at 12 and 16. The words
    // are copied out with memcpy because a byte table need not be aligned for them.
    uint32_t count, size, offset;
    std::memcpy(&count, g_EmbeddedImageTable, 4);
    EXPECT_GE(count, 15u);
    for (uint32_t image = 1; image <= 14; ++image) {
        std::memcpy(&size, g_EmbeddedImageTable + 4 + 8 * image, 4);
        std::memcpy(&offset, g_EmbeddedImageTable + 8 + 8 * image, 4);
        // A 16-byte header and 64 x 64 pixels of 4 bytes: 16 + 16384 = 16400 bytes.
        ASSERT_EQ(size, 16u + 64 * 64 * 4) << image;
        const uint8_t* raw = g_EmbeddedImageTable + offset;
        uint32_t header[4];
        std::memcpy(header, raw, sizeof header);
        EXPECT_EQ(std::memcmp(raw, "RAW ", 4), 0);
        EXPECT_EQ(header[1], 64u);
        EXPECT_EQ(header[2], 64u);
        EXPECT_EQ(header[3], 0u);
        // The pixel at (32, 32). The three channels ANDed together give 255 only if each of them
        // is 255.
        const uint8_t* centre = raw + 16 + (32 * 64 + 32) * 4;
        EXPECT_EQ(centre[0] & centre[1] & centre[2], 255) << "white";
    }
    // The square's alpha: opaque from 3 to 60 on both axes, clear outside.
    std::memcpy(&offset, g_EmbeddedImageTable + 8 + 8 * 3, 4);
    const uint8_t* square = g_EmbeddedImageTable + offset + 16;
    // Alpha is the fourth byte of a pixel: for (3, 3) that is (3 * 64 + 3) * 4 + 3 = 783.
    EXPECT_EQ(square[(3 * 64 + 3) * 4 + 3], 255);
    EXPECT_EQ(square[(60 * 64 + 60) * 4 + 3], 255);
    EXPECT_EQ(square[(2 * 64 + 30) * 4 + 3], 0);
    EXPECT_EQ(EmbeddedImage_CreateTexture(int32_t(count)), nullptr) << "an index past the table gives no texture";
}

TEST_F(ParticleDrawing, ABuiltInShapeIsCentredOnTheTruncatedPosition)
{
    // The position truncates to (10, 20) and the 64-pixel image reaches 32 to each side: x from
    // -22 to 42, y from -12 to 52. The six vertices are two triangles that share the corners at
    // top left and bottom right.
    Square(10.7f, 20.2f);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    const std::vector<Vertex24> v = TakeDrawnVertices<Vertex24>();
    ASSERT_EQ(v.size(), 6u);
    const float expected[6][4] = {{-22, -12, 0, 0}, {42, -12, 1, 0}, {42, 52, 1, 1}, {42, 52, 1, 1}, {-22, 52, 0, 1}, {-22, -12, 0, 0}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
}

TEST_F(ParticleDrawing, AnAdditiveTypeBetweenNormalOnesSwitchesTheBlendAndPutsItBack)
{
    const int32_t kept[4] = {g_RenderStateManager.GetRenderState(RS_SRCBLEND), g_RenderStateManager.GetRenderState(RS_DESTBLEND),
                             g_RenderStateManager.GetRenderState(RS_SRCBLENDALPHA), g_RenderStateManager.GetRenderState(RS_DESTBLENDALPHA)};
    Square(0, 0);
    ParticleType_SetBlend(Square(10, 0), true);
    Square(20, 0);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    // Drawing only queues vertices; the flush sends the last batch to the device so that it can be
    // counted.
    VertexBuilder_Flush();
    ASSERT_EQ(device->BatchCount(), 3);
    EXPECT_EQ(device->Batch(0).blend.dstColour, device->Batch(2).blend.dstColour);
    EXPECT_NE(device->Batch(1).blend.dstColour, device->Batch(0).blend.dstColour);
    EXPECT_EQ(device->Batch(1).blend.srcAlpha, device->Batch(1).blend.srcColour);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_SRCBLEND), 5) << "the additive factors are source alpha and one";
    // All four factors are compared with the values read before the draw, as the additive batch
    // changes the separate alpha factors too.
    EXPECT_EQ(kept[0], g_RenderStateManager.GetRenderState(RS_SRCBLEND));
    EXPECT_EQ(kept[1], g_RenderStateManager.GetRenderState(RS_DESTBLEND));
    EXPECT_EQ(kept[2], g_RenderStateManager.GetRenderState(RS_SRCBLENDALPHA));
    EXPECT_EQ(kept[3], g_RenderStateManager.GetRenderState(RS_DESTBLENDALPHA));
}

TEST_F(ParticleDrawing, ColoursMultiplyAndAlphasMultiply)
{
    struct Case {
        // Colours hold red in the lowest byte, so 0x0000FF is red. Alpha is scaled to a byte and
        // truncated: 0.5 * 0.5 * 255 = 63.75 gives 0x3F, and 0.5 * 255 = 127.5 gives 0x7F.
        uint32_t systemColour;
        float systemAlpha, typeAlpha, drawAlpha;
        uint32_t drawColour;
        uint32_t vertexColour;
    };
    const Case cases[] = {
        {0x0000FF, 1, 1, 1, 0xFFFFFF, 0xFF0000FFu},       // a red system turns white red
        {0xFFFFFF, 0.5f, 0.5f, 1, 0xFFFFFF, 0x3FFFFFFFu}, // 0.25 alpha
        {0xFFFFFF, 1, 1, 0.5f, 0x00FF00, 0x7F00FF00u},    // the element's tint and alpha
    };
    const int32_t type = Square(0, 0);
    for (const Case& c : cases) {
        ParticleSystem_SetColour(system, c.systemColour, c.systemAlpha);
        ParticleType_SetAlpha1(type, c.typeAlpha);
        // The one particle serves all cases, and a type's new alpha reaches an existing particle
        // through the update, so this has to come between the setter and the draw.
        ParticleSystem_Update(system);
        ParticleSystem_Draw(system, c.drawColour, c.drawAlpha);
        const std::vector<Vertex24> v = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, c.vertexColour) << std::hex << c.systemColour;
    }
}

TEST_F(ParticleDrawing, DrawOrderAndDisabledEmitters)
{
    Square(1, 0);
    Square(2, 0);
    ParticleSystem_SetDrawOrder(system, false);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    std::vector<Vertex24> v = TakeDrawnVertices<Vertex24>();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 2 - 32.0f) << "newest first";
    // Particles created straight in the system went into its emitter 0, so disabling that one
    // hides both squares.
    ParticleEmitter_SetEnabled(system, 0, false);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    EXPECT_TRUE(TakeDrawnVertices<Vertex24>().empty());
}

TEST_F(ParticleDrawing, RunsOfShapeParticlesFillTheBatchesWithNothingLeftOver)
{
    // Square particles at x = 0, 1, 2 ... of types that share the texture
    // and blend, in runs broken by a type change or by a particle without
    // a life (which draws nothing): their quads go into the batches in
    // drawing order, and no batch keeps a vertex a run asked for but did
    // not write. (How many batches that takes depends also on the
    // batcher's buffers, which grow over the first frames.)
    // Long runs of as many quads as the batcher's largest indexed batch
    // has vertices: several batches.
    const int32_t perBatch = VertexBuilder_MaxBatchVertices();
    struct Case {
        const char* what;
        std::vector<int32_t> runs; // particles per run, the types alternating; 0 is one without a life
        bool oldToNew;
    };
    const Case cases[] = {
        {"short runs", {3, 1, 0, 4, 2}, true},
        {"short runs, newest first", {3, 1, 0, 4, 2}, false},
        {"a long run", {2, perBatch + 7, 0, 5}, true},
        {"a long run, newest first", {2, perBatch + 7, 0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset also removes the system made by SetUp or by the previous case, so a new one is
        // needed before anything can be created.
        Particle_Reset();
        system = ParticleSystem_Create(-1, true, nullptr, -1);
        ParticleSystem_SetDrawOrder(system, c.oldToNew);
        int32_t types[3];
        // The first two types are set up alike, so a change between them breaks a run without
        // changing texture or blend.
        for (int32_t& t : types) {
            t = ParticleType_Create();
            ParticleType_SetShape(t, 2);
            ParticleType_SetSize(t, 3, 1, 1, 0, 0);
        }
        ParticleType_SetLife(types[2], 0, 0);
        std::vector<float> drawn; // the x of each drawn particle, oldest first
        float x = 0;
        for (size_t r = 0; r < c.runs.size(); ++r) {
            const int32_t count = c.runs[r] == 0 ? 1 : c.runs[r];
            // For the runs 3, 1, 0, 4, 2 the types are 0, 1, the lifeless one, 1 and 0, so the
            // lifeless particle separates two runs of the same type. 10 quads are expected from
            // the 11 particles.
            const int32_t type = c.runs[r] == 0 ? types[2] : types[r % 2];
            // x moves on for the lifeless particle as well and leaves a gap in the expected
            // positions: a quad drawn for it, or one left out, would shift every later comparison.
            for (int32_t i = 0; i < count; ++i, ++x) {
                ParticleSystem_CreateParticles(system, x, 0, type, 1);
                if (c.runs[r] != 0) drawn.push_back(x);
            }
        }
        if (!c.oldToNew) std::reverse(drawn.begin(), drawn.end());
        ParticleSystem_Draw(system, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        // The batches are inspected before TakeDrawnVertices, which empties the capture; that is
        // why each case sees only its own vertices.
        for (int32_t b = 0; b < device->BatchCount(); ++b) EXPECT_EQ(device->Batch(b).vertexCount % 6, 0) << "batch " << b << " holds whole quads";
        const std::vector<Vertex24> v = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(v.size(), 6 * drawn.size());
        for (size_t q = 0; q < drawn.size(); ++q) {
            // Vertex 0 is a quad's left edge and vertex 2 its right edge, 32 to either side of the
            // particle.
            ASSERT_EQ(v[6 * q].x, drawn[q] - 32) << "quad " << q;
            ASSERT_EQ(v[6 * q + 2].x, drawn[q] + 32) << "quad " << q;
        }
    }
}

TEST_F(ParticleDrawing, GlobalSpaceParticlesStayWhereTheyWereMade)
{
    // Element 12 is the translation along x, here 100, a value that would show at once if the
    // global-space draw used this matrix.
    const float kWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    ParticleSystem_SetPosition(system, 5, 0);
    Square(0, 0);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(reinterpret_cast<const Vertex24*>(device->Batch(0).vertices)[0].x, 5 - 32.0f) << "system space: offset by the position";
    // Empties the capture so that Batch(0) below belongs to the second draw.
    device->ClearEvents();
    ParticleSystem_SetGlobalSpace(system, true);
    GR_Matrix_Set(MATRIX_WORLD, kWorld);
    ParticleSystem_Draw(system, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    // The particle was made at 0, and neither the system's position of 5 nor the world matrix's
    // 100 is added: 0 - 32 = -32.
    EXPECT_EQ(reinterpret_cast<const Vertex24*>(device->Batch(0).vertices)[0].x, -32.0f);
    EXPECT_EQ(device->Batch(0).matrices[MATRIX_WORLD][12], 0.0f) << "drawn through the identity";
    float after[16];
    GR_Matrix_Get(MATRIX_WORLD, after);
    EXPECT_EQ(after[12], 100.0f) << "the world matrix comes back";
}

} // namespace particle_draw_test
