// The collision bookkeeping and the collision pass on a running room.
#include <gtest/gtest.h>

#include "collision/Collision_Main.h"
#include "object/StepWorld.h"
#include "code/Code_Value.h"
#include "common/ConsoleCapture.h"
#include "function/Function_Game.h"
#include "run/Run_Command.h"

// Runs the collision pass on a small room of box sprites and checks its bookkeeping: the tree an
// instance is entered in, the list of dirty boxes, the pair count and the events a step gives. The
// fixture empties the trees around each test, and its Step plays the part of the game step around
// HandleCollision. A test loads its objects with Play, places instances, moves them or changes
// their flags, and then compares a tree's contents through InTree or the event log through Take.
TestModule* TestModule::s_current = nullptr;

namespace {

class CollisionWorld : public StepWorld {
protected:
    void SetUp() override
    {
        StepWorld::SetUp();
        SetSprites({1});
        // The box includes both ends, so it is 16 px wide: an instance at x 10 reaches to 26.
        sprites[0].m_bbox = {0, 0, 15, 15};
        Collision_ResetTrees();
    }
    void TearDown() override
    {
        // The trees hold pointers to instances, so they are emptied while the base's world still
        // stands.
        Collision_ResetTrees();
        StepWorld::TearDown();
    }

    CInstance* MakeBoxed(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object, x, y);
        instance->SetSprite(0);
        return instance;
    }

    // What the step does around the pass: start positions, the moves, the pass.
    void Step(const std::vector<std::pair<CInstance*, float>>& moves)
    {
        // The start positions are stored for the whole list before anything moves: the pass puts
        // solid pairs back to them.
        for (CInstance* instance : made) {
            instance->i_xprevious = instance->i_x;
            instance->i_yprevious = instance->i_y;
        }
        // The order of the moves matters: the instance moved last is at the front of the dirty
        // list and decides whose event comes first.
        for (const auto& [instance, dx] : moves) instance->SetPosition(instance->i_x + dx, instance->i_y);
        HandleCollision();
    }

    // Lists the instance ids in one tree, in the order the search meets them. The box is far
    // larger than the positions used here, and returning true lets the search go on.
    static std::vector<intptr_t> InTree(int32_t space)
    {
        std::vector<intptr_t> found;
        const float min[2] = {-1e9f, -1e9f}, max[2] = {1e9f, 1e9f};
        Collision_GetTree(space)->Search(
            min, max,
            [](CInstance* instance, void* out) {
                static_cast<std::vector<intptr_t>*>(out)->push_back(instance->i_id);
                return true;
            },
            &found);
        return found;
    }
};

TEST_F(CollisionWorld, AnUntrackedInstanceIsNeverInATreeOrAList)
{
    // obj_hits collides with itself only: obj_plain takes no part.
    Play({Named("obj_plain"), WithEvents("obj_hits", {{EVENT_COLLISION, 1}})});
    // A sprite change, a move, a rebuild and a pass are what enters other instances in the list or
    // a tree. This one isn't solid and no collision event names its object, so it must come
    // through them untouched.
    CInstance* plain = Make(0, 0, 0);
    plain->SetSprite(0);
    plain->SetPosition(5, 5);
    Collision_RebuildTrees(true);
    HandleCollision();
    EXPECT_FALSE(plain->m_bboxDirtyLink.IsLinked());
    EXPECT_FALSE(plain->m_collisionLink.IsLinked());
    EXPECT_EQ(plain->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u);
    EXPECT_TRUE(InTree(0).empty());
}

