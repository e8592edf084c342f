// How a rollback game destroys managed instances: queued with the frame
// while destruction is deferred, destroyed once no load can go back before
// that frame; a full load starts without them; and the warning for the
// references of carried managed instances that a state cannot keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "common/ConsoleCapture.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/Rollback_References.h"
#include "run/Run_Command.h"

namespace {

// The deferral switch and the confirmed frame are set through Run functions and not kept in the
// room, so TearDown puts both back before the base class clears up. Otherwise a later test would
// start with destruction deferred.
class ManagedDestroy : public RollbackWorld {
protected:
    void TearDown() override
    {
        Run_SetDeferManagedDestroy(false);
        Run_SetConfirmedFrame(-1);
        RollbackWorld::TearDown();
    }

    // Walks the room's active list, so an instance that was taken off it counts as gone whether or
    // not its memory still exists.
    bool InRoom(int32_t id) const
    {
        for (const CInstance* i = room.m_Active.m_first; i != nullptr; i = i->m_roomNext)
            if (i->i_id == id) return true;
        return false;
    }

    // Marks a managed instance by hand instead of calling Instance_Destroy. A test can then pick
    // any frame as the stamp, without switching deferral on or moving the rollback frame.
    CInstance* Queued(int64_t frame)
    {
        CInstance* instance = Make(1);
        instance->m_Instflags |= INSTANCE_DESTROY_QUEUED;
        instance->m_destroyFrame = frame;
        return instance;
    }
};

TEST_F(ManagedDestroy, DestroyingQueuesOnlyManagedInstancesWhileDeferred)
{
    struct Case {
        const char* name;
        int32_t object; // 0 managed, 2 not
        bool defer;
        bool runEvents;
        bool immediate;
        uint32_t flags; // of destroyed, queued and queued-with-events
    };
    constexpr uint32_t kQueued = INSTANCE_DESTROY_QUEUED;
    const Case cases[] = {
        {"managed, deferred", 0, true, true, false, kQueued | INSTANCE_QUEUED_DESTROY_EVENTS},
        {"managed, deferred, no destroy event", 0, true, false, false, kQueued},
        {"managed, deferred, immediate", 0, true, true, true, INSTANCE_DESTROYED},
        {"managed, not deferred", 0, false, true, false, INSTANCE_DESTROYED},
        {"unmanaged, deferred", 2, true, false, false, INSTANCE_DESTROYED},
    };
    // The frame a queued instance is expected to be stamped with.
    Run_SetRollbackFrame(7);
    for (const Case& c : cases) {
        Run_SetDeferManagedDestroy(c.defer);
        CInstance* instance = Make(c.object);
        Instance_Destroy(instance, instance, instance->i_id, c.runEvents, c.immediate);
        // The mask keeps three bits and the comparison is exact, so a case also fails on a bit too
        // many: an immediate destroy must set INSTANCE_DESTROYED and leave the instance unqueued.
        EXPECT_EQ(instance->m_Instflags & (INSTANCE_DESTROYED | kQueued | INSTANCE_QUEUED_DESTROY_EVENTS), c.flags) << c.name;
        if ((c.flags & kQueued) != 0) {
            EXPECT_EQ(instance->m_destroyFrame, 7) << c.name;
        }
    }
}

TEST_F(ManagedDestroy, ASecondDestroyKeepsTheFirstStampAndDestroyingSelfQueuesToo)
{
    Run_SetDeferManagedDestroy(true);
    Run_SetRollbackFrame(3);
    CInstance* hero = Make(0);
    Instance_Destroy(hero, hero, hero->i_id, false, false);
    Run_SetRollbackFrame(4);
    // This call comes one frame later and asks for the destroy event. Neither may take effect: the
    // stamp stays 3, and the events bit stays clear as the first call left it.
    Instance_Destroy(hero, hero, hero->i_id, true, false);
    EXPECT_EQ(hero->m_destroyFrame, 3);
    EXPECT_EQ(hero->m_Instflags & INSTANCE_QUEUED_DESTROY_EVENTS, 0u);
    CInstance* coin = Make(1);
    Instance_DestroySelf(coin);
    EXPECT_EQ(coin->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED), INSTANCE_DESTROY_QUEUED);
    EXPECT_EQ(coin->m_destroyFrame, 4);
}

