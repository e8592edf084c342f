/*
 * Supplies a table of native functions that a runtime calls as events or scripts, and hands it
 * over in Game_FillCompiledModule. Events take self and other; scripts also take a result and an
 * argument array. Variables and some built-ins are reached through ids kept in name records, which
 * must be bound before a function that uses them runs. Several functions steer the run by writing
 * g_NewRoom, and some count their calls in statics, so their effect depends on how often they ran
 * in this process.
 */
#include "fixturegame/FixtureGame.h"

#include <cmath>
#include <csignal>
#include <memory>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "code/CompiledModule.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_WithLoop.h"
#include "function/Function_Graphics_Sprite.h"
#include "function/Function_Graphics_Text.h"
#include "function/Function_Math.h"
#include "function/Function_Resource_Object.h"
#include "graphics/Graphics_Window.h"
#include "object/Instance.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "variable/Variable_BuiltIn.h"
#include "zbal/ALsource.h"
#include "zbal/AudioMixer.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/StreamBuffer.h"
#include "zbal/ZBAL_Main.h"
#include "oggfile/OggFile.h"

namespace {

using namespace fixturegame;

void LogEvent(CInstance* self, CInstance*)
{
    StackFrameGuard frame("gml_Object_fixture_event", 0);
    g_OutputConsole.Output("event %d,%d %d %d room %d\n", g_EventType, g_EventNumber, self->i_objectindex, self->i_id, g_RoomIndex);
}

void LogCode(CInstance* self, CInstance*)
{
    StackFrameGuard frame("gml_RoomCC_fixture", 0);
    g_OutputConsole.Output("code %d room %d\n", self->i_id, g_RoomIndex);
}

// Only stores a request: g_RoomIndex itself does not change here, so code that runs later in the
// same event still sees the old room.
void NextRoom(CInstance*, CInstance*) { g_NewRoom = g_RoomIndex + 1; }

void EndGame(CInstance*, CInstance*) { g_NewRoom = kNewRoomEndGame; }

void Crash(CInstance*, CInstance*)
{
    StackFrameGuard frame("gml_GlobalScript_fixture_crash", 2);
    std::raise(SIGSEGV);
}

// Posts a close message to the main window instead of writing g_NewRoom, so the end of the run
// goes through the window's message path.
void CloseWindow(CInstance*, CInstance*) { Window_PostMessage(Window_GetMain(), WindowMessage::Close, 0, 0); }

void CountSteps(CInstance* self, CInstance*)
{
    // By id: the fixture module has no variables of its own.
    static std::map<int32_t, int32_t> s_counts;
    // A new id starts from zero, so its first call gives 1. The map is static and keeps its counts
    // across room changes.
    const int32_t count = ++s_counts[self->i_id];
    g_OutputConsole.Output("step %d of %d room %d\n", count, self->i_id, g_RoomIndex);
    // Six is also a multiple of 3, so this test has to come first: an instance asks for the next
    // room at count 3 and for the end at count 6.
    if (count == 6) g_NewRoom = kNewRoomEndGame;
    else if (count % 3 == 0) g_NewRoom = g_RoomIndex + 1;
}

void FirstRoom(CInstance*, CInstance*) { g_NewRoom = 0; }

void RestartOnce(CInstance*, CInstance*)
{
    // The flag must outlive the restart it asks for. The first call requests the restart and the
    // second one ends the game; a flag reset with the game would restart it forever.
    static bool s_restarted = false;
    g_NewRoom = s_restarted ? kNewRoomEndGame : kNewRoomRestart;
    s_restarted = true;
}

void Quit(CInstance*, CInstance*) { g_NewRoom = kNewRoomQuit; }

void RoomCode(CInstance*, CInstance*) { g_OutputConsole.Output("room code %d\n", g_RoomIndex); }

// ---- the functions with bytecode twins --------------------------------------------
//
// Written the way compiled game code is: a stack-trace frame for each
// function, variables by the slot ids the load resolved in the records below,
// built-ins by index, scripts called directly.

NameSlotRecord s_x = {"x", -1};
NameSlotRecord s_y = {"y", -1};
NameSlotRecord s_hspeed = {"hspeed", -1};
NameSlotRecord s_speed = {"speed", -1};
NameSlotRecord s_direction = {"direction", -1};
NameSlotRecord s_alarm = {"alarm", -1};
NameSlotRecord s_objectIndex = {"object_index", -1};
NameSlotRecord s_id = {"id", -1};
NameSlotRecord s_eventType = {"event_type", -1};
NameSlotRecord s_eventNumber = {"event_number", -1};
NameSlotRecord s_eventObject = {"event_object", -1};
NameSlotRecord s_room = {"room", -1};
NameSlotRecord s_roomSpeed = {"room_speed", -1};
NameSlotRecord s_hp = {"hp", -1};
NameSlotRecord s_seen = {"seen", -1};
NameSlotRecord s_count = {"count", -1};
// These ids go to CallBuiltinByIndex, not to the variable calls, and are bound through a list of
// their own, s_builtinNames. The bytecode twins call the same $PRINT and $FAIL.
NameSlotRecord s_print = {"$PRINT", 0};
NameSlotRecord s_fail = {"$FAIL", 0};

// A value owned by its scope.
struct Local {
    // Starts as a valid value that holds nothing, so it can be passed as an output and released
    // even if nothing was written to it.
    Local() { Value_InitUnset(&v); }
    explicit Local(double d) { Value_InitReal(&v, d); }
    explicit Local(const char* text) { Value_InitStringCopy(&v, text); }
    ~Local() { Value_Free(&v); }
    // A copy would share what the value owns, and both destructors would release it.
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    RValue v;
};

// Calls a one-argument built-in with self standing in for other as well. The result is released on
// return, and the argument stays the caller's to release.
void CallBuiltin(CInstance* self, const NameSlotRecord& builtin, RValue& argument)
{
    Local result;
    RValue* argv[] = {&argument};
    CallBuiltinByIndex(self, self, result.v, 1, builtin.id, argv);
}

// Leaves the value with the caller, unlike the one-parameter Print further down, which releases
// what it is given.
void Print(CInstance* self, RValue& value) { CallBuiltin(self, s_print, value); }

void PrintText(CInstance* self, const char* text)
{
    Local value(text);
    Print(self, value.v);
}

void Fail(CInstance* self, const char* text)
{
    // Held in a Local so that the text is released even when the call leaves by an exception.
    Local value(text);
    CallBuiltin(self, s_fail, value.v);
}

// self.<variable>[index]
void Read(CInstance* self, const NameSlotRecord& variable, RValue* out, int32_t index = ARRAY_INDEX_NONE)
{
    Variable_GetOnObject(self, variable.id, index, out, false, false);
}

void Write(CInstance* self, const NameSlotRecord& variable, double value, int32_t index = ARRAY_INDEX_NONE)
{
    Local v(value);
    Variable_SetOnObject(self, variable.id, index, &v.v);
}

// The index is passed on unchanged; with the default ARRAY_INDEX_NONE the variable is read as a
// whole, with 0 its first element.
void PrintVariable(CInstance* self, const NameSlotRecord& variable, int32_t index = ARRAY_INDEX_NONE)
{
    Local value;
    Read(self, variable, &value.v, index);
    Print(self, value.v);
}

// A variable of the global group (event_type, room, ...).
void PrintBuiltin(CInstance* self, const NameSlotRecord& variable)
{
    Local value;
    Variable_BuiltIn_Get(self, variable.id, ARRAY_INDEX_NONE, &value.v);
    Print(self, value.v);
}

// Goes through the built-in variable table instead of the instance, as the bytecode twins do with
// target -6.
void SetBuiltin(CInstance* self, const NameSlotRecord& variable, double value)
{
    Local v(value);
    Variable_BuiltIn_Set(self, variable.id, ARRAY_INDEX_NONE, &v.v);
}

// The target is a plain number that may be an instance id, such as 100002 in Targets, instead of
// an instance pointer.
void PrintTargetVariable(CInstance* self, int32_t target, const NameSlotRecord& variable)
{
    Local value;
    Variable_GetOnTarget(target, variable.id, ARRAY_INDEX_NONE, &value.v, false, false);
    Print(self, value.v);
}

// Writes "type,number object id eventobject" and a newline. The pieces and their order have to
// match TrailLine in the bytecode twins, because both sides are meant to print the same text.
void PrintTrailLine(CInstance* self)
{
    PrintBuiltin(self, s_eventType);
    PrintText(self, ",");
    PrintBuiltin(self, s_eventNumber);
    PrintText(self, " ");
    PrintVariable(self, s_objectIndex);
    PrintText(self, " ");
    PrintVariable(self, s_id);
    PrintText(self, " ");
    PrintBuiltin(self, s_eventObject);
    PrintText(self, "\n");
}

void TrailEvent(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kTrailEvent), 1);
    PrintTrailLine(self);
}

void TrailCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kTrailCreate), 1);
    PrintTrailLine(self);
    frame.Line(2);
    // Index 0 selects one alarm, so the value 3 goes to alarm[0] and the read below must use the
    // same index.
    Write(self, s_alarm, 3, 0);
    frame.Line(3);
    PrintText(self, "alarm ");
    PrintVariable(self, s_alarm, 0);
    PrintText(self, "\n");
}

void TrailRoomChange(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kTrailRoomChange), 1);
    PrintTrailLine(self);
    frame.Line(2);
    // Assigns the built-in variable room, as game code would, where NextRoom writes g_NewRoom
    // directly.
    SetBuiltin(self, s_room, 1);
}

void TrailFail(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kTrailFail), 1);
    PrintTrailLine(self);
    frame.Line(2);
    Fail(self, "stop");
}

void TrailOwn(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kTrailOwn), 1);
    PrintText(self, "own ");
    PrintTrailLine(self);
}

// Writes speed and direction and reads hspeed, then goes the other way. A speed of 3 at 180
// degrees is -3 horizontally; a horizontal speed of 4 with no vertical part is speed 4 at
// direction 0. Each write must come before the print that depends on it.
void MoverCreate(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kMoverCreate), 1);
    Write(self, s_speed, 3);
    Write(self, s_direction, 180);
    PrintText(self, "hspeed ");
    PrintVariable(self, s_hspeed);
    PrintText(self, "\n");
    frame.Line(2);
    Write(self, s_hspeed, 4);
    PrintText(self, "speed ");
    PrintVariable(self, s_speed);
    PrintText(self, " direction ");
    PrintVariable(self, s_direction);
    PrintText(self, "\n");
}

