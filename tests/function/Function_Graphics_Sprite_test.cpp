// The sprite drawing built-ins and their direct forms on the capture back
// end: which frame a negative sub-image draws, the kind checks and their
// messages, draw_self's one-time frame carry, the texture and target direct
// forms, the four-colour draws' alpha bytes and rotation threshold, and the
// debugger's surface lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/TestModule.h"
#include "common/BuiltinCall.h"
#include "common/ScriptErrorCapture.h"
#include "debug/Debug_Main.h"
#include "function/Function_Graphics.h"
#include "function/Function_Graphics_Sprite.h"
#include "function/Function_Graphics_Surface.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

using testing::HasSubstr;

// Sprite 0: two 4 x 4 frames side by side on one 8 x 4 page, origin (0, 0).
class SpriteBuiltins : public CaptureGraphics {
protected:
    // The run is reset before the device comes up, and the built-ins are registered after the
    // sprite and its table are in place. The events are cleared last, so the batches a test counts
    // are its own.
    void SetUp() override
    {
        TestRun_Reset(true);
        CaptureGraphics::SetUp();
        uint32_t pixels[8 * 4] = {};
        const int16_t page = int16_t(TexturePage_CreateFromPixels(8, 4, pixels, sizeof(pixels), 6, 0));
        // The frames start at x = 0 and x = 4 on the page, which is u = 0 and u = 0.5. DrawnFrame
        // tells them apart by this.
        for (int16_t i = 0; i < 2; ++i) m_entries[i] = {int16_t(4 * i), 0, 4, 4, 0, 0, 4, 4, 4, 4, page};
        m_frames[0] = &m_entries[0];
        m_frames[1] = &m_entries[1];
        m_sprite.m_name = "spr";
        m_sprite.m_numb = 2;
        m_sprite.m_width = m_sprite.m_height = 4;
        m_sprite.m_boundingRadius = 4;
        // The sprite borrows the fixture's arrays and does not own them. TearDown sets the pointer
        // to null again before the sprite is destroyed.
        m_sprite.m_frameEntries = m_frames;
        m_sprite.m_frameEntryCount = 2;
        m_table = &m_sprite;
        // The table has one slot, so index 0 is the only valid sprite, and 4 or 5 in the tests
        // below stand for missing ones.
        g_SpriteTable = {&m_table, 1};
        m_instance = new CInstance(10, 10, 100001, 0, false);
        m_instance->i_spriteindex = 0;
        Register();
        device->ClearEvents();
    }
    void TearDown() override
    {
        Function_Clear();
        delete m_instance;
        g_SpriteTable = {nullptr, 0};
        m_sprite.m_frameEntries = nullptr;
        CaptureGraphics::TearDown();
        TestRun_Reset(false);
    }
    // The frame the last batch's first vertex samples (0 or 1).
    int32_t DrawnFrame()
    {
        // Vertices wait in the builder until it is flushed; without this the last draw would not
        // be among the batches yet.
        VertexBuilder_Flush();
        if (device->BatchCount() == 0) return -1;
        const CaptureBatch& batch = device->Batch(device->BatchCount() - 1);
        Vertex24 first;
        std::memcpy(&first, batch.vertices, sizeof(first));
        // The first vertex has u = 0 / 8 = 0 for frame 0 and 4 / 8 = 0.5 for frame 1, so 0.25 lies
        // between them.
        return first.u < 0.25f ? 0 : 1;
    }
    int32_t Batches()
    {
        VertexBuilder_Flush();
        return device->BatchCount();
    }
    // A quad is two triangles, six vertices, and is read from the end of the last batch because
    // several quads may share one. Something must have been drawn, since there is no check for an
    // empty batch list.
    std::vector<Vertex24> LastQuad()
    {
        VertexBuilder_Flush();
        const CaptureBatch& batch = device->Batch(device->BatchCount() - 1);
        std::vector<Vertex24> v(6);
        std::memcpy(v.data(), batch.vertices + batch.bytes - 6 * int32_t(sizeof(Vertex24)), 6 * sizeof(Vertex24));
        return v;
    }
    static void Register()
    {
        Function_Clear();
        Graphics_InitFunctions();
    }
    // The run's reset after an error empties the built-in table too.
    std::string RaisedBy(const std::function<void()>& code)
    {
        const std::string error = ScriptError_Capture(code);
        // Done whether or not an error was raised, so a test can go on calling built-ins by name
        // after each capture.
        TestRun_Reset(true);
        Register();
        return error;
    }

    // The sprite and the global table point into these members, so they have to stay in place for
    // the whole test.
    TexturePageEntry m_entries[2];
    const TexturePageEntry* m_frames[2];
    CSprite m_sprite;
    CSprite* m_table = nullptr;
    CInstance* m_instance = nullptr;
};