TEST_F(ManagedDestroy, QueuedInstancesGoBelowTheConfirmedFrameOrUpToTheFrameAtRoomEnd)
{
    struct Case {
        const char* name;
        RemoveMode mode;
        int64_t confirmed;
        std::vector<bool> stays; // of the instances queued at frames 2, 3, 4
    };
    // With frame 3 confirmed, a load can still go back to 3 but not to 2, so the instance queued
    // at 2 goes and those at 3 and 4 stay. Room end takes the current frame as an inclusive limit,
    // so 2 and 3 go even with no frame confirmed.
    const Case cases[] = {
        {"no confirmed frame", RemoveMode::AfterPass, -1, {true, true, true}},
        {"confirmed 3", RemoveMode::AfterPass, 3, {false, true, true}},
        {"room end at frame 3", RemoveMode::RoomEnd, -1, {false, false, true}},
    };
    for (const Case& c : cases) {
        const int32_t live = Make(0)->i_id;
        // Ids are kept instead of pointers because the removal may free the instances. Instances
        // that stay from an earlier case do no harm, since each case looks for its own ids.
        const std::vector<int32_t> ids = {Queued(2)->i_id, Queued(3)->i_id, Queued(4)->i_id};
        Run_SetRollbackFrame(3);
        Run_SetConfirmedFrame(c.confirmed);
        room.RemoveMarkedInstances(c.mode);
        EXPECT_TRUE(InRoom(live)) << c.name;
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(InRoom(ids[i]), c.stays[i]) << c.name << ", frame " << i + 2;
    }
}

TEST_F(ManagedDestroy, AFullLoadStartsWithoutManagedInstances)
{
    CInstance* hero = Make(0);
    // Being persistent must not save a managed instance from the removal.
    hero->m_Instflags |= INSTANCE_PERSISTENT;
    const std::vector<int32_t> managed = {hero->i_id, Make(1)->i_id, Queued(2)->i_id};
    const int32_t scenery = Make(2)->i_id;
    room.RemoveManagedInstances();
    for (int32_t id : managed) {
        EXPECT_FALSE(InRoom(id)) << id;
        // The id lookup must forget the instance too, or a reference by id would still reach it
        // after the load.
        EXPECT_EQ(CInstance::FindById(id), nullptr) << id;
    }
    EXPECT_TRUE(InRoom(scenery));
}

TEST_F(ManagedDestroy, CarriedManagedInstancesWarnOfReferencesNoStateKeeps)
{
    // Packs the type into the upper 32 bits and the id into the lower ones. The cast to uint32_t
    // keeps a negative id from spreading its sign bits over the type.
    const auto ref = [](const CInstance* target) { return (int64_t(REFTYPE_INSTANCE) << 32) | uint32_t(target->i_id); };
    CInstance* hero = Make(0);
    // Persistence is what gets the hero's variables looked at; the coin stays without it.
    hero->m_Instflags |= INSTANCE_PERSISTENT;
    CInstance* coin = Make(1);
    // Still in the room, but queued for destruction, which is enough for the warning.
    CInstance* gone = Queued(1);
    CInstance* scenery = Make(2);
    hero->SetMemberRef("rb_coin", ref(coin), VALUE_FLAGS_ALL);
    hero->SetMemberRef("rb_gone", ref(gone), VALUE_FLAGS_ALL);
    // A struct held twice and holding itself is walked once.
    ZBObjectBase* bag = NewStruct();
    bag->SetMemberRef("rb_lost", (int64_t(REFTYPE_INSTANCE) << 32) | 999999, VALUE_FLAGS_ALL);
    SetObject(bag, "rb_bag_self", bag);
    SetObject(hero, "rb_bag", bag);
    SetObject(hero, "rb_bag_again", bag);
    SetObject(hero, "rb_coin_object", coin);
    const double reals[] = {1, 2};
    RValue array;
    Value_InitUndefined(&array);
    Array_CreateFromReals(&array, reals, 2);
    // The scenery is in the room but not managed, so no state can name it. The warning gives the
    // name of the variable that holds the array, not the element.
    Value_AssignRef(&array.arr->items[1], REFTYPE_INSTANCE, scenery->i_id);
    hero->SetMemberValue("rb_list", &array, VALUE_FLAGS_ALL);
    Value_Free(&array);
    // Not persistent: made in this room, so not looked at.
    coin->SetMemberRef("rb_elsewhere", (int64_t(REFTYPE_INSTANCE) << 32) | 999998, VALUE_FLAGS_ALL);

    const ConsoleCapture capture;
    Rollback_CheckManagedReferences();
    const std::string text = capture.Debug();
    // Counts whole warning lines for one variable. A count of 1 for rb_lost shows that the bag was
    // walked once, although two members and the bag itself lead to it.
    const auto warned = [&](const std::string& name) {
        const std::string line = "Warning! Object referenced in variable '" + name +
                                 "' does not exist in the current room. Likely caused by creating the object in a different room. This "
                                 "reference will be replaced with 'undefined' in Rollback state.\n";
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    };
    EXPECT_EQ(warned("rb_gone"), 1u) << text;
    EXPECT_EQ(warned("rb_lost"), 1u) << text;
    EXPECT_EQ(warned("rb_list"), 1u) << text;
    EXPECT_EQ(warned("rb_coin"), 0u) << text;
    EXPECT_EQ(warned("rb_elsewhere"), 0u) << text;
}

} // namespace
