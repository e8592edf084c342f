// The batcher on the capture back end: what becomes one draw and what two,
// fans, growth of the CPU storage and the ring, and the failure lines.
#include <cstring>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "graphics_api/GraphicsFixture.h"
#include "linux/MessageBox.h"

namespace {

// Allocates n vertices of format 16 numbered by x.
void Add(int kind, GRTexture* texture, int n, int first = 0)
{
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(kind, texture, VERTEX_FORMAT_COLOUR, n));
    for (int i = 0; i < n; ++i) v[i] = {float(first + i), 0, 0, 0xFFFFFFFF};
}

std::vector<float> Xs(const CaptureBatch& batch)
{
    std::vector<float> xs;
    for (int i = 0; i < batch.vertexCount; ++i) xs.push_back(reinterpret_cast<const Vertex16*>(batch.vertices)[i].x);
    return xs;
}

using Batching = CaptureGraphics;

TEST_F(Batching, KeysDecideWhatGoesOutTogether)
{
    GRTexture* a = TexturePage_GetTexture(TexturePage_CreateFromPixels(1, 1, "\xff\xff\xff\xff", 4, 6, 0));
    GRTexture* b = TexturePage_GetTexture(TexturePage_CreateFromPixels(1, 1, "\xff\xff\xff\xff", 4, 6, 0));
    const struct {
        const char* title;
        int firstKind;
        GRTexture* secondTexture;
        int secondKind;
        int batches;
    } cases[] = {
        {"the same key twice", 4, a, 4, 1},
        {"a new texture", 4, b, 4, 2},
        {"two strips of one key", 5, a, 5, 2},
        {"a list after a strip", 5, a, 4, 2},
    };
    // A warm store: room for 64 vertices, so only the key decides.
    Add(4, nullptr, 64);
    VertexBuilder_Flush();
    for (const auto& c : cases) {
        device->ClearEvents();
        Add(c.firstKind, a, 3);
        Add(c.secondKind, c.secondTexture, 3, 3);
        VertexBuilder_Flush();
        EXPECT_EQ(device->BatchCount(), c.batches) << c.title;
    }
}