std::vector<RValue> RealArgs(const std::vector<double>& values)
{
    std::vector<RValue> out;
    for (double v : values) out.push_back(RealValue(v));
    return out;
}

// Passes the instance as both self and other. Builtin_Call has no parameter for an instance, so
// draws that depend on one go through here.
void CallWithSelf(BuiltinHandler handler, CInstance* self, std::vector<RValue> args)
{
    RValue result;
    Value_InitReal(&result, 0);
    handler(result, self, self, int32_t(args.size()), args.data());
}

TEST_F(SpriteBuiltins, ANegativeSubImageIsTheInstancesImageIndexAndGoesOnUnchangedElsewhere)
{
    // Both image indices are tried because 1 alone proves little: wrapping -1 would also give the
    // last frame, which is 1.
    m_instance->i_imageindex = 1;
    CallWithSelf(F_DrawSprite, m_instance, RealArgs({0, -1, 0, 0}));
    EXPECT_EQ(DrawnFrame(), 1);
    m_instance->i_imageindex = 0;
    CallWithSelf(F_DrawSprite, m_instance, RealArgs({0, -1, 0, 0}));
    EXPECT_EQ(DrawnFrame(), 0);
    // Without an instance -1 reaches the sprite, whose wrap takes the last frame.
    Builtin_Call("draw_sprite", RealArgs({0, -1, 0, 0}));
    EXPECT_EQ(DrawnFrame(), 1);
}

