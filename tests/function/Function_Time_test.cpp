/*
 * Calls the time source builtins by name, as a script would, and checks their results, what they
 * log, and the sources behind the handles. A handle is a reference whose index names a source in a
 * tree under one of three built-in roots: g_TimeSourceRoots[0] for the game, [1] global and [2]
 * for call_later. Refused operations on sources print an "Error:" line, caught by ConsoleCapture,
 * while wrong argument counts or kinds raise script errors, caught by ScriptError_Capture. Sources
 * made by time_source_create wait for time_source_start, whereas call_later sources run at once,
 * and Tick advances the frames.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "common/TimeSourceTestKit.h"

using testing::ElementsAre;
using testing::HasSubstr;
using tskit::g_Fired;
using tskit::Handle;
using tskit::Real;

namespace {

class TimeBuiltins : public tskit::TimeSourceTest {
protected:
    // The checks do not stop the test, so the index is returned even after a mismatch. An invalid
    // handle is still a time source reference, with index -1, and passes them.
    static int32_t HandleIndex(const RValue& v)
    {
        EXPECT_EQ(v.kind, VALUE_REF);
        EXPECT_EQ(Value_RefType(&v), REFTYPE_TIME_SOURCE);
        return Value_RefIndex(&v);
    }
    // The new source has one repetition and does not run until it is started.
    int32_t CreateFrames(int32_t parent, double period)
    {
        return HandleIndex(Call("time_source_create", {Handle(parent), Real(period), Real(TIMESOURCE_UNITS_FRAMES), Callback()}));
    }
};

// A count of -1 marks a builtin with optional arguments, which has to check the number itself.
TEST_F(TimeBuiltins, EveryBuiltinIsRegisteredInTableOrderWithItsCount)
{
    const struct {
        const char* name;
        int32_t argc;
    } rows[] = {
        {"time_source_create", -1},
        {"time_source_destroy", -1},
        {"time_source_start", 1},
        {"time_source_stop", 1},
        {"time_source_pause", 1},
        {"time_source_resume", 1},
        {"time_source_reset", 1},
        {"time_source_reconfigure", -1},
        {"time_source_get_period", 1},
        {"time_source_get_reps_completed", 1},
        {"time_source_get_reps_remaining", 1},
        {"time_source_get_units", 1},
        {"time_source_get_time_remaining", 1},
        {"time_source_get_state", 1},
        {"time_source_get_parent", 1},
        {"time_source_get_children", 1},
        {"time_source_exists", 1},
        {"time_seconds_to_bpm", 1},
        {"time_bpm_to_seconds", 1},
        {"call_later", -1},
        {"call_cancel", 1},
    };
    // Positions are taken relative to the first entry, so builtins registered before this group do
    // not matter, but a new one inserted within it shifts the rest.
    const int32_t first = Function_Find("time_source_create");
    for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) {
        EXPECT_EQ(Function_Find(rows[i].name), first + i) << rows[i].name;
        const char* name = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(first + i, &name, &handler, &argc));
        EXPECT_EQ(argc, rows[i].argc) << rows[i].name;
    }
}

TEST_F(TimeBuiltins, CreateTakesFourToSevenArguments)
{
    // The counts just outside the accepted range of 4 to 7.
    for (int32_t argc : {3, 8}) {
        // Cleared before the call so that it does not start with the flag an earlier script error
        // may have left.
        g_ErrorQuitting = false;
        std::vector<RValue> args(size_t(argc), Real(1));
        args[0] = Handle(TIMESOURCE_ROOT_GLOBAL);
        RValue result;
        const std::string error = ScriptError_Capture([&] { result = Call("time_source_create", args); });
        EXPECT_THAT(error, HasSubstr("time_source_create: 4-7 arguments are required"));
        // The call still yields a value after the error: a handle with index -1.
        EXPECT_EQ(HandleIndex(result), -1);
    }
    g_ErrorQuitting = false;
    const std::string error = ScriptError_Capture([&] { Call("time_source_reconfigure", {Handle(3), Real(1), Real(0)}); });
    EXPECT_THAT(error, HasSubstr("time_source_reconfigure: 4-7 arguments are required"));
}

// The optional arguments are, in order, the callback's argument array, the repetitions and the
// expiry type. The argument count is the array's length, so {4} counts as one argument, whose
// value 4 has nothing to do with the four repetitions.
TEST_F(TimeBuiltins, OptionalCreateArgumentsDefaultToOneRepetitionAfterThePeriod)
{
    const RValue array = tskit::RealArray({4});
    const struct {
        std::vector<RValue> extra;
        double repetitions;
        int32_t expiry;
        size_t argumentCount;
    } rows[] = {
        {{}, 1, TIMESOURCE_EXPIRY_AFTER, 0},
        {{array}, 1, TIMESOURCE_EXPIRY_AFTER, 1},
        {{array, Real(4)}, 4, TIMESOURCE_EXPIRY_AFTER, 1},
        {{array, Real(4), Real(0)}, 4, TIMESOURCE_EXPIRY_NEAREST, 1},
    };
    for (const auto& row : rows) {
        std::vector<RValue> args = {Handle(TIMESOURCE_ROOT_GLOBAL), Real(2), Real(TIMESOURCE_UNITS_SECONDS), Callback()};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const int32_t id = HandleIndex(Call("time_source_create", args));
        EXPECT_EQ(TimeSource_GetRepsRemaining(id), row.repetitions);
        EXPECT_EQ(Source(id)->m_expiry, row.expiry);
        EXPECT_EQ(size_t(Source(id)->m_argumentCount), row.argumentCount);
    }
}

TEST_F(TimeBuiltins, AnUnknownParentLogsTheIndexAndAnswersAnInvalidHandle)
{
    ConsoleCapture capture;
    const RValue result = Call("time_source_create", {Handle(77), Real(1), Real(0), Callback()});
    EXPECT_EQ(capture.Output(), "Error: Index 77 does not correspond to an existing time source\n");
    // Comparing the whole payload checks both halves: the reference type in the high 32 bits and
    // index -1 in the low ones. The type is widened before the shift, which would otherwise not
    // fit in 32 bits.
    EXPECT_EQ(result.payload, (uint64_t(0x8000005) << 32) | 0xFFFFFFFFu);
}

// Without the second argument the call is refused and the parent stays. With a true one the child
// goes along with it, and the global root's child list ends up empty.
TEST_F(TimeBuiltins, DestroyRefusesASourceWithChildrenUnlessTheTreeGoes)
{
    const int32_t parent = CreateFrames(TIMESOURCE_ROOT_GLOBAL, 1);
    const int32_t child = CreateFrames(parent, 1);
    ConsoleCapture capture;
    Call("time_source_destroy", {Handle(parent)});
    EXPECT_EQ(capture.Output(), "Error: Cannot destroy the time source (index " + std::to_string(parent) +
                                    ") until its children have been destroyed\n");
    EXPECT_TRUE(TimeSource_Exists(parent));
    Call("time_source_destroy", {Handle(parent), Real(1)});
    EXPECT_FALSE(TimeSource_Exists(parent));
    EXPECT_FALSE(TimeSource_Exists(child));
    EXPECT_EQ(g_TimeSourceRoots[1]->ChildCount(), 0);
}

// With the tree flag, a built-in root loses its children but stays itself. The count of 0
// afterwards shows that TimeSource_Count leaves the roots out.
TEST_F(TimeBuiltins, DestroyingRootZerosTreeKeepsTheRoot)
{
    CreateFrames(TIMESOURCE_ROOT_GAME, 1);
    CreateFrames(TIMESOURCE_ROOT_GAME, 1);
    Call("time_source_destroy", {Handle(TIMESOURCE_ROOT_GAME), tskit::Real(1)});
    EXPECT_EQ(g_TimeSourceRoots[0]->ChildCount(), 0);
    EXPECT_TRUE(TimeSource_Exists(TIMESOURCE_ROOT_GAME));
    EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeBuiltins, RootsRefuseWhatOnlyScriptSourcesAllow)
{
    const struct {
        const char* builtin;
        int32_t root;
        const char* message;
    } rows[] = {
        {"time_source_destroy", TIMESOURCE_ROOT_GLOBAL, "Error: Cannot destroy a built-in time source\n"},
        {"time_source_pause", TIMESOURCE_ROOT_GAME, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_resume", TIMESOURCE_ROOT_GAME, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_start", TIMESOURCE_ROOT_GAME, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_reset", TIMESOURCE_ROOT_GLOBAL, "Error: Cannot reset a built-in time source\n"},
        {"time_source_stop", TIMESOURCE_ROOT_GLOBAL, "Error: Cannot stop a built-in time source\n"},
        {"time_source_start", 40, "Error: Index 40 does not correspond to an existing time source\n"},
    };
    for (const auto& row : rows) {
        // A fresh capture per row keeps the comparison to that row's message alone.
        ConsoleCapture capture;
        Call(row.builtin, {Handle(row.root)});
        EXPECT_EQ(capture.Output(), row.message) << row.builtin;
    }
    ConsoleCapture capture;
    const RValue callback = Callback();
    // Called directly, past the builtin's argument handling. Reconfiguring a root is refused with
    // the same message as resetting it.
    TimeSource_Reconfigure(TIMESOURCE_ROOT_GLOBAL, 1, 0, &callback, nullptr, 1, 1);
    EXPECT_EQ(capture.Output(), "Error: Cannot reset a built-in time source\n");
}

// Undefined stands for a value that does not exist: endless repetitions, the parent of a root, the
// state or period of the game root, or anything about an unknown id. The global root does have a
// state, 1, unlike the game root.
TEST_F(TimeBuiltins, ReadersAnswerUndefinedForMinusOne)
{
    // 1.5 seconds, no callback arguments and -1 repetitions, which means for ever. It is never
    // started, so the full period remains and its state is 0.
    const int32_t id = HandleIndex(Call("time_source_create", {Handle(TIMESOURCE_ROOT_GLOBAL), Real(1.5), Real(TIMESOURCE_UNITS_SECONDS),
                                                               Callback(), tskit::RealArray({}), Real(-1)}));
    const struct {
        const char* builtin;
        int32_t handle;
        uint32_t kind;
        double value;
    } rows[] = {
        {"time_source_get_period", id, VALUE_REAL, 1.5},
        {"time_source_get_time_remaining", id, VALUE_REAL, 1.5},
        {"time_source_get_units", id, VALUE_REAL, 0},
        {"time_source_get_reps_completed", id, VALUE_REAL, 0},
        {"time_source_get_reps_remaining", id, VALUE_UNDEFINED, 0}, // -1: for ever
        {"time_source_get_state", id, VALUE_REAL, 0},
        {"time_source_get_parent", id, VALUE_REAL, 1},
        {"time_source_get_parent", TIMESOURCE_ROOT_GLOBAL, VALUE_UNDEFINED, 0},
        {"time_source_get_state", TIMESOURCE_ROOT_GLOBAL, VALUE_REAL, 1},
        {"time_source_get_state", TIMESOURCE_ROOT_GAME, VALUE_UNDEFINED, 0},
        {"time_source_get_period", TIMESOURCE_ROOT_GAME, VALUE_UNDEFINED, 0},
        {"time_source_get_units", 55, VALUE_UNDEFINED, 0},
    };
    for (const auto& row : rows) {
        const RValue result = Call(row.builtin, {Handle(row.handle)});
        EXPECT_EQ(result.kind, row.kind) << row.builtin << " " << row.handle;
        // An undefined result carries no number worth comparing, so its kind is enough.
        if (row.kind == VALUE_REAL) {
            EXPECT_EQ(result.real, row.value) << row.builtin;
        }
    }
}

// A real works in place of a reference, so scripts may pass on the plain ids that
// time_source_get_children returns.
TEST_F(TimeBuiltins, PlainNumbersAreReadAsIds)
{
    const int32_t id = CreateFrames(TIMESOURCE_ROOT_GLOBAL, 4);
    EXPECT_EQ(Call("time_source_get_period", {Real(id)}).real, 4);
}

// The items are read as reals, not as references. An unknown id gives undefined rather than an
// empty array.
TEST_F(TimeBuiltins, ChildrenComeAsAnArrayOfIdsInCreationOrder)
{
    const int32_t a = CreateFrames(TIMESOURCE_ROOT_GAME, 1);
    const int32_t b = CreateFrames(TIMESOURCE_ROOT_GAME, 1);
    const RValue children = Call("time_source_get_children", {Handle(TIMESOURCE_ROOT_GAME)});
    ASSERT_EQ(children.kind, VALUE_ARRAY);
    ASSERT_EQ(children.arr->length, 2);
    EXPECT_EQ(children.arr->items[0].real, a);
    EXPECT_EQ(children.arr->items[1].real, b);
    EXPECT_EQ(Call("time_source_get_children", {Handle(99)}).kind, VALUE_UNDEFINED);
}

// The handle has the usual reference type, yet time_source_exists and the readers do not find it.
// The source lives under the third root, where FindById and call_cancel look, and TimeSource_Count
// still includes it.
TEST_F(TimeBuiltins, CallLaterHandlesAreOutsideTheRegistry)
{
    const RValue handle = Call("call_later", {Real(3), Real(TIMESOURCE_UNITS_FRAMES), Callback()});
    const int32_t id = HandleIndex(handle);
    EXPECT_EQ(Call("time_source_exists", {handle}).real, 0.0);
    EXPECT_EQ(Call("time_source_exists", {handle}).kind, VALUE_BOOL);
    EXPECT_EQ(Call("time_source_get_state", {handle}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(TimeSource_Count(), 1);
    Call("call_cancel", {handle});
    EXPECT_EQ(g_TimeSourceRoots[2]->FindById(id), nullptr);
    EXPECT_EQ(TimeSource_Count(), 0);
    // Four frames would pass the period of three, so an empty result shows that the cancelled
    // callback did not fire.
    EXPECT_TRUE(Tick(4).empty());
}

// call_cancel searches just the call_later root, so a source made by time_source_create is
// reported as unknown although it exists.
TEST_F(TimeBuiltins, CallCancelOfWhatIsNotACallLaterSource)
{
    const int32_t scriptMade = CreateFrames(TIMESOURCE_ROOT_GLOBAL, 1);
    const struct {
        int32_t id;
        const char* message;
    } rows[] = {
        {scriptMade, "Error: Index 3 does not correspond to an existing time source\n"},
        {TIMESOURCE_ROOT_CALLLATER, "Error: Cannot destroy a built-in time source\n"},
    };
    // The expected message spells out index 3, the first id after the roots 0 to 2. Were ids
    // handed out differently, the row would fail for the wrong reason, so the test stops here.
    ASSERT_EQ(scriptMade, 3);
    for (const auto& row : rows) {
        ConsoleCapture capture;
        Call("call_cancel", {Handle(row.id)});
        EXPECT_EQ(capture.Output(), row.message);
    }
    // With the roots gone, cancelling and creating both lack a parent to work under. Each logs the
    // same line, and creating answers -1.
    TimeSource_ShutdownRoots();
    ConsoleCapture capture;
    TimeSource_CancelCallLater(5);
    const RValue callback = Callback();
    EXPECT_EQ(TimeSource_CallLater(1, 0, &callback, false), -1);
    EXPECT_EQ(capture.Output(), "Error: Failed to find the self-destructing time source parent\n"
                                "Error: Failed to find the self-destructing time source parent\n");
}

// The looping source fires on frames 1, 2 and 3 and the single one on frame 1, which makes 3 + 1 =
// 4 callbacks. Tick lists a frame once even when two callbacks fire on it. The single source
// removes itself afterwards, leaving one child.
TEST_F(TimeBuiltins, CallLaterLoopsOnlyWithATrueFourthArgument)
{
    Call("call_later", {Real(1), Real(TIMESOURCE_UNITS_FRAMES), Callback(), tskit::Real(1)});
    Call("call_later", {Real(1), Real(TIMESOURCE_UNITS_FRAMES), Callback(), tskit::Real(0)});
    EXPECT_THAT(Tick(3), ElementsAre(1, 2, 3));
    EXPECT_EQ(g_Fired.size(), 4u);
    EXPECT_EQ(g_TimeSourceRoots[2]->ChildCount(), 1);
}

// time_source_start raises a script error for an undefined handle, while time_source_exists simply
// answers false.
TEST_F(TimeBuiltins, HandleArgumentsOfOtherKindsAreTypeErrors)
{
    const std::string error = ScriptError_Capture([&] { Call("time_source_start", {tskit::Undefined()}); });
    EXPECT_THAT(error, HasSubstr("time_source_start"));
    EXPECT_EQ(Call("time_source_exists", {tskit::Undefined()}).real, 0.0) << "exists reads quietly";
}

// Both conversions divide 60 by their argument: 60 / 120 = 0.5 and 60 / 0.5 = 120. Zero and
// negative input give infinity, not a negative result such as 60 / -3 = -20.
TEST_F(TimeBuiltins, BeatsAndSeconds)
{
    EXPECT_EQ(Call("time_bpm_to_seconds", {Real(120)}).real, 0.5);
    EXPECT_EQ(Call("time_seconds_to_bpm", {Real(0.5)}).real, 120);
    EXPECT_TRUE(std::isinf(Call("time_seconds_to_bpm", {Real(0)}).real));
    EXPECT_TRUE(std::isinf(Call("time_bpm_to_seconds", {Real(-3)}).real));
}

// One of the two frames passes before the pause and the three paused frames do not count, so the
// first frame after resuming completes the period. Tick numbers frames from 1 within each call,
// hence the 1.
TEST_F(TimeBuiltins, StartPauseResumeStopAndResetThroughHandles)
{
    const int32_t id = CreateFrames(TIMESOURCE_ROOT_GLOBAL, 2);
    const RValue handle = Handle(id);
    Call("time_source_start", {handle});
    Tick(1);
    Call("time_source_pause", {handle});
    EXPECT_EQ(Call("time_source_get_state", {handle}).real, TIMESOURCE_STATE_PAUSED);
    EXPECT_TRUE(Tick(3).empty());
    Call("time_source_resume", {handle});
    EXPECT_THAT(Tick(1), ElementsAre(1));
    EXPECT_EQ(Call("time_source_get_state", {handle}).real, TIMESOURCE_STATE_STOPPED) << "one repetition by default";
    Call("time_source_reset", {handle});
    EXPECT_EQ(Call("time_source_get_state", {handle}).real, TIMESOURCE_STATE_INITIAL);
    EXPECT_EQ(Call("time_source_get_reps_completed", {handle}).real, 0);
    Call("time_source_start", {handle});
    Tick(1);
    Call("time_source_stop", {handle});
    EXPECT_EQ(Call("time_source_get_state", {handle}).real, TIMESOURCE_STATE_STOPPED);
    // Stopping after one frame puts the full period of 2 back, where a pause would have kept the 1
    // left.
    EXPECT_EQ(Call("time_source_get_time_remaining", {handle}).real, 2);
}

// TimeSource_ClearCallLater empties the third root and leaves sources under the global root alone.
TEST_F(TimeBuiltins, RestartClearsCallLaterSourcesOnly)
{
    Call("call_later", {Real(1), Real(TIMESOURCE_UNITS_FRAMES), Callback()});
    const int32_t id = CreateFrames(TIMESOURCE_ROOT_GLOBAL, 1);
    TimeSource_ClearCallLater();
    EXPECT_EQ(g_TimeSourceRoots[2]->ChildCount(), 0);
    EXPECT_TRUE(TimeSource_Exists(id));
}

// A second TimeSource_InitRoots must not replace a root, since that would lose the sources below
// it. The same pointer and a surviving child show that it does not.
TEST_F(TimeBuiltins, InitRootsKeepsExistingRoots)
{
    const int32_t id = CreateFrames(TIMESOURCE_ROOT_GLOBAL, 1);
    CTimeSource* root = g_TimeSourceRoots[1];
    TimeSource_InitRoots();
    EXPECT_EQ(g_TimeSourceRoots[1], root);
    EXPECT_TRUE(TimeSource_Exists(id));
    // Shutting down takes the whole tree and sets the root pointers to null, so root must not be
    // dereferenced after this. Even the built-in ids stop existing.
    TimeSource_ShutdownRoots();
    EXPECT_EQ(g_TimeSourceRoots[1], nullptr);
    EXPECT_FALSE(TimeSource_Exists(id));
    EXPECT_FALSE(TimeSource_Exists(TIMESOURCE_ROOT_GAME));
}

} // namespace