void MoverStep(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kMoverStep), 1);
    PrintText(self, "at ");
    PrintVariable(self, s_x);
    PrintText(self, " ");
    PrintVariable(self, s_y);
    PrintText(self, "\n");
}

RValue* SubtractScript(CInstance*, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame(CodeName(kSubtractScript), 1);
    // Stands in for an argument that was not passed, so argv is never read beyond argc.
    Local none;
    // The old content is released before the difference is written over it, so the caller must
    // pass an initialised result. For the arguments 10 and 3 it ends up as 7.
    Value_Free(&result);
    Value_CopySub(&result, argc > 0 ? argv[0] : &none.v, argc > 1 ? argv[1] : &none.v);
    return &result;
}

// Sets variables by global name, by object and by instance id, then runs a with loop and a script
// call. It is split into five traced lines, and its text has to stay equal to that of the bytecode
// twin.
void Targets(CInstance* self, CInstance* other)
{
    StackFrameGuard frame(CodeName(kTargets), 1);
    {
        Local five(5);
        Variable_SetGlobal(s_count.id, ARRAY_INDEX_NONE, &five.v);
        Local seven(7);
        // Target 1 is an object index here, while the read below names a single instance by its
        // id.
        Variable_SetOnTarget(1, s_hp.id, ARRAY_INDEX_NONE, &seven.v);
    }
    PrintText(self, "hp by id ");
    PrintTargetVariable(self, 100002, s_hp);
    PrintText(self, "\n");
    frame.Line(2);
    {
        WithLoopRecord record;
        Local target(1);
        // Takes the addresses of self and other because the loop changes both: inside it self is
        // the visited instance and other the one that ran the with.
        const int32_t count = WithLoop_Begin(&record, &self, &other, &target.v);
        // Its scope ends with this block, and the code after it relies on self being the original
        // instance again, since it prints the variable seen that the loop wrote to other.
        WithLoopGuard guard(&record, &self, &other);
        // A do loop runs its body at least once, so an empty target has to be skipped here.
        if (count > 0) {
            do {
                // Declared inside the loop so that each pass starts with empty values and releases
                // them at its end.
                Local hp, bonus, sum, id;
                Read(self, s_hp, &hp.v);
                Variable_GetGlobal(s_count.id, ARRAY_INDEX_NONE, &bonus.v, false, false);
                // With hp at 7 and the global count at 5, the first visit stores 12.
                Value_CopyAdd(&sum.v, &hp.v, &bonus.v);
                Variable_SetOnObject(self, s_hp.id, ARRAY_INDEX_NONE, &sum.v);
                Read(self, s_id, &id.v);
                // Each visited instance overwrites seen, so after the loop it holds the id of the
                // last one.
                Variable_SetOnObject(other, s_seen.id, ARRAY_INDEX_NONE, &id.v);
            } while (WithLoop_Next(&record, &self));
        }
    }
    frame.Line(3);
    PrintText(self, "seen ");
    PrintVariable(self, s_seen);
    PrintText(self, " hp ");
    PrintTargetVariable(self, 100002, s_hp);
    PrintText(self, "\n");
    frame.Line(4);
    SetBuiltin(self, s_roomSpeed, 30);
    PrintText(self, "room_speed ");
    PrintBuiltin(self, s_roomSpeed);
    PrintText(self, " room ");
    PrintBuiltin(self, s_room);
    PrintText(self, "\n");
    frame.Line(5);
    Local a(10), b(3), difference;
    // Argument 0 comes first, giving 10 - 3 = 7. The bytecode twin pushes the 3 first and the 10
    // last for the same call.
    RValue* argv[] = {&a.v, &b.v};
    SubtractScript(self, other, difference.v, 2, argv);
    PrintText(self, "subtract ");
    Print(self, difference.v);
    PrintText(self, "\n");
}

