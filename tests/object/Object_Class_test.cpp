/*
 * Loads small object tables built in memory and checks what lookup, inheritance, collision
 * spreading and error handling make of them. A test builds records with Named and passes them to
 * ObjectTable_Load, where a record's position in the list becomes its object index. It then reads
 * the result back through Object_Get, GetEvent and the flag and name queries. The table and the
 * error globals outlive a test, so the fixture's TearDown clears them for the next one. Tests that
 * need real code entries load a TestModule first, because the table resolves code indices while it
 * loads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../code/TestModule.h"
#include "common/ConsoleCapture.h"
#include "common/ObjectFixture.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "platform/Timing.h"

namespace {

using datafile::ObjectEvent;
using datafile::ObjectRecord;

// The parent is an index into the same list given to ObjectTable_Load, and -1 means no parent.
// Each event is {type, number, code index}; a code index of -1 leaves the event without code.
ObjectRecord Named(const char* name, int32_t parent = -1, std::vector<ObjectEvent> events = {})
{
    ObjectRecord record;
    record.name = name;
    record.parent = parent;
    record.events = std::move(events);
    return record;
}

class ObjectTable : public testing::Test {
protected:
    // A failed load leaves g_ExitCode at 1, which would leak into the next test without this
    // reset.
    void TearDown() override
    {
        Object_Free();
        g_ExitCode = 0;
        g_ErrorQuitting = false;
        g_NewRoom = kNewRoomNone;
    }
};

TEST_F(ObjectTable, EmptySlotsStayEmptyAndTheInternalObjectComesLast)
{
    // A nullopt is an empty slot that still uses up an index. Three slots take 0 to 2, so the
    // internal object gets index 3, and that number ends its name.
    ASSERT_TRUE(ObjectTable_Load({Named("obj_player"), std::nullopt, Named("obj_wall")}));
    EXPECT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_TRUE(Object_Exists(2));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(2), "obj_wall");
    EXPECT_STREQ(Object_GetName(3), "__ZBInternalObject__3");
    EXPECT_EQ(Object_InternalIndex(), 3);
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_EQ(Object_Get(3)->m_events.Used(), 0);
    EXPECT_EQ(Object_FindByName("obj_wall"), 2);
    EXPECT_EQ(Object_FindByName("OBJ_WALL"), -1);
    EXPECT_EQ(Object_FindByName("__ZBInternalObject__3"), 3);
    std::vector<int32_t> indices;
    Object_ListIndices(indices);
    // The listing leaves out the empty slot 1 and the internal object 3, although Object_Count
    // includes both in its 4.
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 2}));
    Object_Free();
    EXPECT_STREQ(Object_GetName(0), "<undefined>") << "no table";
    EXPECT_EQ(Object_Count(), 0);
}

TEST_F(ObjectTable, RecordWithoutNameHasNullNameAndMatchesNoSearch)
{
    ObjectRecord unnamed;
    ASSERT_TRUE(ObjectTable_Load({unnamed}));
    // Null is a valid answer for an existing object, unlike the "<undefined>" text given for an
    // empty slot, so callers must be ready for it.
    EXPECT_EQ(Object_GetName(0), nullptr);
    EXPECT_EQ(Object_FindByName(""), -1);
    std::vector<int32_t> indices;
    Object_ListIndices(indices);
    EXPECT_TRUE(indices.empty());
}

TEST_F(ObjectTable, FieldsAndFlagsComeFromTheRecord)
{
    // The top bit alone does not decide the outcome: 0x80000005 loads as 5, while 0x90000005 and
    // -1, which have that bit set too, load unchanged.
    const struct {
        int32_t stored;
        int32_t loaded;
    } sprites[] = {{-1, -1}, {int32_t(0x80000005u), 5}, {int32_t(0x90000005u), int32_t(0x90000005u)}, {12, 12}};
    ObjectSlots slots;
    for (const auto& row : sprites) {
        ObjectRecord record = Named("obj");
        record.sprite = row.stored;
        slots.push_back(record);
    }
    ObjectRecord flagged = Named("obj_flags");
    flagged.visible = false;
    flagged.solid = true;
    flagged.persistent = true;
    flagged.managed = true;
    flagged.depth = -40;
    flagged.mask = 3;
    slots.push_back(flagged);
    ASSERT_TRUE(ObjectTable_Load(slots));
    // The sprite rows fill slots 0 to 3, which puts the flagged record at index 4 below.
    for (size_t i = 0; i < std::size(sprites); ++i) EXPECT_EQ(Object_Get(int32_t(i))->m_spriteIndex, sprites[i].loaded) << i;
    // Of these three, only the visible flag mirrors a record field set in this test's other
    // record; the load adds the other two to both objects.
    EXPECT_EQ(Object_Get(0)->m_flags, OBJECTDEF_VISIBLE | OBJECTDEF_TREE_ALLOWED | OBJECTDEF_COLLISIONS_SPREAD);
    const CObject* f = Object_Get(4);
    EXPECT_EQ(f->m_flags, OBJECTDEF_SOLID | OBJECTDEF_PERSISTENT | OBJECTDEF_MANAGED | OBJECTDEF_TREE_ALLOWED | OBJECTDEF_COLLISIONS_SPREAD);
    EXPECT_EQ(f->m_depth, -40);
    EXPECT_EQ(f->m_maskIndex, 3);
    // One managed record among five is enough to set the global.
    EXPECT_TRUE(g_ObjectsManaged);
}

TEST_F(ObjectTable, PhysicsBlockFollowsTheFormatVersion)
{
    // The step event comes after the physics data in the format, so it would go missing if a
    // version consumed the wrong amount of that data.
    ObjectRecord body = Named("obj_body", -1, {{EVENT_STEP, 2, -1}});
    body.physics.usesPhysics = true;
    body.physics.shape = 2;
    body.physics.density = 0.75f;
    body.physics.group = -3;
    body.physics.friction = 0.9f;
    body.physics.awake = false;
    body.physics.kinematic = true;
    body.physics.vertices = {{1, 2}, {3, 4}, {5, 6}};
    // Version 5 ignores the block. Versions 6 and 8 take it but use 0.2, awake and not kinematic
    // in place of the last three fields, and version 9 reads those as well. The record holds the
    // opposite of each default, so a default cannot pass for a stored value.
    const struct {
        int32_t version;
        bool physics;
        float friction;
        bool awake;
        bool kinematic;
    } rows[] = {
        {5, false, 0, false, false},
        {6, true, 0.2f, true, false},
        {8, true, 0.2f, true, false},
        {9, true, 0.9f, false, true},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(ObjectTable_Load({body}, row.version)) << row.version;
        const CObject* o = Object_Get(0);
        EXPECT_EQ(o->m_usesPhysics, row.physics) << row.version;
        EXPECT_EQ(o->m_friction, row.friction) << row.version;
        EXPECT_EQ(o->m_awake, row.awake) << row.version;
        EXPECT_EQ(o->m_kinematic, row.kinematic) << row.version;
        EXPECT_TRUE(Object_HasEvent(Object_Get(0), EVENT_STEP, 2)) << "the event lists follow the block, version " << row.version;
        if (!row.physics) continue;
        EXPECT_EQ(o->m_shape, 2);
        EXPECT_EQ(o->m_density, 0.75f);
        EXPECT_EQ(o->m_group, -3);
        ASSERT_EQ(o->m_vertexCount, 3);
        // Vertices are stored flat as x, y pairs, so a count of 3 means 6 floats.
        EXPECT_EQ(std::vector<float>(o->m_physicsVertices, o->m_physicsVertices + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(ObjectTable, NearestAncestorDefinesEachInheritedEvent)
{
    ASSERT_TRUE(ObjectTable_Load({
        Named("obj_grand", -1, {{EVENT_CREATE, 0, -1}, {EVENT_STEP, 0, -1}}),
        Named("obj_parent", 0, {{EVENT_CREATE, 0, -1}}),
        Named("obj_child", 1, {{EVENT_DRAW, 64, -1}}),
    }));
    CObject* child = Object_Get(2);
    // These compare pointers: a child shares the CEvent of the nearest ancestor that defines it,
    // and m_owner keeps the index of that ancestor. Create comes from object 1, which hides the
    // one of object 0, while step skips object 1 and comes from object 0.
    EXPECT_EQ(child->GetEvent(EVENT_CREATE, 0), Object_Get(1)->GetEvent(EVENT_CREATE, 0));
    EXPECT_EQ(child->GetEvent(EVENT_STEP, 0), Object_Get(0)->GetEvent(EVENT_STEP, 0));
    EXPECT_EQ(child->GetEvent(EVENT_CREATE, 0)->m_owner, 1);
    EXPECT_EQ(child->GetEvent(EVENT_STEP, 0)->m_owner, 0);
    EXPECT_EQ(child->GetEvent(EVENT_DRAW, 64)->m_owner, 2);
    EXPECT_EQ(Object_Get(1)->GetEvent(EVENT_DRAW, 64), nullptr) << "nothing flows up";
    EXPECT_EQ(child->GetEvent(EVENT_STEP, 1), nullptr);
    EXPECT_TRUE(Object_IsDescendantOf(child, 0));
    EXPECT_TRUE(Object_IsDescendantOf(child, 1));
    EXPECT_FALSE(Object_IsDescendantOf(child, 2)) << "its own index is not tested";
    // Only direct children are recorded, so the grandchild is not counted here.
    EXPECT_EQ(Object_Get(0)->m_children.Used(), 1);
}

TEST_F(ObjectTable, LaterEntryWithTheSameKeyReplacesTheEarlier)
{
    TestModule module;
    TestRun_Reset(true);
    module.AddFunction("qnl_Object_obj_a_Step_0", Compiled_FromEvent([](CInstance*, CInstance*) {}));
    module.AddFunction("qnl_Object_obj_a_Step_0_again", Compiled_FromEvent([](CInstance*, CInstance*) {}));
    // The functions must be in place before the table loads, since code indices 0 and 1 refer to
    // them in the order they were added.
    module.Load();
    ASSERT_TRUE(ObjectTable_Load({Named("obj_a", -1, {{EVENT_STEP, 0, 0}, {EVENT_STEP, 0, 1}})}));
    const CEvent* step = Object_Get(0)->GetEvent(EVENT_STEP, 0);
    ASSERT_NE(step, nullptr);
    ASSERT_NE(step->m_code, nullptr);
    EXPECT_EQ(step->m_code->m_codeIndex, 1);
    // The local module is destroyed when this body returns, before TearDown runs, so the table
    // that points at its code goes first.
    Object_Free();
    TestRun_Reset(false);
}

TEST_F(ObjectTable, EventCodeIndexBeyondTheCompiledFunctionsFailsTheLoad)
{
    TestModule module;
    TestRun_Reset(true);
    module.AddFunction("qnl_Object_obj_a_Create_0", Compiled_FromEvent([](CInstance*, CInstance*) {}));
    module.Load();
    ConsoleCapture capture;
    // One function is registered, so index 0 is valid and index 4 is out of range, giving "4 of 1"
    // in the message.
    EXPECT_FALSE(ObjectTable_Load({Named("obj_a", -1, {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 4}})}));
    EXPECT_NE(capture.Output().find("OBJT: object 0 (obj_a) event 3/0 names code entry 4 of 1"), std::string::npos) << capture.Output();
    EXPECT_EQ(g_ExitCode, 1);
    // A failed load still leaves a table behind: the good event keeps its code, and the bad one
    // exists with null code.
    EXPECT_NE(Object_Get(0)->GetEvent(EVENT_CREATE, 0)->m_code, nullptr);
    EXPECT_EQ(Object_Get(0)->GetEvent(EVENT_STEP, 0)->m_code, nullptr);
    Object_Free();
    TestRun_Reset(false);
}

// A has a collision event with B and one with K; B has children K and D, K
// has child E.
TEST_F(ObjectTable, CollisionEventsSpreadToTheOtherObjectsDescendants)
{
    // The enumerators are used as object indices, so their order must match the order of the
    // records below.
    enum { A, B, K, D, E, AChild };
    // Object 99 does not exist, and a collision event that names it must not fail the load.
    ASSERT_TRUE(ObjectTable_Load({
        Named("obj_a", -1, {{EVENT_COLLISION, B, -1}, {EVENT_COLLISION, K, -1}, {EVENT_COLLISION, 99, -1}}),
        Named("obj_b"),
        Named("obj_k", B),
        Named("obj_d", B),
        Named("obj_e", K),
        Named("obj_a_child", A),
    }));
    CObject* a = Object_Get(A);
    CEvent* withB = a->GetEvent(EVENT_COLLISION, B);
    CEvent* withK = a->GetEvent(EVENT_COLLISION, K);
    ASSERT_NE(withB, withK);
    // D has only B above it and takes that event. K keeps its own although B is its parent, and E
    // takes the one of K, its nearest ancestor with an event.
    EXPECT_EQ(a->GetEvent(EVENT_COLLISION, D), withB);
    EXPECT_EQ(a->GetEvent(EVENT_COLLISION, K), withK);
    EXPECT_EQ(a->GetEvent(EVENT_COLLISION, E), withK);
    EXPECT_NE(a->m_flags & OBJECTDEF_COLLISIONS_SPREAD, 0u);
    CObject* child = Object_Get(AChild);
    // The child declares nothing, so it must inherit the spread entries for D and E as well as the
    // two declared ones.
    for (int32_t other : {B, K, D, E}) EXPECT_EQ(child->GetEvent(EVENT_COLLISION, other), a->GetEvent(EVENT_COLLISION, other)) << other;
    // Spreading does not mirror the event: B gets none for A.
    EXPECT_EQ(Object_Get(B)->GetEvent(EVENT_COLLISION, A), nullptr);
}

// Each reading is 250 later than the last, so two successive readings differ by 250 whatever the
// static counter held before.
int64_t FixedClock()
{
    static int64_t now = 0;
    return now += 250;
}

TEST_F(ObjectTable, LinkingLogsTheInheritanceTime)
{
    ConsoleCapture capture;
    Timing_SetClockSource(FixedClock);
    ASSERT_TRUE(ObjectTable_Load({Named("obj_a")}));
    // The clock source is global, and leaving the fake in place would affect later tests.
    Timing_SetClockSource(nullptr);
    EXPECT_EQ(capture.Output(), "Collision Event time(microsecs)=250\n");
}

TEST_F(ObjectTable, MarkCollisionTreeMarksDescendantsUntilATrackedOne)
{
    ASSERT_TRUE(ObjectTable_Load({Named("obj_root"), Named("obj_mid", 0), Named("obj_leaf", 1), Named("obj_side", 0)}));
    // The tree is root over mid and side, with leaf under mid. Leaf is not tracked itself, but it
    // can be reached only through mid, so it stays unmarked too.
    Object_Get(1)->m_flags |= OBJECTDEF_COLLISION_PAIR;
    Object_Get(0)->MarkCollisionTree();
    EXPECT_NE(Object_Get(0)->m_flags & OBJECTDEF_COLLISION_QUERIED, 0u);
    EXPECT_NE(Object_Get(3)->m_flags & OBJECTDEF_COLLISION_QUERIED, 0u);
    EXPECT_EQ(Object_Get(1)->m_flags & OBJECTDEF_COLLISION_QUERIED, 0u) << "already tracked: the walk stops there";
    EXPECT_EQ(Object_Get(2)->m_flags & OBJECTDEF_COLLISION_QUERIED, 0u);
}

TEST_F(ObjectTable, ParentCycleIsCutAndReportedAsALoadError)
{
    const struct {
        const char* name;
        ObjectSlots slots;
    } rows[] = {
        {"two objects", {Named("obj_a", 1), Named("obj_b", 0)}},
        {"own parent", {Named("obj_a", 0)}},
        {"three objects", {Named("obj_a", 2), Named("obj_b", 0), Named("obj_c", 1, {{EVENT_STEP, 0, -1}})}},
    };
    for (const auto& row : rows) {
        ConsoleCapture capture;
        // The previous row's failure set these, so each row starts from a clean state.
        g_ExitCode = 0;
        g_ErrorQuitting = false;
        EXPECT_FALSE(ObjectTable_Load(row.slots)) << row.name;
        EXPECT_NE(capture.Output().find("the parent chain is a cycle"), std::string::npos) << row.name << ": " << capture.Output();
        EXPECT_EQ(g_ExitCode, 1) << row.name;
        // Every walk over parents ends.
        for (int32_t i = 0; i < int32_t(row.slots.size()); ++i) {
            // No object has index 77, so the search cannot end early on a match and has to reach
            // the end of the parent chain.
            EXPECT_FALSE(Object_IsDescendantOf(Object_Get(i), 77)) << row.name;
            Object_AddInstance(Object_Get(i), nullptr);
            Object_RemoveInstance(Object_Get(i), nullptr);
        }
    }
    EXPECT_STREQ(Object_GetName(0), "obj_a");
}

TEST_F(ObjectTable, CycleMessageNamesTheObjectAndItsParent)
{
    ConsoleCapture capture;
    EXPECT_FALSE(ObjectTable_Load({Named("obj_a", 1), Named("obj_b", 0)}));
    EXPECT_NE(capture.Output().find("Error on load\nObject obj_b (1) has parent 0, which descends from it: the parent chain is a cycle\n"),
              std::string::npos)
        << capture.Output();
    // Object 0 is linked to its parent first. Linking object 1 to 0 would then close the loop, so
    // that link is dropped and the earlier one stays.
    EXPECT_EQ(Object_Get(1)->m_parent, nullptr);
    EXPECT_EQ(Object_Get(0)->m_parent, Object_Get(1));
}

} // namespace
