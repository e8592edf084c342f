// The game family's instance and activation built-ins on a running room,
// called with an instance as self.
#include <gtest/gtest.h>

#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "function/Function_Game.h"
#include "object/StepWorld.h"
#include "option/Option_Main.h"
#include "run/Run_Command.h"

namespace {

// Gives each test a function table holding just what Game_InitFunctions registers, on top of the
// world StepWorld sets up. TearDown undoes this in reverse order, emptying the table before the
// base class takes its world down.
class GameCommands : public StepWorld {
protected:
    void SetUp() override
    {
        StepWorld::SetUp();
        Function_Clear();
        Game_InitFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        StepWorld::TearDown();
    }

    // Finds the built-in by name and runs its handler directly, with self passed as other too. The
    // registered argument count is fetched but not compared with args, which lets a test pass more
    // arguments than were registered.
    static RValue Call(const char* name, CInstance* self, std::vector<RValue> args)
    {
        BuiltinHandler handler = nullptr;
        const char* found = nullptr;
        int32_t argc = 0;
        EXPECT_TRUE(Function_GetInfo(Function_Find(name), &found, &handler, &argc)) << name;
        RValue result;
        Value_InitUnset(&result);
        handler(result, self, self, int32_t(args.size()), args.data());
        return result;
    }
    static RValue Real(double value)
    {
        RValue v;
        Value_InitUnset(&v);
        Value_AssignReal(&v, value);
        return v;
    }
    static bool Deactivated(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0; }
};

TEST_F(GameCommands, InstanceCopyMakesANewIdAndRunsTheCreationEvents)
{
    Play({WithEvents("a", {{EVENT_PRECREATE, 0}, {EVENT_CREATE, 0}})});
    CInstance* a = Make(0, 7, 9);
    // The copy takes the next id, 100011, which the log below shows as a#11.
    g_LastInstanceId = 100010;
    const RValue copy = Call("instance_copy", a, {Real(1)});
    ASSERT_EQ(Value_RefType(&copy), REFTYPE_INSTANCE);
    CInstance* twin = CInstance::FindById(Value_RefIndex(&copy));
    ASSERT_NE(twin, nullptr);
    made.push_back(twin);
    EXPECT_EQ(twin->i_id, 100011);
    EXPECT_EQ(twin->i_x, 7);
    // Pre-create (14) has to run before create (0). Take also empties the log, so the quiet copy
    // is judged on its own events.
    EXPECT_EQ(Take(), (Log{"a#11 14,0", "a#11 0,0"}));
    const RValue quiet = Call("instance_copy", a, {Real(0)});
    EXPECT_EQ(Take(), Log{});
    made.push_back(CInstance::FindById(Value_RefIndex(&quiet)));
}

TEST_F(GameCommands, DeactivateAllKeepsTheCallerAndReadsTheSpaceOnlyWithOneArgumentMore)
{
    Play({Named("a")});
    CInstance* caller = Make(0);
    CInstance* other = Make(0);
    CInstance* ui = Make(0);
    ui->m_Instflags |= INSTANCE_UI_LAYER;
    Call("instance_deactivate_all", caller, {Real(1)});
    EXPECT_FALSE(Deactivated(caller));
    EXPECT_TRUE(Deactivated(other));
    EXPECT_FALSE(Deactivated(ui)) << "another space";
    Call("instance_activate_all", caller, {});
    EXPECT_FALSE(Deactivated(other));
    // The first argument, 1, spares the caller; the second is the space. Without it only the
    // caller's space is affected, which is why ui survived the first call.
    Call("instance_deactivate_all", caller, {Real(1), Real(3)});
    EXPECT_TRUE(Deactivated(ui)) << "space 3 is every space";
    Call("instance_activate_all", caller, {Real(3)});
    Call("instance_deactivate_all", caller, {Real(1), Real(3), Real(0)});
    EXPECT_FALSE(Deactivated(ui)) << "two more than registered: no space argument";
    // The pending list is global, so entries left in it would carry over into the next test.
    InstanceArray_Clear(g_PendingActivations);
}

TEST_F(GameCommands, NearestAndFurthestTakeTheOlderOfEqualDistances)
{
    Play({Named("a")});
    // Both this instance and the one at (-10, 0) lie 10 from the origin, so only their order of
    // creation can decide; the third, 50 away, is the furthest.
    CInstance* older = Make(0, 10, 0);
    Make(0, -10, 0);
    CInstance* far = Make(0, 0, 50);
    const RValue nearest = Call("instance_nearest", older, {Real(0), Real(0), Real(0)});
    EXPECT_EQ(Value_RefIndex(&nearest), older->i_id);
    // -3 stands for all instances, where the call above names object 0.
    const RValue furthest = Call("instance_furthest", older, {Real(0), Real(0), Real(-3)});
    EXPECT_EQ(Value_RefIndex(&furthest), far->i_id);
    const RValue none = Call("instance_nearest", older, {Real(0), Real(0), Real(older->i_id)});
    EXPECT_EQ(Value_RefIndex(&none), -4) << "an id names no candidates";
}

TEST_F(GameCommands, InstanceChangeWhenPermittedRunsTheOldEndAndTheNewStart)
{
    Play({WithEvents("a", {{EVENT_DESTROY, 0}}), WithEvents("b", {{EVENT_PRECREATE, 0}, {EVENT_CREATE, 0}})});
    CInstance* a = Make(0, 3, 4);
    // The option flags are global. Nothing between here and the restore is an ASSERT, so a failed
    // expectation still puts them back.
    const uint64_t saved = g_OptionChunk.flags;
    g_OptionChunk.flags |= kOptionInstanceChangeAllowed;
    Call("instance_change", a, {Real(1), Real(1)});
    // Destroy (1) runs as a, then pre-create and create run as b, all on the same instance: the
    // number stays #0.
    EXPECT_EQ(Take(), (Log{"a#0 1,0", "b#0 14,0", "b#0 0,0"}));
    EXPECT_EQ(a->i_objectindex, 1);
    EXPECT_EQ(a->i_x, 3) << "the position stays";
    Call("instance_change", a, {Real(0), Real(0)});
    EXPECT_EQ(Take(), Log{}) << "without events none runs";
    EXPECT_EQ(a->i_objectindex, 0);
    g_OptionChunk.flags = saved;
    Instance_FlushObjectChanges();
}

TEST_F(GameCommands, TheSpaceListIsBuiltOnceUntilAnInstanceChanges)
{
    Play({Named("a")});
    Make(0);
    CInstance* ui = Make(0);
    ui->m_Instflags |= INSTANCE_UI_LAYER;
    // The UI flag was written straight into the instance, so the lists are marked stale by hand
    // before builds are counted.
    Instance_MarkSpaceListsStale();
    // The build counter is cumulative, hence the comparison with its value here.
    const int64_t before = Instance_SpaceListBuilds();
    EXPECT_EQ(Instance_GetSpaceList(0).count, 1);
    EXPECT_EQ(Instance_GetSpaceList(0).count, 1);
    EXPECT_EQ(Instance_SpaceListBuilds(), before + 1) << "the second call walks nothing";
    EXPECT_EQ(Instance_GetSpaceList(3).count, 2) << "space 3 holds every space";
    ui->Deactivate();
    EXPECT_EQ(Instance_GetSpaceList(3).count, 1) << "a deactivation makes the list stale";
    EXPECT_EQ(Instance_GetDeactivatedSpaceList(3, nullptr).count, 1);
    EXPECT_FALSE(Instance_AnyLive(nullptr, nullptr, ui->i_id)) << "only deactivated instances: none live";
    InstanceArray_Clear(g_PendingActivations);
}

} // namespace