void FailCode(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kFail), 1);
    Fail(self, "stop");
}

// Writes nothing to the result, so the caller's value comes back as it was passed in.
RValue* FailScript(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame(CodeName(kFailScript), 1);
    Fail(self, "stop in script");
    return &result;
}

void CallFailingScript(CInstance* self, CInstance* other)
{
    StackFrameGuard frame(CodeName(kCallFailingScript), 2);
    Local result;
    FailScript(self, other, result.v, 0, nullptr);
}

void ZeroRoomSpeed(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kZeroRoomSpeed), 1);
    SetBuiltin(self, s_roomSpeed, 0);
}

// ---- the fib of the benchmarks ----------------------------------------------------

NameSlotRecord s_throw = {"@@throw@@", 0};

// What a missing argument reads as.
constexpr RValue kUndefined = {{.real = 0}, 0, VALUE_UNDEFINED};

// Written as the game's compiled scripts are: a stack-trace frame with the
// statement's line, values through the value operators, script calls straight
// to the native entry with the self and other the frame keeps. Each call
// builds its arguments in a block of its own: one block for both would keep
// its address in a callee-saved register across the first call. A
// difference is always a number, so its temporary owns nothing and needs no
// release; what a call returns may own something, and the sum of the two
// releases them.
RValue* Fib(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    static constexpr StackFrameSite kSite = {CodeName(kFib), 1};
    CallerFrameGuard frame(kSite, self, other);
    const RValue* n = argc > 0 ? argv[0] : &kUndefined;
    // Ends the recursion by returning the argument itself, so 0 gives 0, 1 gives 1 and a negative
    // number comes back unchanged. Fib(4) is Fib(3) + Fib(2) = 2 + 1 = 3.
    if (Value_LessInt(n, 2)) return Value_Assign(&result, n);
    frame.Line(2);
    RValue argument1, argument2;
    RValue* args1[] = {&argument1};
    RValue* args2[] = {&argument2};
    RValue left, right;
    // Both are passed as results to calls that assign into them, so they need a valid value first.
    // The arguments are filled by the subtraction before they are read.
    Value_InitUndefined(&left);
    Value_InitUndefined(&right);
    Value_CopySubInt(&argument1, n, 1);
    Fib(frame.Self(), frame.Other(), left, 1, args1);
    Value_CopySubInt(&argument2, n, 2);
    Fib(frame.Self(), frame.Other(), right, 1, args2);
    return Value_AddTemporaries(&result, &left, &right);
}

// Computes Fib(30), which is 832040, and hands that number to the throw built-in as the thrown
// value. Arguments passed to the script are ignored.
RValue* ThrowFib(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    static constexpr StackFrameSite kSite = {CodeName(kThrowFib), 0};
    CallerFrameGuard frame(kSite, self, other);
    RValue argument;
    Value_InitReal(&argument, 30);
    RValue* args[] = {&argument};
    RValue fib;
    Value_InitUndefined(&fib);
    Fib(frame.Self(), frame.Other(), fib, 1, args);
    RValue* thrown[] = {&fib};
    CallBuiltinByIndex(frame.Self(), frame.Other(), result, 1, s_throw.id, thrown);
    Value_Free(&fib);
    return &result;
}

// ---- the data structures, through the built-ins by name ----------------------------