TEST_F(SpriteBuiltins, TheDirectFormsRefuseANegativeSubImageOutsideAnInstance)
{
    EXPECT_THAT(RaisedBy([] { F_DrawSprite_Direct(nullptr, 0, -1, 0, 0); }),
                HasSubstr(":\ndraw_sprite() can only be called with a negative index from an instance\n"));
    EXPECT_THAT(RaisedBy([] { F_DrawSpriteExt_Direct(nullptr, 0, -1, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }),
                HasSubstr(":\ndraw_sprite_ext() can only be called with a negative index from an instance\n"));
    // Sprite 5 lies outside the one-slot table, so this fails on the sprite and not on the
    // sub-image, which is a valid 0 here.
    EXPECT_THAT(RaisedBy([] { F_DrawSprite_Direct(nullptr, 5, 0, 0, 0); }), HasSubstr(":\nUnable to render sprite 5\n"));
    EXPECT_THAT(RaisedBy([] { F_DrawSelf_Direct(nullptr); }), HasSubstr(":\ndraw_self() can only be called from an instance\n"));
    // The refusals come before any drawing, so no batch may exist yet. The same call with an
    // instance then draws its frame 1.
    EXPECT_EQ(Batches(), 0);
    m_instance->i_imageindex = 1;
    F_DrawSprite_Direct(m_instance, 0, -1, 0, 0);
    EXPECT_EQ(DrawnFrame(), 1);
}

TEST_F(SpriteBuiltins, TheTextureDirectFormGivesTheFramesPlacement)
{
    RValue result = RealValue(0);
    // Sub-image 3 of a two-frame sprite wraps to 3 - 2 = 1. The result points at the sprite's own
    // page entry and not at a copy.
    F_SpriteGetTexture_Direct(result, 0, 3);
    ASSERT_EQ(Value_Kind(&result), VALUE_PTR);
    EXPECT_EQ(result.ptr, &m_entries[1]);
    const struct {
        int32_t kind;
        int32_t sprite;
        const char* message;
    } kCases[] = {
        {3, 0, "sprite_get_texture: not supported for vector sprites"},
        {2, 0, "sprite_get_texture: not supported for skeleton based sprites"},
        {0, 4, "Trying to get texture from non-existing sprite."},
    };
    for (const auto& c : kCases) {
        // The first two rows change the kind of a valid sprite. The last sets it back to 0 and
        // asks for index 4, so only the missing sprite can be the cause.
        m_sprite.m_kind = c.kind;
        EXPECT_THAT(RaisedBy([&] { F_SpriteGetTexture_Direct(result, c.sprite, 0); }), HasSubstr(std::string(":\n") + c.message + "\n"));
    }
}

// A depth id of -1 is the surface's own depth.
TEST_F(SpriteBuiltins, TheTargetDirectFormBindsTheSurfacesOwnDepth)
{
    const int32_t id = Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(F_SurfaceSetTarget_Direct(id, -1));
    EXPECT_EQ(Surface_GetTarget(), id);
    EXPECT_EQ(Surface_GetTargetDepth(), id);
    EXPECT_TRUE(Surface_ResetTarget());
    // No surface has this id, so the call has to raise an error and the captured text cannot be
    // empty.
    EXPECT_FALSE(RaisedBy([&] { EXPECT_FALSE(F_SurfaceSetTarget_Direct(id + 100, -1)); }).empty());
    Surface_Free(id, true);
}

TEST_F(SpriteBuiltins, DrawSelfDrawsTheWrapCarryOnce)
{
    // Index 0 plus a carry of 1 draws frame 1. The first draw uses the carry up, so the second
    // falls back to frame 0.
    m_instance->i_imageindex = 0;
    m_instance->i_imageWrapCarry = 1;
    F_DrawSelf_Direct(m_instance);
    EXPECT_EQ(DrawnFrame(), 1);
    F_DrawSelf_Direct(m_instance);
    EXPECT_EQ(DrawnFrame(), 0);
    EXPECT_EQ(g_DrawingInstance, nullptr);
}

TEST_F(SpriteBuiltins, DrawSpriteExtPutsThePreviousDrawingInstanceBack)
{
    // A drawing instance set by an outer draw must survive a nested one. The global is cleared at
    // the end because this object lives on the stack.
    CInstance previous(0, 0, 100002, 0, false);
    g_DrawingInstance = &previous;
    CallWithSelf(F_DrawSpriteExt, m_instance, RealArgs({0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}));
    EXPECT_EQ(g_DrawingInstance, &previous);
    g_DrawingInstance = nullptr;
}

TEST_F(SpriteBuiltins, KindChecksReportEachBuiltinsOwnMessage)
{
    const std::vector<double> part = {0, 0, 0, 0, 2, 2, 0, 0};
    const std::vector<double> general = {0, 0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1};
    const std::vector<double> pos = {0, 0, 0, 0, 4, 0, 4, 4, 0, 4, 1};
    const std::vector<double> stretched = {0, 0, 0, 0, 8, 8};
    // Kinds 1 and 3 are both reported as vector sprites, 2 as skeleton based, and 0 is an ordinary
    // bitmap. Support differs between built-ins: draw_sprite_stretched accepts kind 3, which
    // draw_sprite_part and draw_sprite_pos refuse.
    const struct {
        int32_t kind;
        const char* name;
        std::vector<double> args;
        const char* message; // "" for a draw
    } kCases[] = {
        {3, "draw_sprite_part", part, "draw_sprite_part: not supported for vector sprites"},
        {1, "draw_sprite_general", general, "draw_sprite_general: not supported for vector sprites"},
        {2, "draw_sprite_general", general, "draw_sprite_general: not supported for skeleton based sprites"},
        {2, "draw_sprite_part", part, "draw_sprite_part: not supported for skeleton based sprites"},
        {3, "draw_sprite_pos", pos, "draw_sprite_pos: not supported for vector sprites"},
        {2, "draw_sprite_pos", pos, "draw_sprite_pos: not supported for skeleton based sprites"},
        {2, "draw_sprite_stretched", stretched, "draw_sprite_stretched: not supported for skeleton based sprites"},
        {3, "draw_sprite_stretched", stretched, ""},
        {0, "draw_sprite_part", part, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name + std::string(" kind ") + std::to_string(c.kind));
        m_sprite.m_kind = c.kind;
        // Each call goes through the table by name, which works row after row because RaisedBy
        // registers the built-ins again.
        const std::string error = RaisedBy([&] { Builtin_Call(c.name, RealArgs(c.args)); });
        if (*c.message == 0)
            EXPECT_EQ(error, "");
        else
            EXPECT_THAT(error, HasSubstr(std::string(":\n") + c.message + "\n"));
    }
}

// Without a room there is nothing to tile over: nothing drawn, nothing
// said, not even for a sprite the tiled forms refuse.
TEST_F(SpriteBuiltins, TiledFormsDoNothingWithoutARoom)
{
    // Kind 2 is refused inside a room, so its silence here shows that the room is checked before
    // the kind.
    for (int32_t kind : {0, 2}) {
        m_sprite.m_kind = kind;
        EXPECT_EQ(RaisedBy([] { Builtin_Call("draw_sprite_tiled", RealArgs({0, 0, 0, 0})); }), "") << kind;
        EXPECT_EQ(RaisedBy([] { Builtin_Call("draw_sprite_tiled_ext", RealArgs({0, 0, 0, 0, 1, 1, 0xFFFFFF, 1})); }), "") << kind;
    }
    EXPECT_EQ(Batches(), 0);
}

// In a room a skeleton sprite is refused, a bitmap one repeats over it.
TEST_F(SpriteBuiltins, TiledFormsInARoomCheckTheKindAndDraw)
{
    CRoom room;
    room.m_width = 16;
    room.m_height = 8;
    // The room is a local object, so the global has to be put back before the test returns.
    CRoom* saved = g_RunRoom;
    g_RunRoom = &room;
    m_sprite.m_kind = 2;
    EXPECT_THAT(RaisedBy([] { Builtin_Call("draw_sprite_tiled_ext", RealArgs({0, 0, 0, 0, 1, 1, 0xFFFFFF, 1})); }),
                HasSubstr(":\ndraw_sprite_tiled_ext: not supported for skeleton based sprites\n"));
    m_sprite.m_kind = 0;
    EXPECT_EQ(RaisedBy([] { Builtin_Call("draw_sprite_tiled", RealArgs({0, 0, 0, 0})); }), "");
    EXPECT_GT(Batches(), 0);
    g_RunRoom = saved;
}

// An 8 x 8 surface tiled from (0, 0) over a 16 x 8 room: two tiles; none
// without a room.
TEST_F(SpriteBuiltins, SurfaceTilesCoverTheRoom)
{
    const RValue id = Builtin_Call("surface_create", RealArgs({8, 8}));
    // Drops whatever creating the surface recorded, so that the count of 0 below speaks for the
    // tiled draw alone.
    device->ClearEvents();
    EXPECT_EQ(RaisedBy([&] { Builtin_Call("draw_surface_tiled", {id, RealValue(0), RealValue(0)}); }), "");
    EXPECT_EQ(Batches(), 0);
    CRoom room;
    room.m_width = 16;
    room.m_height = 8;
    CRoom* saved = g_RunRoom;
    g_RunRoom = &room;
    Builtin_Call("draw_surface_tiled", {id, RealValue(0), RealValue(0)});
    g_RunRoom = saved;
    int32_t vertices = 0;
    // Two tiles of six vertices make 12. Vertices are summed over the batches because tiles may
    // share one, so the number of batches says nothing about the number of tiles.
    for (int32_t i = 0; i < Batches(); ++i) vertices += device->Batch(i).vertexCount;
    EXPECT_EQ(vertices, 12);
    Builtin_Call("surface_free", {id});
}

TEST_F(SpriteBuiltins, FourColourDrawsRoundTheEntrysAlphaAndTruncateThePages)
{
    const uint32_t white[4] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    // An alpha of 0.5 is 127.5 out of 255. The entry form rounds it to 128, while the page form
    // below cuts it to 127.
    GR_TPE_DrawGeneral(&m_entries[0], 0, 0, 4, 4, 0, 0, 1, 1, 0, white, 0.5f);
    EXPECT_EQ(LastQuad()[0].colour >> 24, 128u);
    GR_TexturePage_DrawGeneral(m_entries[0].page, 0, 0, 4, 4, 0, 0, 1, 1, 0, white, 0.5f);
    EXPECT_EQ(LastQuad()[0].colour >> 24, 127u);
    // 0.0005 radians turns a general draw (its threshold is 0.0001) but not
    // an ordinary one (0.001).
    GR_TPE_DrawGeneral(&m_entries[0], 0, 0, 4, 4, 0, 0, 1, 1, 0.0005f, white, 1);
    // The second vertex has y = 0 when unrotated. A turn of 0.0005 over a width of 4 moves it by
    // about 0.002, so any y other than 0 means the rotation was applied.
    EXPECT_NE(LastQuad()[1].y, 0.0f);
    GR_TPE_DrawExt(&m_entries[0], 0, 0, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 1);
    EXPECT_EQ(LastQuad()[1].y, 0.0f);
}

TEST_F(SpriteBuiltins, SurfaceLinesReachTheDebuggerEventList)
{
    g_DebugEventListEnabled = true;
    Debug_ClearEvents();
    const RValue id = Builtin_Call("surface_create", RealArgs({64, 64}));
    // The built-in returns a reference value, and the event text shows the plain index inside it.
    const int32_t n = Value_RefIndex(&id);
    Builtin_Call("surface_free", {id});
    g_DebugEventListEnabled = false;
    // Logging is off by now, so this surface adds no line and the count stays at two.
    Builtin_Call("surface_create", RealArgs({8, 8}));
    ASSERT_EQ(Debug_GetEventCount(), 2);
    int32_t kind = 0;
    EXPECT_EQ(std::string(Debug_GetEvent(0, &kind)), "Create 64x64 surface (id " + std::to_string(n) + ")");
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(std::string(Debug_GetEvent(1, nullptr)), "Free surface (id " + std::to_string(n) + ")");
    Debug_ClearEvents();
}

} // namespace
