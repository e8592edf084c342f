/*
 * Checks the built-in variables that belong to the game rather than to one instance: script
 * arguments, constants, room and view fields, score and health, input, clocks and directories.
 * Tests write and read by name through the helpers of BuiltinWorld, which go through the table's
 * Get and Set, then compare the result with the engine global or room field behind the name. That
 * state is shared by the whole process, so the fixtures put it to known values in SetUp and tests
 * undo by hand what the fixtures do not cover. Many tests run a table of rows, and in some of them
 * a row starts from what the row before it left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../code/TestModule.h"
#include "BuiltinWorld.h"
#include "code/Code_Main.h"
#include "common/ConsoleCapture.h"
#include "debug/DebugOverlay.h"
#include "debug/Debug_Main.h"
#include "font/Font_Main.h"
#include "function/Function_Date.h"
#include "graphics/Graphics_StaticState.h"
#include "io/IO_Main.h"
#include "object/Object_Main.h"
#include "platform/Timing.h"
#include "run/Run_Globals.h"
#include "runner/Runner_Form.h"
#include "io/Paths.h"
#include "support/Support_FileM.h"
#include "sound/Audio_Bus.h"

// The out-of-class definition of the static member. The test program needs exactly one, so a
// second source that repeats it would fail to link.
TestModule* TestModule::s_current = nullptr;

namespace {

using testing::HasSubstr;

// Adds game defaults, input and script arguments to the room of BuiltinWorld. It owns the argument
// values, while the engine only gets a pointer to them.
class GlobalVariables : public BuiltinWorld {
protected:
    // The base comes first because it builds the variable table and the room. Game_ResetVariables
    // then gives the starting values that some tests read straight away, such as lives -1 and
    // health 100.
    void SetUp() override
    {
        BuiltinWorld::SetUp();
        Game_ResetVariables();
        IO_Init();
        savedArgs = g_CurrentArgs;
        savedCount = g_CurrentArgCount;
    }
    void TearDown() override
    {
        // The fixture holds the references of the values moved into args, so it releases them
        // here, including whatever a test wrote over them. The engine's own argument pointer is
        // put back right after, before the vector is destroyed.
        for (RValue& arg : args) Value_Free(&arg);
        g_CurrentArgs = savedArgs;
        g_CurrentArgCount = savedCount;
        // The room speed, room names and room index outlive a test. Without these resets a test
        // that ends at 30.6 frames or in room 1 would change the start of the next one.
        Timing_SetFPS(&g_GameTiming, 30);
        Room_SetNames({});
        g_RoomIndex = 0;
        IO_Shutdown();
        BuiltinWorld::TearDown();
    }
    // The running script's arguments.
    void Arguments(std::vector<RValue> values)
    {
        args = std::move(values);
        // The engine points straight into the vector's storage, so args must not grow or be
        // reassigned while a script is meant to be running. In return, a write by name shows up in
        // args, where tests can look at it directly.
        g_CurrentArgs = args.data();
        g_CurrentArgCount = int32_t(args.size());
    }

    std::vector<RValue> args;
    RValue* savedArgs = nullptr;
    int32_t savedCount = 0;
};

// ---- conversions -----------------------------------------------------------------

TEST(BuiltinVariableConversions, RoundingIsHalfToEvenAndTheTruthTestsFollowIt)
{
    // The first two flags test the rounded integer: 0.5 rounds to 0 and fails both, 0.51 rounds to
    // 1 and passes both, -1 is non-zero but not at least one. aboveHalf compares the real itself.
    // The last row tells them apart: 1e10 does not fit an int32 and becomes INT32_MIN, which is
    // below one, yet the real is above a half.
    const struct {
        double v;
        int32_t rounded, truncated;
        bool nonZero, atLeastOne, aboveHalf;
    } rows[] = {
        {2.5, 2, 2, true, true, true},       {3.5, 4, 3, true, true, true},      {-2.5, -2, -2, true, false, false},
        {0.5, 0, 0, false, false, false},    {0.51, 1, 0, true, true, true},     {0.4, 0, 0, false, false, false},
        {-1, -1, -1, true, false, false},    {1.5, 2, 1, true, true, true},      {-2.9, -3, -2, true, false, false},
        {0.6, 1, 0, true, true, true},       {-3, -3, -3, true, false, false},   {1e10, INT32_MIN, INT32_MIN, true, false, true},
    };
    for (const auto& row : rows) {
        const RValue v = kit::Real(row.v);
        EXPECT_EQ(Variable_Rounded(&v), row.rounded) << row.v;
        EXPECT_EQ(Variable_Truncated(&v), row.truncated) << row.v;
        EXPECT_EQ(Variable_NonZero(&v), row.nonZero) << row.v;
        EXPECT_EQ(Variable_AtLeastOne(&v), row.atLeastOne) << row.v;
        EXPECT_EQ(Variable_AboveHalf(&v), row.aboveHalf) << row.v;
    }
    // float-rounded narrows first: 2.5000001 is 2.5 as a float.
    const RValue nearHalf = kit::Real(2.5000001);
    // As a double the value lies just above the tie and goes up to 3. Floats near 2.5 are about
    // 2.4e-7 apart, so the extra 1e-7 is lost, the tie is back and the even neighbour 2 wins.
    EXPECT_EQ(Variable_Rounded(&nearHalf), 3);
    EXPECT_EQ(Variable_FloatRounded(&nearHalf), 2);
    const RValue text = kit::Str("7.5");
    EXPECT_EQ(Variable_Rounded(&text), 8) << "other kinds convert to a real first";
    // Value_Free needs a writable value and text is const, so the string is released through a
    // copy of the struct.
    RValue copy = text;
    Value_Free(&copy);
}

// ---- arguments -------------------------------------------------------------------------

TEST_F(GlobalVariables, ArgumentsReadInRangeAndReportOutOfRange)
{
    Arguments({kit::Real(10), kit::Str("two")});
    EXPECT_EQ(Real(nullptr, "argument_count"), 2);
    EXPECT_EQ(Real(nullptr, "argument0"), 10);
    EXPECT_EQ(Text(nullptr, "argument1"), "two");
    EXPECT_EQ(Get(nullptr, "argument2").kind, VALUE_UNDEFINED) << "no error for a missing argumentN";
    EXPECT_EQ(Raised([] { Get(nullptr, "argument2"); }), "");
    {
        // The inner scope lets go of the second reference before the test goes on. While it lasts,
        // args and second each hold the string, hence the count of 2.
        kit::Owned second(Get(nullptr, "argument", 1));
        EXPECT_STREQ(Value_GetStringText(&second.v), "two");
        EXPECT_EQ(args[1].str->refCount, 2) << "a shared copy";
    }
    for (int32_t index : {2, -1, ARRAY_INDEX_NONE}) {
        // Starting from true means that false can only come from the call itself, which must
        // therefore return after reporting. The Get helper would not do here, since it expects
        // success.
        bool done = true;
        const std::string error = Raised([&] {
            RValue out;
            Value_InitUnset(&out);
            done = Variable_BuiltIn_Get(nullptr, Id("argument"), index, &out);
        });
        EXPECT_THAT(error, HasSubstr("illegal access of argument, argument is not provided to script")) << index;
        EXPECT_FALSE(done) << index;
    }
    EXPECT_EQ(Real(nullptr, "argument_relative"), 0);
}

TEST_F(GlobalVariables, ArgumentWritesReplaceOrWriteAnElement)
{
    // The third argument is undefined on purpose: the element write further down has to turn a
    // value that is no array into one.
    Arguments({kit::Real(1), kit::Real(2), kit::Undefined()});
    EXPECT_TRUE(SetReal(nullptr, "argument", 5, 1));
    EXPECT_EQ(args[1].real, 5);
    EXPECT_TRUE(SetReal(nullptr, "argument", 6, 20));
    EXPECT_EQ(args[0].real, 6) << "an index above 15 writes argument 0";
    // Only three arguments exist, so argument7 has no slot. The write still returns true and
    // neither adds an argument nor raises an error.
    EXPECT_TRUE(SetReal(nullptr, "argument7", 9));
    EXPECT_EQ(g_CurrentArgCount, 3) << "a write past the call's arguments is dropped";

    EXPECT_TRUE(SetReal(nullptr, "argument2", 42, 1));
    EXPECT_EQ(Value_Kind(&args[2]), VALUE_ARRAY) << "an element write makes the argument an array";
    EXPECT_EQ(Real(nullptr, "argument2", 1), 42) << "argument2[1]";
    EXPECT_EQ(Get(nullptr, "argument2").kind, VALUE_ARRAY) << "without brackets the whole argument";
}

// ---- constants -------------------------------------------------------------------------------

TEST_F(GlobalVariables, ConstantsHaveTheirExactBits)
{
    // The bits are compared instead of the reals because NaN is not equal to itself.
    const struct {
        const char* name;
        uint32_t kind;
        uint64_t payload;
    } rows[] = {{"NaN", VALUE_REAL, 0x7FF8000000000000ull}, {"infinity", VALUE_REAL, 0x7FF0000000000000ull},
                {"pointer_null", VALUE_PTR, 0},          {"pointer_invalid", VALUE_PTR, ~0ull},
                {"undefined", VALUE_UNDEFINED, 0}};
    for (const auto& row : rows) {
        // The getter is called through the table entry, with a string already in the output. A
        // getter that set the kind but forgot the payload would leave the old pointer there and
        // fail the rows that expect 0.
        RValue out = kit::Str("held before");
        EXPECT_TRUE(g_BuiltinVariables[Id(row.name)].getter(nullptr, ARRAY_INDEX_NONE, &out)) << row.name;
        EXPECT_EQ(out.kind, row.kind) << row.name;
        EXPECT_EQ(out.payload, row.payload) << row.name;
    }
    EXPECT_EQ(Real(nullptr, "webgl_enabled"), 1);
    RValue page = Get(nullptr, "font_texture_page_size");
    EXPECT_EQ(page.kind, VALUE_INT64);
    EXPECT_EQ(page.i64, 1024);
    EXPECT_TRUE(SetReal(nullptr, "font_texture_page_size", 2048));
    EXPECT_EQ(g_FontTexturePageSize, 2048);
    Game_ResetVariables();
    EXPECT_EQ(g_FontTexturePageSize, 2048) << "kept by the game start";
    // Since the game start keeps the page size, no fixture reset brings it back, and the test has
    // to.
    g_FontTexturePageSize = 1024;
}

// ---- room ------------------------------------------------------------------------------------------

TEST_F(GlobalVariables, RoomSpeedRoundsForItsTestAndKeepsTheValueAsGiven)
{
    // The check uses the rounded value and the store uses the given one. 0.5 rounds to 0 and is
    // refused, while 0.6 rounds to 1, passes and is read back as 0.6.
    const struct {
        double value;
        bool accepted;
    } rows[] = {{0.4, false}, {0.5, false}, {-3, false}, {0.6, true}, {1.5, true}, {30.6, true}};
    for (const auto& row : rows) {
        // Each row starts from 60, so a refused write can be told from one that stored something.
        Timing_SetFPS(&g_GameTiming, 60);
        bool done = false;
        const std::string error = Raised([&] { done = SetReal(nullptr, "room_speed", row.value); });
        EXPECT_EQ(done, row.accepted) << row.value;
        if (row.accepted) {
            EXPECT_EQ(error, "") << row.value;
            EXPECT_EQ(Real(nullptr, "room_speed"), row.value) << "not rounded";
        } else {
            EXPECT_THAT(error, HasSubstr("Trying to set the room speed to a value <= 0.")) << row.value;
            EXPECT_EQ(Real(nullptr, "room_speed"), 60) << "the speed stays";
        }
    }
}

TEST_F(GlobalVariables, TransitionKindIsAlwaysSetBackWithItsConsoleText)
{
    // The capture has to exist before the write, because the text is printed by the setter and not
    // by the later read.
    ConsoleCapture console;
    EXPECT_TRUE(SetReal(nullptr, "transition_kind", 3));
    EXPECT_EQ(Real(nullptr, "transition_kind"), 0);
    EXPECT_EQ(console.Output(), "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    EXPECT_TRUE(SetReal(nullptr, "transition_steps", 8));
    EXPECT_EQ(Real(nullptr, "transition_steps"), 0);
}

TEST_F(GlobalVariables, RoomWritesRequestAChangeForTheEndOfTheFrame)
{
    Room_SetNames({"rm_a", "rm_b", "rm_c"});
    g_RoomIndex = 1;
    EXPECT_EQ(Get(nullptr, "room").payload, RefBits(REFTYPE_ROOM, 1));
    EXPECT_EQ(Get(nullptr, "room_first").payload, RefBits(REFTYPE_ROOM, 0));
    EXPECT_EQ(Get(nullptr, "room_last").payload, RefBits(REFTYPE_ROOM, 2));

    EXPECT_TRUE(Set(nullptr, "room", kit::Ref(REFTYPE_ROOM, 2)));
    EXPECT_EQ(g_NewRoom, 2);
    EXPECT_EQ(g_RoomIndex, 1) << "the change waits for the frame's end";

    // ScriptError_Capture is used directly because Raised would set g_NewRoom back to none, and
    // the next check needs to see the quit that the error requested. For the same reason
    // g_ErrorQuitting is cleared by hand below.
    const std::string error = ScriptError_Capture([] { SetReal(nullptr, "room", 7); });
    EXPECT_THAT(error, HasSubstr("Unexisting room number: 7"));
    EXPECT_EQ(g_NewRoom, kNewRoomQuit);
    g_ErrorQuitting = false;

    // Once an ending is pending, a write to room is accepted but dropped with a console line. Room
    // 0 exists here, so the refusal comes from the ending and not from the number.
    for (int32_t ending : {kNewRoomEndGame, kNewRoomQuit}) {
        g_NewRoom = ending;
        ConsoleCapture console;
        EXPECT_TRUE(SetReal(nullptr, "room", 0));
        EXPECT_EQ(console.Output(), "Unable to change room when exiting the game\n");
        EXPECT_EQ(g_NewRoom, ending);
    }
    g_NewRoom = kNewRoomNone;
}

TEST_F(GlobalVariables, RoomFieldsReadMinusOneWithoutARoomAndConvertWhenWritten)
{
    g_RunRoom = nullptr;
    for (const char* name : {"room_width", "room_height", "room_persistent", "instance_count", "view_enabled", "view_current"})
        EXPECT_EQ(Real(nullptr, name), -1) << name;
    EXPECT_EQ(Text(nullptr, "room_caption"), "");
    EXPECT_TRUE(SetReal(nullptr, "room_width", 5)) << "ignored without a room";
    // RefBits narrows the index to 32 unsigned bits first, so -4 fills only the low half as
    // 0xFFFFFFFC and leaves the type in the high half intact.
    EXPECT_EQ(Get(nullptr, "instance_id", 0).payload, RefBits(REFTYPE_INSTANCE, -4));
    g_RunRoom = &room;

    // Both sizes are ties and go to the even neighbour: 640.5 down to 640, 481.5 up to 482. The
    // persistent flag rounds the same way, so 0.5 gives 0 and turns it off.
    EXPECT_TRUE(SetReal(nullptr, "room_width", 640.5));
    EXPECT_EQ(room.m_width, 640) << "halves to even";
    EXPECT_TRUE(SetReal(nullptr, "room_height", 481.5));
    EXPECT_EQ(Real(nullptr, "room_height"), 482);
    EXPECT_TRUE(SetReal(nullptr, "room_persistent", 0.5));
    EXPECT_EQ(Real(nullptr, "room_persistent"), 0);
    EXPECT_TRUE(SetReal(nullptr, "room_persistent", 1));
    EXPECT_EQ(Real(nullptr, "room_persistent"), 1);

    EXPECT_EQ(Text(nullptr, "room_caption"), "") << "no caption";
    EXPECT_TRUE(Set(nullptr, "room_caption", kit::Str("Level 1")));
    EXPECT_EQ(Text(nullptr, "room_caption"), "Level 1");
    // The caption written before must be gone afterwards. This differs from caption_score and
    // error_last, which keep their text when a number is assigned.
    EXPECT_TRUE(SetReal(nullptr, "room_caption", 3));
    EXPECT_EQ(room.m_caption, nullptr) << "a value that is not text leaves none";
}

TEST_F(GlobalVariables, InstanceIdCountsFromTheHeadOfTheActiveList)
{
    EXPECT_EQ(Real(nullptr, "instance_count"), 0);
    EXPECT_EQ(Get(nullptr, "instance_id", 0).payload, RefBits(REFTYPE_INSTANCE, -4)) << "an empty room";
    CInstance* first = Make(0);
    CInstance* second = Make(0);
    EXPECT_EQ(Real(nullptr, "instance_count"), 2);
    // New instances join at the tail, so index 0 is the one made first. An index at the count, a
    // negative one and a read without brackets give the -4 reference instead of an error.
    const struct {
        int32_t index;
        int32_t id;
    } rows[] = {{0, first->i_id}, {1, second->i_id}, {2, -4}, {-1, -4}, {ARRAY_INDEX_NONE, -4}};
    for (const auto& row : rows) EXPECT_EQ(Get(nullptr, "instance_id", row.index).payload, RefBits(REFTYPE_INSTANCE, row.id)) << row.index;
}

// ---- views ---------------------------------------------------------------------------------------------

TEST_F(GlobalVariables, ViewsWithoutARoomReadMinusOneExceptTheCamera)
{
    g_RunRoom = nullptr;
    // The 5 is put straight into the room while no room is running. Reading 0 below shows that the
    // camera value is not taken from this room, and the 5 must survive the write of 3.
    room.m_views[0].cameraId = 5;
    EXPECT_EQ(Real(nullptr, "view_camera"), 0);
    EXPECT_EQ(Real(nullptr, "view_xport"), -1);
    EXPECT_EQ(Real(nullptr, "view_xview"), -1);
    EXPECT_EQ(Get(nullptr, "view_surface_id").payload, RefBits(REFTYPE_SURFACE, -1));
    EXPECT_TRUE(SetReal(nullptr, "view_camera", 3));
    EXPECT_TRUE(SetReal(nullptr, "view_xview", 3));
    g_RunRoom = &room;
    EXPECT_EQ(room.m_views[0].cameraId, 5) << "writes without a room change nothing";
    EXPECT_EQ(room.m_views[0].xview, 0);
}

TEST_F(GlobalVariables, ViewIndicesOutsideZeroToSevenSelectViewZero)
{
    // A row writes value at index and reads back from view, which is where the write should have
    // landed: index 9 goes to view 0, index 3 stays 3. xview and yview keep fractions, ports and
    // borders round halves to even (2.5 to 2, 3.5 to 4), and the angle is held as a float, so 0.1
    // comes back as 0.1f.
    const struct {
        const char* name;
        int32_t index;
        double value;
        int32_t view;
        double readBack;
    } rows[] = {
        {"view_xview", 9, 5, 0, 5},        {"view_yview", 3, 2.25, 3, 2.25}, {"view_wview", ARRAY_INDEX_NONE, 320, 0, 320},
        {"view_hview", -1, 240, 0, 240},   {"view_xport", 7, 2.5, 7, 2},    {"view_yport", 1, 3.5, 1, 4},
        {"view_wport", 8, 640.5, 0, 640},  {"view_hport", 2, 480, 2, 480},  {"view_angle", 4, 0.1, 4, double(0.1f)},
        {"view_hborder", 5, 31.5, 5, 32},  {"view_vborder", 5, 32.5, 5, 32}, {"view_hspeed", 6, -1, 6, -1},
        {"view_vspeed", 6, 4.4, 6, 4},     {"view_object", 1, 2.6, 1, 3},   {"view_camera", 2, 7, 2, 7},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(SetReal(nullptr, row.name, row.value, row.index)) << row.name;
        EXPECT_EQ(Real(nullptr, row.name, row.view), row.readBack) << row.name << "[" << row.index << "]";
    }
    EXPECT_TRUE(SetReal(nullptr, "view_visible", 0.5, 3));
    EXPECT_EQ(Real(nullptr, "view_visible", 3), 0);
    EXPECT_TRUE(SetReal(nullptr, "view_visible", 1, 3));
    EXPECT_TRUE(room.m_views[3].visible);
    // The index is ignored here: writing at view 6 switches on the flag shared by the views.
    EXPECT_TRUE(SetReal(nullptr, "view_enabled", 1, 6));
    EXPECT_TRUE(room.m_viewsEnabled) << "one flag for the room";
    EXPECT_TRUE(Set(nullptr, "view_surface_id", kit::Ref(REFTYPE_SURFACE, 12), 1));
    EXPECT_EQ(Get(nullptr, "view_surface_id", 1).payload, RefBits(REFTYPE_SURFACE, 12));
    g_CurrentView = 2;
    EXPECT_EQ(Real(nullptr, "view_current"), 2);
    Game_ResetVariables();
    EXPECT_EQ(g_CurrentView, 0);
}

// ---- score, lives, health and captions ----------------------------------------------------------------------

TEST_F(GlobalVariables, ScoreCursorAndShowFlags)
{
    // These first reads depend on the Game_ResetVariables call in SetUp and must stay ahead of the
    // writes.
    EXPECT_EQ(Real(nullptr, "score"), 0);
    EXPECT_EQ(Real(nullptr, "lives"), -1);
    EXPECT_EQ(Real(nullptr, "health"), 100);
    EXPECT_EQ(Real(nullptr, "cursor_sprite"), -1);
    EXPECT_TRUE(SetReal(nullptr, "score", 10.5));
    EXPECT_EQ(Real(nullptr, "score"), 10);
    EXPECT_TRUE(SetReal(nullptr, "cursor_sprite", 2.5));
    EXPECT_EQ(Real(nullptr, "cursor_sprite"), 2);
    EXPECT_EQ(Real(nullptr, "show_score"), 1);
    EXPECT_FALSE(g_ShowScoreAssigned);
    EXPECT_TRUE(SetReal(nullptr, "show_score", 0.5));
    EXPECT_EQ(Real(nullptr, "show_score"), 0) << "0.5 rounds to 0";
    EXPECT_TRUE(g_ShowScoreAssigned) << "marked by every write";
    EXPECT_TRUE(SetReal(nullptr, "show_lives", 1.5));
    EXPECT_EQ(Real(nullptr, "show_lives"), 1);
    EXPECT_TRUE(SetReal(nullptr, "show_health", 0.7));
    EXPECT_EQ(Real(nullptr, "show_health"), 1);
}

TEST_F(GlobalVariables, CaptionsShareTheAssignedStringAndKeepTheirTextForOtherValues)
{
    EXPECT_EQ(Text(nullptr, "caption_health"), "Health: ");
    EXPECT_EQ(Text(nullptr, "caption_score"), "") << "no caption reads as the empty string";
    kit::Owned text(kit::Str("Points: "));
    // The entry point is called directly so that text keeps its own reference. With the Set
    // helper, which frees its value, the counts below would not show the sharing: one reference is
    // held by text, one by the caption.
    EXPECT_TRUE(Variable_BuiltIn_Set(nullptr, Id("caption_score"), ARRAY_INDEX_NONE, &text.v));
    EXPECT_EQ(g_CaptionScore, text.v.str) << "shared, not copied";
    EXPECT_EQ(text.v.str->refCount, 2);
    EXPECT_TRUE(SetReal(nullptr, "caption_score", 4));
    EXPECT_EQ(Text(nullptr, "caption_score"), "Points: ");
    Game_ResetVariables();
    EXPECT_EQ(text.v.str->refCount, 1) << "the game start lets go of it";
    EXPECT_EQ(g_CaptionScore, nullptr);
}

TEST_F(GlobalVariables, ErrorVariables)
{
    g_ErrorOccurred = false;
    EXPECT_EQ(Real(nullptr, "error_occurred"), 0);
    // Here 0.5 counts as true because the real is compared, unlike show_score or room_persistent,
    // where it is rounded to 0 first.
    EXPECT_TRUE(SetReal(nullptr, "error_occurred", 0.5));
    EXPECT_EQ(Real(nullptr, "error_occurred"), 1) << "0.5 and above";
    EXPECT_TRUE(SetReal(nullptr, "error_occurred", 0.49));
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_TRUE(Set(nullptr, "error_last", kit::Str("it broke")));
    EXPECT_EQ(Text(nullptr, "error_last"), "it broke");
    EXPECT_TRUE(SetReal(nullptr, "error_last", 1));
    EXPECT_EQ(Text(nullptr, "error_last"), "it broke");
}

// Other events 6 and 9 of obj_watch count what they see.
std::vector<int32_t> s_events;
// Stands in for a compiled event handler. It notes its event number for the test to compare, and
// reads g_Lives to prove that the new value is stored before the event runs.
void Event_NoMoreLives(CInstance*, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_watch_Other_6", 1);
    s_events.push_back(6);
    EXPECT_LE(g_Lives, 0) << "the event runs after the store";
}
void Event_NoMoreHealth(CInstance*, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_watch_Other_9", 1);
    s_events.push_back(9);
}

// Adds one live instance of an object with the two handlers, so that writes to lives and health
// have something to perform their events on.
class LivesAndHealth : public GlobalVariables {
protected:
    void SetUp() override
    {
        GlobalVariables::SetUp();
        TestRun_Reset(true);
        s_events.clear();
        // The functions have to be in the module before Load, and the object table comes after it.
        // The instance is made last, because Make(0) needs the object record.
        module.AddFunction("qnl_Object_obj_watch_Other_6", Compiled_FromEvent(Event_NoMoreLives));
        module.AddFunction("qnl_Object_obj_watch_Other_9", Compiled_FromEvent(Event_NoMoreHealth));
        module.Load();
        Variable_BuiltIn_Init();
        datafile::ObjectRecord watch = Named("obj_watch");
        watch.events = {{EVENT_OTHER, 6, 0}, {EVENT_OTHER, 9, 1}};
        ASSERT_TRUE(ObjectTable_Load({watch}));
        Make(0);
    }
    void TearDown() override
    {
        // The instance and the variable table go before the run state is reset, the reverse of
        // SetUp.
        GlobalVariables::TearDown();
        TestRun_Reset(false);
    }
    // As a member it is destroyed after TearDown has finished, so it outlives the instance whose
    // events it provides.
    TestModule module;
};

TEST_F(LivesAndHealth, ReachingZeroFromAbovePerformsTheEventOnce)
{
    // An event needs a value above zero before the write and one at or below zero after it. lives
    // rounds first: 2 to 0.4 stores 0 and fires, 1 to 0.6 stores 1 and does not. health compares
    // reals, so 0.25 to 0.1 stays above zero and 5 to -0.1 crosses it.
    const struct {
        const char* name;
        double from, to;
        std::vector<int32_t> events;
    } rows[] = {
        {"lives", 1, 0, {6}},      {"lives", 0, -1, {}},      {"lives", 3, -2.5, {6}}, {"lives", 2, 0.4, {6}}, {"lives", 1, 0.6, {}},
        {"health", 100, 0, {9}},   {"health", 0, -5, {}},     {"health", 0.25, 0.1, {}}, {"health", 5, -0.1, {9}},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(SetReal(nullptr, row.name, row.from));
        // Cleared after the starting write, so that a row sees just the events of its second write
        // and none left from the row before.
        s_events.clear();
        EXPECT_TRUE(SetReal(nullptr, row.name, row.to));
        EXPECT_EQ(s_events, row.events) << row.name << " " << row.from << " -> " << row.to;
    }
    EXPECT_EQ(Real(nullptr, "health"), -0.1) << "health keeps the real";
}

// ---- input ------------------------------------------------------------------------------------------------------

TEST_F(GlobalVariables, InputWritesKeepTheirRanges)
{
    // The order of the rows matters. An out-of-range write returns true but changes nothing, so
    // its readBack is the value left by an earlier row: mouse_button 0 and 6 still read 3,
    // keyboard_key 300 and -1 still read 65. keyboard_lastkey has no such limit and takes 300.
    const struct {
        const char* name;
        double value;
        double readBack;
    } rows[] = {
        {"mouse_button", 3, 3},       {"mouse_button", 0, 3},       {"mouse_button", 6, 3},  {"mouse_button", 1.5, 2},
        {"mouse_lastbutton", 5, 5},   {"mouse_lastbutton", -1, 5},  {"keyboard_key", 65, 65}, {"keyboard_key", 300, 65},
        {"keyboard_key", -1, 65},     {"keyboard_key", 0, 0},       {"keyboard_lastkey", 300, 300},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(SetReal(nullptr, row.name, row.value));
        EXPECT_EQ(Real(nullptr, row.name), row.readBack) << row.name << " = " << row.value;
    }
}

// A text's first byte, as a signed byte: a character of two or more bytes
// keeps only its lead byte, which is negative.
TEST_F(GlobalVariables, LastCharKeepsTheFirstByteSignedAndAnEmptyTextClearsIt)
{
    // The codes are the lead bytes taken as signed: 0xC3 is 195, less 256 gives -61, 0xE2 gives
    // -30 and 0xF0 gives -16.
    const struct {
        const char* text;
        int32_t code;
    } rows[] = {{"abc", 'a'}, {"\xC3\xA9t\xC3\xA9", -61}, {"\xE2\x82\xAC", -30}, {"\xF0\x9F\x98\x80!", -16}};
    for (const auto& row : rows) {
        EXPECT_TRUE(Set(nullptr, "keyboard_lastchar", kit::Str(row.text)));
        EXPECT_EQ(IO_GetLastChar(), row.code) << row.text;
    }
    EXPECT_TRUE(Set(nullptr, "keyboard_lastchar", kit::Str("abc")));
    EXPECT_EQ(Text(nullptr, "keyboard_lastchar"), "a");
    EXPECT_TRUE(SetReal(nullptr, "keyboard_lastchar", 5));
    EXPECT_EQ(IO_GetLastChar(), 'a') << "a number changes nothing";
    // Empty text and a number are different cases: the number above left the 'a' in place, while
    // the empty string stores 0, which reads back as empty text.
    EXPECT_TRUE(Set(nullptr, "keyboard_lastchar", kit::Str("")));
    EXPECT_EQ(IO_GetLastChar(), 0);
    EXPECT_EQ(Text(nullptr, "keyboard_lastchar"), "");
}

TEST_F(GlobalVariables, KeyboardStringTakesTextAndClearsForOtherValues)
{
    EXPECT_TRUE(Set(nullptr, "keyboard_string", kit::Str("h\xC3\xA9llo")));
    EXPECT_EQ(Text(nullptr, "keyboard_string"), "h\xC3\xA9llo");
    // Unlike keyboard_lastchar, which ignores a number, this variable loses its text when one is
    // assigned.
    EXPECT_TRUE(SetReal(nullptr, "keyboard_string", 12));
    EXPECT_EQ(Text(nullptr, "keyboard_string"), "");
}

TEST_F(GlobalVariables, MouseOnAScreenUiLayerReadsThroughTheInputTransform)
{
    // The raw position of device 0 is what the mouse variables start from. A caller without an
    // instance, or with one in the room, gets it unchanged.
    g_InputState.deviceRawX[0] = 40;
    g_InputState.deviceRawY[0] = 30;
    const float scaleByTwo[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
    Input_SetWindowToGuiMatrix(scaleByTwo);
    CInstance* inRoom = Make(0);
    CInstance* onUi = Make(0);
    onUi->m_Instflags |= INSTANCE_UI_LAYER;
    EXPECT_EQ(Real(inRoom, "mouse_x"), 40);
    EXPECT_EQ(Real(nullptr, "mouse_y"), 30);
    EXPECT_EQ(Real(onUi, "mouse_x"), double(Input_TransformX(40, 30)));
    EXPECT_EQ(Real(onUi, "mouse_y"), double(Input_TransformY(40, 30)));
    // The expected values above come from the transform functions themselves, so this line is
    // needed to show that the matrix does change the position. With an identity matrix the earlier
    // checks would pass even if the layer flag were ignored.
    EXPECT_NE(Real(onUi, "mouse_x"), 40);
    // The matrix is not part of the fixture's reset and would bend the mouse position in later
    // tests.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Input_SetWindowToGuiMatrix(identity);
}

// ---- time, events and the engine ----------------------------------------------------------------------------

std::time_t SundayTheFifteenthOfJanuary() { return 1673784000; } // 2023-01-15 12:00 UTC

TEST_F(GlobalVariables, DatesCountMonthsFromOneAndWeekdaysFromSunday)
{
    // The clock source gives a moment, and the hour depends on the time zone. Without UTC the
    // expected 12 would hold only on some machines, and tzset makes the changed variable take
    // effect.
    setenv("TZ", "UTC", 1);
    tzset();
    Date_SetClockSource(SundayTheFifteenthOfJanuary);
    const struct {
        const char* name;
        double value;
    } rows[] = {{"current_year", 2023}, {"current_month", 1}, {"current_day", 15}, {"current_weekday", 0},
                {"current_hour", 12},   {"current_minute", 0}, {"current_second", 0}};
    for (const auto& row : rows) EXPECT_EQ(Real(nullptr, row.name), row.value) << row.name;
    Date_SetClockSource(nullptr);
}

// Counts in microseconds: 123456789 divided by 1000 is 123456.789, which current_time cuts to
// 123456.
int64_t FixedClock() { return 123456789; }

TEST_F(GlobalVariables, FrameAndEventState)
{
    Timing_SetClockSource(FixedClock);
    EXPECT_EQ(Real(nullptr, "current_time"), 123456) << "milliseconds, truncated";
    Timing_SetClockSource(nullptr);
    g_FPS = 58;
    g_DebugOverlay.fpsReal = 312.5f;
    g_StepDeltaTime = 16667;
    // Both bits are reported together, so display_aa reads 2 + 4 = 6.
    g_MultisampleLevels = 2 | 4;
    EXPECT_EQ(Real(nullptr, "fps"), 58);
    EXPECT_EQ(Real(nullptr, "fps_real"), 312.5);
    EXPECT_EQ(Real(nullptr, "delta_time"), 16667);
    EXPECT_EQ(Real(nullptr, "display_aa"), 6);
    g_FPS = 0;
    g_StepDeltaTime = 0;
    g_MultisampleLevels = 0;

    g_EventType = 7;
    g_EventNumber = 10;
    g_EventObject = 3;
    EXPECT_EQ(Real(nullptr, "event_type"), 7);
    EXPECT_EQ(Real(nullptr, "event_number"), 10);
    EXPECT_EQ(Get(nullptr, "event_object").payload, RefBits(REFTYPE_OBJECT, 3));
    EXPECT_EQ(Real(nullptr, "event_action"), 0);
    // Event state is global. Clearing it also sets up the next check, where having no event object
    // still reads as an object reference, with index -1.
    g_EventType = g_EventNumber = 0;
    g_EventObject = -1;
    EXPECT_EQ(Get(nullptr, "event_object").payload, RefBits(REFTYPE_OBJECT, -1));
    EXPECT_EQ(Get(nullptr, "async_load").payload, RefBits(REFTYPE_DS_MAP, -1));
    EXPECT_EQ(Get(nullptr, "event_data").payload, RefBits(REFTYPE_DS_MAP, -1));
    EXPECT_EQ(Get(nullptr, "application_surface").payload, RefBits(REFTYPE_SURFACE, g_ApplicationSurface));

    // This has to come before the main bus is created, since afterwards the variable gives the bus
    // object.
    EXPECT_EQ(Get(nullptr, "audio_bus_main").kind, VALUE_UNDEFINED) << "no bus while audio is off";
    Audio_CreateMainBus();
    const RValue bus = Get(nullptr, "audio_bus_main");
    EXPECT_EQ(bus.kind, VALUE_OBJECT);
    EXPECT_EQ(bus.obj, Audio_GetMainBus()) << "one main bus";
    Audio_ReleaseMainBus();
}

TEST_F(GlobalVariables, GameInformation)
{
    // The whole struct is saved because several of its fields are replaced below, some with
    // pointers to literals.
    const GeneralInfo saved = g_GeneralInfo;
    // debug_mode is the inverse of this bit: 0 here reads as 1, and 1 further down reads as 0. The
    // null display name makes the variable fall back to a fixed text, where the project name has
    // its own field.
    g_GeneralInfo.debugOff = 0;
    g_GeneralInfo.gameId = 77;
    g_GeneralInfo.displayName = nullptr;
    g_GeneralInfo.gameName = "wendrake";
    EXPECT_EQ(Real(nullptr, "debug_mode"), 1);
    EXPECT_EQ(Real(nullptr, "game_id"), 77);
    EXPECT_EQ(Text(nullptr, "game_display_name"), "Made with Quarnel");
    EXPECT_EQ(Text(nullptr, "game_project_name"), "wendrake");
    g_GeneralInfo.debugOff = 1;
    g_GeneralInfo.displayName = "Wendrake";
    EXPECT_EQ(Real(nullptr, "debug_mode"), 0) << "bit 0 marks a release build";
    EXPECT_EQ(Text(nullptr, "game_display_name"), "Wendrake");
    g_GeneralInfo = saved;
}

// ---- directories --------------------------------------------------------------------------------------------------

TEST_F(GlobalVariables, TheWorkingDirectoryIsSetOnceAndLogged)
{
    // A '/' takes precedence over any '\\': the second path is cut at its last forward slash and
    // keeps just "C:/", although backslashes follow. A path without a separator, or with its only
    // one in first place, gives an empty directory and no log.
    const struct {
        const char* path;
        const char* directory;
        bool logged;
    } rows[] = {{"C:\\games\\x\\data.win", "C:\\games\\x\\", true}, {"C:/games\\x\\data.win", "C:/", true},
                {"/home/u/game/data.win", "/home/u/game/", true},  {"data.win", "", false},
                {"/data.win", "", false}};
    const std::string rule(73, '#');
    for (const auto& row : rows) {
        // The first call that sets a directory wins, so the stored one is freed before each row.
        // Otherwise the later rows would read the result of the first.
        Variable_BuiltIn_FreeWorkingDirectory();
        ConsoleCapture console;
        Variable_BuiltIn_SetWorkingDirectory(row.path);
        EXPECT_STREQ(Variable_BuiltIn_GetWorkingDirectory(), row.directory) << row.path;
        EXPECT_EQ(Text(nullptr, "working_directory"), row.directory) << "a separator already ends it, or the text is empty";
        const std::string log = row.logged ? rule + "\n####!!!!$$$$$$ pwd - " + row.directory + "\n" + rule + "\n" : "";
        EXPECT_EQ(console.Output(), log) << row.path;
    }
    Variable_BuiltIn_FreeWorkingDirectory();
    Variable_BuiltIn_SetWorkingDirectory("/first/data.win");
    Variable_BuiltIn_SetWorkingDirectory("/second/data.win");
    EXPECT_EQ(Text(nullptr, "working_directory"), "/first/") << "later calls change nothing";
}

TEST_F(GlobalVariables, DirectoryTextsEndWithASeparator)
{
    const std::string exe = Support_GetExecutablePath();
    const std::string program = Text(nullptr, "program_directory");
    EXPECT_EQ(program, exe.substr(0, exe.rfind('/')) + "/");

    const std::string save = File_GetSavePrePend();
    // The save path may be empty or end with a separator already. In both cases nothing is added,
    // so an empty path does not turn into "/".
    EXPECT_EQ(Text(nullptr, "game_save_id"), save.empty() || save.back() == '/' ? save : save + "/");

    File_CreateTempDirectory();
    const std::string temp = Text(nullptr, "temp_directory");
    // Asserted rather than expected, because calling back() on an empty string is undefined.
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    File_DeleteTempDirectory();

    const GeneralInfo saved = g_GeneralInfo;
    File_ResetCacheDirectory();
    g_GeneralInfo.gameName = "../escape";
    ConsoleCapture console;
    EXPECT_EQ(Get(nullptr, "cache_directory").kind, VALUE_UNDEFINED) << "a name that leaves the temp folder";
    EXPECT_THAT(console.Output(), HasSubstr("Unable to create cache directory"));
    // No reset is needed between the two reads: a failed attempt is not remembered, so the next
    // read tries again with the new name.
    g_GeneralInfo.gameName = "quarnel_builtin_test";
    EXPECT_EQ(Text(nullptr, "cache_directory"), std::string(File_GetSystemTempDirectory()) + "quarnel_builtin_test/");
    g_GeneralInfo = saved;
    // Done after the real game information is back, so that a later read works out the directory
    // from that and not from the test's name.
    File_ResetCacheDirectory();
}

TEST(DirectoryOf, CutsAtTheLastSeparatorOfEitherKind)
{
    // The last separator counts whichever kind it is: "a/b\\c" is cut at the backslash, where the
    // working directory would be cut at the slash. Without a separator both forms are empty, not
    // the path itself.
    const struct {
        const char* path;
        const char* kept;
        const char* cut;
    } rows[] = {{"/a/b/c", "/a/b/", "/a/b"}, {"C:\\x\\y.win", "C:\\x\\", "C:\\x"}, {"a/b\\c", "a/b\\", "a/b"}, {"c", "", ""}};
    for (const auto& row : rows) {
        char* kept = Support_DirectoryOf(row.path, true);
        char* cut = Support_DirectoryOf(row.path, false);
        EXPECT_STREQ(kept, row.kept) << row.path;
        EXPECT_STREQ(cut, row.cut) << row.path;
        // Both texts are allocated for the caller. The checks above do not stop the test when they
        // fail, so the frees are reached either way.
        MEM_FREE(kept);
        MEM_FREE(cut);
    }
}

} // namespace