TEST_F(Batching, FansBecomeTriangleListsAndShortFansDrawNothing)
{
    Add(6, nullptr, 5);
    VertexBuilder_Flush();
    ASSERT_EQ(device->BatchCount(), 1);
    EXPECT_EQ(device->Batch(0).kind, 4);
    EXPECT_EQ(Xs(device->Batch(0)), (std::vector<float>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    device->ClearEvents();
    Add(6, nullptr, 2);
    VertexBuilder_Flush();
    EXPECT_EQ(device->BatchCount(), 0);
}

TEST_F(Batching, AStateChangeDrawsTheEarlierBatchFirst)
{
    Add(4, nullptr, 3);
    g_RenderStateManager.SetRenderState(RS_SRCBLEND, 2);
    EXPECT_EQ(device->BatchCount(), 0);
    Add(4, nullptr, 3, 3);
    ASSERT_EQ(device->BatchCount(), 1) << "the first batch went out before the new state";
    EXPECT_EQ(Xs(device->Batch(0)), (std::vector<float>{0, 1, 2}));
    EXPECT_EQ(device->Batch(0).blend.srcColour, DEVICE_BLEND_SRC_ALPHA);
    VertexBuilder_Flush();
    ASSERT_EQ(device->BatchCount(), 2);
    EXPECT_EQ(device->Batch(1).blend.srcColour, DEVICE_BLEND_ONE);
}

TEST_F(Batching, StorageLearnsOverflowsUpToTheBatchLimitAndTheRingMovesOn)
{
    // 1000 vertices then 200 more overflow a 16 KiB store (1024 vertices).
    Add(4, nullptr, 1000);
    Add(4, nullptr, 200);
    EXPECT_EQ(VertexBuilder_StorageBytes(), 32768) << "next power of two of (1000 + 200) x 16";
    // Together past 0x4000 vertices the old batch is not kept.
    Add(4, nullptr, 0x3F00);
    Add(4, nullptr, 0x200);
    EXPECT_EQ(VertexBuilder_StorageBytes(), 262144) << "0x3F00 x 16 rounded up; 0x3F00 + 0x200 is not kept together";
    VertexBuilder_Flush();
    device->ClearEvents();
    VertexBuilder_BeginFrame();
    const int ringBefore = VertexBuilder_RingCount();
    // 0x4000 vertices of 16 bytes fill 0x40000; three such batches pass 0x90000.
    for (int i = 0; i < 3; ++i) {
        Add(4, nullptr, 0x3FFF);
        VertexBuilder_Flush();
    }
    EXPECT_EQ(VertexBuilder_RingCount(), ringBefore + 1) << "past 0x90000 bytes the next ring buffer is used";
    EXPECT_EQ(device->BatchCount(), 3);
    EXPECT_EQ(VertexBuilder_MaxBatchVertices(), 0x4000);
    EXPECT_EQ(VertexBuilder_MaxDynamicBufferBytes(), 0x90000);
}

TEST_F(Batching, InvalidFormatAndLayoutAreReportedAndDrawNothing)
{
    ConsoleCapture console;
    void* room = VertexBuilder_AllocVertices(4, nullptr, 0x1000777, 3);
    std::memset(room, 0, 3);
    VertexBuilder_Flush();
    EXPECT_NE(console.Output().find("Invalid vertex format: 0x1000777\n"), std::string::npos) << console.Output();
    EXPECT_NE(console.Output().find("Draw failed due to invalid input layout\n"), std::string::npos) << console.Output();
    EXPECT_EQ(device->BatchCount(), 0);
}

TEST_F(Batching, ABatchThatIsNotDrawnLeavesTheRingSoTheNextWriteRestartsIt)
{
    // The back end writes without waiting on the GPU only because a write
    // at a ring's start restarts the buffer; a batch that is not drawn must
    // not take that start from the next one.
    VertexBuilder_BeginFrame();
    const int discardsBefore = device->m_discards;
    ConsoleCapture console;
    void* room = VertexBuilder_AllocVertices(4, nullptr, 0x1000777, 3);
    std::memset(room, 0, 3);
    VertexBuilder_Flush();
    EXPECT_EQ(device->m_discards, discardsBefore) << "nothing written for a batch that is not drawn";
    Add(4, nullptr, 3);
    VertexBuilder_Flush();
    EXPECT_EQ(device->m_discards, discardsBefore + 1) << "the next batch starts the ring again";
    ASSERT_EQ(device->BatchCount(), 1);
    EXPECT_EQ(Xs(device->Batch(0)), (std::vector<float>{0, 1, 2}));
}

// One step of drawing: quads by their corners, a list of textured vertices
// or a strip of four, a state change, a new frame or a flush.
enum class Step { Quad, List, Strip, State, Frame, Flush };
struct Stroke {
    Step step;
    GRTexture* texture = nullptr;
    int count = 1; // quads or list vertices
};

// Textured vertices numbered by x from first.
Vertex24 Numbered(int i) { return {0, 0, 0xFFFFFFFF, float(i), float(i % 7), 0}; }

// What the batcher hands the device for the strokes: the quads given by
// their corners, or (asSix) written as the six vertices of their triangles.
struct Drawn {
    std::vector<std::vector<uint8_t>> batches; // kind, page, count, vertices
    int rings;
    int discards;
};
Drawn DrawStrokes(CCaptureDevice* device, const std::vector<Stroke>& strokes, bool asSix)
{
    // Each run starts from the same blend, which its state change then changes.
    g_RenderStateManager.SetRenderState(RS_SRCBLEND, 5);
    VertexBuilder_Flush();
    device->ClearEvents();
    VertexBuilder_BeginFrame();
    const int discardsBefore = device->m_discards;
    int next = 0;
    for (const Stroke& s : strokes) {
        switch (s.step) {
        case Step::Quad:
            for (int q = 0; q < s.count; ++q, next += 4) {
                const Vertex24 corners[4] = {Numbered(next), Numbered(next + 1), Numbered(next + 2), Numbered(next + 3)};
                if (!asSix) {
                    VertexBuilder_AddQuad(s.texture, corners);
                    continue;
                }
                auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, s.texture, VERTEX_FORMAT_TEXTURED, 6));
                for (int k : {0, 1, 2, 2, 3, 0}) *v++ = corners[k];
            }
            break;
        case Step::List: {
            auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, s.texture, VERTEX_FORMAT_TEXTURED, s.count));
            for (int i = 0; i < s.count; ++i) v[i] = Numbered(next++);
            break;
        }
        case Step::Strip: {
            auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(5, s.texture, VERTEX_FORMAT_TEXTURED, 4));
            for (int i = 0; i < 4; ++i) v[i] = Numbered(next++);
            break;
        }
        case Step::State: g_RenderStateManager.SetRenderState(RS_SRCBLEND, 2); break;
        case Step::Frame: VertexBuilder_BeginFrame(); break;
        case Step::Flush: VertexBuilder_Flush(); break;
        }
    }
    VertexBuilder_Flush();
    Drawn drawn{{}, VertexBuilder_RingCount(), device->m_discards - discardsBefore};
    for (int b = 0; b < device->BatchCount(); ++b) {
        const CaptureBatch& batch = device->Batch(b);
        std::vector<uint8_t> record(batch.vertices, batch.vertices + batch.bytes);
        for (int32_t field : {batch.kind, batch.texturePage, batch.vertexCount}) record.insert(record.end(), {uint8_t(field), uint8_t(field >> 8)});
        drawn.batches.push_back(record);
    }
    return drawn;
}