// A built-in called by name, as compiled code calls it by its bound index;
// the arguments are released.
RValue Builtin(const char* name, std::vector<RValue> args = {})
{
    // The vector holds shallow copies, and the call takes over what they own. A text must
    // therefore be made afresh for each call, while the structure handles below are passed again
    // and again, which relies on their owning nothing.
    std::vector<RValue*> argv;
    // The pointers lead into args, which must not grow between here and the call.
    for (RValue& arg : args) argv.push_back(&arg);
    // The call frees what the result held first: it must hold nothing yet.
    RValue result;
    Value_InitUnset(&result);
    // Looks the name up on every call and gives no instance as self or other, so it suits
    // built-ins that do not work on the calling instance.
    CallBuiltinByIndex(nullptr, nullptr, result, int32_t(args.size()), Function_Find(name), argv.data());
    for (RValue& arg : args) Value_Free(&arg);
    return result;
}

RValue Real(double x)
{
    RValue v;
    Value_InitReal(&v, x);
    return v;
}

RValue Text(const char* text)
{
    RValue v;
    Value_InitStringCopy(&v, text);
    return v;
}

// Prints the value's text and a bar.
void Print(RValue value)
{
    // The value is released only after the output, because the text may belong to it.
    g_OutputConsole.Output("%s|", Arg_GetString(&value, 0));
    Value_Free(&value);
}

// Filled by DsBuild and read by DsKeepStep, so DsBuild has to run first.
RValue s_keep; // the list that alone holds an array

void DsBuild(CInstance*, CInstance*)
{
    StackFrameGuard frame(CodeName(kDsBuild), 0);
    const RValue list = Builtin("ds_list_create");
    // Mixes numbers with a numeric text, so the sort below has to compare values of different
    // kinds.
    Builtin("ds_list_add", {list, Real(3), Text("10"), Real(2)});
    Builtin("ds_list_sort", {list, Real(1)});
    for (int32_t i = 0; i < 3; ++i) Print(Builtin("ds_list_find_value", {list, Real(i)}));
    const RValue map = Builtin("ds_map_create");
    // The second round adds the same key again, so the two printed results cover a new key and a
    // duplicate.
    for (double value : {1.0, 2.0}) Print(Builtin("ds_map_add", {map, Text("a"), Real(value)}));
    // Enters the list as a list and not as a bare number, which is what the next call asks about.
    // The handle is still used further down.
    Builtin("ds_map_add_list", {map, Text("l"), list});
    Print(Builtin("ds_map_is_list", {map, Text("l")}));
    g_OutputConsole.Output("\n");
    // Each kind's text, read into a new structure and written again.
    const struct {
        const char* create;
        const char* write;
        const char* read;
        RValue from;
    } kinds[] = {{"ds_list_create", "ds_list_write", "ds_list_read", list}, {"ds_map_create", "ds_map_write", "ds_map_read", map}};
    for (const auto& kind : kinds) {
        const RValue copy = Builtin(kind.create);
        // The inner call returns a text of its own, and the outer call releases it along with its
        // other arguments.
        Builtin(kind.read, {copy, Builtin(kind.write, {kind.from})});
        Print(Builtin(kind.write, {copy}));
        g_OutputConsole.Output("\n");
    }
    // A corrupt text leaves the structure as it was.
    const RValue copy = Builtin("ds_list_create");
    // Filled from a good text first, so that there is something to keep: with the list's three
    // entries intact, the size printed below is 3.
    Builtin("ds_list_read", {copy, Builtin("ds_list_write", {list})});
    Builtin("ds_list_read", {copy, Text("2F01000070110100")});
    Print(Builtin("ds_list_size", {copy}));
    const RValue grid = Builtin("ds_grid_create", {Real(2), Real(1)});
    Builtin("ds_grid_set", {grid, Real(0), Real(0), Real(5)});
    Print(Builtin("ds_grid_write", {grid}));
    const RValue stack = Builtin("ds_stack_create");
    // The pop takes the value pushed last, 2, while the queue below gives back its first entry,
    // "a".
    Builtin("ds_stack_push", {stack, Real(1), Real(2)});
    Print(Builtin("ds_stack_pop", {stack}));
    const RValue queue = Builtin("ds_queue_create");
    Builtin("ds_queue_enqueue", {queue, Text("a"), Text("b")});
    Print(Builtin("ds_queue_dequeue", {queue}));
    const RValue priority = Builtin("ds_priority_create");
    // Two entries tie at priority 5 and a third has priority 1. The two removals below take the
    // tied pair, so their printed order shows how ties are resolved, and "c" stays in the queue.
    for (const char* value : {"a", "b"}) Builtin("ds_priority_add", {priority, Text(value), Real(5)});
    Builtin("ds_priority_add", {priority, Text("c"), Real(1)});
    for (int32_t i = 0; i < 2; ++i) Print(Builtin("ds_priority_delete_max", {priority}));
    g_OutputConsole.Output("\n");
    s_keep = Builtin("ds_list_create");
    RValue array;
    Value_InitUnset(&array);
    array.kind = VALUE_UNDEFINED;
    Array_MakeEmptyValue(&array, nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        // The array becomes 7, 8.
        const RValue element = Real(7 + i);
        Array_SetElement(&array, &element, nullptr, i);
    }
    // The call releases the array passed in, which leaves the list as its only holder. DsKeepStep
    // depends on this when it collects garbage.
    Builtin("ds_list_add", {s_keep, array});
}