TEST_F(CollisionWorld, ASolidInstanceMovedTwiceIsOnceOnTheDirtyListAtTheFront)
{
    Play({Named("obj_wall")});
    CInstance* wall = MakeBoxed(0, 0, 0);
    CInstance* other = MakeBoxed(0, 50, 0);
    wall->SetSolid(true);
    other->SetSolid(true);
    // Empties the list of what the set-up put on it, so the count below comes from the three moves
    // alone.
    Collision_FlushDirtyBoxes();
    wall->SetPosition(1, 0);
    other->SetPosition(51, 0);
    // The list is other, wall before this move. The second move takes wall to the front without a
    // second link, so the count stays 2 and the flush enters wall first.
    wall->SetPosition(2, 0);
    EXPECT_EQ(g_BBoxDirtyList.count, 2);
    EXPECT_EQ(g_BBoxDirtyList.head.next, &wall->m_bboxDirtyLink);
    Collision_FlushDirtyBoxes();
    EXPECT_EQ(InTree(0), (std::vector<intptr_t>{wall->i_id, other->i_id}));
}

TEST_F(CollisionWorld, EachLayerSpaceHasItsOwnTreeAndAMoveLeavesNoEntryBehind)
{
    Play({Named("obj_wall")});
    CInstance* ui = MakeBoxed(0, 0, 0);
    CInstance* room0 = MakeBoxed(0, 0, 0);
    ui->m_Instflags |= INSTANCE_UI_LAYER;
    ui->SetSolid(true);
    room0->SetSolid(true);
    Collision_RebuildTrees(true);
    EXPECT_EQ(InTree(2), (std::vector<intptr_t>{ui->i_id}));
    EXPECT_EQ(InTree(0), (std::vector<intptr_t>{room0->i_id}));
    // The layer code only changes the flags; the entry follows at the next box.
    room0->m_Instflags |= INSTANCE_SECOND_TREE;
    // A flag change alone doesn't mark the box. The move does, and the flush then takes the entry
    // out of tree 0 and puts it in tree 1.
    room0->SetPosition(3, 0);
    Collision_FlushDirtyBoxes();
    EXPECT_TRUE(InTree(0).empty()) << "the old space's tree keeps no entry";
    EXPECT_EQ(InTree(1), (std::vector<intptr_t>{room0->i_id}));
    room0->RemoveFromCollision();
    EXPECT_TRUE(InTree(1).empty());
}

TEST_F(CollisionWorld, TwoMovingInstancesGetOneEventEachEveryStepWhileTheyOverlap)
{
    // Each object names the other by its index, so one pair yields two events. In the log, "b#1
    // 4,0" is b's event 4, the collision, with object 0.
    Play({WithEvents("a", {{EVENT_COLLISION, 1}}), WithEvents("b", {{EVENT_COLLISION, 0}})});
    CInstance* a = MakeBoxed(0, 0, 0);
    CInstance* b = MakeBoxed(1, 50, 0);
    Collision_RebuildTrees(true);
    Step({{a, 10}, {b, -10}});
    EXPECT_EQ(Take(), Log{}) << "14 px apart: no overlap yet";
    // Now a covers 20..36 and b 30..46, an overlap of 6 px.
    Step({{a, 10}, {b, -10}});
    EXPECT_EQ(Collision_PairCount(), 1);
    // b moved last, so it is the first candidate and its pair's first member.
    EXPECT_EQ(Take(), (Log{"b#1 4,0", "a#0 4,1"}));
    // At rest the one found is the next candidate, so the order alternates.
    const Log orders[] = {{"a#0 4,1", "b#1 4,0"}, {"b#1 4,0", "a#0 4,1"}, {"a#0 4,1", "b#1 4,0"}};
    for (const Log& order : orders) {
        Step({});
        EXPECT_EQ(Collision_PairCount(), 1);
        EXPECT_EQ(Take(), order) << "at rest";
    }
    b->Deactivate();
    Step({});
    EXPECT_EQ(Take(), Log{}) << "a deactivated instance gives no event";
}

TEST_F(CollisionWorld, WithEitherSolidBothAreBackAtTheirStartBeforeTheEvents)
{
    Play({WithEvents("a", {{EVENT_COLLISION, 1}}), Named("wall")});
    CInstance* a = MakeBoxed(0, 0, 0);
    CInstance* wall = MakeBoxed(1, 20, 0);
    wall->SetSolid(true);
    Collision_RebuildTrees(true);
    // The handler logs both positions while the event runs, which shows that they were put back
    // before it and not after.
    On(EVENT_COLLISION, 1, [&](CInstance*) { StepWorld_Log("at " + std::to_string(int(a->i_x)) + "," + std::to_string(int(wall->i_x))); });
    Step({{a, 10}, {wall, -2}});
    EXPECT_EQ(Take(), (Log{"a#0 4,1", "at 0,20"}));
    EXPECT_EQ(a->i_x, 0);
    EXPECT_EQ(wall->i_x, 20);
}

