// Sequence instances: the head's advance and wrap per playback mode, the
// step's pass over a room's elements, the element start and stop, and the
// tables' ids.
#include <gtest/gtest.h>

#include <vector>

#include "common/SequenceFixture.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"
#include "sequence/Sequence_Instance.h"

namespace {

TEST(SequenceHead, EachPlaybackModeWrapsAHeadPastAnEnd)
{
    const struct {
        const char* title;
        int32_t mode;
        float head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    } kCases[] = {
        {"once inside plays on", SEQUENCE_PLAY_ONCE, 5, 1, 5, 1, false, false},
        {"once at its end running forward finishes", SEQUENCE_PLAY_ONCE, 10, 1, 10, 1, true, true},
        {"once past its end running backward holds", SEQUENCE_PLAY_ONCE, 12, -1, 10, -1, false, false},
        {"once before its start running backward finishes", SEQUENCE_PLAY_ONCE, -3, -1, 0, -1, true, true},
        {"once at its start running forward plays on", SEQUENCE_PLAY_ONCE, 0, 1, 0, 1, false, false},
        {"once with direction 0 never finishes", SEQUENCE_PLAY_ONCE, 10, 0, 10, 0, false, false},
        {"a loop past its end comes round", SEQUENCE_PLAY_LOOP, 10.5f, 1, 0.5f, 1, false, true},
        {"a loop before its start counts back", SEQUENCE_PLAY_LOOP, -0.5f, -1, 9.5f, -1, false, true},
        {"ping-pong past its end turns back", SEQUENCE_PLAY_PINGPONG, 12, 1, 8, -1, false, true},
        {"ping-pong before its start turns forward", SEQUENCE_PLAY_PINGPONG, -3, -1, 3, 1, false, true},
        {"ping-pong two lengths on runs forward", SEQUENCE_PLAY_PINGPONG, 23, 1, 3, 1, false, true},
        {"an unknown mode leaves the head", 7, 19, 1, 19, 1, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        CSequence sequence;
        sequence.m_length = 10;
        sequence.m_loopMode = c.mode;
        float head = c.head, direction = c.direction;
        // finished goes in as true, so the cases that want false show that the call clears it. A
        // finished instance depends on that to play again after its head is moved back.
        bool finished = true, wrapped = false;
        sequence.WrapHeadPosition(&head, &direction, &finished, &wrapped);
        EXPECT_FLOAT_EQ(head, c.wantHead);
        EXPECT_EQ(direction, c.wantDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

// Gives each test a room and one sequence in slot 0, 60 frames long, with a graphic track. Tests
// change the sequence's speed or mode first and then call Element to start playing it.
class SequencePlayback : public testing::Test {
protected:
    void SetUp() override
    {
        // Speeds given in frames per second are spread over this rate: 30 a second moves the head
        // 0.5 a step.
        Timing_SetFPS(&g_GameTiming, 60);
        g_SequenceManager.ResetSequences(1);
        m_sequence = new CSequence;
        g_SequenceManager.PlaceSequence(0, m_sequence);
        m_sequence->m_length = 60;
        // The key covers the whole length. This first track's node is the m_evalRoot that the
        // tests look at, and the nodes of later tracks follow it through m_next.
        Sequence_AddKey<CGraphicTrackKey>(Sequence_AddTrack(m_sequence, TRACK_GRAPHIC), 0, 60);
    }
    void TearDown() override
    {
        // The layers go first, while the sequences that their elements play still exist. The
        // manager and the timing are global, so they are reset for the tests that follow.
        m_room.RemoveAllLayers();
        g_SequenceManager.Clear();
        Timing_SetFPS(&g_GameTiming, 0);
    }
    // A started element of the room playing sequence 0.
    CLayerSequenceElement* Element()
    {
        // The layer is made on first use and shared by further elements of the same test.
        if (m_layer == nullptr) m_layer = Layer_Create(&m_room, 0, "Sequence", LAYER_KIND_ROOM);
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        // Set before the element is added, because adding it starts the instance, which takes its
        // sequence from this index.
        element->m_seqId = 0;
        Layer_AddElement(&m_room, m_layer, element, true);
        return element;
    }
    // Goes through the element's current instance id, so it has to be called while the element is
    // started.
    CSequenceInstance* InstanceOf(const CLayerSequenceElement* element) { return g_SequenceManager.GetInstance(element->m_instanceId); }

    CRoom m_room;
    CLayer* m_layer = nullptr;
    CSequence* m_sequence = nullptr;
};

TEST_F(SequencePlayback, AnElementStartsItsInstanceAndStopsIt)
{
    CLayerSequenceElement* element = Element();
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_sequenceIndex, 0);
    EXPECT_EQ(instance->m_elementID, element->m_id);
    // The room lists element ids here, not instance ids.
    EXPECT_EQ(m_room.m_sequenceElementIds, std::vector<int32_t>{element->m_id});
    EXPECT_STREQ(instance->m_class, "SequenceInstance");
    Layer_StopElement(&m_room, element);
    // -1 marks an element with no instance. Stopping must undo all three records: the element's
    // id, the manager's count and the room's list.
    EXPECT_EQ(element->m_instanceId, -1);
    EXPECT_EQ(g_SequenceManager.m_instanceCount, 0);
    EXPECT_TRUE(m_room.m_sequenceElementIds.empty());
}

TEST_F(SequencePlayback, AOnceSequenceReachesItsEndInTheStepThatFinishesIt)
{
    m_sequence->m_playbackSpeed = 30; // frames per second, at 60 steps a second
    CLayerSequenceElement* element = Element();
    CSequenceInstance* instance = InstanceOf(element);
    // Runs 119 steps of 0.5, which leaves the head at 59.5, one step short of the end.
    for (int32_t step = 1; step < 120; ++step) UpdateRoomSequences(&m_room);
    EXPECT_FLOAT_EQ(instance->m_headPosition, 59.5f);
    EXPECT_FALSE(instance->m_finished);
    UpdateRoomSequences(&m_room);
    EXPECT_EQ(instance->m_headPosition, 60.0f);
    EXPECT_TRUE(instance->m_finished);
    EXPECT_TRUE(instance->m_wrapped);
    UpdateRoomSequences(&m_room);
    // Another update would have copied the head, now 60, into m_lastHeadPosition. That it still
    // reads 59.5 shows the instance was skipped.
    EXPECT_EQ(instance->m_lastHeadPosition, 59.5f) << "a finished instance is not updated again";
}

TEST_F(SequencePlayback, SpeedTypeAndScaleSetTheStep)
{
    m_sequence->m_loopMode = SEQUENCE_PLAY_LOOP;
    m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    m_sequence->m_playbackSpeed = 2;
    CLayerSequenceElement* element = Element();
    CSequenceInstance* instance = InstanceOf(element);
    // The step is speed times scale times direction, 2 * 1.5 * -1 = -3. From 0 the head goes to
    // -3, and the loop brings it to 57. A per-frame speed is not divided by the game's 60 steps a
    // second.
    instance->m_speedScale = 1.5f;
    instance->m_headDirection = -1;
    UpdateRoomSequences(&m_room);
    EXPECT_FLOAT_EQ(instance->m_headPosition, 57) << "backwards from 0, wrapped";
    instance->m_headDirection = 0;
    UpdateRoomSequences(&m_room);
    EXPECT_FLOAT_EQ(instance->m_headPosition, 57) << "direction 0 stands still";
    EXPECT_FALSE(instance->m_finished);
}

TEST_F(SequencePlayback, APausedInstanceIsEvaluatedAgainOnlyWhenItsElementChanges)
{
    m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    m_sequence->m_playbackSpeed = 1;
    CLayerSequenceElement* element = Element();
    CSequenceInstance* instance = InstanceOf(element);
    instance->Pause();
    UpdateRoomSequences(&m_room);
    ASSERT_NE(instance->m_evalRoot, nullptr) << "the first update builds the tree even when paused";
    EXPECT_EQ(instance->m_headPosition, 0.0f);
    // The new track serves as a probe: its node appears after the root only if the tree is
    // evaluated again.
    Sequence_AddKey<CGraphicTrackKey>(Sequence_AddTrack(m_sequence, TRACK_TEXT), 0, 60);
    UpdateRoomSequences(&m_room);
    EXPECT_EQ(instance->m_evalRoot->m_next, nullptr) << "not evaluated while paused";
    element->m_x = 20;
    // The position is written straight to the field, so the changed bit is set by hand. That bit
    // is what gets a paused instance evaluated.
    element->m_changed = ParamBit(PARAM_POSITION);
    UpdateRoomSequences(&m_room);
    ASSERT_NE(instance->m_evalRoot->m_next, nullptr) << "evaluated for the moved element";
    EXPECT_EQ(instance->m_evalRoot->m_next->m_track, m_sequence->m_lastTrack);
    EXPECT_EQ(instance->m_headPosition, 0.0f) << "at its head";
    // The update uses up the changed bits; if they stayed set, the paused instance would be
    // evaluated on every step.
    EXPECT_EQ(element->m_changed, 0u);
    instance->Resume();
    UpdateRoomSequences(&m_room);
    EXPECT_EQ(instance->m_headPosition, 1.0f);
}

TEST_F(SequencePlayback, AFinishedInstanceWhoseHeadIsMovedBackPlaysAgain)
{
    m_sequence->m_playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    m_sequence->m_playbackSpeed = 30;
    CLayerSequenceElement* element = Element();
    CSequenceInstance* instance = InstanceOf(element);
    // At 30 frames a step, two updates take the head to 60 and finish the sequence.
    UpdateRoomSequences(&m_room);
    UpdateRoomSequences(&m_room);
    ASSERT_TRUE(instance->m_finished);
    instance->m_headPosition = 0;
    // A finished instance is otherwise skipped, so moving the head has no effect on playing
    // without this bit.
    element->m_changed = kDirtyHead;
    UpdateRoomSequences(&m_room);
    EXPECT_FALSE(instance->m_finished) << "the wrap of the changed update clears it";
    // The update before this one evaluated at the moved head without advancing it. This one
    // advances from 0, which is why the head is at 30 and not 60.
    UpdateRoomSequences(&m_room);
    EXPECT_EQ(instance->m_headPosition, 30.0f);
}

// The group has four sub-tracks, but only the graphic track and the second text track get nodes.
// The real track holds values and the first text track is disabled, so the child list must end
// after two.
TEST_F(SequencePlayback, EveryPlayableTrackGetsANodeWithItsTransform)
{
    CSequenceBaseTrack* group = Sequence_AddTrack(m_sequence, TRACK_GROUP);
    Sequence_AddSubTrack(group, TRACK_GRAPHIC);
    Sequence_AddSubTrack(group, TRACK_REAL);
    Sequence_AddSubTrack(group, TRACK_TEXT, TAG_DISABLE);
    Sequence_AddSubTrack(group, TRACK_TEXT);
    CLayerSequenceElement* element = Element();
    UpdateRoomSequences(&m_room);
    const TrackEvalNode* root = InstanceOf(element)->m_evalRoot;
    ASSERT_NE(root, nullptr);
    const TrackEvalNode* groupNode = root->m_next;
    ASSERT_NE(groupNode, nullptr);
    EXPECT_EQ(groupNode->m_track, group);
    ASSERT_NE(groupNode->m_firstChild, nullptr);
    ASSERT_NE(groupNode->m_firstChild->m_next, nullptr);
    EXPECT_EQ(groupNode->m_firstChild->m_next->m_track->m_type, TRACK_TEXT) << "value and disabled tracks have no node";
    EXPECT_EQ(groupNode->m_firstChild->m_next->m_next, nullptr);
    EXPECT_EQ(groupNode->m_firstChild->m_parent, groupNode);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, which are 1 in an identity.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(root->m_values.matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << "an identity local transform";
}

TEST_F(SequencePlayback, TheIdsOfDestroyedSequencesAreLeftOut)
{
    // Removes the sequence placed by SetUp, so that the four made here take indices 0 to 3.
    g_SequenceManager.Clear();
    std::vector<CSequence*> made;
    for (int32_t i = 0; i < 4; ++i) made.push_back(g_SequenceManager.CreateSequence());
    EXPECT_EQ(made[3]->m_index, 3);
    g_SequenceManager.DestroySequence(made[1]);
    std::vector<int32_t> ids;
    Sequence_GetIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 3}));
    // The sequence has been destroyed by now, so its pointer serves as an address to look for and
    // must not be read through.
    EXPECT_FALSE(g_SequenceManager.ContainsSequence(made[1]));
    // A destroyed sequence's index is handed out again, so an id kept from before may come to name
    // a different sequence.
    EXPECT_EQ(g_SequenceManager.CreateSequence()->m_index, 1) << "the first free slot";
}

TEST_F(SequencePlayback, ARoomListingSequencesGetsTheSequenceLayer)
{
    CRoom empty;
    AddRoomSequences(&empty, nullptr, 0);
    EXPECT_EQ(empty.m_firstLayer, nullptr);
    CRoom listing;
    // SetUp placed a sequence at 0 and nothing is at 5, so one of the two indices gets an element
    // and the other is passed over.
    const int32_t indices[] = {0, 5};
    AddRoomSequences(&listing, indices, 2);
    ASSERT_NE(listing.m_firstLayer, nullptr);
    EXPECT_STREQ(listing.m_firstLayer->m_name, "Sequence");
    EXPECT_EQ(listing.m_firstLayer->m_depth, 0);
    EXPECT_EQ(listing.m_firstLayer->m_elementCount, 1) << "only the index that names a sequence";
    // This room is local and TearDown does not know it, so its layers are removed here, before the
    // manager is cleared.
    listing.RemoveAllLayers();
}

} // namespace
