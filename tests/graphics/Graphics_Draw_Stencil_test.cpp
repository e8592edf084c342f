// Stencil clipping on the offscreen driver: a clip mask's subject shows
// only where its mask drew, a text shows only inside its frame, and both
// leave the stencil as they found it (pixels read back).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "common/HeldElements.h"
#include "common/PixelColours.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/OffscreenGraphics.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "common/SequenceFixture.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/Sprite_Main.h"
#include "graphics/SquareSprite.h"

namespace {


// Checks stencil clipping by drawing with real pixels and reading them back with Pixel. SetUp
// gives a test a black target with a zeroed stencil, and TearDown undoes the globals it changed. A
// test first draws its clipped content and checks where that shows. It then calls
// FillWhereStencilIsZero, which turns the stencil, otherwise unseen, into colour: a pixel that
// does not come out blue still has a value left in it. That fill paints over the first drawing, so
// checks on the clipped content have to come before it.
class StencilClips : public OffscreenGraphics {
protected:
    std::optional<CHeldElements> m_held;

    void SetUp() override
    {
        OffscreenGraphics::SetUp();
        GR_SetView2D(0, 0, kSize, kSize, 0);
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        g_SpriteCullDisabled = true;
        m_held.emplace();
    }
    void TearDown() override
    {
        // The held elements go before the device and the base fixture are torn down.
        m_held.reset();
        g_SpriteCullDisabled = false;
        // The built-in font's glyph pages belong to this device.
        GR_Text_Shutdown();
        OffscreenGraphics::TearDown();
    }
    // Blue wherever the stencil is still 0.
    void FillWhereStencilIsZero()
    {
        // The push and pop keep the stencil settings inside this helper, so the state a test
        // checks or draws with next is the one it had before.
        g_RenderStateManager.PushState();
        g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 1);
        g_RenderStateManager.SetRenderState(RS_STENCILFUNC, 3); // equal
        g_RenderStateManager.SetRenderState(RS_STENCILREF, 0);
        g_RenderStateManager.SetRenderState(RS_STENCILPASS, 1); // keep
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(5, nullptr, VERTEX_FORMAT_COLOUR, 4));
        const float s = float(kSize);
        v[0] = {0, 0, 0, kBlue};
        v[1] = {s, 0, 0, kBlue};
        v[2] = {0, s, 0, kBlue};
        v[3] = {s, s, 0, kBlue};
        // The quad has to be flushed while the stencil test is still set; after PopState it could
        // be drawn without the test and paint everything blue.
        VertexBuilder_Flush();
        g_RenderStateManager.PopState(false);
    }
};

TEST_F(StencilClips, AClipMasksSubjectShowsOnlyWhereItsMaskDrew)
{
    SquareSprite mask(8, 0xFFFFFFFFu);
    SquareSprite subject(16, kRed);
    CSprite* table[2] = {&mask.sprite, &subject.sprite};
    const SpriteTableScope scope(table, 2);
    auto* sequence = new CSequence;
    sequence->m_length = 10;
    CSequenceBaseTrack* clip = Sequence_AddTrack(sequence, TRACK_CLIP_MASK);
    CSequenceBaseTrack* maskPart = Sequence_AddSubTrack(clip, TRACK_CLIP_MASK_MASK);
    CSequenceBaseTrack* subjectPart = Sequence_AddSubTrack(clip, TRACK_CLIP_MASK_SUBJECT);
    // The sprite indices point into the table above: 0 is the 8 pixel white mask, 1 the 16 pixel
    // red subject.
    Sequence_AddKey<CGraphicTrackKey>(Sequence_AddSubTrack(maskPart, TRACK_GRAPHIC), 0, 10)->m_spriteIndex = 0;
    Sequence_AddKey<CGraphicTrackKey>(Sequence_AddSubTrack(subjectPart, TRACK_GRAPHIC), 0, 10)->m_spriteIndex = 1;
    // Nodes with identity transforms, in step with the tracks.
    TrackEvalNode* nodes[5];
    for (TrackEvalNode*& node : nodes) {
        node = new TrackEvalNode;
        GRMatrix identity;
        Matrix_Identity(&identity);
        std::memcpy(node->m_values.matrix, identity.m, sizeof identity.m);
    }
    // The node tree repeats the track tree: node 0 is the clip, 1 and 2 are its mask and subject
    // parts, 3 and 4 the graphics under them.
    TrackEvalNode* clipNode = nodes[0];
    clipNode->m_firstChild = nodes[1];
    nodes[1]->m_next = nodes[2];
    nodes[1]->m_firstChild = nodes[3];
    nodes[2]->m_firstChild = nodes[4];
    CLayer layer{};
    auto* element = m_held->New<CLayerSequenceElement>(ELEMENT_SEQUENCE);
    const int32_t depth = g_RenderStateManager.StackDepth();

    Render_DrawSequenceTracks(Rect2{0, 0, kSize, kSize}, &layer, element, clipNode, 5, 5, 1, clip, sequence);
    // (4, 4) lies in both squares and (12, 12) only in the subject's, so a missing clip would turn
    // the second pixel red, and a mask drawn in colour would turn the first one white.
    EXPECT_EQ(Pixel(4, 4), kRed) << "the subject where the mask drew; the mask itself is not seen";
    EXPECT_EQ(Pixel(12, 12), kBlack) << "no subject outside the mask";
    EXPECT_EQ(g_RenderStateManager.StackDepth(), depth);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_STENCILENABLE), 0);
    FillWhereStencilIsZero();
    EXPECT_EQ(Pixel(4, 4), kBlue) << "the undo pass took the mask out of the stencil";
    EXPECT_EQ(Pixel(12, 12), kBlue);
}

TEST_F(StencilClips, TextPastItsFrameShowsOnlyInsideItAndTheStencilIsWipedAfter)
{
    TextDrawValues values;
    values.frameWidth = 20;
    values.frameHeight = 40;
    // The text is far wider than its frame: glyphs show inside the frame
    // (one pixel past its size is still inside) and none right of it.
    Render_DrawText("WWWWWWWW", values);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < kSize; ++y) {
        // Columns 0 to 21 count as inside: the frame is 20 wide, and column 21 is the last one the
        // clip may let through.
        for (int x = 0; x < kSize; ++x) (x <= 21 ? inside : outside) += Pixel(x, y) != kBlack ? 1 : 0;
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    FillWhereStencilIsZero();
    int left = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) left += Pixel(x, y) != kBlue ? 1 : 0;
    // The fill covers the whole target, glyph pixels included, so a single pixel that is not blue
    // means the clip left a stencil value behind.
    EXPECT_EQ(left, 0) << "pixels whose stencil the clip left set";
}

} // namespace