void DsKeepStep(CInstance*, CInstance*)
{
    StackFrameGuard frame(CodeName(kDsKeepStep), 0);
    static int32_t s_steps = 0;
    // Collecting before the read is the point of the step: the array must still print its elements
    // although only the list refers to it.
    Builtin("gc_collect");
    Print(Builtin("ds_list_find_value", {s_keep, Real(0)}));
    g_OutputConsole.Output("\n");
    // The static counter ends the run on the fifth call, after five collections.
    if (++s_steps == 5) g_NewRoom = kNewRoomEndGame;
}

// ---- the sprite direct forms ------------------------------------------------------

void DirectDraws(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kDirectDraws), 1);
    F_DrawSelf_Direct(self);
    frame.Line(2);
    // Image -1 stands for the instance's current image. The shifts of 8 and 16 keep the three
    // drawings at different positions.
    F_DrawSprite_Direct(self, self->i_spriteindex, -1, self->i_x + 8, self->i_y);
    frame.Line(3);
    F_DrawSpriteExt_Direct(self, self->i_spriteindex, 0, self->i_x + 16, self->i_y, 2, 1, 0, 0xFFFFFFFFu, 1);
}

void ShotStep(CInstance*, CInstance*)
{
    StackFrameGuard frame(CodeName(kShotStep), 1);
    static int32_t s_steps = 0;
    ++s_steps;
    // Saves the picture on the third step and ends the run on the fifth, which leaves earlier and
    // later steps around the save.
    if (s_steps == 3) Builtin("screen_save", {Text("shot.png")});
    if (s_steps == 5) g_NewRoom = kNewRoomEndGame;
}

// Unplaced, as a plain play sets a voice up: heard alike on both sides.
void PlayOnVoice(int32_t voice, uint32_t buffer)
{
    // The voice indexes the source array directly, so it has to be within the number of voices the
    // audio system has opened.
    const uint32_t source = ZBAL_VoiceSources()[voice];
    zbalSourcei(source, AL_SOURCE_RELATIVE, 1);
    // The buffer has to be attached before the source is played.
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(source);
}

void AudioTones(CInstance*, CInstance*)
{
    StackFrameGuard frame(CodeName(kAudioTones), 1);
    static int32_t s_steps = 0;
    // Static, so the image's bytes outlive this call while the tone plays on in later steps.
    static std::vector<uint8_t> s_wav;
    ++s_steps;
    if (s_steps == 1) {
        const double half[] = {0.0, 0.5};
        // The effect goes into the bus before the first tone starts, so both tones pass through
        // it.
        g_AudioMixer->MainBus().SetSlot(0, AudioEffect_Create(2, half, Audio_GetOutputFormat()));
        s_wav = OggFile_WavTone(1000.0, 0.5, 24000);
        PlayOnVoice(1, LoadWavImage(s_wav.data(), s_wav.size()));
    } else if (s_steps == 61) {
        OggClip clip;
        clip.channels = 1;
        clip.sampleRate = 48000;
        // 24000 frames at 48000 per second make half a second.
        clip.frames = 24000;
        // Start and end frequency are equal, so the tone stays at 440 Hz.
        clip.frequency = clip.sweepTo = 440.0;
        clip.amplitude = 0.5;
        const std::vector<uint8_t> image = OggFile_Encode(clip);
        const std::unique_ptr<StreamBuffer> block = DecodeVorbisImage(image.data(), int64_t(image.size()));
        uint32_t buffer = 0;
        zbalGenBuffers(1, &buffer);
        // Passes the number of bytes used, with the format and rate the decoder reported.
        zbalBufferData(buffer, block->format, block->data, uint32_t(block->used), uint32_t(block->sampleRate));
        // The decoded block goes with the buffer, as a sound decoded on load.
        zbalBufferOwnData(buffer);
        // A second voice, so this tone does not take over the source of the first.
        PlayOnVoice(2, buffer);
    } else if (s_steps == 150) {
        // Leaves 89 steps after the second tone was started before the run ends.
        g_NewRoom = kNewRoomEndGame;
    }
}

