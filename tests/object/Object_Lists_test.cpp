/*
 * Checks which instances a WithIterator walk visits for each kind of target, and how the
 * per-object instance lists follow creation, removal, object changes and activation. The fixture
 * loads a small parent tree, and its Walk helper drains the iterator into a vector, so each
 * comparison covers order as well as membership. Object changes are compared both before and after
 * UpdateActiveLists, because a walk has to be right while the lists still hold the old state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "code/Code_Prototypes.h"
#include "ObjectWorld.h"

namespace {

// obj_base (0) with children obj_left (1) and obj_right (2); obj_leaf (3)
// under obj_left; obj_other (4) unrelated.
class InstanceLists : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ASSERT_TRUE(ObjectTable_Load(
            {Named("obj_base"), Named("obj_left", 0), Named("obj_right", 0), Named("obj_leaf", 1), Named("obj_other")}));
    }

    std::vector<CInstance*> Walk(int32_t target, CInstance* self = nullptr, CInstance* other = nullptr, bool includeDeactivated = false)
    {
        std::vector<CInstance*> seen;
        WithIterator it;
        WithIterator_Init(&it, target, self, other, includeDeactivated);
        for (CInstance* i = WithIterator_Current(&it); i != nullptr; i = WithIterator_Current(&it)) {
            seen.push_back(i);
            WithIterator_Next(&it);
            // Ends the loop after 101 instances, so an iterator that never finishes shows up as a
            // failed comparison instead of a hung test.
            if (seen.size() > 100) break;
        }
        return seen;
    }
};

using Instances = std::vector<CInstance*>;

TEST_F(InstanceLists, RecursiveListHoldsAnObjectAndItsDescendantsInCreationOrder)
{
    CInstance* l1 = Make(1);
    CInstance* b1 = Make(0);
    CInstance* r1 = Make(2);
    CInstance* e1 = Make(3);
    CInstance* l2 = Make(1);
    // The recursive list is ordered by creation alone and is not grouped by object: l1 comes
    // before b1 although its object is a child of b1's.
    EXPECT_EQ(ListOf(Object_Get(0)->m_instancesRecursive), (Instances{l1, b1, r1, e1, l2}));
    EXPECT_EQ(ListOf(Object_Get(0)->m_instances), (Instances{b1}));
    EXPECT_EQ(ListOf(Object_Get(1)->m_instances), (Instances{l1, l2}));
    EXPECT_EQ(ListOf(Object_Get(1)->m_instancesRecursive), (Instances{l1, e1, l2}));
    EXPECT_EQ(ListOf(Object_Get(2)->m_instances), (Instances{r1}));
    EXPECT_EQ(ListOf(Object_Get(3)->m_instancesRecursive), (Instances{e1}));
}

TEST_F(InstanceLists, RemovalLeavesEveryAncestorsListInOrder)
{
    CInstance* e1 = Make(3);
    CInstance* e2 = Make(3);
    CInstance* e3 = Make(3);
    Object_RemoveInstance(Object_Get(3), e2);
    // Index 2 is left out because obj_right is no ancestor of obj_leaf, so e1 to e3 were never in
    // its list.
    for (int32_t index : {0, 1, 3}) EXPECT_EQ(ListOf(Object_Get(index)->m_instancesRecursive), (Instances{e1, e3})) << index;
    EXPECT_EQ(ListOf(Object_Get(3)->m_instances), (Instances{e1, e3}));
    Object_RemoveInstance(Object_Get(3), e2); // absent: skipped
    EXPECT_EQ(Object_Get(0)->m_instancesRecursive.Count(), 2);
    Object_AddInstance(Object_Get(3), e2); // back, so teardown finds it listed
}

TEST_F(InstanceLists, SingleTargetsWalkOneInstance)
{
    CInstance* a = Make(4);
    CInstance* b = Make(4);
    ZBObjectBase* global = Prototype_New("global");
    g_GlobalObject = global;
    // An id that no instance has (b's id plus 50) and an object index past the five loaded ones
    // (77) both give an empty walk, not an error. The global object comes back as a cast pointer,
    // so only its address may be compared.
    const struct {
        int32_t target;
        Instances expected;
    } rows[] = {
        {TARGET_SELF, {a}},
        {TARGET_OTHER, {b}},
        {TARGET_GLOBAL, {reinterpret_cast<CInstance*>(global)}},
        {b->i_id, {b}},
        {b->i_id + 50, {}},
        {TARGET_NOONE, {}},
        {77, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(Walk(row.target, a, b), row.expected) << row.target;
    g_GlobalObject = nullptr;
}

TEST_F(InstanceLists, AllWalksTheRoomsActiveListAndNothingWithoutARoom)
{
    CInstance* a = Make(4);
    CInstance* b = Make(2);
    EXPECT_EQ(Walk(TARGET_ALL), (Instances{a, b}));
    g_RunRoom = nullptr;
    EXPECT_EQ(Walk(TARGET_ALL), Instances{});
    g_RunRoom = &room;
}

TEST_F(InstanceLists, ObjectWalkFindsInstancesChangedIntoADescendantDuringTheStep)
{
    CInstance* base = Make(0);
    CInstance* changed = Make(4);
    CInstance* stays = Make(4);
    // From here on changed counts as obj_leaf, so walks of its ancestors 0 and 1 find it and a
    // walk of 2 does not.
    changed->ChangeObject(3);
    EXPECT_EQ(Walk(0), (Instances{base, changed}));
    EXPECT_EQ(Walk(1), (Instances{changed}));
    EXPECT_EQ(Walk(2), Instances{});
    EXPECT_EQ(Walk(4), (Instances{changed, stays})) << "still listed under its old object until the flush";
    UpdateActiveLists();
    EXPECT_EQ(Walk(0), (Instances{base, changed}));
    EXPECT_EQ(Walk(4), (Instances{stays}));
}

TEST_F(InstanceLists, ObjectWalkFindsInstancesActivatedDuringTheStepAndDeactivatedOnesOnRequest)
{
    CInstance* active = Make(2);
    CInstance* waking = Make(2);
    CInstance* sleeping = Make(1);
    waking->Deactivate();
    sleeping->Deactivate();
    UpdateActiveLists();
    EXPECT_EQ(Walk(0), (Instances{active}));
    // With includeDeactivated set, the deactivated instances follow the active ones.
    EXPECT_EQ(Walk(0, nullptr, nullptr, true), (Instances{active, waking, sleeping}));
    EXPECT_EQ(Walk(2, nullptr, nullptr, true), (Instances{active, waking}));

    waking->Activate();
    // No UpdateActiveLists call comes between Activate and this walk, so the walk has to pick up
    // the waking instance before the flush.
    EXPECT_EQ(Walk(0), (Instances{active, waking}));
    EXPECT_EQ(Walk(1), Instances{});
}

TEST_F(InstanceLists, EmptyObjectGoesStraightToTheDeferredLists)
{
    CInstance* other = Make(4);
    EXPECT_EQ(Walk(2), Instances{});
    // Object 2 has no instance of its own, so the walk has to find this one among the pending
    // changes even though its first list is empty.
    other->ChangeObject(2);
    EXPECT_EQ(Walk(2), (Instances{other}));
}

} // namespace