TEST_F(CollisionWorld, InCompatibilityModeAPairStillOverlappingIsMovedBackAgain)
{
    g_CollisionCompatMode = true;
    Play({WithEvents("a", {{EVENT_COLLISION, 1}}), Named("wall")});
    CInstance* a = MakeBoxed(0, 0, 0);
    CInstance* wall = MakeBoxed(1, 20, 0);
    wall->SetSolid(true);
    // With this speed the forward move takes a from the event's 15 to 25, where 25..41 still
    // overlaps the wall's 20..36.
    a->SetHSpeed(10);
    Collision_RebuildTrees(true);
    // The event moves a into the wall; the forward move keeps it there.
    On(EVENT_COLLISION, 1, [&](CInstance*) { a->SetPosition(15, 0); });
    Step({{a, 10}});
    // The flag is global, so it is put back for the tests that follow.
    g_CollisionCompatMode = false;
    EXPECT_EQ(a->i_x, 0) << "moved back a second time";
}

TEST_F(CollisionWorld, CreateColPairsReportsItsLine)
{
    // The capture has to exist before Play, which prints the line.
    ConsoleCapture console;
    Play({WithEvents("a", {{EVENT_COLLISION, 1}}), Named("b")});
    // Three object types: the two and the internal object.
    const std::string text = console.Output();
    const size_t line = text.find("CreateColPairs took ");
    ASSERT_NE(line, std::string::npos) << text;
    // The time taken differs from run to run, so only the text on both sides of the number is
    // compared.
    EXPECT_NE(text.find(" usecs for 3 object types obj_col_numb=0 physobjcount=0 resizes 0 final size 0\n", line), std::string::npos) << text;
}

TEST_F(CollisionWorld, MassDeletionRebuildsTheTreesWithTheSurvivors)
{
    Play({Named("wall")});
    std::vector<CInstance*> walls;
    // The walls are 16 px wide and 20 px apart, so none overlap. Of the 260, 259 are marked below.
    for (int i = 0; i < 260; ++i) {
        walls.push_back(MakeBoxed(0, float(i) * 20, 0));
        walls.back()->SetSolid(true);
    }
    CInstance* survivor = walls.back();
    Collision_RebuildTrees(true);
    for (CInstance* wall : walls) {
        if (wall != survivor) wall->m_Instflags |= INSTANCE_DESTROYED;
    }
    // The fixture walks this list, so only the instance that outlives the removal may stay in it.
    std::erase_if(made, [&](CInstance* instance) { return instance != survivor; });
    room.RemoveMarkedInstances(RemoveMode::AfterPass);
    EXPECT_EQ(InTree(0), (std::vector<intptr_t>{survivor->i_id}));
}

TEST_F(CollisionWorld, TheDirectDestroyWithAnInstanceStructRunsItsEventsOnce)
{
    Play({WithEvents("a", {{EVENT_DESTROY, 0}})});
    CInstance* a = Make(0, 0, 0);
    RValue target;
    Value_InitObject(&target, a);
    RValue* args[1] = {&target};
    F_InstanceDestroy_Direct(nullptr, nullptr, 1, args);
    EXPECT_EQ(Take(), (Log{"a#0 1,0"}));
    EXPECT_NE(a->m_Instflags & INSTANCE_DESTROYED, 0u);
    // The first call only marked the instance, so the same argument still reaches it. The mark is
    // what keeps the event from running again.
    F_InstanceDestroy_Direct(nullptr, nullptr, 1, args);
    EXPECT_EQ(Take(), Log{}) << "a second destroy runs nothing";
}

} // namespace