// Its name is no script's, so the runtime calls it in the event form.
void DirectFromGlobal(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kDirectFromGlobal), 1);
    F_DrawSprite_Direct(self, 0, -1, 0, 0);
}

void DirectState(CInstance* self, CInstance*)
{
    StackFrameGuard frame(CodeName(kDirectState), 1);
    // Set through the direct forms and read back through the built-ins, so the printed 2, 1 and -1
    // show that both paths share one state.
    F_DrawSetHalign_Direct(2);
    F_DrawSetValign_Direct(1);
    F_DrawSetFont_Direct(-1);
    Print(Builtin("draw_get_halign"));
    Print(Builtin("draw_get_valign"));
    Print(Builtin("draw_get_font"));
    frame.Line(2);
    const RValue surface = Builtin("surface_create", {Real(8), Real(8)});
    Print(Real(F_SurfaceSetTarget_Direct(Arg_GetInt32(&surface, 0), -1) ? 1 : 0));
    Print(Builtin("surface_get_target"));
    // Printed after the current target so that the two can be compared, and only once the handle
    // is no longer needed, since Print releases it.
    Print(surface);
    // Undoes the target set above, so that later drawing does not go to this small surface.
    Builtin("surface_reset_target");
    frame.Line(3);
    RValue texture = Real(0);
    F_SpriteGetTexture_Direct(texture, self->i_spriteindex, 0);
    Print(Builtin("typeof", {texture}));
    g_OutputConsole.Output("\n");
    frame.Line(4);
    F_SpriteGetTexture_Direct(texture, 99, 0);
}

void ObjectAncestry(CInstance*, CInstance*)
{
    StackFrameGuard frame(CodeName(kObjectAncestry), 1);
    // The queries cover a negative index, an object tested against itself, and pairs given in both
    // index orders.
    g_OutputConsole.Output("objects %d %d %d %d %d\n", F_ObjectExists_Direct(-1), F_ObjectExists_Direct(2), F_ObjectIsAncestor_Direct(2, 0),
                           F_ObjectIsAncestor_Direct(2, 2), F_ObjectIsAncestor_Direct(0, 1));
    g_NewRoom = kNewRoomEndGame;
}

// One direct call of Math_Max or Math_Min over the values, printed as
// its result or the message of the error it raised.
void PrintExtreme(RValue& (*extreme)(RValue&, int32_t, RValue**), std::vector<RValue> values)
{
    // The extreme function gets only pointers, and the values stay owned here. They are released
    // at the end on both paths, whether it returned or threw.
    std::vector<RValue*> argv;
    for (RValue& value : values) argv.push_back(&value);
    RValue result = Real(0);
    try {
        extreme(result, int32_t(argv.size()), argv.data());
        g_OutputConsole.Output("extreme %s\n", Arg_GetString(&result, 0));
    } catch (const ZBQNLException& error) {
        RValue exception;
        // Works on a copy, because the lookup below releases its arguments and the original still
        // belongs to the caught error.
        Value_CopyConstruct(&exception, &error.Value());
        RValue message = Builtin("struct_get", {exception, Text("message")});
        g_OutputConsole.Output("extreme error %s\n", Arg_GetString(&message, 0));
        Value_Free(&message);
    }
    Value_Free(&result);
    for (RValue& value : values) Value_Free(&value);
}

void DirectExtremes(CInstance*, CInstance*)
{
    StackFrameGuard frame(CodeName(kDirectExtremes), 1);
    RValue undefined;
    Value_InitUndefined(&undefined);
    // The largest value stands in the middle, so returning the first or last argument would show.
    // These two calls print 7 and 3.
    PrintExtreme(Math_Max, {Real(3), Real(7), Real(5)});
    PrintExtreme(Math_Min, {Real(3), Real(7), Real(5)});
    // No values at all: the count is 0 and the pointer array is empty.
    PrintExtreme(Math_Max, {});
    // The text comes last here and first in the next call, so both positions of a non-number are
    // covered; the undefined value follows after them.
    PrintExtreme(Math_Max, {Real(1), Real(2), Text("abc")});
    PrintExtreme(Math_Min, {Text("abc"), Real(2)});
    PrintExtreme(Math_Min, {Real(4), Real(8), undefined});
    g_NewRoom = kNewRoomEndGame;
}