TEST_F(Batching, QuadsGivenByTheirCornersGoOutAsTheirSixVerticesWould)
{
    GRTexture* a = TexturePage_GetTexture(TexturePage_CreateFromPixels(1, 1, "\xff\xff\xff\xff", 4, 6, 0));
    GRTexture* b = TexturePage_GetTexture(TexturePage_CreateFromPixels(1, 1, "\xff\xff\xff\xff", 4, 6, 0));
    const struct {
        const char* title;
        std::vector<Stroke> strokes;
    } cases[] = {
        {"quads alone", {{Step::Quad, a, 3}}},
        {"a list of their key after quads", {{Step::Quad, a, 3}, {Step::List, a, 3}, {Step::Quad, a, 2}}},
        {"quads after a list of their key", {{Step::List, a, 6}, {Step::Quad, a, 2}}},
        {"quads of two textures in turn", {{Step::Quad, a}, {Step::Quad, b}, {Step::Quad, a, 2}}},
        {"a strip between quads", {{Step::Quad, a, 2}, {Step::Strip, a}, {Step::Quad, nullptr}, {Step::Quad, a}}},
        {"a state change between quads", {{Step::Quad, a, 2}, {Step::State}, {Step::Quad, a, 2}}},
        {"a new frame drops the open quads", {{Step::Quad, a, 2}, {Step::Frame}, {Step::List, a, 3}, {Step::Quad, a}}},
        {"quads past a batch's room", {{Step::Quad, a, 4000}, {Step::List, a, 3}, {Step::Quad, a, 2000}}},
        {"batches that fill ring buffers", {{Step::Quad, a, 3000}, {Step::Flush}, {Step::Quad, a, 3000}, {Step::Flush}, {Step::Quad, a, 3000}}},
    };
    // A warm store, so that both ways start from the same room.
    VertexBuilder_AllocVertices(4, a, VERTEX_FORMAT_TEXTURED, 0x4000);
    VertexBuilder_Flush();
    for (const auto& c : cases) {
        const Drawn asSix = DrawStrokes(device, c.strokes, true);
        const Drawn byCorners = DrawStrokes(device, c.strokes, false);
        EXPECT_FALSE(asSix.batches.empty()) << c.title;
        EXPECT_EQ(byCorners.batches, asSix.batches) << c.title;
        EXPECT_EQ(byCorners.rings, asSix.rings) << c.title;
        EXPECT_EQ(byCorners.discards, asSix.discards) << c.title;
    }
}

} // namespace

namespace {
std::vector<std::string> g_FailureBoxes;
void RecordFailureBox(const char* text) { g_FailureBoxes.emplace_back(text); }
} // namespace

// A failed device call names the OpenGL error or what the driver did not
// make, the call and its place; a lost context is logged once, not boxed.
TEST(DeviceFailureReport, NamesTheErrorAndTheCall)
{
    struct Case {
        uint32_t code;
        const char* call;
        const char* text;
    };
    const Case cases[] = {
        {kDeviceFailureBit | 0x0505u, "glBufferData", "OpenGL call failed: GL_OUT_OF_MEMORY (0x80000505)\n\nCall: glBufferData at line 7 in file /Here.cpp"},
        {kDeviceFailureBit | 0x0502u, "glBlitFramebuffer", "OpenGL call failed: GL_INVALID_OPERATION (0x80000502)\n\nCall: glBlitFramebuffer at line 7 in file /Here.cpp"},
        {kDeviceNothingMade, "IGraphicsDevice::CreateTexture", "OpenGL call failed: the driver made no object (0x80004005)\n\nCall: IGraphicsDevice::CreateTexture at line 7 in file /Here.cpp"},
        {kDeviceFailureBit | 0x1234u, "glTexImage2D", "OpenGL call failed: unknown error (0x80001234)\n\nCall: glTexImage2D at line 7 in file /Here.cpp"},
    };
    MessageBox_SetShower(RecordFailureBox);
    for (const Case& row : cases) {
        g_FailureBoxes.clear();
        g_DeviceLostReported = false;
        GR_D3D_CheckHResult(row.code, row.call, "src/There/Here.cpp", 7);
        ASSERT_EQ(g_FailureBoxes.size(), 1u) << row.text;
        EXPECT_EQ(g_FailureBoxes[0], row.text);
    }
    g_FailureBoxes.clear();
    GR_D3D_CheckHResult(0x00000505u, "glBufferData", "Here.cpp", 7);
    EXPECT_TRUE(g_FailureBoxes.empty()) << "a code without the failure bit is a success";
    ConsoleCapture console;
    GR_D3D_CheckHResult(kDeviceRemoved, "glBufferData", "Here.cpp", 7);
    GR_D3D_CheckHResult(kDeviceFailureBit | 0x0505u, "glBufferData", "Here.cpp", 7);
    EXPECT_TRUE(g_FailureBoxes.empty()) << "a lost device is logged, and nothing after it is boxed";
    EXPECT_NE(console.Debug().find("OpenGL call failed: the context is lost (0x887a0005)"), std::string::npos) << console.Debug();
    EXPECT_NE(console.Debug().find("Device lost - reason: 0x887a0005"), std::string::npos) << console.Debug();
    MessageBox_SetShower(nullptr);
    g_DeviceLostReported = false;
}
