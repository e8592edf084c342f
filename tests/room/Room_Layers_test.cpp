/*
 * Checks how a room keeps its layers, the elements on them and their tile maps, and how drawing a
 * UI layer switches to screen space. The layer tests build layers in the fixture's room, add or
 * move instances and elements, then read back the linked lists, ids and flags that the layer
 * functions left. The tile map tests work on bare elements without a room: packed runs are
 * expanded to cells, cells are resized, and cell words are masked. The last fixture sets the
 * global run room, view, port scale and camera, and compares viewport and camera between a begin
 * and an end call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

namespace {

// The list helpers follow the raw links from first to next, so the tests see the real order and
// not what a lookup reports.
class Layers : public ObjectWorld {
protected:
    void TearDown() override
    {
        // The layers go while the world behind them still stands; the base teardown comes last.
        room.RemoveAllLayers();
        ObjectWorld::TearDown();
    }
    // Layer ids of the room's list, front to back.
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> ids;
        for (const CLayer* layer = room.m_firstLayer; layer != nullptr; layer = layer->m_next) ids.push_back(layer->m_id);
        return ids;
    }
    static std::vector<const CLayerElement*> Elements(const CLayer* layer)
    {
        std::vector<const CLayerElement*> elements;
        for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next) elements.push_back(e);
        return elements;
    }
    // The depth has to be set before the instance is added, since the layer is chosen from it.
    CInstance* AtDepth(float depth)
    {
        CInstance* instance = Make(-1);
        instance->i_depth = depth;
        Layer_AddInstance(&room, instance);
        return instance;
    }
    // Gives null when no layer has the instance's layer id, so a test checks the result before it
    // reads through it.
    CLayer* LayerOf(const CInstance* instance) { return Layer_Find(&room, instance->m_layerId); }
};

// Layers are linked by ascending depth within their group, and a UI layer at 500 still comes
// before a room layer at -50. Of the two room layers at 100, the one created later stands behind
// the earlier one.
TEST_F(Layers, UiLayersPrecedeRoomLayersAndEqualDepthsGoLast)
{
    CLayer* deep = Layer_Create(&room, 100, "deep", LAYER_KIND_ROOM);
    CLayer* near = Layer_Create(&room, -50, "near", LAYER_KIND_ROOM);
    CLayer* again = Layer_Create(&room, 100, "again", LAYER_KIND_ROOM);
    CLayer* ui = Layer_Create(&room, 500, "ui", LAYER_KIND_UI);
    CLayer* gui = Layer_Create(&room, 400, "gui", LAYER_KIND_UI_SCREEN);
    EXPECT_EQ(Order(), (std::vector<int32_t>{gui->m_id, ui->m_id, near->m_id, deep->m_id, again->m_id}));
    EXPECT_EQ(Layer_FindByName(&room, "DEEP"), deep) << "names match without regard to case";
}

// With n as the first id, a loaded maximum of n + 50 makes the next id n + 51. The run-time
// counter has then taken over that value, so lowering the loaded maximum to 0 gives n + 52 and
// hands out no id twice.
TEST_F(Layers, NewIdsFollowTheLargerOfTheRunTimeAndLoadedCounters)
{
    const int32_t before = Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM)->m_id;
    Layer_SetMaxLoadedId(before + 50);
    EXPECT_EQ(Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM)->m_id, before + 51);
    Layer_SetMaxLoadedId(0);
    EXPECT_EQ(Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM)->m_id, before + 52) << "the run-time counter keeps its value";
}

// Found by fuzzing the load: the data may give the highest id there is.
TEST_F(Layers, AnIdAfterTheHighestLoadedOneWrapsAround)
{
    // The next id is one past this maximum and must wrap to INT32_MIN. The maximum is set without
    // naming a room, so it is put back to 0 below and does not carry over into other tests.
    Layer_SetMaxLoadedId(INT32_MAX);
    EXPECT_EQ(Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM)->m_id, INT32_MIN);
    Layer_SetMaxLoadedId(0);
}

TEST_F(Layers, InstancesGoToTheDynamicLayerOfTheirTruncatedDepth)
{
    CLayer* fixed = Layer_Create(&room, 0, "fixed", LAYER_KIND_ROOM);
    // Truncation goes toward zero: -0.7 and 0.4 both become 0 and share one layer, while rounding
    // down would send the first to -1.
    CInstance* a = AtDepth(-0.7f);
    CInstance* b = AtDepth(0.4f);
    ASSERT_NE(LayerOf(a), nullptr);
    EXPECT_NE(LayerOf(a), fixed) << "a layer that is not dynamic is passed over";
    EXPECT_TRUE(LayerOf(a)->m_dynamic);
    EXPECT_EQ(LayerOf(a)->m_depth, 0);
    EXPECT_EQ(LayerOf(b), LayerOf(a));
    // The instance takes on the depth of its layer, so its own -0.7 is gone after the call.
    EXPECT_EQ(a->i_depth, 0.0f);
    EXPECT_NE(a->m_Instflags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(Layer_GetInstanceLayerId(&room, a->i_id), a->m_layerId);
}

TEST_F(Layers, DepthChangesMoveTheLayerOrTheInstance)
{
    struct Case {
        const char* title;
        float to;
        bool existingAtTarget;
        bool layerMoves; // the instance's old layer is the one at the new depth
    };
    // Each instance starts at depth 100. A target of 110 is 10 away, so its layer can move along,
    // unless a dynamic layer already waits there; 130 is 30 away, so the instance changes layer
    // instead.
    const Case cases[] = {
        {"within 20 and alone: the layer moves", 110, false, true},
        {"within 20 onto a dynamic layer already there: merged into it", 110, true, false},
        {"20 or more: the instance moves, the emptied layer goes", 130, false, false},
    };
    for (const Case& c : cases) {
        // Each case needs an empty room, since a dynamic layer left at 110 by an earlier case
        // would turn a move into a merge.
        room.RemoveAllLayers();
        CInstance* moving = AtDepth(100);
        CLayer* old = LayerOf(moving);
        // Kept as a number, because the layer itself may be destroyed by the depth change and its
        // pointer must not be read afterwards.
        const int32_t oldId = old->m_id;
        CLayer* waiting = c.existingAtTarget ? LayerOf(AtDepth(c.to)) : nullptr;
        // The new depth is written first; the call then compares it with the depth of the layer
        // the instance is still on.
        moving->i_depth = c.to;
        Layer_InstanceDepthChanged(&room, moving);
        CLayer* now = LayerOf(moving);
        ASSERT_NE(now, nullptr) << c.title;
        EXPECT_EQ(now->m_depth, int32_t(c.to)) << c.title;
        EXPECT_EQ(now->m_id == oldId, c.layerMoves) << c.title;
        if (!c.layerMoves) {
            // In both of these cases the instance was alone on its old dynamic layer, which is
            // removed once it is empty.
            EXPECT_EQ(Layer_Find(&room, oldId), nullptr) << c.title;
        }
        if (waiting != nullptr) {
            EXPECT_EQ(now, waiting) << c.title;
        }
        EXPECT_EQ(moving->i_depth, c.to) << c.title;
    }
}

// A new element goes to the front of its run, so ids added as 0, 1, 2 are linked as 2, 1, 0. The
// instance run precedes the other elements even though the instance was added last.
TEST_F(Layers, LinkingReversesEachRunAndDeactivationMovesToTheEnd)
{
    CLayer* layer = Layer_Create(&room, 0, "assets", LAYER_KIND_ROOM);
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Layer_AddElement(&room, layer, Layer_NewSpriteElement(), false));
    CInstance* instance = Make(-1);
    Layer_AddInstanceToLayer(&room, layer, instance, 0);
    std::vector<const CLayerElement*> elements = Elements(layer);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0]->m_type, ELEMENT_INSTANCE) << "instances first";
    EXPECT_EQ((std::vector<int32_t>{elements[1]->m_id, elements[2]->m_id, elements[3]->m_id}), (std::vector<int32_t>{ids[2], ids[1], ids[0]}));

    // Setting the flag alone moves nothing; the relink reads it and finds the new place in the
    // list.
    instance->m_Instflags |= INSTANCE_DEACTIVATED;
    Layer_RelinkInstance(&room, instance);
    EXPECT_EQ(Elements(layer).back()->m_type, ELEMENT_INSTANCE) << "deactivated last";
    EXPECT_EQ(Layer_FindElement(&room, ids[1], nullptr)->m_id, ids[1]);
}

TEST_F(Layers, ASecondPlacementOfABoundIdWarnsAndChangesNothing)
{
    CLayer* layer = Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM);
    CInstance* first = Make(-1);
    Layer_AddInstanceToLayer(&room, layer, first, 0);
    // Built directly with the id of the first instance, so two objects claim one id. The twin is
    // never taken onto the layer, and the test deletes it itself.
    CInstance* twin = new CInstance(0, 0, first->i_id, -1, false);
    // The capture has to exist before the second placement, or the warning would be missed.
    ConsoleCapture console;
    Layer_AddInstanceToLayer(&room, layer, twin, 0);
    EXPECT_NE(console.Output().find("Attempting to add instance " + std::to_string(first->i_id) + " multiple times to a layer\n"),
              std::string::npos)
        << console.Output();
    EXPECT_EQ(twin->m_Instflags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(layer->m_elementCount, 1);
    delete twin;
}

TEST_F(Layers, DeferredDestructionWaitsForTheEndOfThePass)
{
    CLayer* dynamic = Layer_CreateDynamic(&room, 7);
    const int32_t layerId = dynamic->m_id;
    const int32_t id = Layer_AddElement(&room, dynamic, Layer_NewSpriteElement(), false);
    CLayerElement* element = Layer_FindElement(&room, id, nullptr);
    Layer_QueueElementDestruction(element);
    // The pending bit is added to the kind, so a comparison with the plain kind fails and a pass
    // over the elements skips it while the links stay intact.
    EXPECT_EQ(element->m_type, ELEMENT_SPRITE | ELEMENT_PENDING_DESTRUCTION) << "kind tests miss it";
    EXPECT_EQ(dynamic->m_elementCount, 1) << "still linked during the pass";
    // The queued destruction is carried out here. The ids were saved beforehand because both the
    // element and its layer are gone afterwards.
    UpdateActiveLists();
    EXPECT_EQ(Layer_FindElement(&room, id, nullptr), nullptr);
    EXPECT_EQ(Layer_Find(&room, layerId), nullptr) << "the emptied dynamic layer goes too";
}

TEST_F(Layers, DestroyingALayerDestroysItsInstancesExceptTheReservedId)
{
    CLayer* layer = Layer_Create(&room, 0, nullptr, LAYER_KIND_ROOM);
    CInstance* doomed = Make(-1);
    Layer_AddInstanceToLayer(&room, layer, doomed, 0);
    // An element that carries only an id, with no instance behind it. Destroying the layer must
    // get past it without trying to destroy an instance.
    auto* reserved = static_cast<CLayerInstanceElement*>(Layer_NewElement(ELEMENT_INSTANCE));
    reserved->m_instId = kNoDestroyInstanceId;
    Layer_AddElement(&room, layer, reserved, false);
    room.DestroyLayer(layer->m_id);
    // The instance is marked as destroyed and taken off the layer, but its object can still be
    // read here.
    EXPECT_NE(doomed->m_Instflags & INSTANCE_DESTROYED, 0u);
    EXPECT_EQ(doomed->m_Instflags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(room.m_layerCount, 0);
}

// ---- tile maps ---------------------------------------------------------------------------

std::vector<uint8_t> Packed(std::initializer_list<std::pair<uint8_t, std::vector<uint32_t>>> runs)
{
    // Each run is one control byte followed by its words, low byte first: control 0x83 with the
    // word 5 becomes 83 05 00 00 00.
    std::vector<uint8_t> bytes;
    for (const auto& [control, words] : runs) {
        bytes.push_back(control);
        for (uint32_t word : words) {
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(word >> (8 * b)));
        }
    }
    return bytes;
}

// A control byte with the high bit set repeats one word, as often as its low seven bits plus one:
// 0x83 writes four. Without the high bit it is the count of literal words that follow: 0x02 copies
// two, 0x00 none.
TEST(Tilemap, UnpackingRunsStopsAtTheExpectedCountAndAtTheEndOfTheData)
{
    struct Case {
        const char* title;
        std::vector<uint8_t> bytes;
        int32_t n;
        std::vector<uint32_t> words;
        std::string console;
    };
    // The sz in the message is the expected count minus the count got. Two repeats of four give 8
    // for 6 expected, so sz is -2 and only 6 are written. In the last case three words are
    // announced but one is complete; the two bytes left over are not turned into a cell.
    const Case cases[] = {
        {"repeat then literal", Packed({{0x83, {5}}, {0x02, {7, 9}}}), 6, {5, 5, 5, 5, 7, 9}, ""},
        {"an empty literal run writes nothing", Packed({{0x00, {}}, {0x81, {3}}}), 2, {3, 3}, ""},
        {"an overshoot is cut and reported", Packed({{0x83, {5}}, {0x83, {9}}}), 6, {5, 5, 5, 5, 9, 9},
         "size mismatch got 8 expected 6 - sz=-2\n"},
        {"a short block stops at its end and zeroes the rest", Packed({{0x81, {4}}, {0x00, {}}}), 5, {4, 4, 0, 0, 0},
         "size mismatch got 2 expected 5 - sz=3\n"},
        {"a literal run cut by the end of the data", {0x03, 1, 0, 0, 0, 2, 0}, 3, {1, 0, 0}, "size mismatch got 1 expected 3 - sz=2\n"},
    };
    for (const Case& c : cases) {
        // Filled with a value that no case expects, so a zero in the result proves that the
        // unpacker wrote it.
        std::vector<uint32_t> out(size_t(c.n), 0xDEADBEEF);
        ConsoleCapture console;
        Tilemap_UnpackCells(c.bytes.data(), uint32_t(c.bytes.size()), out.data(), c.n);
        EXPECT_EQ(out, c.words) << c.title;
        EXPECT_EQ(console.Output(), c.console) << c.title;
    }
}

TEST(Tilemap, ResizingKeepsTheOverlapAndClampsToOne)
{
    CLayerTilemapElement map;
    map.m_width = 3;
    map.m_height = 2;
    map.m_cells = static_cast<uint32_t*>(MEM_ALLOC(6 * sizeof(uint32_t)));
    const uint32_t cells[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(map.m_cells, cells, sizeof cells);
    uint32_t* before = map.m_cells;
    // Even the buffer must stay the same, so a pointer taken before such a call remains valid.
    Tilemap_Resize(&map, 3, 2);
    EXPECT_EQ(map.m_cells, before) << "the present size changes nothing";
    // Width 0 becomes 1. The old rows are 1 2 3 and 4 5 6, so only the first column survives as 1,
    // 4, and the two added rows are zero.
    Tilemap_Resize(&map, 0, 4);
    ASSERT_EQ(map.m_width, 1);
    ASSERT_EQ(map.m_height, 4);
    EXPECT_EQ((std::vector<uint32_t>(map.m_cells, map.m_cells + 4)), (std::vector<uint32_t>{1, 4, 0, 0}));
    MEM_FREE(map.m_cells);
}

TEST(Tilemap, PackedCellsAreUnpackedByAResize)
{
    const std::vector<uint8_t> bytes = Packed({{0x85, {8}}});
    CLayerTilemapElement map;
    map.m_width = 3;
    map.m_height = 2;
    map.m_packedCells = bytes.data();
    map.m_packedBytes = uint32_t(bytes.size());
    // The packed data describes the old 3 by 2 size: 0x85 repeats the 8 six times. It has to be
    // expanded at that size before the 2 by 2 overlap can be copied. The packed pointer is then
    // cleared, so the new cells count from here on.
    Tilemap_Resize(&map, 2, 2);
    EXPECT_EQ(map.m_packedCells, nullptr);
    EXPECT_EQ((std::vector<uint32_t>(map.m_cells, map.m_cells + 4)), (std::vector<uint32_t>{8, 8, 8, 8}));
    MEM_FREE(map.m_cells);
}

TEST(Tilemap, TheEffectiveWordAppliesBothMasks)
{
    const struct {
        uint32_t mask;
        uint32_t index;
        bool mirrored;
    } cases[] = {{0x7FFFFFFF, 5, true}, {0x7FFFF, 5, false}, {0, 0, false}};
    // The word 0x10000005 holds index 5 and the mirror bit, bit 28. The mask 0x7FFFFFFF keeps
    // both, 0x7FFFF keeps only the low 19 bits and so loses the mirroring, and 0 clears the index
    // as well.
    for (const auto& c : cases) {
        CLayerTilemapElement map;
        map.m_dataMask = c.mask;
        const uint32_t word = Tilemap_EffectiveWord(&map, 0x10000005);
        EXPECT_EQ(word & TILE_INDEX_MASK, c.index) << std::hex << c.mask;
        EXPECT_EQ((word & TILE_MIRROR) != 0, c.mirrored) << std::hex << c.mask;
    }
}

} // namespace

namespace {

TEST_F(Layers, AMovedInstanceElementTakesTheTargetsKindFlagsAndRun)
{
    const struct {
        int32_t kind;
        uint32_t flags; // of INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER
    } cases[] = {
        {LAYER_KIND_ROOM, 0},
        {LAYER_KIND_UI, INSTANCE_SECOND_TREE},
        {LAYER_KIND_UI_SCREEN, INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CLayer* from = Layer_Create(&room, 0, "from", LAYER_KIND_ROOM);
        CLayer* to = Layer_Create(&room, 5, "to", c.kind);
        CInstance* instance = Make(-1);
        // Both flags are set beforehand, so the move has to clear what does not fit the target's
        // kind and not merely add what does.
        instance->m_Instflags |= INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER;
        Layer_AddInstanceToLayer(&room, from, instance, 0);
        CLayerElement* element = from->m_firstElement;
        Layer_MoveElement(&room, element, to);
        EXPECT_EQ(instance->m_layerId, to->m_id);
        EXPECT_EQ(instance->m_Instflags & (INSTANCE_ON_LAYER | INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER), INSTANCE_ON_LAYER | c.flags);
        EXPECT_EQ(Elements(to), (std::vector<const CLayerElement*>{element}));
        EXPECT_EQ(element->m_layer, to);
        // The source was made as a fixed layer; only a dynamic one goes when its last element
        // leaves.
        EXPECT_EQ(from->m_elementCount, 0) << "the emptied layer stays";
        EXPECT_EQ(Layer_Find(&room, from->m_id), from);
        // Both layers go before the next round, which uses the same names again.
        room.DestroyLayer(to->m_id);
        room.DestroyLayer(from->m_id);
    }
}

TEST_F(Layers, AnInstanceIdChangesLayerInARoomThatIsNotRunning)
{
    CLayer* dynamic = Layer_CreateDynamic(&room, 3);
    CLayer* target = Layer_Create(&room, 0, "target", LAYER_KIND_ROOM);
    const int32_t dynamicId = dynamic->m_id;
    // Only the number is bound; no instance with this id is created. Binding it to a second layer
    // moves it there, unlike the placement of a second instance object, which is refused with a
    // warning.
    Layer_AddInstanceIdToLayer(&room, dynamic, 100123);
    ASSERT_EQ(Layer_GetInstanceLayerId(&room, 100123), dynamicId);
    Layer_AddInstanceIdToLayer(&room, target, 100123);
    EXPECT_EQ(Layer_GetInstanceLayerId(&room, 100123), target->m_id);
    EXPECT_EQ(Layer_Find(&room, dynamicId), nullptr) << "a dynamic layer left empty goes";
    ASSERT_EQ(target->m_elementCount, 1);
    EXPECT_EQ(static_cast<const CLayerInstanceElement*>(target->m_firstElement)->m_instance, nullptr) << "ids only";
}

} // namespace

// ---- screen space ----------------------------------------------------------------

namespace {

// A kind-2 layer drawn in view 0 of a room with views: the viewport is the
// view's port at the port scale and the camera shows (0, 0) at its view
// size; the end puts both back. Other kinds leave them alone.
class ScreenSpace : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        g_CameraManager.Reset();
        camera = g_CameraManager.CreateCamera();
        // The camera starts away from (0, 0), so both the shift to the origin and the return from
        // it can be seen.
        Render_SetCameraRect(100, 50, 32, 24, 0, camera);
        g_CameraManager.SetActive(camera->m_id);
        room.m_viewsEnabled = true;
        room.m_views[0].visible = true;
        room.m_views[0].xport = 10;
        room.m_views[0].yport = 20;
        room.m_views[0].wport = 30;
        room.m_views[0].hport = 40;
        g_RunRoom = &room;
        g_CurrentView = 0;
        // Different scales on the two axes reveal a mix-up: the port 10, 20, 30, 40 becomes 20,
        // 10, 60, 20.
        g_PortScaleX = 2;
        g_PortScaleY = 0.5f;
        // A viewport that matches neither the port nor the scaled port, so the end call must
        // restore what was set and cannot pass by recomputing it from the view.
        GR_Viewport_Set(1, 2, 3, 4);
    }
    void TearDown() override
    {
        // The global points at this fixture's own room, which ends with the test, so it is
        // cleared; the port scales are globals too and return to 1.
        g_RunRoom = nullptr;
        g_PortScaleX = g_PortScaleY = 1;
        g_CameraManager.Free();
        CaptureGraphics::TearDown();
    }
    std::vector<int32_t> Viewport() const
    {
        int32_t v[4];
        GR_D3D_GetViewport(v);
        return {v[0], v[1], v[2], v[3]};
    }
    CRoom room;
    CCamera* camera = nullptr;
};

TEST_F(ScreenSpace, AViewUILayerDrawsOverThePortAndPutsTheViewBack)
{
    for (const int32_t kind : {LAYER_KIND_ROOM, LAYER_KIND_UI, LAYER_KIND_UI_SCREEN}) {
        SCOPED_TRACE(kind);
        CLayer layer{};
        Layer_InitRecord(&layer);
        layer.m_kind = kind;
        Layer_BeginScreenSpace(&layer);
        // Only this kind switches to screen space. The screen kind is expected to behave like a
        // room layer here, with viewport and camera untouched.
        const bool screen = kind == LAYER_KIND_UI;
        const std::vector<int32_t> drawnIn = screen ? std::vector<int32_t>{20, 10, 60, 20} : std::vector<int32_t>{1, 2, 3, 4};
        EXPECT_EQ(Viewport(), drawnIn);
        EXPECT_EQ(camera->m_viewX, screen ? 0.0f : 100.0f);
        EXPECT_EQ(camera->m_viewY, screen ? 0.0f : 50.0f);
        // Only the position of the camera changes; its view size stays, so the layer is drawn at
        // the view's scale.
        EXPECT_EQ(camera->m_viewWidth, 32.0f);
        // The end call takes the same layer as the begin call and must leave the kinds that
        // switched nothing as they were.
        Layer_EndScreenSpace(&layer);
        EXPECT_EQ(Viewport(), (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(camera->m_viewX, 100.0f);
        EXPECT_EQ(camera->m_viewY, 50.0f);
    }
}

} // namespace