// Position matters: compiled function N is the counterpart of code entry N. The wrapper has to fit
// the function's form, Compiled_FromScript for those with a result and arguments,
// Compiled_FromEvent for those with self and other alone.
CompiledFunctionEntry s_functions[kCodeCount] = {
    {CodeName(kThrowFib), Compiled_FromScript(ThrowFib), nullptr},
    {CodeName(kFib), Compiled_FromScript(Fib), nullptr},
    {CodeName(kLogEvent), Compiled_FromEvent(LogEvent), nullptr},
    {CodeName(kLogCode), Compiled_FromEvent(LogCode), nullptr},
    {CodeName(kNextRoom), Compiled_FromEvent(NextRoom), nullptr},
    {CodeName(kEndGame), Compiled_FromEvent(EndGame), nullptr},
    {CodeName(kCrash), Compiled_FromEvent(Crash), nullptr},
    {CodeName(kCloseWindow), Compiled_FromEvent(CloseWindow), nullptr},
    {CodeName(kCountSteps), Compiled_FromEvent(CountSteps), nullptr},
    {CodeName(kRoomCode), Compiled_FromEvent(RoomCode), nullptr},
    {CodeName(kFirstRoom), Compiled_FromEvent(FirstRoom), nullptr},
    {CodeName(kRestartOnce), Compiled_FromEvent(RestartOnce), nullptr},
    {CodeName(kQuit), Compiled_FromEvent(Quit), nullptr},
    {CodeName(kTrailEvent), Compiled_FromEvent(TrailEvent), nullptr},
    {CodeName(kTrailCreate), Compiled_FromEvent(TrailCreate), nullptr},
    {CodeName(kTrailRoomChange), Compiled_FromEvent(TrailRoomChange), nullptr},
    {CodeName(kTrailFail), Compiled_FromEvent(TrailFail), nullptr},
    {CodeName(kTrailOwn), Compiled_FromEvent(TrailOwn), nullptr},
    {CodeName(kMoverCreate), Compiled_FromEvent(MoverCreate), nullptr},
    {CodeName(kMoverStep), Compiled_FromEvent(MoverStep), nullptr},
    {CodeName(kTargets), Compiled_FromEvent(Targets), nullptr},
    {CodeName(kSubtractScript), Compiled_FromScript(SubtractScript), nullptr},
    {CodeName(kFail), Compiled_FromEvent(FailCode), nullptr},
    {CodeName(kCallFailingScript), Compiled_FromEvent(CallFailingScript), nullptr},
    {CodeName(kFailScript), Compiled_FromScript(FailScript), nullptr},
    {CodeName(kZeroRoomSpeed), Compiled_FromEvent(ZeroRoomSpeed), nullptr},
    {CodeName(kDsBuild), Compiled_FromEvent(DsBuild), nullptr},
    {CodeName(kDsKeepStep), Compiled_FromEvent(DsKeepStep), nullptr},
    {CodeName(kDirectDraws), Compiled_FromEvent(DirectDraws), nullptr},
    {CodeName(kShotStep), Compiled_FromEvent(ShotStep), nullptr},
    {CodeName(kDirectFromGlobal), Compiled_FromEvent(DirectFromGlobal), nullptr},
    {CodeName(kDirectState), Compiled_FromEvent(DirectState), nullptr},
    {CodeName(kAudioTones), Compiled_FromEvent(AudioTones), nullptr},
    {CodeName(kObjectAncestry), Compiled_FromEvent(ObjectAncestry), nullptr},
    {CodeName(kDirectExtremes), Compiled_FromEvent(DirectExtremes), nullptr},
};
// Ends with a null pointer, as no count is handed over. A record left out of this list would keep
// its starting id of -1.
NameSlotRecord* s_variableNames[] = {&s_x,         &s_y,          &s_hspeed,      &s_speed,       &s_direction, &s_alarm,
                                     &s_objectIndex, &s_id,       &s_eventType,   &s_eventNumber, &s_eventObject, &s_room,
                                     &s_roomSpeed, &s_hp,         &s_seen,        &s_count,       nullptr};
NameSlotRecord* s_builtinNames[] = {&s_print, &s_fail, &s_throw, nullptr};

} // namespace

bool Game_FillCompiledModule(CompiledModuleInfo* info)
{
    *info = CompiledModuleInfo{};
    // The tables are static, so the pointers stored here stay valid for the whole run.
    info->functionCount = kCodeCount;
    info->functions = s_functions;
    info->variableNames = s_variableNames;
    info->builtinNames = s_builtinNames;
    // Passes the address of the head and not its present value, so the runtime can follow frames
    // as they come and go.
    info->stackTraceHead = &g_StackTraceHead;
    return true;
}
