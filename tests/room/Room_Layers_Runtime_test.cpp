// The runtime side of layers at room start and end: instance elements bound
// to their instances, instances put on layers, UI layers carried from room
// to room.
#include <gtest/gtest.h>

#include <vector>

#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "common/SequenceFixture.h"

namespace {

// Adds a second room to the world fixture, so that layers released or detached by room have
// somewhere to arrive. Both rooms give up their layers before the base class tears down, because
// elements may still point at instances that the base frees.
class LayerRuntime : public ObjectWorld {
protected:
    void TearDown() override
    {
        room.RemoveAllLayers();
        other.RemoveAllLayers();
        ObjectWorld::TearDown();
    }
    // An instance element naming an id, as room data places it.
    CLayerInstanceElement* Placement(CLayer* layer, int32_t id)
    {
        auto* element = static_cast<CLayerInstanceElement*>(Layer_NewElement(ELEMENT_INSTANCE));
        element->m_instId = id;
        // The last argument false adds the element without starting it: it holds m_instId but no
        // instance until StartLayers or Layer_StartElement runs. A test can therefore place an id
        // that no instance has.
        Layer_AddElement(&room, layer, element, false);
        return element;
    }
    std::vector<int32_t> Order(const CRoom& r) const
    {
        std::vector<int32_t> ids;
        for (const CLayer* layer = r.m_firstLayer; layer != nullptr; layer = layer->m_next) ids.push_back(layer->m_id);
        return ids;
    }
    CRoom other;
};

TEST_F(LayerRuntime, RoomStartBindsPlacementsDropsOrphansAndPlacesTheRest)
{
    CLayer* placed = Layer_Create(&room, 10, "placed", LAYER_KIND_ROOM);
    CInstance* bound = Make(-1);
    CInstance* loose = Make(-1);
    // A depth with a fraction shows how the dynamic layer's depth is derived: 42.7 is cut to 42
    // below, where rounding would give 43.
    loose->i_depth = 42.7f;
    CLayerInstanceElement* element = Placement(placed, bound->i_id);
    // Just the id is kept, because StartLayers removes this element and the pointer would no
    // longer be valid to read.
    const int32_t orphan = Placement(placed, 999999)->m_id;
    room.StartLayers();
    EXPECT_TRUE(element->m_started);
    EXPECT_EQ(element->m_instance, bound);
    EXPECT_EQ(bound->m_layerId, placed->m_id);
    EXPECT_NE(bound->m_Instflags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(Layer_FindElement(&room, orphan, nullptr), nullptr) << "a placed id without an instance loses its element";
    EXPECT_EQ(placed->m_elementCount, 1);
    CLayer* dynamic = Layer_Find(&room, loose->m_layerId);
    ASSERT_NE(dynamic, nullptr) << "an instance no layer names goes to the dynamic layer of its depth";
    EXPECT_TRUE(dynamic->m_dynamic);
    EXPECT_EQ(dynamic->m_depth, 42);

    // Stopping takes back what the start set on both sides: the element's pointer and started
    // mark, and the instance's layer id and flag. The element keeps m_instId, which lets the later
    // start find the instance again.
    room.StopLayers();
    EXPECT_FALSE(element->m_started);
    EXPECT_EQ(element->m_instance, nullptr);
    EXPECT_EQ(bound->m_Instflags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(bound->m_layerId, -1);
    Layer_StopElement(&room, element);
    EXPECT_FALSE(element->m_started) << "stopping an unstarted element does nothing";
    room.StartLayers();
    EXPECT_EQ(element->m_instance, bound) << "the next start binds it again";
}

// A placement whose instance is gone leaves at room start; a dynamic layer
// it leaves empty goes with it, any other layer stays.
TEST_F(LayerRuntime, RoomStartDropsADynamicLayerThatOnlyOrphansHeld)
{
    // A layer goes when two things hold together: it is marked dynamic and the start leaves it no
    // element. The second case breaks one condition, the third the other.
    const struct {
        const char* what;
        bool dynamic;
        bool withBound;
        bool stays;
    } cases[] = {
        {"a dynamic layer of orphans only", true, false, false},
        {"a dynamic layer that keeps a bound instance", true, true, true},
        {"a layer of the room data of orphans only", false, false, true},
    };
    for (const auto& c : cases) {
        CLayer* layer = Layer_Create(&room, 30, "held", LAYER_KIND_ROOM);
        layer->m_dynamic = c.dynamic;
        // The id is read before the start, since the layer may be gone afterwards; the check then
        // searches by id and does not touch the old pointer.
        const int32_t id = layer->m_id;
        Placement(layer, 999999);
        if (c.withBound) Placement(layer, Make(-1)->i_id);
        room.StartLayers();
        EXPECT_EQ(Layer_Find(&room, id) != nullptr, c.stays) << c.what;
        room.StopLayers();
        room.RemoveAllLayers();
    }
}

TEST_F(LayerRuntime, AUiLayerBindsItsInstanceAsUiAndTheStartRunsOnce)
{
    CLayer* ui = Layer_Create(&room, 0, "hud", LAYER_KIND_UI_SCREEN);
    CInstance* instance = Make(-1);
    CLayerInstanceElement* element = Placement(ui, instance->i_id);
    Layer_StartElement(&room, ui, element);
    EXPECT_EQ(instance->m_Instflags & (INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER), INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER);
    // Clearing the pointer by hand is the probe: a second start that did the binding would look up
    // m_instId and fill it again. It stays null because m_started is already set.
    element->m_instance = nullptr;
    Layer_StartElement(&room, ui, element);
    EXPECT_EQ(element->m_instance, nullptr) << "a started element is not started again";
}

// All three layers share depth 5, so depth alone does not settle their order. One trip to another
// room turns first, second into second, first, and the trip back turns it round again, with the UI
// layers ahead of the room layer of equal depth.
TEST_F(LayerRuntime, UiLayersMoveBetweenRoomsAndEqualDepthsSwapAtEachChange)
{
    CLayer* first = Layer_Create(&room, 5, "first", LAYER_KIND_UI);
    CLayer* second = Layer_Create(&room, 5, "second", LAYER_KIND_UI);
    CLayer* kept = Layer_Create(&room, 5, "room", LAYER_KIND_ROOM);
    CInstance* instance = Make(-1);
    CLayerInstanceElement* element = Placement(second, instance->i_id);
    room.StartLayers();
    ASSERT_EQ(Order(room), (std::vector<int32_t>{first->m_id, second->m_id, kept->m_id}));

    // Detaching comes before the stop, so that StopLayers meets just the layers that remain in the
    // room. The element on second keeps its instance while its layer waits between rooms.
    Room_DetachUILayers(&room);
    room.StopLayers();
    EXPECT_EQ(Order(room), (std::vector<int32_t>{kept->m_id}));
    EXPECT_EQ(Layer_Find(&room, first->m_id), nullptr);
    EXPECT_EQ(Layer_PendingLayerCount(), 2);
    EXPECT_EQ(element->m_instance, instance) << "UI layer elements are not stopped";

    Layer_AttachPendingLayers(&other);
    EXPECT_EQ(Layer_PendingLayerCount(), 0);
    EXPECT_EQ(Order(other), (std::vector<int32_t>{second->m_id, first->m_id}));
    EXPECT_EQ(Layer_FindElement(&other, element->m_id, nullptr), element);
    EXPECT_EQ(Layer_GetInstanceLayerId(&other, instance->i_id), second->m_id);

    Room_DetachUILayers(&other);
    Layer_AttachPendingLayers(&room);
    EXPECT_EQ(Order(room), (std::vector<int32_t>{first->m_id, second->m_id, kept->m_id}));
}

// A room that releases its layers hands its UI layers, elements and all,
// to the next room; a room object's end and the shutdown release them.
TEST_F(LayerRuntime, ReleasedUiLayersWaitForTheNextRoomUntilTheShutdown)
{
    CLayer* ui = Layer_Create(&room, 5, "hud", LAYER_KIND_UI);
    CLayer* screen = Layer_Create(&room, 6, "screen", LAYER_KIND_UI_SCREEN);
    Layer_Create(&room, 7, "plain", LAYER_KIND_ROOM);
    CLayerInstanceElement* element = Placement(ui, 999999);
    room.RemoveAllLayers();
    EXPECT_EQ(room.m_firstLayer, nullptr);
    EXPECT_EQ(Layer_PendingLayerCount(), 2) << "the room layer goes to the pool, the two UI layers wait";
    Layer_AttachPendingLayers(&other);
    EXPECT_EQ(Layer_Find(&other, ui->m_id), ui);
    EXPECT_EQ(Layer_Find(&other, screen->m_id), screen);
    EXPECT_EQ(Layer_FindElement(&other, element->m_id, nullptr), element);

    // The argument false says that no room follows: UI layers are then released with the rest,
    // where the call without an argument leaves them pending.
    other.RemoveAllLayers(false);
    EXPECT_EQ(Layer_PendingLayerCount(), 0) << "without a next room nothing waits";
    Layer_Create(&room, 5, "hud again", LAYER_KIND_UI);
    room.RemoveAllLayers();
    ASSERT_EQ(Layer_PendingLayerCount(), 1);
    Layer_FreePendingLayers();
    EXPECT_EQ(Layer_PendingLayerCount(), 0);
}

TEST_F(LayerRuntime, BindingAnInstanceAlreadyOnALayerTakesItFromTheOldElement)
{
    CLayer* from = Layer_Create(&room, 1, "from", LAYER_KIND_ROOM);
    CLayer* to = Layer_Create(&room, 2, "to", LAYER_KIND_ROOM);
    CInstance* instance = Make(-1);
    Layer_AddInstanceToLayer(&room, from, instance, 0);
    // Adding the instance made an element on this layer. Its id is copied now, because the start
    // below removes that element.
    const int32_t oldId = from->m_firstElement->m_id;
    CLayerInstanceElement* element = Placement(to, instance->i_id);
    Layer_StartElement(&room, to, element);
    EXPECT_EQ(from->m_elementCount, 0);
    EXPECT_EQ(Layer_FindElement(&room, oldId, nullptr), nullptr);
    EXPECT_EQ(instance->m_layerId, to->m_id);
    EXPECT_EQ(Layer_GetInstanceLayerId(&room, instance->i_id), to->m_id);
}

} // namespace

namespace {

// Both room lists chain their instances through the same m_roomNext link, so an instance can stand
// in one of them at a time. The result keeps list order.
std::vector<CInstance*> Members(const CInstanceList& list)
{
    std::vector<CInstance*> out;
    for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_roomNext) out.push_back(instance);
    return out;
}

using RoomActivation = ObjectWorld;

TEST_F(RoomActivation, ReactivatedInstancesJoinTheActiveEndBeforeDeactivatedOnesLeaveIt)
{
    CInstance* a = Make(-1);
    CInstance* b = Make(-1);
    CInstance* c = Make(-1);
    CInstance* back = Make(-1);
    CInstance* stays = Make(-1);
    // Builds the inactive state by hand: the instance changes lists and gets both flags, as the
    // list it stands in and INSTANCE_ON_INACTIVE_LIST have to agree.
    for (CInstance* inactive : {back, stays}) {
        room.m_Active.Remove(inactive);
        room.m_Deactive.Append(inactive);
        inactive->m_Instflags |= INSTANCE_ON_INACTIVE_LIST | INSTANCE_DEACTIVATED;
    }
    // Here just the wish changes: INSTANCE_DEACTIVATED says where an instance should be,
    // INSTANCE_ON_INACTIVE_LIST where it is, and UpdateActivation moves those for which the two
    // differ.
    back->m_Instflags &= ~INSTANCE_DEACTIVATED;
    b->m_Instflags |= INSTANCE_DEACTIVATED;
    room.UpdateActivation();
    // From a, b, c the pass appends back and takes out b. On the other list back leaves and b is
    // appended behind stays.
    EXPECT_EQ(Members(room.m_Active), (std::vector<CInstance*>{a, c, back}));
    EXPECT_EQ(Members(room.m_Deactive), (std::vector<CInstance*>{stays, b}));
    EXPECT_EQ(room.m_Active.m_count, 3);
    EXPECT_EQ(room.m_Deactive.m_count, 2);
    EXPECT_NE(b->m_Instflags & INSTANCE_ON_INACTIVE_LIST, 0u);
    EXPECT_EQ(back->m_Instflags & INSTANCE_ON_INACTIVE_LIST, 0u);
}

TEST_F(RoomActivation, APersistentRoomParksItsLiveInstancesAndTakesThemBackOnReentry)
{
    CInstance* parked = Make(-1);
    CInstance* persistent = Make(-1);
    // The tree flag is set on both instances by hand, so its absence at the end shows that
    // re-entry clears it for the persistent one too, though that one was not parked.
    persistent->m_Instflags |= INSTANCE_PERSISTENT | INSTANCE_IN_COLLISION_TREE;
    parked->m_Instflags |= INSTANCE_IN_COLLISION_TREE;
    room.ParkInstances();
    // Parking takes the instance out of the id table but not out of the room's active list, so a
    // lookup by id misses it while a walk over the list still meets it.
    EXPECT_NE(CInstance::FindById(parked->i_id), parked);
    EXPECT_EQ(CInstance::FindById(persistent->i_id), persistent) << "a persistent instance is never parked";
    EXPECT_EQ(Members(room.m_Active), (std::vector<CInstance*>{parked, persistent})) << "parked instances stay in the room";
    room.ReenterInstances();
    EXPECT_EQ(CInstance::FindById(parked->i_id), parked);
    for (CInstance* instance : {parked, persistent}) EXPECT_EQ(instance->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u);
}

TEST_F(RoomActivation, MarkedInstancesLeaveBothListsAndTheIdTable)
{
    CInstance* kept = Make(-1);
    CInstance* gone = Make(-1);
    CInstance* goneInactive = Make(-1);
    CInstance* keptInactive = Make(-1);
    for (CInstance* inactive : {goneInactive, keptInactive}) {
        room.m_Active.Remove(inactive);
        room.m_Deactive.Append(inactive);
        inactive->m_Instflags |= INSTANCE_ON_INACTIVE_LIST | INSTANCE_DEACTIVATED;
    }
    for (CInstance* instance : {gone, goneInactive}) instance->m_Instflags |= INSTANCE_DESTROYED;
    // The collector is off here: the removed instances stay alive for the
    // fixture to free, out of every list.
    const int32_t goneId = gone->i_id;
    const int32_t goneInactiveId = goneInactive->i_id;
    room.RemoveMarkedInstances(RemoveMode::AfterPass);
    EXPECT_EQ(Members(room.m_Active), (std::vector<CInstance*>{kept}));
    EXPECT_EQ(Members(room.m_Deactive), (std::vector<CInstance*>{keptInactive}));
    EXPECT_NE(CInstance::FindById(goneId), gone);
    EXPECT_NE(CInstance::FindById(goneInactiveId), goneInactive);
}

TEST_F(RoomActivation, CarriedInstancesLeaveTheRoomWithTheirFlagsAsTheyStand)
{
    CInstance* plain = Make(-1);
    CInstance* persistent = Make(-1);
    CInstance* persistentDead = Make(-1);
    CInstance* onUi = Make(-1);
    // The flags decide the outcome: persistent alone is carried, persistent with the destroyed
    // flag stays behind, and a UI instance goes even with its destruction queued.
    persistent->m_Instflags |= INSTANCE_PERSISTENT;
    persistentDead->m_Instflags |= INSTANCE_PERSISTENT | INSTANCE_DESTROYED;
    onUi->m_Instflags |= INSTANCE_SECOND_TREE | INSTANCE_DESTROY_QUEUED;
    std::vector<CInstance*> carried;
    room.CollectCarriedInstances(carried);
    EXPECT_EQ(carried, (std::vector<CInstance*>{persistent, onUi})) << "a UI-layer instance goes along whatever its state";
    EXPECT_EQ(Members(room.m_Active), (std::vector<CInstance*>{plain, persistentDead}));
    EXPECT_NE(CInstance::FindById(persistent->i_id), persistent) << "a carried instance leaves the id table";
}

} // namespace

namespace {

using SequenceSpriteElement = ObjectWorld;

TEST_F(SequenceSpriteElement, TheHeadMovesThroughTheSequenceAndItsKeyNamesTheFrame)
{
    SetSprites({3});
    CSprite& sprite = sprites[0];
    sprite.m_playbackSpeed = 1;
    sprite.m_playbackSpeedType = SPRITE_SPEED_PER_FRAME;
    auto* sequence = new CSequence; // the sprite owns it
    sequence->m_loopMode = SEQUENCE_PLAY_LOOP;
    sequence->m_length = 4;
    CSequenceBaseTrack* frames = Sequence_AddTrack(sequence, TRACK_SPRITE_FRAMES);
    // With a length of 4, the first key covers heads 0 and 1 and names frame 2, the second covers
    // head 2 and names frame 0, and head 3 falls in no key.
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 0, 2)->m_imageIndex = 2;
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 2, 1)->m_imageIndex = 0;
    sprite.m_sequence = sequence;
    CLayer* layer = Layer_Create(&room, 0, "graphics", LAYER_KIND_ROOM);
    auto* element = static_cast<CLayerSpriteElement*>(Layer_NewElement(ELEMENT_SPRITE));
    element->m_spriteIndex = 0;
    Layer_AddElement(&room, layer, element, true);
    // Heads 1, 2, 3 (no key holds it), then 4 wraps to 0.
    const float kFrames[] = {2, 0, -1, 2};
    for (float frame : kFrames) {
        // Each update moves the head by one before the frame is looked up, so the first value read
        // belongs to head 1, not 0. Where no key applies the frame is -1.
        room.UpdateLayerElements();
        EXPECT_EQ(element->m_imageIndex, frame) << element->m_sequenceHead;
    }
    EXPECT_EQ(element->m_sequenceHead, 0.0f);
}

} // namespace
