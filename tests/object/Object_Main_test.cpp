/*
 * Pins down how event dispatch chooses the code to run, when it refuses, and which global event
 * state it sets and puts back. The fixture loads objects whose events point at three compiled
 * functions, and each of these appends a snapshot of the event globals to g_ran before doing
 * anything else. Tests then call the PerformEvent family and read g_ran to see what ran, under
 * which object and how deep. Because that state is global, SetUp clears the record and TearDown
 * resets the event globals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../code/TestModule.h"
#include "code/Code_Prototypes.h"
#include "common/ScriptErrorCapture.h"
#include "object/Object_Main.h"
#include "ObjectWorld.h"

namespace {

// A snapshot of the event globals taken while an event's code runs. The object field holds the
// object that defines the event, which for an inherited event is an ancestor of the instance's own
// object.
struct Ran {
    int32_t type;
    int32_t number;
    int32_t object;
    int32_t depth;
    bool argumentRelative;
    // Lets a whole run be compared with a literal vector of expected snapshots.
    bool operator==(const Ran&) const = default;
};

std::vector<Ran> g_ran;

void Record()
{
    g_ran.push_back({g_EventType, g_EventNumber, g_EventObject, g_EventDepth, g_ArgumentRelative});
}

void Event_Record(CInstance*, CInstance*)
{
    StackFrameGuard frame("qnl_Object_event", 1);
    Record();
}

// User event 0 of obj_recurse: performs itself again, without end.
void Event_Recurse(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_recurse_Other_10", 1);
    // Recording comes before the nested call, so g_ran gets one entry for each level that was
    // entered, the deepest included.
    Record();
    frame.Line(2);
    PerformEvent(self, other, self->i_objectindex, EVENT_OTHER, 10, false);
}

void Event_Throw(CInstance*, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_thrower_Step_0", 1);
    Record();
    RaiseScriptError("boom");
}

// These values are slots in the list given to ObjectTable_Load in SetUp, so both must keep the
// same order.
enum : int32_t { GRAND, PARENT, CHILD, RECURSE, THROWER, ALL };
// Indices of the compiled functions, in the order SetUp adds them to the module.
enum : int32_t { FN_RECORD, FN_RECURSE, FN_THROW };

const int32_t kEveryType[] = {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM, EVENT_STEP, EVENT_COLLISION, EVENT_KEYBOARD, EVENT_MOUSE,
                              EVENT_OTHER, EVENT_DRAW, EVENT_KEYPRESS, EVENT_KEYRELEASE, EVENT_CLEANUP, EVENT_GESTURE, EVENT_PRECREATE};

class Dispatch : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        TestRun_Reset(true);
        g_ran.clear();
        module.AddFunction("qnl_Object_event", Compiled_FromEvent(Event_Record));
        module.AddFunction("qnl_Object_obj_recurse_Other_10", Compiled_FromEvent(Event_Recurse));
        module.AddFunction("qnl_Object_obj_thrower_Step_0", Compiled_FromEvent(Event_Throw));
        module.Load();
        std::vector<datafile::ObjectEvent> every;
        for (int32_t type : kEveryType) every.push_back({type, 0, FN_RECORD});
        datafile::ObjectRecord all = Named("obj_all");
        all.events = every;
        datafile::ObjectRecord grand = Named("obj_grand");
        grand.events = {{EVENT_CREATE, 0, FN_RECORD}, {EVENT_STEP, 0, FN_RECORD}};
        datafile::ObjectRecord parent = Named("obj_parent", GRAND);
        // Code index -1 makes an event that is listed but has no code, as opposed to an event the
        // object does not have at all.
        parent.events = {{EVENT_CREATE, 0, FN_RECORD}, {EVENT_OTHER, 11, -1}};
        datafile::ObjectRecord recurse = Named("obj_recurse");
        recurse.events = {{EVENT_OTHER, 10, FN_RECURSE}};
        datafile::ObjectRecord thrower = Named("obj_thrower");
        thrower.events = {{EVENT_STEP, 0, FN_THROW}};
        ASSERT_TRUE(ObjectTable_Load({grand, parent, Named("obj_child", PARENT), recurse, thrower, all}));
    }
    void TearDown() override
    {
        ObjectWorld::TearDown();
        // These globals outlive the fixture, and several tests leave them changed, so they are
        // reset here for the next one.
        g_EventType = g_EventNumber = g_EventDepth = 0;
        g_EventObject = -1;
        g_ErrorPending = false;
        TestRun_Reset(false);
    }
    // Runtime errors raise the script exception from here on.
    void DuringPlay() { Variable_InitNames(0, 0); }

    TestModule module;
};

// Create is defined by both obj_grand and obj_parent, and the nearest one to obj_child wins, so
// PARENT is reported. Step exists only in obj_grand, so the search goes on up to GRAND. The preset
// values play the part of an outer event that each dispatch must put back.
TEST_F(Dispatch, InheritedEventsReportTheDefiningAncestorAndTheStateIsRestored)
{
    CInstance* child = Make(CHILD);
    g_EventType = 8;
    g_EventNumber = 64;
    g_EventObject = 42;
    EXPECT_TRUE(PerformEvent(child, child, CHILD, EVENT_CREATE, 0, false));
    EXPECT_TRUE(PerformEvent(child, child, CHILD, EVENT_STEP, 0, false));
    EXPECT_EQ(g_ran, (std::vector<Ran>{{EVENT_CREATE, 0, PARENT, 1, false}, {EVENT_STEP, 0, GRAND, 1, false}}));
    EXPECT_EQ(g_EventType, 8);
    EXPECT_EQ(g_EventNumber, 64);
    EXPECT_EQ(g_EventObject, 42);
    EXPECT_EQ(g_EventDepth, 0);
}

TEST_F(Dispatch, MissingObjectOrEventOrCodeRunsNothingAndAnswersTrue)
{
    CInstance* child = Make(CHILD);
    // Index 99 is past the loaded objects. A true answer means that the dispatch was not refused;
    // it does not mean that any code ran.
    EXPECT_TRUE(PerformEvent(child, child, 99, EVENT_CREATE, 0, false));
    EXPECT_TRUE(PerformEvent(child, child, CHILD, EVENT_DRAW, 0, false));
    EXPECT_TRUE(PerformEvent(child, child, CHILD, EVENT_OTHER, 11, false)) << "an event without code";
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(Dispatch, NoRunningRoomAnswersFalse)
{
    CInstance* child = Make(CHILD);
    g_RunRoom = nullptr;
    EXPECT_FALSE(PerformEvent(child, child, CHILD, EVENT_CREATE, 0, false));
    EXPECT_TRUE(g_ran.empty());
    g_RunRoom = &room;
}

TEST_F(Dispatch, NonInstanceSelfIsARuntimeError)
{
    DuringPlay();
    RValue made;
    // A script struct is an object but not an instance, so the cast pointer reaches PerformEvent's
    // check with the wrong kind.
    Value_NewStruct(&made);
    CInstance* notAnInstance = reinterpret_cast<CInstance*>(made.obj);
    EXPECT_EQ(ScriptError_Capture([&] { PerformEvent(notAnInstance, nullptr, CHILD, EVENT_CREATE, 0, false); }),
              "Attempt to dispatch event on non-instance object");
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(Dispatch, PendingRoomChangeLetsOnlyPersistentCreateDestroyAlarmOtherAndPreCreateThrough)
{
    const uint32_t passing = (1u << EVENT_CREATE) | (1u << EVENT_DESTROY) | (1u << EVENT_ALARM) | (1u << EVENT_OTHER) | (1u << EVENT_PRECREATE);
    const struct {
        const char* name;
        bool instancePersistent;
        bool roomPersistent;
        uint32_t extraFlags;
        bool force;
        uint32_t runs; // bit per event type
    } rows[] = {
        {"neither persistent", false, false, 0, false, 0},
        {"persistent instance", true, false, 0, false, passing},
        {"persistent room", false, true, 0, false, passing},
        {"second collision tree", false, false, INSTANCE_SECOND_TREE, false, ~(1u << EVENT_CLEANUP)},
        {"forced", false, false, 0, true, ~(1u << EVENT_CLEANUP)},
    };
    // The pending room is set only after Make and cleared at the end of each row, so every
    // instance is created with no room change waiting. Row values for the room's persistence are
    // assigned outright, so the persistent-room row does not carry over into the next.
    for (const auto& row : rows) {
        CInstance* i = Make(ALL);
        if (row.instancePersistent) i->m_Instflags |= INSTANCE_PERSISTENT;
        i->m_Instflags |= row.extraFlags;
        room.m_persistent = row.roomPersistent;
        g_NewRoom = 3;
        for (int32_t type : kEveryType) {
            // Clean Up follows conditions of its own, which
            // CleanUpNeedsTheCreateEventAndNoPendingError covers.
            if (type == EVENT_CLEANUP) continue;
            g_ran.clear();
            // Picks this type's bit out of the row's mask. With passing, the bit for EVENT_ALARM
            // is set, so the dispatch must run once and answer true; the bit for EVENT_STEP is
            // clear, so nothing may run and the answer is false.
            const bool expected = ((row.runs >> type) & 1u) != 0;
            EXPECT_EQ(PerformEvent(i, i, ALL, type, 0, row.force), expected) << row.name << ", type " << type;
            EXPECT_EQ(g_ran.size(), expected ? 1u : 0u) << row.name << ", type " << type;
        }
        g_NewRoom = kNewRoomNone;
    }
}

TEST_F(Dispatch, CleanUpNeedsTheCreateEventAndNoPendingError)
{
    CInstance* i = Make(ALL);
    const struct {
        bool created;
        bool errorPending;
        int32_t newRoom;
        bool runs;
    } rows[] = {
        {false, false, kNewRoomNone, false},
        {true, true, kNewRoomNone, false},
        {true, false, kNewRoomNone, true},
        {true, false, 4, true}, // a pending room change does not matter
    };
    for (const auto& row : rows) {
        g_ran.clear();
        // One instance serves all rows, so the flag has to be cleared as well as set, whatever the
        // previous row left behind.
        i->m_Instflags = row.created ? (i->m_Instflags | INSTANCE_CREATED) : (i->m_Instflags & ~INSTANCE_CREATED);
        g_ErrorPending = row.errorPending;
        g_NewRoom = row.newRoom;
        // The last argument forces the dispatch, which shows that forcing does not override a
        // missing Create event or a pending error.
        EXPECT_EQ(PerformEvent(i, i, ALL, EVENT_CLEANUP, 0, true), row.runs);
        EXPECT_EQ(g_ran.size(), row.runs ? 1u : 0u);
    }
    g_NewRoom = kNewRoomNone;
}

TEST_F(Dispatch, ThirtyTwoNestedDispatchesRunAndTheThirtyThirdIsRefused)
{
    const char* kMessage = "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";
    // The order matters: DuringPlay is not undone, so the pass in which the report returns has to
    // come before the one in which it raises.
    for (bool raising : {false, true}) {
        if (raising) DuringPlay();
        // Before play the report ends the game: start again for the second pass.
        g_ErrorQuitting = false;
        g_NewRoom = kNewRoomNone;
        CInstance* i = Make(RECURSE);
        g_ran.clear();
        g_EventDepth = 0;
        g_EventType = 3;
        bool answer = false;
        const std::string error = ScriptError_Capture([&] { answer = PerformEvent(i, i, RECURSE, EVENT_OTHER, 10, false); });
        EXPECT_NE(error.find(kMessage), std::string::npos) << raising << ": " << error;
        // When the report raises, the exception leaves the lambda before the assignment, so answer
        // keeps its initial false.
        EXPECT_EQ(answer, !raising) << "a report that returns lets the refused dispatch answer true";
        // Each permitted level records once, and the refused one adds nothing because its code
        // never starts.
        EXPECT_EQ(g_ran.size(), size_t(kEventDepthLimit)) << raising;
        EXPECT_EQ(g_ran.back().depth, kEventDepthLimit);
        // The depth must fall back to zero both when the levels return normally and when an
        // exception unwinds them.
        EXPECT_EQ(g_EventDepth, 0) << "raising " << raising;
        EXPECT_EQ(g_EventType, 3);
    }
}

TEST_F(Dispatch, ExceptionPassingThroughADispatchRestoresDepthAndTheCurrentEvent)
{
    DuringPlay();
    CInstance* thrower = Make(THROWER);
    CInstance* child = Make(CHILD);
    g_EventType = 7;
    g_EventNumber = 12;
    g_EventObject = 40;
    // More caught errors than the depth limit: none may leak a level.
    for (int32_t n = 0; n < 2 * kEventDepthLimit; ++n) {
        EXPECT_EQ(ScriptError_Capture([&] { PerformEvent(thrower, thrower, THROWER, EVENT_STEP, 0, false); }), "boom");
        // An assertion rather than an expectation, so the loop stops at the first leaked level
        // instead of running on into the depth limit.
        ASSERT_EQ(g_EventDepth, 0);
    }
    EXPECT_EQ(g_EventType, 7);
    EXPECT_EQ(g_EventNumber, 12);
    EXPECT_EQ(g_EventObject, 40);
    // The throwing event recorded itself on every round; clearing leaves only the dispatch that
    // proves events still run afterwards.
    g_ran.clear();
    EXPECT_TRUE(PerformEvent(child, child, CHILD, EVENT_CREATE, 0, false));
    EXPECT_EQ(g_ran.size(), 1u);
}

TEST_F(Dispatch, EventsRunWithArgumentRelativeClearedAndItComesBack)
{
    CInstance* child = Make(CHILD);
    g_ArgumentRelative = true;
    PerformEvent(child, child, CHILD, EVENT_CREATE, 0, false);
    ASSERT_EQ(g_ran.size(), 1u);
    // The event must see the flag cleared, while the caller finds its own true value again
    // afterwards.
    EXPECT_FALSE(g_ran[0].argumentRelative);
    EXPECT_TRUE(g_ArgumentRelative);
    g_ArgumentRelative = false;
}

TEST_F(Dispatch, PerformEventAllRunsEveryActiveInstanceOnlyWithoutAPendingRoomChange)
{
    CInstance* a = Make(ALL);
    CInstance* destroyed = Make(ALL);
    CInstance* deactivated = Make(ALL);
    CInstance* queued = Make(ALL);
    CInstance* b = Make(CHILD);
    // The three flags are set directly, so PerformEvent_All itself has to pass over each of these
    // instances. That leaves a, and b, whose Create is reported under PARENT.
    destroyed->m_Instflags |= INSTANCE_DESTROYED;
    deactivated->m_Instflags |= INSTANCE_DEACTIVATED;
    queued->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    PerformEvent_All(EVENT_CREATE, 0);
    EXPECT_EQ(g_ran, (std::vector<Ran>{{EVENT_CREATE, 0, ALL, 1, false}, {EVENT_CREATE, 0, PARENT, 1, false}}));
    (void)a;
    (void)b;
    g_ran.clear();
    g_NewRoom = 2;
    PerformEvent_All(EVENT_CREATE, 0);
    EXPECT_TRUE(g_ran.empty());
    g_NewRoom = kNewRoomNone;
}

TEST_F(Dispatch, PerformEventObjectSkipsTheRoomChecks)
{
    CInstance* i = Make(CHILD);
    g_RunRoom = nullptr;
    g_NewRoom = 2;
    // A missing room or a pending change would each stop a plain PerformEvent here. The object
    // argument, not the instance's own object, decides where the event is looked up.
    PerformEvent_Object(i, i, GRAND, EVENT_STEP, 0);
    EXPECT_EQ(g_ran, (std::vector<Ran>{{EVENT_STEP, 0, GRAND, 1, false}}));
    g_NewRoom = kNewRoomNone;
    g_RunRoom = &room;
}

TEST_F(Dispatch, PerformEventSafeOfNoInstanceIsFalse)
{
    EXPECT_FALSE(PerformEvent_Safe(nullptr, nullptr, EVENT_CREATE, 0));
    CInstance* child = Make(CHILD);
    // No object is passed, so the lookup starts from the instance's own object; a null other is
    // accepted.
    EXPECT_TRUE(PerformEvent_Safe(child, nullptr, EVENT_CREATE, 0));
    EXPECT_EQ(g_ran.size(), 1u);
}

using DispatchDeathTest = Dispatch;

TEST_F(DispatchDeathTest, PerformEventSafeHandsTheExceptionToTheUncaughtHandler)
{
    DuringPlay();
    CInstance* thrower = Make(THROWER);
    // The handler ends the process, so the statement runs in a child process, which must exit with
    // code 1.
    EXPECT_EXIT(PerformEvent_Safe(thrower, thrower, EVENT_STEP, 0), testing::ExitedWithCode(1), "");
}

} // namespace
