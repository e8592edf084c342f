/*
 * Checks instances against a small table of three objects and three sprites: what the constructor
 * takes from an object, how the setters guard their values, and what copying and deletion do to
 * the shared lists. Most instances come from Make, which also enters them in the id map and the
 * room's active list and leaves their deletion to the teardown; those built with new belong to the
 * test. Object changes and activation work in two stages: the call sets flags and queues the
 * instance, and UpdateActiveLists later moves it between lists. Tests of these therefore look at
 * the state before and after that flush.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "ObjectWorld.h"
#include "common/SequenceFixture.h"

// Storage for the static member declared in the test module's header. A program may hold one such
// definition, so another source file linked with this one must not repeat it.
TestModule* TestModule::s_current = nullptr;

namespace {

// The tests name objects and sprites by bare index, so the order in which SetUp lists them is part
// of what they rely on.
class InstanceRecord : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // Frame counts by sprite index: sprite 0 has 4, sprite 1 has 2 and sprite 2 has 8. The
        // SetSprite tests depend on these sizes.
        SetSprites({4, 2, 8});
        datafile::ObjectRecord wall = Named("obj_wall");
        wall.sprite = 2;
        wall.mask = 1;
        wall.depth = -7;
        wall.solid = true;
        wall.persistent = true;
        wall.managed = true;
        datafile::ObjectRecord ghost = Named("obj_ghost");
        ghost.visible = false;
        ghost.sprite = 1;
        // Position gives the index: obj_wall is 0, obj_ghost 1 and obj_ghost_child 2. The child's
        // parent is 1, so its instances also show up in the recursive list of object 1.
        ASSERT_TRUE(ObjectTable_Load({wall, ghost, Named("obj_ghost_child", 1)}));
    }
};

TEST_F(InstanceRecord, NewInstanceWithoutObjectHasTheTableDefaults)
{
    // Set before Make, because the constructor stores the current pass in m_createPass. The
    // fixture's teardown puts the counter back to 0.
    g_PassCounter = 41;
    CInstance* i = Make(-1, 12.5f, -3);
    EXPECT_EQ(i->m_Instflags, 0x01000000u);
    // The index reads 0 although -1 was passed, and 0 is also a valid object. The null m_object is
    // what tells that there is no object.
    EXPECT_EQ(i->i_objectindex, 0);
    EXPECT_EQ(i->m_object, nullptr);
    EXPECT_EQ(i->m_createPass, 41);
    EXPECT_EQ(i->m_kind, OBJECT_KIND_INSTANCE);
    ASSERT_NE(i->m_prototype, nullptr);
    EXPECT_STREQ(i->m_prototype->m_class, "[[Instance]]");
    EXPECT_EQ(i->i_id, 100000);
    EXPECT_EQ(i->i_spriteindex, 0);
    EXPECT_EQ(i->i_maskindex, -1);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(i->timer[a], -1) << a;
    // One row per field, so that a failure prints the field's name. The values are exact in a
    // float and can be compared without a tolerance.
    const struct {
        const char* field;
        float value;
        float expected;
    } floats[] = {
        {"x", i->i_x, 12.5f}, {"y", i->i_y, -3}, {"xstart", i->i_xstart, 12.5f}, {"ystart", i->i_ystart, -3},
        {"xprevious", i->i_xprevious, 12.5f}, {"yprevious", i->i_yprevious, -3}, {"sequenceDir", i->i_sequenceDir, 1},
        {"sequencePos", i->i_sequencePos, 0}, {"imageindex", i->i_imageindex, 0}, {"imagespeed", i->i_imagespeed, 1},
        {"xscale", i->i_imagescalex, 1}, {"yscale", i->i_imagescaley, 1}, {"angle", i->i_imageangle, 0},
        {"alpha", i->i_imagealpha, 1}, {"gravitydir", i->i_gravitydir, 270}, {"gravity", i->i_gravity, 0},
        {"direction", i->i_direction, 0}, {"speed", i->i_speed, 0}, {"depth", i->i_depth, 0},
        {"lastImageNumber", i->i_lastImageNumber, -1}, {"bbox right", i->i_bbox[2], 0},
    };
    for (const auto& row : floats) EXPECT_EQ(row.value, row.expected) << row.field;
    EXPECT_EQ(i->i_imageblend, 0xFFFFFFu);
    EXPECT_EQ(i->m_nMouseOver, 2);
    EXPECT_EQ(i->m_layerId, -1);
    EXPECT_EQ(i->m_destroyFrame, -1);
    EXPECT_EQ(i->m_collisionStamp, -1);
    EXPECT_EQ(i->pPath, nullptr);
    // An unlinked node of these two links points at itself, not at null.
    EXPECT_EQ(i->m_collisionLink.next, &i->m_collisionLink);
    EXPECT_EQ(i->m_iterLink.previous, &i->m_iterLink);
    EXPECT_FALSE(i->m_bboxDirtyLink.IsLinked());
}

TEST_F(InstanceRecord, ObjectGivesMaskDepthSpriteAndFlags)
{
    CInstance* wall = Make(0);
    EXPECT_EQ(wall->m_object, Object_Get(0));
    EXPECT_EQ(wall->i_maskindex, 1);
    EXPECT_EQ(wall->i_depth, -7);
    EXPECT_EQ(wall->i_spriteindex, 2);
    // The whole word is compared, so an extra flag fails too. Solid, persistent and managed come
    // from the record, and visible is the record's default, as obj_wall does not set it. The other
    // two flags also appear on the ghost below.
    EXPECT_EQ(wall->m_Instflags, INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_SOLID | INSTANCE_BBOX_DIRTY | INSTANCE_VISIBLE |
                                     INSTANCE_PERSISTENT | INSTANCE_MANAGED);
    EXPECT_EQ(wall->m_bboxDirtyLink.list, &g_BBoxDirtyList) << "a solid instance's box is queued";
    EXPECT_EQ(ListOf(Object_Get(0)->m_instances), std::vector<CInstance*>{wall});

    CInstance* ghost = Make(1);
    // The ghost's box is dirty as well, but a dirty flag alone does not put an instance on the
    // dirty list.
    EXPECT_EQ(ghost->m_Instflags, INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_BBOX_DIRTY);
    EXPECT_FALSE(ghost->m_bboxDirtyLink.IsLinked()) << "neither solid nor collision-tracked";
}

TEST_F(InstanceRecord, InstanceMadeOutsideTheObjectListsIsInNone)
{
    // The last argument keeps the instance out of the object's lists, while its object is still
    // looked up. It bypasses Make, so the teardown does not know it and the test has to delete it.
    CInstance* loose = new CInstance(0, 0, 7, 0, false);
    EXPECT_EQ(loose->m_object, Object_Get(0));
    EXPECT_EQ(Object_Get(0)->m_instances.Count(), 0);
    delete loose;
}

TEST_F(InstanceRecord, SetSpriteKeepsTheFrameUnlessTheNewSpriteIsShorter)
{
    CInstance* i = Make(0); // sprite 2: 8 frames
    i->i_imageindex = 3.75f;
    // A made-up cached count, so that the later reset to -1 can be told from a value left
    // untouched.
    i->i_lastImageNumber = 8;
    i->SetSprite(2);
    EXPECT_EQ(i->i_imageindex, 3.75f) << "the same sprite changes nothing";
    EXPECT_EQ(i->i_lastImageNumber, 8);
    // Frame 3.75 still lies below the new count of 4 and is kept, but the cached count belonged to
    // the old sprite and is dropped.
    i->SetSprite(0); // 4 frames
    EXPECT_EQ(i->i_imageindex, 3.75f);
    EXPECT_EQ(i->i_lastImageNumber, -1);
    // Frame 3.75 does not fit into 2 frames. It goes back to 0 and is not clamped to the last
    // frame.
    i->SetSprite(1); // 2 frames
    EXPECT_EQ(i->i_imageindex, 0);
    // Moved off 0 first, otherwise the reset by SetSprite(-1) could not be seen.
    i->i_imageindex = 1;
    i->SetSprite(-1);
    EXPECT_EQ(i->i_imageindex, 0) << "no sprite has no frames";
    EXPECT_EQ(i->GetImageNumber(), 0);
}

TEST_F(InstanceRecord, ShorterSequenceSpriteRestartsAtItsFirstFrameKey)
{
    auto* sequence = new CSequence; // the sprite owns it
    CSequenceBaseTrack* frames = Sequence_AddTrack(sequence, TRACK_SPRITE_FRAMES);
    // The first key deliberately lies away from 0: a restart at the first key gives 2.5, a plain
    // reset of the position would give 0.
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 2.5f, 1);
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 6, 1);
    sprites[1].m_sequence = sequence;
    CInstance* i = Make(0);
    // Frame 5 is valid among the 8 frames of sprite 2 but not among the 2 of sprite 1, which is
    // what triggers the restart.
    i->i_imageindex = 5;
    i->SetSprite(1);
    EXPECT_EQ(i->i_sequencePos, 2.5f);
    EXPECT_EQ(i->i_imageindex, 0);
}

TEST_F(InstanceRecord, ImageAngleAndScaleKeepTheSimpleDrawFlag)
{
    CInstance* i = Make(1);
    // A new instance does not carry the simple-draw flag yet, so it is worked out once here. After
    // that each setter has to keep it right: set for angle 0 and both scales 1, cleared otherwise.
    i->UpdateSimpleDrawFlag();
    EXPECT_NE(i->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
    i->SetImageAngle(30);
    EXPECT_EQ(i->i_imageangle, 30);
    EXPECT_EQ(i->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
    i->SetImageAngle(0);
    EXPECT_NE(i->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
    i->SetImageXScale(-1);
    EXPECT_EQ(i->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
    // The x scale returns to 1 first, so that the y scale alone accounts for the cleared flag.
    i->SetImageXScale(1);
    i->SetImageYScale(2);
    EXPECT_EQ(i->m_Instflags & INSTANCE_SIMPLE_DRAW, 0u);
}

TEST_F(InstanceRecord, NanImageAngleIsARuntimeError)
{
    TestRun_Reset(true);
    Variable_InitNames(0, 0);
    CInstance* i = Make(1);
    // An angle other than the default 0 shows that the failed call leaves the old value in place:
    // the NaN is rejected before anything is stored.
    i->SetImageAngle(45);
    EXPECT_EQ(ScriptError_Capture([&] { i->SetImageAngle(std::nanf("")); }), "Attempting to set image angle to NaN");
    EXPECT_EQ(i->i_imageangle, 45);
    TestRun_Reset(false);
}

TEST_F(InstanceRecord, AlarmsOutsideZeroToElevenReadMinusOneAndIgnoreWrites)
{
    CInstance* i = Make(1);
    i->SetAlarm(0, 30);
    i->SetAlarm(11, 5);
    i->SetAlarm(-1, 5);
    i->SetAlarm(12, 5);
    // Alarm 1 is in range but was not set, and reads -1 just like the indices out of range. A
    // caller cannot tell the two cases apart by the value.
    const struct {
        int32_t index;
        int32_t expected;
    } rows[] = {{0, 30}, {11, 5}, {1, -1}, {12, -1}, {-1, -1}, {INT32_MIN, -1}};
    for (const auto& row : rows) EXPECT_EQ(i->GetAlarm(row.index), row.expected) << row.index;
}

TEST_F(InstanceRecord, TwoObjectChangesInOneStepLeaveTheFirstOldObjectAtTheFlush)
{
    CInstance* i = Make(0);
    // The first change records object 0 as the old one and queues the instance. The second
    // replaces the current object only: the queue still holds one entry, and the old object
    // remains the one whose lists hold the instance.
    i->ChangeObject(1);
    i->ChangeObject(2);
    ASSERT_EQ(g_DeferredObjectChanges.count, 1);
    EXPECT_EQ(g_DeferredObjectChanges.items[0], i);
    EXPECT_NE(i->m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
    EXPECT_EQ(i->m_pendingOldObject, Object_Get(0));
    EXPECT_EQ(i->m_object, Object_Get(2));
    EXPECT_EQ(i->i_objectindex, 2);
    EXPECT_EQ(i->i_depth, -7) << "depth is not changed";
    EXPECT_NE(i->m_Instflags & INSTANCE_MANAGED, 0u) << "nor is the managed flag";
    // These three flags do follow the new object. The child has the record defaults, so solid and
    // persistent from obj_wall are gone and visible stays.
    EXPECT_EQ(i->m_Instflags & (INSTANCE_SOLID | INSTANCE_VISIBLE | INSTANCE_PERSISTENT), INSTANCE_VISIBLE);
    EXPECT_EQ(Object_Get(0)->m_instances.Count(), 1) << "the lists follow only at the flush";

    // The flush takes the instance from the lists of object 0 straight to those of object 2.
    // Object 1 was skipped, so its own list stays empty, yet its recursive list gains the instance
    // as its child's.
    UpdateActiveLists();
    EXPECT_EQ(g_DeferredObjectChanges.count, 0);
    EXPECT_EQ(i->m_pendingOldObject, nullptr);
    EXPECT_EQ(i->m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
    EXPECT_EQ(Object_Get(0)->m_instances.Count(), 0);
    EXPECT_EQ(Object_Get(1)->m_instances.Count(), 0);
    EXPECT_EQ(ListOf(Object_Get(2)->m_instances), std::vector<CInstance*>{i});
    EXPECT_EQ(ListOf(Object_Get(1)->m_instancesRecursive), std::vector<CInstance*>{i});
}

TEST_F(InstanceRecord, ActivationGoesThroughThePendingSetAndTheRoomLists)
{
    CInstance* a = Make(1);
    CInstance* b = Make(1);
    a->Activate();
    EXPECT_EQ(g_PendingActivations.count, 0) << "not on the inactive list";

    // Cleared by hand, so that the check below proves Deactivate raised it.
    g_ActiveListsChanged = false;
    a->Deactivate();
    // The repeated call must not queue the instance twice; the count below stays at 1.
    a->Deactivate();
    EXPECT_EQ(g_PendingActivations.count, 1);
    EXPECT_TRUE(g_ActiveListsChanged);
    // Two flags describe the two stages: INSTANCE_DEACTIVATED changes with the call,
    // INSTANCE_ON_INACTIVE_LIST when the flush has moved the instance.
    EXPECT_NE(a->m_Instflags & INSTANCE_DEACTIVATED, 0u);
    UpdateActiveLists();
    EXPECT_EQ(g_PendingActivations.count, 0);
    EXPECT_NE(a->m_Instflags & INSTANCE_ON_INACTIVE_LIST, 0u);
    EXPECT_EQ(room.m_Active.m_first, b);
    EXPECT_EQ(room.m_Deactive.m_first, a);
    EXPECT_EQ(ListOf(Object_Get(1)->m_instances), std::vector<CInstance*>{b});

    a->Activate();
    EXPECT_EQ(g_PendingActivations.count, 1);
    EXPECT_EQ(a->m_Instflags & INSTANCE_DEACTIVATED, 0u);
    UpdateActiveLists();
    EXPECT_EQ(a->m_Instflags & INSTANCE_ON_INACTIVE_LIST, 0u);
    EXPECT_EQ(room.m_Active.m_count, 2);
    EXPECT_EQ(room.m_Deactive.m_count, 0);
    // Coming back means being appended again, so the older instance now stands behind b. Code that
    // walks this list sees the changed order.
    EXPECT_EQ(ListOf(Object_Get(1)->m_instances), (std::vector<CInstance*>{b, a}));
}

// The two calls cancel out before the flush, which must judge by the state it finds and not move
// the instance just because it was queued.
TEST_F(InstanceRecord, DeactivatedAndReactivatedInOneStepStaysWhereItIs)
{
    CInstance* a = Make(1);
    a->Deactivate();
    a->Activate();
    UpdateActiveLists();
    EXPECT_EQ(room.m_Active.m_count, 1);
    EXPECT_EQ(room.m_Deactive.m_count, 0);
    EXPECT_EQ(Object_Get(1)->m_instances.Count(), 1);
}

// Unlike Deactivate, this setter changes the flag and reports the change without queueing the
// instance.
TEST_F(InstanceRecord, SetDeactivatedLeavesThePendingSetAlone)
{
    CInstance* a = Make(1);
    g_ActiveListsChanged = false;
    a->SetDeactivated(false);
    EXPECT_FALSE(g_ActiveListsChanged) << "nothing changed";
    a->SetDeactivated(true);
    EXPECT_TRUE(g_ActiveListsChanged);
    EXPECT_NE(a->m_Instflags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(g_PendingActivations.count, 0);
}

TEST_F(InstanceRecord, PathAndTimelineRecordIsMadeByTheFirstWrite)
{
    CInstance* i = Make(1);
    EXPECT_EQ(i->pPath, nullptr);
    // Any setter of this group may be the one that creates the record. Fields it does not write
    // get their defaults, so code reading pPath must expect null until then.
    i->SetTimelineIndex(3);
    ASSERT_NE(i->pPath, nullptr);
    EXPECT_EQ(i->pPath->i_timelineindex, 3);
    EXPECT_EQ(i->pPath->i_pathindex, -1);
    EXPECT_EQ(i->pPath->i_timelinespeed, 1);
    EXPECT_EQ(i->pPath->i_pathscale, 0);
    // Positions are held within 0 to 1: -0.5 is stored as 0, 1.5 as 1, and 0.25 passes unchanged.
    const struct {
        float written;
        float stored;
    } clamps[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.5f, 1}};
    for (const auto& row : clamps) {
        i->SetPathPosition(row.written);
        i->SetPathPositionPrevious(row.written);
        EXPECT_EQ(i->pPath->i_pathposition, row.stored) << row.written;
        EXPECT_EQ(i->pPath->i_pathpositionprevious, row.stored) << row.written;
    }
    i->SetPathSpeed(-4);
    EXPECT_EQ(i->pPath->i_pathspeed, -4) << "only the positions are clamped";
}

TEST_F(InstanceRecord, FindByIdAnswersTheInstanceOfThatId)
{
    CInstance* a = Make(1);
    CInstance* b = Make(1);
    EXPECT_EQ(CInstance::FindById(a->i_id), a);
    EXPECT_EQ(CInstance::FindById(b->i_id), b);
    // The ids are handed out in sequence, so the one after b is not in use yet.
    EXPECT_EQ(CInstance::FindById(b->i_id + 1), nullptr);
    EXPECT_EQ(CInstance::FindById(-1), nullptr);
}

TEST_F(InstanceRecord, TeardownLeavesTheObjectListsAndTheDeferredWork)
{
    // Built with new because the test deletes it itself; an instance from Make would be deleted
    // again by the teardown.
    CInstance* a = new CInstance(0, 0, 5, 2, true);
    CInstance* b = Make(2);
    a->ChangeObject(0);
    a->Deactivate();
    // Both deferred arrays hold the instance at this point. Deletion has to take it out of them,
    // or the next flush would follow a dangling pointer. It also has to leave the lists of object
    // 2, although m_object already names object 0.
    delete a;
    EXPECT_EQ(g_DeferredObjectChanges.count, 0);
    EXPECT_EQ(g_PendingActivations.count, 0);
    EXPECT_EQ(ListOf(Object_Get(2)->m_instances), std::vector<CInstance*>{b}) << "left the old object's lists, where it was";
    EXPECT_EQ(ListOf(Object_Get(1)->m_instancesRecursive), std::vector<CInstance*>{b});
}

// The source is an obj_wall instance with every copied field away from its
// default; the destination an obj_ghost instance that had variables of its own.
TEST_F(InstanceRecord, CopyFromTakesOverTheSourcesStateInPlaceOfItsOwn)
{
    CInstance* source = Make(0, 3, 4);
    CInstance* copy = Make(1, 50, 60);
    source->i_imageindex = 1.5f;
    source->i_imagespeed = 0.25f;
    source->i_imagealpha = 0.5f;
    source->i_imageblend = 0x123456;
    source->i_sequencePos = 7;
    source->i_sequenceDir = -1;
    source->SetImageAngle(30);
    source->i_direction = 45;
    source->i_speed = 2;
    source->i_gravitydir = 90;
    // Written directly to the field and not derived from speed and direction, so each value shows
    // that it was copied for itself.
    source->i_vspeed = -1;
    source->i_xstart = 11;
    source->i_bbox[BBOX_RIGHT] = 19;
    source->SetAlarm(3, 12);
    source->SetPathIndex(2);
    source->SetPathPosition(0.5f);
    source->SetPathPositionPrevious(0.25f);
    source->SetPathEndAction(3);
    source->SetTimelineIndex(4);
    source->SetTimelineSpeed(2);
    source->m_layerId = 8;
    // A marker address that is compared but must not be followed.
    source->m_creationCode = reinterpret_cast<CCode*>(0x10);
    const RValue hp = {{.real = 9}, 0, VALUE_REAL};
    source->SetMemberValue("hp", &hp, VALUE_FLAGS_ALL);
    const RValue old = {{.real = 1}, 0, VALUE_REAL};
    copy->SetMemberValue("old", &old, VALUE_FLAGS_ALL);
    // The cell's address is kept from before the copy, to check afterwards that the deleted
    // variable still occupies the same cell.
    const RValue* oldCell = copy->FindMember("old");
    source->m_Instflags |= INSTANCE_TIMELINE_RUNNING;
    // With the flag cleared, the hand-written box edge counts as current, and the copy must bring
    // over both.
    source->m_Instflags &= ~INSTANCE_BBOX_DIRTY;

    copy->CopyFrom(source, true);

    // Two instances now share one id. The copy's first id is still in the id map, which is why the
    // fixture remembers the ids it handed out.
    EXPECT_EQ(copy->i_id, source->i_id);
    EXPECT_EQ(copy->m_Instflags, source->m_Instflags) << "the whole flags word";
    EXPECT_EQ(copy->i_objectindex, 0);
    EXPECT_EQ(copy->m_object, Object_Get(0));
    EXPECT_EQ(ListOf(Object_Get(0)->m_instances), (std::vector<CInstance*>{source, copy}));
    EXPECT_EQ(Object_Get(1)->m_instances.Count(), 0) << "the old object's lists are left";
    const struct {
        const char* field;
        float value;
        float expected;
    } floats[] = {
        {"x", copy->i_x, 3}, {"y", copy->i_y, 4}, {"xstart", copy->i_xstart, 11}, {"imageindex", copy->i_imageindex, 1.5f},
        {"imagespeed", copy->i_imagespeed, 0.25f}, {"alpha", copy->i_imagealpha, 0.5f}, {"angle", copy->i_imageangle, 30},
        {"sequencePos", copy->i_sequencePos, 7}, {"sequenceDir", copy->i_sequenceDir, -1}, {"direction", copy->i_direction, 45},
        {"speed", copy->i_speed, 2}, {"gravitydir", copy->i_gravitydir, 90}, {"vspeed", copy->i_vspeed, -1},
        {"depth", copy->i_depth, -7}, {"bbox right", copy->i_bbox[BBOX_RIGHT], 19}, {"lastImageNumber", copy->i_lastImageNumber, -1},
    };
    for (const auto& row : floats) EXPECT_EQ(row.value, row.expected) << row.field;
    EXPECT_EQ(copy->i_imageblend, 0x123456u);
    EXPECT_EQ(copy->i_spriteindex, 2);
    EXPECT_EQ(copy->i_maskindex, 1);
    EXPECT_EQ(copy->GetAlarm(3), 12);
    EXPECT_EQ(copy->GetAlarm(0), -1);
    ASSERT_NE(copy->pPath, nullptr);
    // With separate records, a later write to one instance's path does not move the other, and
    // each can release its own.
    EXPECT_NE(copy->pPath, source->pPath) << "a record of its own";
    EXPECT_EQ(copy->pPath->i_pathindex, 2);
    EXPECT_EQ(copy->pPath->i_pathposition, 0.5f);
    EXPECT_EQ(copy->pPath->i_pathpositionprevious, 0.25f);
    EXPECT_EQ(copy->pPath->i_pathend, 3);
    EXPECT_EQ(copy->pPath->i_timelineindex, 4);
    EXPECT_EQ(copy->pPath->i_timelinespeed, 2);
    EXPECT_EQ(copy->m_layerId, 8);
    EXPECT_EQ(copy->m_creationCode, source->m_creationCode);
    ASSERT_NE(copy->FindMember("hp"), nullptr);
    EXPECT_EQ(Value_GetReal(copy->FindMember("hp")), 9);
    EXPECT_EQ(copy->FindMember("old"), oldCell) << "an own variable is deleted, its cell kept";
    EXPECT_EQ(Value_Kind(oldCell), VALUE_UNSET);
    // Cleared before the teardown deletes both instances, since the marker does not point at real
    // code.
    source->m_creationCode = copy->m_creationCode = nullptr;
}

TEST_F(InstanceRecord, CopyFromSettlesTheBoxFlagAndAnyPendingObjectChange)
{
    const struct {
        const char* title;
        bool sourceDirty;
        bool addToObjectLists;
    } rows[] = {{"dirty box, into the lists", true, true}, {"current box, outside the lists", false, false}};
    for (const auto& row : rows) {
        CInstance* source = Make(2);
        CInstance* copy = Make(0);
        // The copy is still listed under object 0 but already names object 1, so CopyFrom has to
        // undo a change that is half done.
        copy->ChangeObject(1);
        source->m_Instflags = row.sourceDirty ? (source->m_Instflags | INSTANCE_BBOX_DIRTY) : (source->m_Instflags & ~INSTANCE_BBOX_DIRTY);
        // Set without queueing the source. Copying the flags word as it stands would give the copy
        // a pending flag with no queue entry behind it.
        source->m_Instflags |= INSTANCE_OBJECT_CHANGE_PENDING;
        copy->CopyFrom(source, row.addToObjectLists);
        EXPECT_EQ((copy->m_Instflags & INSTANCE_BBOX_DIRTY) != 0, row.sourceDirty) << row.title;
        EXPECT_EQ(copy->m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING, 0u) << row.title << ": its own lists are settled";
        EXPECT_EQ(g_DeferredObjectChanges.count, 0) << row.title;
        EXPECT_EQ(copy->m_pendingOldObject, nullptr) << row.title;
        // The list also holds the instances of the earlier row, so the copy is searched for and
        // the list is not compared as a whole.
        const std::vector<CInstance*> listed = ListOf(Object_Get(2)->m_instances);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), copy) != listed.end(), row.addToObjectLists) << row.title;
        EXPECT_EQ(Object_Get(0)->m_instances.Count(), 0) << row.title << ": it left the lists it was in";
        EXPECT_EQ(Object_Get(1)->m_instances.Count(), 0) << row.title;
        // The source has no queue entry or old object to match the flag, so it is taken back
        // before the instance is used or deleted elsewhere.
        source->m_Instflags &= ~INSTANCE_OBJECT_CHANGE_PENDING;
    }
}

} // namespace
