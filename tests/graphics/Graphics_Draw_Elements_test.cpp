// Layer elements and sequence tracks on the capture back end: which tile
// cells a tile map hands to the batch, when text is clipped and what the
// clip leaves behind, where aligned text and sequence elements are placed,
// and which tracks of a sequence draw with which evaluation node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "background/Background_Main.h"
#include "code/TestModule.h"
#include "common/HeldElements.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFile.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics/SquareSprite.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "room/Room_Layers.h"
#include "common/SequenceFixture.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// The visible areas in the tile map cases are worked out from this size, so changing it changes
// the expected tile counts.
constexpr int32_t kTile = 16;

// Draws elements on the capture device and hands back the batches or vertices that resulted.
// Culling, depth, backgrounds and sequences are global, so they are reset around each test.
class ElementDrawing : public CaptureGraphics {
protected:
    // Optional so that it can be created after the module and the device are up and emptied before
    // they go, which a plain member's lifetime would not allow.
    std::optional<CHeldElements> m_held;

    void SetUp() override
    {
        TestRun_Reset(true);
        CaptureGraphics::SetUp();
        m_held.emplace();
        g_SpriteCullDisabled = false;
        g_DrawDepth = 0;
    }
    void TearDown() override
    {
        // The elements are released first, while the tile sets and sequences they refer to by
        // index still exist.
        m_held.reset();
        Background_Free();
        g_SequenceManager.Clear();
        g_SpriteCullDisabled = false;
        // The built-in font's glyph pages belong to this device.
        GR_Text_Shutdown();
        CaptureGraphics::TearDown();
        TestRun_Reset(false);
    }

    // Tile set 0: four 16 x 16 tiles in two columns on a page of its own;
    // the frame table shows tile 3 as nothing.
    void LoadTileSet()
    {
        // Four tiles allow the indices 0 to 3, and the frame table maps each index to the tile
        // shown. Entry 3 is 0, which draws nothing.
        datafile::TileSetRecord record;
        record.tileWidth = record.tileHeight = kTile;
        record.columns = 2;
        record.tileCount = 4;
        record.frameTable = {0, 1, 2, 0};
        datafile::DataFile file;
        datafile::Backgrounds_AddChunk(file, {record});
        m_tileData = file.Build();
        // The loader gets the chunk's data at byte 16, its length from the word at byte 12, and
        // the whole file besides. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(Background_LoadChunk(m_tileData.data() + 16, datafile::ReadU32(m_tileData, 12), m_tileData.data(),
                                         int64_t(m_tileData.size())));
        std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFFu);
        CBackground* tileset = Background_Get(0);
        // The page is 32 x 32, just enough for two columns and two rows of 16-pixel tiles. Its
        // size is copied to the tile set by hand.
        tileset->m_page = TexturePage_CreateFromPixels(32, 32, pixels.data(), int32_t(pixels.size() * 4), 6, 0);
        tileset->m_width = tileset->m_height = 32;
    }
    // Makes a map on tile set 0 with the same word in every cell. m_held keeps the element until
    // teardown, so callers do not delete it.
    CLayerTilemapElement* NewMap(int32_t width, int32_t height, uint32_t word)
    {
        auto* map = m_held->New<CLayerTilemapElement>(ELEMENT_TILEMAP);
        map->m_tilesetIndex = 0;
        // Resizing must come before the loop, because it provides the width * height cells that
        // the loop fills.
        Tilemap_Resize(map, width, height);
        for (int32_t i = 0; i < width * height; ++i) map->m_cells[i] = word;
        return map;
    }
    // Batches drawn since the last call, flushed.
    std::vector<CaptureBatch> Batches()
    {
        // Geometry still waiting in the vertex builder is not yet a batch on the device, so
        // without the flush it would be missed here and counted for the next draw.
        VertexBuilder_Flush();
        std::vector<CaptureBatch> out;
        for (int32_t i = 0; i < device->BatchCount(); ++i) {
            CaptureBatch batch = device->Batch(i);
            batch.vertices = nullptr; // the device frees its copies on clearing
            out.push_back(batch);
        }
        // Clearing is what limits the next call to batches drawn after this one.
        device->ClearEvents();
        return out;
    }
    // Takes the batches as it counts them, so a second call without drawing in between returns 0.
    int32_t VertexCount()
    {
        int32_t n = 0;
        for (const CaptureBatch& batch : Batches()) n += batch.vertexCount;
        return n;
    }
    std::vector<uint8_t> m_tileData;
};

