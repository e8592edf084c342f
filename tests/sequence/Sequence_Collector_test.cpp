// Sequences under the collector: everything a table sequence or instance
// reaches lives through a full collection, and goes once the sequence or
// instance leaves its table; a track that goes leaves the track-id map and
// takes its own curves out of the curve table.
#include <gtest/gtest.h>

#include <vector>

#include "code/GCTestKit.h"
#include "common/SequenceFixture.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"

namespace {

class SequenceCollector : public GCTest {
protected:
    void TearDown() override
    {
        // The tables keep their entries alive, so they are emptied before the collection. That way
        // the objects of one test are gone before the base class tears down and the next test
        // counts on a fresh state.
        g_SequenceManager.Clear();
        g_AnimCurveManager.Clear();
        GC_Collect();
        GCTest::TearDown();
    }
    bool AllAlive(const std::vector<CWeakRef*>& watches)
    {
        for (const CWeakRef* watch : watches)
            if (!IsAlive(watch)) return false;
        return true;
    }
    bool NoneAlive(const std::vector<CWeakRef*>& watches)
    {
        for (const CWeakRef* watch : watches)
            if (IsAlive(watch)) return false;
        return true;
    }
};

TEST_F(SequenceCollector, ATableSequenceKeepsWhatItReachesAndLetsItGoWhenDestroyed)
{
    g_AnimCurveManager.Reset(0);
    CAnimCurve* tableCurve = g_AnimCurveManager.CreateCurve();
    CSequence* sequence = g_SequenceManager.CreateSequence();
    CSequenceBaseTrack* group = Sequence_AddTrack(sequence, TRACK_GROUP);
    CSequenceBaseTrack* real = Sequence_AddSubTrack(group, TRACK_REAL);
    auto* key = Sequence_AddKey<CRealTrackKey>(real, 0, 10);
    // The key names this curve by its table index, not by pointer. The curve lives because the
    // table holds it, so it is not among the watched objects and must outlast the sequence.
    key->m_curve = tableCurve->m_index;
    auto* ownCurve = new CAnimCurve;
    key->m_embeddedCurve = ownCurve;
    // The curve was stored into an object the collector manages, so the collector has to be told
    // of the new reference. It is reachable through this key alone.
    GC_WriteBarrier(key, ownCurve);
    auto* trackCurve = new CAnimCurve;
    g_AnimCurveManager.AddCurve(trackCurve);
    real->AddEmbeddedCurve(trackCurve);
    CSequenceBaseTrack* linked = Sequence_AddTrack(sequence, TRACK_GRAPHIC);
    auto* linkedKey = Sequence_AddKey<CGraphicTrackKey>(linked, 0, 5);
    // The id is copied now because the track will have been freed by the time the map is searched
    // for it again.
    const int32_t linkedId = linked->m_trackId;
    // The list covers different depths: tracks, a sub-track, keys, the keyframe store with its
    // keyframe, and the sequence's moment keyframes. A missing link in the marking shows up as a
    // dead watch.
    const std::vector<CWeakRef*> reached = {Watch(group), Watch(real), Watch(key), Watch(ownCurve), Watch(real->GetKeyframeStore()),
                                            Watch(real->GetKeyframeStore()->At(0)), Watch(linked), Watch(linkedKey),
                                            Watch(sequence->m_momentKeyframes)};
    GC_Collect();
    GC_Collect();
    EXPECT_TRUE(AllAlive(reached));
    EXPECT_NE(g_TrackIdMap->Find(linkedId), nullptr);

    // The table entry was what held the sequence, so the whole watched tree becomes unreachable at
    // once.
    g_SequenceManager.DestroySequence(sequence);
    // The track's own curve stays in the table until the track goes.
    g_AnimCurveManager.RemoveCurve(trackCurve);
    GC_Collect();
    GC_Collect();
    EXPECT_TRUE(NoneAlive(reached));
    EXPECT_EQ(g_TrackIdMap->Find(linkedId), nullptr) << "a freed track leaves the id map";
    EXPECT_EQ(g_AnimCurveManager.GetCurve(tableCurve->m_index), tableCurve) << "the table keeps its own curves";
}

TEST_F(SequenceCollector, AnInstanceKeepsItsNodesUntilItIsDestroyed)
{
    Timing_SetFPS(&g_GameTiming, 60);
    CSequence* sequence = g_SequenceManager.CreateSequence();
    sequence->m_length = 10;
    CSequenceBaseTrack* group = Sequence_AddTrack(sequence, TRACK_GROUP);
    Sequence_AddSubTrack(group, TRACK_TEXT);
    CRoom room;
    CLayer* layer = Layer_Create(&room, 0, "Sequence", LAYER_KIND_ROOM);
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->m_seqId = sequence->m_index;
    Layer_AddElement(&room, layer, element, true);
    // The update creates the instance for the element and builds its nodes. The element has no
    // usable instance id before this call.
    UpdateRoomSequences(&room);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->m_evalRoot, nullptr);
    ASSERT_NE(instance->m_evalRoot->m_firstChild, nullptr);
    // The root is the group track's node and its first child belongs to the text sub-track, so
    // both levels of the node tree are watched.
    const std::vector<CWeakRef*> nodes = {Watch(instance), Watch(instance->m_evalRoot), Watch(instance->m_evalRoot->m_firstChild)};
    GC_Collect();
    GC_Collect();
    EXPECT_TRUE(AllAlive(nodes));
    // The sequence stays in its table, so the nodes must go because the instance went, not because
    // the sequence did.
    room.RemoveAllLayers();
    GC_Collect();
    GC_Collect();
    EXPECT_TRUE(NoneAlive(nodes)) << "the element's stop destroyed the instance";
    Timing_SetFPS(&g_GameTiming, 0);
}

} // namespace