TEST_F(ElementDrawing, ATileMapHandsTheBatchOnlyTheCellsOverTheVisibleAreaWhileCulling)
{
    LoadTileSet();
    // Tiles are 16 pixels, so the area from 40 to 80 covers indices 40 / 16 = 2 to 80 / 16 = 5
    // both ways, which is 4 x 4 = 16 tiles. A 10 x 10 map ends at pixel 160, so an area starting
    // at 200 misses it.
    const struct {
        const char* title;
        bool cullOff;
        GRVisibleArea area;
        int32_t width, height;
        int32_t tiles;
    } cases[] = {
        {"culled to rows and columns 2..5", false, {40, 40, 80, 80}, 10, 10, 16},
        {"culling off draws every cell", true, {40, 40, 80, 80}, 10, 10, 100},
        {"an area past the map draws nothing", false, {200, 200, 300, 300}, 10, 10, 0},
        // More cells than one block of batch vertices: what the last block
        // did not fill is given back, not drawn.
        {"several blocks", true, {0, 0, 0, 0}, 60, 50, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        g_SpriteCullDisabled = c.cullOff;
        g_VisibleArea = c.area;
        CLayerTilemapElement* map = NewMap(c.width, c.height, 1);
        Render_DrawTilemap(nullptr, map, 0, 0, 0);
        // Each tile is two separate triangles, hence six vertices.
        EXPECT_EQ(VertexCount(), c.tiles * 6);
    }
}

TEST_F(ElementDrawing, EmptyMaskedUnknownAndFrameTableZeroTilesDrawNothing)
{
    LoadTileSet();
    // With culling off the visible area plays no part, so a count of 0 can only come from the tile
    // word, the mask or the frame table.
    g_SpriteCullDisabled = true;
    // 0x10000000 is not zero but its index part is. 1 & 0x7FFFFFFE is 0, which makes the tile
    // empty. Index 4 equals the tile count and is the first one out of range.
    const struct {
        const char* title;
        uint32_t word;
        uint32_t dataMask;
        int32_t vertices;
    } cases[] = {
        {"tile 1", 1, 0x7FFFFFFF, 6},
        {"index 0", 0x10000000, 0x7FFFFFFF, 0},
        {"an index the map's mask clears", 1, 0x7FFFFFFE, 0},
        {"an index past the tile count", 4, 0x7FFFFFFF, 0},
        {"a frame-table entry of 0", 3, 0x7FFFFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CLayerTilemapElement* map = NewMap(1, 1, c.word);
        // The mask is set after the cell was filled, so it takes effect when the map is drawn and
        // not when cells are written.
        map->m_dataMask = c.dataMask;
        Render_DrawTilemap(nullptr, map, 0, 0, 0);
        EXPECT_EQ(VertexCount(), c.vertices);
    }
}

// Tiles of an old-style tile list and single tile elements draw a part of
// their sprite where they touch the visible rectangle, at the layer's
// offset, and not at all when hidden.
TEST_F(ElementDrawing, OldStyleAndSingleTilesDrawWhenShownAndTouchingTheView)
{
    SquareSprite square(16, 0xFFFFFFFFu);
    // The table has a single entry, so index 0 is the square and the index 3 used below has no
    // sprite.
    CSprite* table[1] = {&square.sprite};
    const SpriteTableScope scope(table, 1);
    CLayer layer{};
    layer.m_xOffset = 100;
    // The tile's own position is compared with this rectangle, before the layer's offset is added:
    // a tile at x 10 is drawn at 110, past the right edge of 64, and still counts as inside.
    const Rect2 visible{0, 0, 64, 48};
    // The edge itself belongs to the view: x 64 is drawn and x 65 is not.
    const struct {
        const char* title;
        float x, y;
        bool shown;
        int32_t sprite;
        int32_t vertices;
    } cases[] = {
        {"inside", 10, 10, true, 0, 6},
        {"touching the right edge", 64, 10, true, 0, 6},
        {"past the right edge", 65, 10, true, 0, 0},
        {"hidden", 10, 10, false, 0, 0},
        {"without its sprite", 10, 10, true, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto* list = m_held->New<CLayerOldTilemapElement>(ELEMENT_OLD_TILEMAP);
        CLayerTileBlock* block = Layer_NewTileBlock();
        block->tiles[0] = CLayerTileEntry{c.x, c.y, c.sprite, 4, 4, 8, 8, 1, 1, 0xFFFFFFFF, 1, c.shown};
        // A part of 8 x 8 pixels is taken at (4, 4), inside the 16 x 16 sprite, so the tile shows
        // neither the whole sprite nor its corner.
        block->count = 1;
        // The list needs both ends set, and with one block they are the same.
        list->m_firstBlock = list->m_lastBlock = block;
        Render_DrawElementOfKind(visible, &layer, list);
        // Taking the vertices empties the capture, so the single tile drawn next is counted on its
        // own.
        const std::vector<Vertex24> listed = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(int32_t(listed.size()), c.vertices);
        if (!listed.empty()) {
            EXPECT_FLOAT_EQ(listed[0].x, 100 + c.x) << "at the layer's offset";
        }
        // The same case again as a single tile element, which must agree with the tile list on
        // when to draw.
        auto* tile = m_held->New<CLayerTileElement>(ELEMENT_TILE);
        tile->m_tileVisible = c.shown;
        tile->m_spriteIndex = c.sprite;
        tile->m_x = c.x;
        tile->m_y = c.y;
        tile->m_width = tile->m_height = 8;
        Render_DrawElementOfKind(visible, &layer, tile);
        EXPECT_EQ(int32_t(TakeDrawnVertices<Vertex24>().size()), c.vertices);
        // The element stays in m_held until teardown, so it is unlinked from the block before the
        // block is freed and keeps no pointer to released memory.
        list->m_firstBlock = list->m_lastBlock = nullptr;
        Layer_FreeTileBlock(block);
    }
}

// A sprite element draws once at its position plus the layer's offset,
// scaled and turned; tiled, it repeats along its row over the view.
TEST_F(ElementDrawing, ASpriteElementDrawsOnceOrRepeatsAlongItsRowWhenTiled)
{
    SquareSprite square(16, 0xFFFFFFFFu);
    CSprite* table[1] = {&square.sprite};
    const SpriteTableScope scope(table, 1);
    // Set to the same area as the rectangle passed to the draw calls, so both views agree on what
    // the tiled row has to cover.
    g_VisibleArea = GRVisibleArea{0, 0, 64, 48};
    CLayer layer{};
    layer.m_xOffset = 3;
    auto* element = m_held->New<CLayerSpriteElement>(ELEMENT_SPRITE);
    element->m_spriteIndex = 0;
    element->m_x = 5;
    element->m_y = 8;
    element->m_xscale = 2;
    Render_DrawElementOfKind(Rect2{0, 0, 64, 48}, &layer, element);
    std::vector<Vertex24> drawn = TakeDrawnVertices<Vertex24>();
    ASSERT_EQ(drawn.size(), 6u);
    // Position 5 plus the layer's offset 3 gives x 8. The y is the element's own 8, as the layer
    // has no vertical offset.
    EXPECT_FLOAT_EQ(drawn[0].x, 8);
    EXPECT_FLOAT_EQ(drawn[0].y, 8);
    EXPECT_FLOAT_EQ(drawn[1].x, 8 + 32) << "twice as wide";
    element->m_tileH = true;
    // Back at scale 1 a copy is 16 pixels wide, so a view of 64 needs at least 4 copies of 6
    // vertices. Extra copies over the edges are allowed.
    element->m_xscale = 1;
    Render_DrawElementOfKind(Rect2{0, 0, 64, 48}, &layer, element);
    drawn = TakeDrawnVertices<Vertex24>();
    ASSERT_GE(drawn.size(), 4u * 6u) << "the row of the view is covered";
    // 8 and 8 + 16 = 24 are the top and bottom of the one row. Any other y would mean that the
    // sprite also repeats downwards.
    for (const Vertex24& v : drawn) EXPECT_TRUE(v.y == 8 || v.y == 24) << v.y;
}

// ---- text ----------------------------------------------------------------------

// The nine render states a clip uses.
const int32_t kClipStates[] = {RS_STENCILREF,   RS_STENCILENABLE,   RS_STENCILFUNC, RS_STENCILPASS, RS_COLORWRITEENABLE,
                               RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHAREF,    RS_ALPHAFUNC};

// The values come in the order of kClipStates, so two snapshots can be compared as whole vectors.
std::vector<int32_t> ClipStates()
{
    std::vector<int32_t> values;
    for (int32_t state : kClipStates) values.push_back(g_RenderStateManager.GetRenderState(state));
    return values;
}

// Strips of the 16-byte format are the clip's frame; the text is textured.
int32_t FrameStrips(const std::vector<CaptureBatch>& batches)
{
    int32_t n = 0;
    for (const CaptureBatch& batch : batches) n += batch.kind == 5 && batch.formatCode == VERTEX_FORMAT_COLOUR ? 1 : 0;
    return n;
}

TEST_F(ElementDrawing, TextIsClippedOnlyWhenItPassesItsFrameByMoreThanTwoPixels)
{
    const char* text = "WWW WWW";
    float width = 0, height = 0;
    // The text is measured first and the frames are derived from the result, so the cases hold
    // whatever size the font gives.
    GR_Text_MeasureItem(text, -1, TextItemSpacing{0, 0, 0}, &width, &height);
    // Keeps width - 3 above 1. A frame width of -1 stands for no frame, so a very narrow text
    // could otherwise turn a clipping case into an unclipped one.
    ASSERT_GT(width, 4);
    // An overhang of exactly 2 pixels is still let through and 3 is not, in either direction. A
    // clip adds two strips of its own to the batches.
    const struct {
        const char* title;
        float frameWidth, frameHeight;
        int32_t strips;
    } cases[] = {
        {"no frame", -1, -1, 0},
        {"2 pixels narrower and lower", width - 2, height - 2, 0},
        {"3 pixels narrower", width - 3, height, 2},
        {"3 pixels lower", width, height - 3, 2},
    };
    // Alpha testing on before the clip stays on with its own reference.
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Taken anew for each case, just before drawing, so a state left changed by one case is
        // reported there and not again in the next.
        const std::vector<int32_t> before = ClipStates();
        TextDrawValues values;
        values.frameWidth = c.frameWidth;
        values.frameHeight = c.frameHeight;
        Render_DrawText(text, values);
        const std::vector<CaptureBatch> batches = Batches();
        EXPECT_EQ(FrameStrips(batches), c.strips);
        // Strips are counted among the batches, so at least one batch more than the strips has to
        // be the text.
        EXPECT_GT(int32_t(batches.size()), c.strips) << "the text itself is drawn";
        EXPECT_EQ(ClipStates(), before) << "every clip state is put back";
    }
}

TEST_F(ElementDrawing, ATextElementsOriginPlacesItsBoxAroundItsPosition)
{
    // The frame is 20 x 10. Origin 4 moves the box back by half of it, 100 - 10 and 50 - 5, and
    // origin 8 by all of it, 100 - 20 and 50 - 10.
    const struct {
        int32_t origin;
        float x, y;
    } cases[] = {{0, 100, 50}, {4, 90, 45}, {8, 80, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        auto* element = m_held->New<CLayerTextElement>(ELEMENT_TEXT);
        element->m_text = "A";
        element->m_x = 100;
        element->m_y = 50;
        element->m_frameWidth = 20;
        element->m_frameHeight = 10;
        element->m_origin = c.origin;
        Render_DrawTextElement(Rect2{0, 0, 200, 200}, nullptr, element);
        const std::vector<CaptureBatch> batches = Batches();
        ASSERT_FALSE(batches.empty());
        // Elements 12 and 13 of a matrix are its x and y translation. The element is placed by the
        // matrix in force when its batch is drawn, which the capture keeps with the batch.
        EXPECT_FLOAT_EQ(batches.back().matrices[2][12], c.x);
        EXPECT_FLOAT_EQ(batches.back().matrices[2][13], c.y);
        // m_text points at a string literal, so it is cleared before m_held releases the element.
        element->m_text = nullptr;
    }
    float world[16];
    GR_Matrix_Get(MATRIX_WORLD, world);
    EXPECT_EQ(world[12], 0) << "the world matrix is put back";
}

// ---- sequences ---------------------------------------------------------------------

// A sequence of text tracks, each key showing "A" over the whole length;
// a track is drawn at its node's translation.
class SequenceDrawing : public ElementDrawing {
protected:
    // Adds a track to a sequence or below another track, depending on the holder's type. Text
    // tracks also get their key here; for other types the test adds the keys it needs.
    template <typename Holder> CSequenceBaseTrack* AddTrack(Holder* holder, int32_t type, int32_t tag = -1)
    {
        CSequenceBaseTrack* track = nullptr;
        // The choice is made at compile time, because each of the two calls accepts only its own
        // kind of holder and the other branch would not compile.
        if constexpr (__is_same(Holder, CSequence)) track = Sequence_AddTrack(holder, type, tag);
        else track = Sequence_AddSubTrack(holder, type, tag);
        // Some track types have no keyframe store, so no key can be added to them.
        if (track->GetKeyframeStore() == nullptr) return track;
        // The key runs from 0 for 10 frames, the length SetUp gives the sequence. Its text is a
        // copy from the memory manager and not the literal.
        if (type == TRACK_TEXT) Sequence_AddKey<CTextTrackKey>(track, 0, 10)->m_text = MemoryManager_StrDup("A");
        return track;
    }
    // Resets the node's matrix to the identity with x as its translation and returns the node, so
    // that a test can link it in the same statement: Node(0, 10)->m_next = Node(1, 20). Links
    // already made are left as they are.
    TrackEvalNode* Node(int32_t index, float x)
    {
        TrackEvalValues& values = m_nodes[index]->m_values;
        GRMatrix identity;
        Matrix_Identity(&identity);
        std::memcpy(values.matrix, identity.m, sizeof values.matrix);
        values.matrix[12] = x;
        return m_nodes[index];
    }
    // The x translation of each text drawn, in order.
    std::vector<float> DrawnAt(float head)
    {
        auto* element = m_held->New<CLayerSequenceElement>(ELEMENT_SEQUENCE);
        // Drawing starts at the first track paired with node 0. The tracks after it advance along
        // the nodes a test has linked, so links must be made before this call.
        Render_DrawSequenceTracks(Rect2{0, 0, 200, 200}, &m_layer, element, m_nodes[0], head, head, 1, m_sequence->m_firstTrack, m_sequence);
        std::vector<float> out;
        // Each drawn text arrives as one batch with its own matrix, so the translation tells which
        // node it was drawn with.
        for (const CaptureBatch& batch : Batches()) out.push_back(batch.matrices[2][12]);
        return out;
    }
    void SetUp() override
    {
        ElementDrawing::SetUp();
        m_sequence = new CSequence;
        m_sequence->m_length = 10;
        // All eight nodes exist from the start but are not linked, so a test sees only the nodes
        // it joins itself.
        for (TrackEvalNode*& node : m_nodes) node = new TrackEvalNode;
        Node(0, 0);
    }
    CSequence* m_sequence = nullptr;
    TrackEvalNode* m_nodes[8] = {};
    CLayer m_layer{};
};

TEST_F(SequenceDrawing, AnInvisibleTrackKeepsItsNodeAndADisabledOneHasNone)
{
    AddTrack(m_sequence, TRACK_TEXT, TAG_INVISIBLE);
    CSequenceBaseTrack* disabled = AddTrack(m_sequence, TRACK_GROUP, TAG_DISABLE);
    AddTrack(disabled, TRACK_TEXT);
    AddTrack(m_sequence, TRACK_REAL);
    AddTrack(m_sequence, TRACK_TEXT);
    Node(0, 10)->m_next = Node(1, 20);
    // The shown track takes the second node: the invisible one kept the
    // first, the disabled and the value track take none, and the disabled
    // track's sub-track draws nothing.
    EXPECT_EQ(DrawnAt(5), std::vector<float>{20});
}

TEST_F(SequenceDrawing, TheLastKeyIsDrawnAtTheSequencesLastFrame)
{
    AddTrack(m_sequence, TRACK_TEXT);
    Node(0, 10);
    // The key covers 0 up to but not including 10, so a head at 10 would normally be past it. It
    // is still drawn because 10 is also the sequence's length.
    EXPECT_EQ(DrawnAt(10).size(), 1u) << "the head on the last frame";
    // With a longer sequence the same head is no longer on the last frame, and the key's end
    // counts as usual.
    m_sequence->m_length = 20;
    EXPECT_TRUE(DrawnAt(10).empty()) << "past the key, before the end";
    EXPECT_EQ(DrawnAt(9.5f).size(), 1u);
}

// The frame a graphic key shows: the sprite's frames advance with the
// head's distance into the key, wrap (back from the last for a negative
// speed), and the node's overrides replace the index or scale the speed.
TEST_F(SequenceDrawing, AGraphicKeyShowsTheFrameItsHeadHasReached)
{
    FourFrameSprite four;
    SquareSprite one(2, 0xFFFFFFFFu);
    CSprite* table[2] = {&four.sprite, &one.sprite};
    const SpriteTableScope scope(table, 2);
    g_SpriteCullDisabled = true;
    CSequenceBaseTrack* track = AddTrack(m_sequence, TRACK_GRAPHIC);
    // The key starts at 1 and not at 0, so a frame counted from the head itself and not from the
    // key's start would come out wrong.
    auto* key = Sequence_AddKey<CGraphicTrackKey>(track, 1, 9);
    // One step of the head is one frame here, so with sprite speed 1 the distance into the key is
    // directly the sprite frame.
    m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    m_sequence->m_playbackSpeed = 1;
    // Head 3.5 is 2.5 into the key and shows frame 2. Head 6 is 5 in and wraps to 5 - 4 = 1. At
    // speed -1, head 2 gives -1, which wraps to 3. An index override of 7 is held at the last
    // frame, 3, while 2.5 frames run so far show frame 2.
    const struct {
        const char* title;
        int32_t sprite;
        float speed;
        uint8_t flags;
        float overrideValue;
        float head;
        int32_t frame;
    } cases[] = {
        {"two frames into the key", 0, 1, 0, 0, 3.5f, 2},
        {"at the key's start", 0, 1, 0, 0, 1, 0},
        {"past the last frame wraps", 0, 1, 0, 0, 6, 1},
        {"a negative speed counts back from the last", 0, -1, 0, 0, 2, 3},
        {"the index override, clamped", 0, 1, EVAL_IMAGE_INDEX, 7, 3, 3},
        {"the speed override gives the frames run so far", 0, 1, EVAL_IMAGE_SPEED, 2.5f, 5, 2},
        {"a speed override of no frames run is none", 0, 1, EVAL_IMAGE_SPEED, -1, 3.5f, 2},
        {"a one-frame sprite", 1, 1, 0, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        key->m_spriteIndex = c.sprite;
        four.sprite.m_playbackSpeed = c.speed;
        TrackEvalValues& values = Node(0, 0)->m_values;
        values.stateFlags = c.flags;
        // All three overrides get the same value, so only the state flags decide which of them is
        // used. With flags 0 none is.
        values.imageindex = values.imagespeed = values.speedImageIndex = c.overrideValue;
        auto* element = m_held->New<CLayerSequenceElement>(ELEMENT_SEQUENCE);
        Render_DrawSequenceTracks(Rect2{0, 0, 200, 200}, &m_layer, element, m_nodes[0], c.head, c.head, 1, track, m_sequence);
        const std::vector<Vertex24> drawn = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(drawn.size(), 6u);
        if (c.sprite == 0) {
            // The four frames share the page's width equally, so the first vertex has u = frame /
            // 4. The one-frame sprite is checked only for being drawn.
            EXPECT_FLOAT_EQ(drawn[0].u * 4, float(c.frame));
        }
    }
}

// A sprite whose frames its own sequence times shows the image of the
// sprite-frames key its wrapped position lies in.
TEST_F(SequenceDrawing, ASpriteTimedByItsOwnSequenceShowsTheImageOfItsKey)
{
    FourFrameSprite four;
    CSprite* table[1] = {&four.sprite};
    const SpriteTableScope scope(table, 1);
    g_SpriteCullDisabled = true;
    auto* own = new CSequence;
    // Four keys of one frame each fill this length exactly, so every wrapped position has a key.
    own->m_length = 4;
    own->m_loopMode = SEQUENCE_PLAY_LOOP;
    own->m_playbackSpeed = 1;
    own->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    CSequenceBaseTrack* frames = Sequence_AddTrack(own, TRACK_SPRITE_FRAMES);
    // The images run backwards, 3, 2, 1, 0, so a frame taken straight from the position and not
    // from the key would be noticed.
    for (int32_t i = 0; i < 4; ++i) Sequence_AddKey<CSpriteFramesTrackKey>(frames, float(i), 1)->m_imageIndex = 3 - i;
    four.sprite.m_sequence = own;
    CSequenceBaseTrack* track = AddTrack(m_sequence, TRACK_GRAPHIC);
    Sequence_AddKey<CGraphicTrackKey>(track, 0, 10)->m_spriteIndex = 0;
    m_sequence->m_playbackSpeed = 1;
    // Position 0 lies in key 0, image 3. Position 2.5 lies in key 2, image 1. Position 5 wraps to
    // 1 and shows image 2.
    const struct {
        float head;
        int32_t frame;
    } cases[] = {{0, 3}, {2.5f, 1}, {5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        auto* element = m_held->New<CLayerSequenceElement>(ELEMENT_SEQUENCE);
        Render_DrawSequenceTracks(Rect2{0, 0, 200, 200}, &m_layer, element, m_nodes[0], c.head, c.head, 1, track, m_sequence);
        const std::vector<Vertex24> drawn = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(drawn.size(), 6u);
        EXPECT_FLOAT_EQ(drawn[0].u * 4, float(c.frame));
    }
    // The sequence is detached before the sprite goes out of scope at the end of the test.
    four.sprite.m_sequence = nullptr;
}

// A nested sequence draws its own tracks with its own head; a stretched key
// lasts until the end of the outer sequence.
TEST_F(SequenceDrawing, ANestedSequencesStretchedKeyLastsUntilTheOuterEnd)
{
    // Six slots are needed for the nested sequence to be placed at index 5, the number its key
    // refers to.
    g_SequenceManager.ResetSequences(6);
    auto* nested = new CSequence;
    g_SequenceManager.PlaceSequence(5, nested);
    nested->m_length = 10;
    nested->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    nested->m_playbackSpeed = 1;
    AddTrack(nested, TRACK_TEXT);
    m_sequence->m_length = 20;
    m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    m_sequence->m_playbackSpeed = 1;
    CSequenceBaseTrack* track = AddTrack(m_sequence, TRACK_SEQUENCE);
    Sequence_AddKey<CSequenceTrackKey>(track, 0, 10)->m_sequence = 5;
    // The nested tracks take their nodes from the children of the sequence track's node, so the
    // text must appear at the child's 30 and not at 0.
    Node(0, 0)->m_firstChild = Node(1, 30);
    // The key covers frames 0 to 10 of an outer sequence of 20. Head 15 is past it, so it draws
    // only when the key is stretched.
    const struct {
        bool stretch;
        float head;
        size_t draws;
    } cases[] = {{false, 5, 1}, {false, 15, 0}, {true, 15, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stretched " << c.stretch << " head " << c.head);
        // The one key is switched in place, so the three cases differ in nothing but the flag and
        // the head.
        track->GetKeyframeStore()->At(0)->m_stretch = c.stretch;
        const std::vector<float> drawn = DrawnAt(c.head);
        ASSERT_EQ(drawn.size(), c.draws);
        if (!drawn.empty()) {
            EXPECT_FLOAT_EQ(drawn[0], 30) << "with the nested track's node";
        }
    }
    EXPECT_EQ(SequenceEvalPath.count, 0) << "every push was popped";
}

TEST_F(SequenceDrawing, AClipMaskWithoutItsMaskOrSubjectDrawsNothingAndLeavesTheStencilAlone)
{
    CSequenceBaseTrack* clip = AddTrack(m_sequence, TRACK_CLIP_MASK);
    // The clip track gets a subject track but no mask track, and the subject has nothing below it
    // to draw.
    AddTrack(clip, TRACK_CLIP_MASK_SUBJECT);
    Node(0, 10)->m_firstChild = Node(1, 20);
    const std::vector<int32_t> before = ClipStates();
    // The states alone could match while a saved set was left on the stack, so the depth is
    // compared as well.
    const int32_t depth = g_RenderStateManager.StackDepth();
    EXPECT_TRUE(DrawnAt(5).empty());
    EXPECT_EQ(ClipStates(), before);
    EXPECT_EQ(g_RenderStateManager.StackDepth(), depth);
    EXPECT_EQ(SequenceEvalPath.count, 0) << "every push was popped";
}

TEST_F(SequenceDrawing, ASequenceElementIsDrawnAtItsPositionLessTheSequencesOrigin)
{
    AddTrack(m_sequence, TRACK_TEXT);
    m_sequence->m_xorigin = 5;
    g_SequenceManager.ResetSequences(4);
    g_SequenceManager.PlaceSequence(3, m_sequence);
    CSequenceInstance* instance = g_SequenceManager.CreateInstance();
    instance->m_sequenceIndex = 3;
    instance->m_headPosition = 2;
    // No evaluation runs in this test, so the instance gets its root node by hand. Its translation
    // is 0 and adds nothing to the position checked below.
    instance->m_evalRoot = Node(0, 0);
    auto* element = m_held->New<CLayerSequenceElement>(ELEMENT_SEQUENCE);
    element->m_instanceId = instance->m_index;
    element->m_x = 30;
    Render_DrawSequenceElement(Rect2{0, 0, 200, 200}, &m_layer, element);
    const std::vector<CaptureBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    // The element's x of 30 less the sequence's origin of 5 gives 25.
    EXPECT_FLOAT_EQ(batches[0].matrices[2][12], 25);
    // Only one instance was created, so the next id belongs to none. The element must then be
    // skipped without touching the evaluation path.
    element->m_instanceId = instance->m_index + 1;
    Render_DrawSequenceElement(Rect2{0, 0, 200, 200}, &m_layer, element);
    EXPECT_TRUE(Batches().empty()) << "an element without its instance draws nothing";
    EXPECT_EQ(SequenceEvalPath.count, 0) << "every push was popped";
}

} // namespace
