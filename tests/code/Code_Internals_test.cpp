/*
 * Checks how method values, constructors and the interpreter's internal built-ins behave when
 * called the way compiled code calls them. The Methods fixture loads three small scripts under the
 * ids 100000 to 100002; when they run they append to g_seen which self, other, argument count and
 * new counter they saw, and the tests compare those entries with what the call should have passed.
 * F_NewQNLObject and Constructor_Enter work together through g_NewCallCounter, so its value
 * before, during and after a call matters. The Internals tests stand apart from that fixture and
 * mostly reach the built-ins through their registered names or call them directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Internals.h"
#include "code/Code_Variable.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptChunk.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_Math.h"
#include "function/Function_Method.h"
#include "TestModule.h"
#include "ValueTestKit.h"

using testing::HasSubstr;

namespace {

using kit::Real;
using kit::Undefined;

RValue NewStruct()
{
    RValue v;
    Struct_New(&v);
    return v;
}

// What the scripts of the module saw.
struct Seen {
    ZBObjectBase* self;
    ZBObjectBase* other;
    int32_t argc;
    // g_NewCallCounter at the moment of recording. It is 0 inside a constructor entered through
    // new; a direct call takes it from 0 to -1.
    int32_t counter;
};
// Entries are in the order in which the scripts record, not the order in which they start: an
// inner constructor that records first comes before its outer one.
std::vector<Seen> g_seen;

RValue* Script_Record(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue**)
{
    StackFrameGuard frame("qnl_Script_record", 1);
    g_seen.push_back({AsObject(self), AsObject(other), argc, g_NewCallCounter});
    Value_InitReal(&result, 5);
    return &result;
}

// A compiled constructor: its static object once, then the entry check.
RValue* Script_Point(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_Point", 1);
    static ZBObjectBase* staticObject = nullptr;
    // Fetched again on every call, so a pointer kept in the static variable from an earlier test
    // is never used.
    staticObject = Constructor_GetStaticObject(100001);
    // Must come before anything the body does. On a direct call it raises the error and the body
    // is left here, so nothing is recorded and no member is set.
    Constructor_Enter(AsObject(self), staticObject);
    g_seen.push_back({AsObject(self), AsObject(other), argc, g_NewCallCounter});
    if (argc > 0) AsObject(self)->SetMemberValue("x", argv[0], VALUE_FLAGS_ALL);
    return &result;
}

// A constructor that builds another Point inside its body.
RValue* Script_Line(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_Line", 1);
    Constructor_Enter(AsObject(self), Constructor_GetStaticObject(100002));
    RValue inner;
    Value_InitUnset(&inner);
    RValue args[1];
    Value_InitReal(&args[0], 100001);
    // Passes this object as the caller's self, so it becomes the inner Point's other. The one
    // argument is the constructor's id, which leaves Point with none, and so without a member x.
    F_NewQNLObject(inner, self, other, 1, args);
    AsObject(self)->SetMemberValue("start", &inner, VALUE_FLAGS_ALL);
    // Recorded after the inner new, so the counter stored here shows whether that call put it
    // back.
    g_seen.push_back({AsObject(self), AsObject(other), 0, g_NewCallCounter});
    return &result;
}

// Loads the compiled functions first and the script table second, then prepares the scripts, so
// that ids, method values and static objects can be resolved. The caller and callerOther structs
// stand for the self and other of the calling code; as they are distinct, a test can tell which
// one a script received.
class Methods : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        g_seen.clear();
        g_NewCallCounter = 0;
        g_MethodCallerAsOther = true;
        Math_InitFunctions();
        module.AddFunction("qnl_Script_record", Compiled_FromScript(Script_Record));
        module.AddFunction("qnl_Script_Point", Compiled_FromScript(Script_Point));
        module.AddFunction("qnl_Script_Line", Compiled_FromScript(Script_Line));
        module.Load();
        // The script table keeps pointing into the chunk's data, as into a
        // loaded data file: the chunk lives as long as the test.
        scripts = std::make_unique<ScriptChunk>(
            std::vector<std::pair<const char*, uint32_t>>{{"qnl_Script_record", 0}, {"qnl_Script_Point", 0x80000001u}, {"qnl_Script_Line", 0x80000002u}});
        ASSERT_TRUE(scripts->Load());
        ASSERT_TRUE(Script_Prepare());
        Variable_InitNames(0, 0);
        RValue global = NewStruct();
        g_GlobalObject = global.obj;
        caller = NewStruct().obj;
        callerOther = NewStruct().obj;
    }
    void TearDown() override
    {
        // Cleared so that no later code reaches this test's struct through the global pointer.
        g_GlobalObject = nullptr;
        TestRun_Reset(false);
    }
    // Members are destroyed after TearDown has run, so the chunk's data still exists while
    // TestRun_Reset works on the script table.
    std::unique_ptr<ScriptChunk> scripts;
    RValue MethodOf(int32_t id)
    {
        RValue m;
        Method_MakeFromId(&m, id, nullptr, nullptr);
        return m;
    }
    TestModule module;
    ZBObjectBase* caller = nullptr;
    ZBObjectBase* callerOther = nullptr;
};

// ---- method calls ----------------------------------------------------------------

TEST_F(Methods, BoundMethodRunsOnItsObjectWithTheCallerAsOtherWhenTheOptionIsOn)
{
    ZBObjectBase* bound = NewStruct().obj;
    RValue method;
    Value_MakeMethod(&method, Script_Record, bound);
    RValue result = Real(-1);
    // The bound object replaces self. With the option on, the caller's self moves into other, so
    // callerOther is not seen at all; with it off, as in the second call, other stays callerOther.
    Method_CallValue(AsInstance(caller), AsInstance(callerOther), result, 0, method, nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].self, bound);
    EXPECT_EQ(g_seen[0].other, caller);
    EXPECT_EQ(result.real, 5);

    g_MethodCallerAsOther = false;
    Method_CallValue(AsInstance(caller), AsInstance(callerOther), result, 0, method, nullptr);
    EXPECT_EQ(g_seen[1].self, bound);
    EXPECT_EQ(g_seen[1].other, callerOther);
}

TEST_F(Methods, UnboundMethodKeepsTheCallersSelfAndOther)
{
    RValue method;
    Value_MakeMethod(&method, Script_Record, nullptr);
    RValue result = Undefined();
    Method_CallValue(AsInstance(caller), AsInstance(callerOther), result, 0, method, nullptr);
    EXPECT_EQ(g_seen[0].self, caller);
    EXPECT_EQ(g_seen[0].other, callerOther);
}

TEST_F(Methods, ANumberNamingAScriptIsCalledLikeItsMethodValue)
{
    RValue arg = Real(1);
    // Scripts take an array of pointers to their arguments, whereas built-ins such as
    // F_NewQNLObject take the values themselves in a row.
    RValue* argv[] = {&arg, &arg};
    RValue result = Undefined();
    Method_CallValue(AsInstance(caller), AsInstance(callerOther), result, 2, Real(100000), argv);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].self, caller);
    EXPECT_EQ(g_seen[0].other, callerOther);
    EXPECT_EQ(g_seen[0].argc, 2);
    EXPECT_EQ(result.real, 5);
}

TEST_F(Methods, InvalidFunctionIdsAndNonMethodsAreRefused)
{
    RValue result = Undefined();
    EXPECT_EQ(ScriptError_Capture([&] { Method_CallValue(nullptr, nullptr, result, 0, Real(99999), nullptr); }),
              "attempting to call invalid function with script index 99999");
    // 100007 lies in the range of script ids but past the three loaded ones, while 99999 lies
    // below that range. Both are refused with the same message.
    EXPECT_EQ(ScriptError_Capture([&] { Method_CallValue(nullptr, nullptr, result, 0, Real(100007), nullptr); }),
              "attempting to call invalid function with script index 100007");
    RValue sprite;
    sprite.payload = (uint64_t(0x1000001) << 32) | 3;
    sprite.flags = 0;
    // A reference is refused by its kind, although it carries a number: only its lower half, 3,
    // looks like an index. The message is the one for a non-method, not the one for an invalid
    // index.
    sprite.kind = VALUE_REF;
    EXPECT_EQ(ScriptError_Capture([&] { Method_CallValue(nullptr, nullptr, result, 0, sprite, nullptr); }),
              "argument is not a method, unable to call");
    EXPECT_EQ(ScriptError_Capture([&] { Method_CallValue(nullptr, nullptr, result, 0, NewStruct(), nullptr); }),
              "argument is not a method, unable to call");
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(Methods, CallIfMethodAndCallAsCallbackPassTheirOthers)
{
    ZBObjectBase* bound = NewStruct().obj;
    RValue boundMethod;
    Value_MakeMethod(&boundMethod, Script_Record, bound);
    RValue unbound;
    Value_MakeMethod(&unbound, Script_Record, nullptr);
    RValue result = Undefined();

    // Answers 1 for a value that is not a method and runs nothing. A plain number is not tried as
    // a function id here, unlike in Method_CallValue; so four calls leave three records.
    EXPECT_EQ(Method_CallIfMethod(AsInstance(caller), AsInstance(callerOther), result, Real(3), 0, nullptr), 1);
    EXPECT_EQ(Method_CallIfMethod(AsInstance(caller), AsInstance(callerOther), result, boundMethod, 0, nullptr), 0);
    EXPECT_EQ(Method_CallIfMethod(AsInstance(caller), AsInstance(callerOther), result, unbound, 0, nullptr), 0);
    // Takes a single object and hands it to an unbound method as both self and other, as the third
    // record shows.
    EXPECT_EQ(Method_CallAsCallback(AsInstance(caller), result, unbound, 0, nullptr), 0);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].self, bound);
    EXPECT_EQ(g_seen[0].other, caller);
    EXPECT_EQ(g_seen[1].self, caller);
    EXPECT_EQ(g_seen[1].other, callerOther);
    EXPECT_EQ(g_seen[2].self, caller);
    EXPECT_EQ(g_seen[2].other, caller);
}

TEST_F(Methods, MethodsOfConstructorScriptsShareTheScriptsStaticObject)
{
    RValue point;
    Value_MakeMethod(&point, Script_Point, nullptr);
    RValue again;
    Value_MakeMethod(&again, Script_Point, nullptr);
    CScriptRef* a = static_cast<CScriptRef*>(point.obj);
    CScriptRef* b = static_cast<CScriptRef*>(again.obj);
    // The flag comes from the script's row in the table, not from the way the method value is
    // made: Point has it and record, made by the same call, does not.
    EXPECT_NE(a->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0);
    ASSERT_NE(a->m_staticObject, nullptr);
    EXPECT_EQ(a->m_staticObject, b->m_staticObject);
    EXPECT_STREQ(a->m_staticObject->m_class, "qnl_Script_Point");
    EXPECT_EQ(Constructor_GetStaticObject(100001), a->m_staticObject);

    RValue plain;
    Value_MakeMethod(&plain, Script_Record, nullptr);
    EXPECT_EQ(plain.obj->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0);
}

TEST_F(Methods, StaticObjectsAreCachedByScriptId)
{
    // 99999 is below the script ids and 100050 is past the loaded ones; both give null instead of
    // an error, so a caller has to allow for it.
    EXPECT_EQ(Constructor_GetStaticObject(99999), nullptr);
    EXPECT_EQ(Constructor_GetStaticObject(100050), nullptr);
    ZBObjectBase* first = Constructor_GetStaticObject(100000);
    ASSERT_NE(first, nullptr);
    // A script that is no constructor also gets a static object, but with this general class name;
    // the one of Point carries the script's own name.
    EXPECT_STREQ(first->m_class, "[[Method]]");
    EXPECT_EQ(first->m_prototype, Struct_CreatePrototype());
    EXPECT_EQ(Constructor_GetStaticObject(100000), first);
}

// A reload frees the scripts: a method kept for an id from before it would
// point at a freed script.
TEST_F(Methods, UnboundMethodsOfIdsAreKeptUntilTheirScriptsAreFreed)
{
    const RValue first = MethodOf(100000);
    ASSERT_EQ(Value_Kind(&first), VALUE_OBJECT);
    // The same object is answered for the same id, so identity shows that the cache was used.
    EXPECT_EQ(MethodOf(100000).obj, first.obj);
    // Freeing, loading and preparing in this order repeats what SetUp did, so id 100000 names the
    // same script again. The new method must be another object, while its function index is still
    // 100000.
    Script_Free();
    ASSERT_TRUE(scripts->Load());
    ASSERT_TRUE(Script_Prepare());
    const RValue again = MethodOf(100000);
    ASSERT_EQ(Value_Kind(&again), VALUE_OBJECT);
    EXPECT_NE(again.obj, first.obj);
    EXPECT_EQ(Method_GetFunctionIndex(&again), 100000);
}

TEST_F(Methods, LocalsAndEmptyMethodObjects)
{
    EXPECT_EQ(Locals_Create(0), nullptr);
    ZBObjectBase* locals = Locals_Create(4);
    ASSERT_NE(locals, nullptr);
    EXPECT_STREQ(locals->m_class, "Locals");
    EXPECT_EQ(locals->m_numMembers, 4);
    RValue ref;
    Value_NewScriptRef(&ref);
    ASSERT_EQ(ref.obj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(ref.obj->m_prototype, Method_GetPrototype());
}

// ---- constructors and new ----------------------------------------------------------

TEST_F(Methods, ConstructorCalledDirectlyReportsAndThroughNewCountsDownToZero)
{
    RValue result = Undefined();
    ZBObjectBase* self = NewStruct().obj;
    // With the counter at 0 there is no pending new, so entering takes it to -1 and reports.
    EXPECT_EQ(ScriptError_Capture([&] { Script_Point(AsInstance(self), nullptr, result, 0, nullptr); }),
              "calling a constructor directly - constructors should only be called using new\n");
    EXPECT_EQ(g_NewCallCounter, -1);
    // The failed entry left -1 behind. It is put back to 0 so that the call below starts as it
    // would in ordinary code.
    g_NewCallCounter = 0;

    // The first value names the constructor and the rest are passed on, so two values here become
    // an argument count of 1 and the 7 arrives as argv[0].
    RValue args[2] = {Real(100001), Real(7)};
    F_NewQNLObject(result, AsInstance(caller), AsInstance(callerOther), 2, args);
    ASSERT_EQ(g_seen.size(), 1u) << "the direct call stopped at its entry";
    EXPECT_EQ(g_seen[0].counter, 0);
    EXPECT_EQ(g_seen[0].self, result.obj);
    EXPECT_EQ(g_seen[0].other, caller);
    EXPECT_EQ(g_seen[0].argc, 1);
    EXPECT_EQ(g_NewCallCounter, 0) << "restored after the call";
    EXPECT_EQ(result.obj->FindMember("x")->real, 7);
    EXPECT_EQ(result.obj->m_prototype, Constructor_GetStaticObject(100001));
}

TEST_F(Methods, NewOfAScriptIdMakesTheGlobalNamedAfterTheScriptOnce)
{
    RValue result = Undefined();
    RValue args[1] = {Real(100001)};
    F_NewQNLObject(result, nullptr, nullptr, 1, args);
    // The member is named after the script without its leading "qnl_Script_", so qnl_Script_Point
    // becomes Point.
    const RValue* global = g_GlobalObject->FindMember("Point");
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(Value_Kind(global), VALUE_OBJECT);
    ZBObjectBase* made = global->obj;
    EXPECT_EQ(global->flags, 0u);
    F_NewQNLObject(result, nullptr, nullptr, 1, args);
    // The second new finds the member and keeps its object; both calls still ran the constructor,
    // hence two records.
    EXPECT_EQ(g_GlobalObject->FindMember("Point")->obj, made);
    EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(Methods, NewOfANonConstructorReportsAndStillRunsIt)
{
    g_ErrorReportActive = false;
    RValue result = Undefined();
    RValue method;
    Value_MakeMethod(&method, Script_Record, nullptr);
    // With errors suppressed the report returns and the body runs.
    g_ErrorReportActive = true;
    RValue args[1] = {method};
    F_NewQNLObject(result, AsInstance(caller), nullptr, 1, args);
    // The suppressed report returns to its caller, so this flag is how the test knows that it was
    // made.
    EXPECT_TRUE(g_ErrorPending);
    // Off again, so that the next call raises its error where ScriptError_Capture can read it.
    g_ErrorReportActive = false;
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].self, result.obj);
    EXPECT_EQ(ScriptError_Capture([&] { F_NewQNLObject(result, nullptr, nullptr, 1, args); }),
              "target function for 'new' must be a constructor");
}

TEST_F(Methods, NestedNewSavesAndRestoresTheCounter)
{
    RValue result = Undefined();
    RValue args[1] = {Real(100002)};
    F_NewQNLObject(result, nullptr, nullptr, 1, args);
    ASSERT_EQ(g_seen.size(), 2u) << "Point inside Line";
    // Point records first, at 0. Line then records 0 as well: its own entry had brought the
    // counter to 0, the inner new changed it and put it back. If that were not restored, the
    // second value or the final one would differ.
    EXPECT_EQ(g_seen[0].counter, 0);
    EXPECT_EQ(g_seen[1].counter, 0);
    EXPECT_EQ(g_NewCallCounter, 0);
    const RValue* start = result.obj->FindMember("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->obj->m_prototype, Constructor_GetStaticObject(100001));
}

TEST_F(Methods, NewWithoutArgumentsIsAnEmptyStruct)
{
    RValue result = Real(1);
    F_NewQNLObject(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(Value_Kind(&result), VALUE_OBJECT);
    EXPECT_EQ(result.obj->m_prototype, Struct_CreatePrototype());
    EXPECT_STREQ(result.obj->m_class, "struct");
}

TEST_F(Methods, NewErrors)
{
    RValue result = Undefined();
    RValue notFunction[1] = {NewStruct()};
    EXPECT_EQ(ScriptError_Capture([&] { F_NewQNLObject(result, nullptr, nullptr, 1, notFunction); }),
              "Trying to construct something that isn't a function");
    RValue five[1] = {Real(5)};
    EXPECT_EQ(ScriptError_Capture([&] { F_NewQNLObject(result, nullptr, nullptr, 1, five); }),
              "Trying to construct something that isn't a function");

    // F_New takes function objects and has its own messages. They tell apart a function made
    // without a constructor, an object that is no function, and a value that is no object at all.
    struct Case {
        RValue argument;
        const char* message;
    } cases[] = {
        {kit::Object(JS_CreateFunctionObject(nullptr, 0, false)), "Trying to construct something that does not have a constructor"},
        {NewStruct(), "Trying to construct something that isn't a function"},
        {Real(3), "Trying to construct something which isn't an object"},
    };
    for (Case& c : cases) EXPECT_EQ(ScriptError_Capture([&] { F_New(result, nullptr, nullptr, 1, &c.argument); }), c.message);
}

TEST_F(Methods, NewOfAConstructibleFunctionObjectCallsItsConstructor)
{
    RValue function = kit::Object(JS_CreateFunctionObject(nullptr, 0, true));
    RValue result = Undefined();
    F_New(result, nullptr, nullptr, 1, &function);
    ASSERT_EQ(Value_Kind(&result), VALUE_OBJECT);
    EXPECT_STREQ(result.obj->m_class, "struct");
}

// ---- the other internals -------------------------------------------------------------

TEST(Internals, RegisterInTheirFixedOrder)
{
    // There is no fixture here, so the test resets the run itself; the exact row count below needs
    // a table that starts empty.
    TestRun_Reset(true);
    Function_AddInternals();
    const std::vector<std::string> expected = {
        "@@NewQNLObject@@", "@@NewQNLArray@@", "@@This@@",       "@@Global@@",        "@@try_hook@@",    "@@try_unhook@@",
        "@@throw@@",        "@@finish_catch@@", "@@finish_finally@@", "$PRINT",       "$FAIL",           "$ERROR",
        "ERROR",            "testFailed",       "@@typeof@@",     "@@new@@",           "@@delete@@",      "exception_unhandled_handler",
        "@@instanceof@@",   "@@Null@@",         "@@NullObject@@", "@@Other@@",         "@@GetInstance@@", "@@GlobalScope@@",
        "@@NewObject@@",    "@@NewProperty@@",  "@@CopyStatic@@", "@@SetStatic@@"};
    // Runs parallel to the names above: position i holds the argument count of name i, so a new
    // built-in needs an entry at the same place in both lists.
    const std::vector<int32_t> argc = {0, 0, 0, 0, 2, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(g_BuiltinFunctionCount, int32_t(expected.size()));
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        EXPECT_EQ(g_BuiltinFunctions[i].name, expected[size_t(i)]);
        EXPECT_EQ(g_BuiltinFunctions[i].argc, argc[size_t(i)]) << expected[size_t(i)];
    }
    // Three names share one handler, so a change to what $FAIL does also changes $ERROR and
    // testFailed.
    EXPECT_EQ(g_BuiltinFunctions[Function_Find("$ERROR")].handler, g_BuiltinFunctions[Function_Find("$FAIL")].handler);
    EXPECT_EQ(g_BuiltinFunctions[Function_Find("testFailed")].handler, g_BuiltinFunctions[Function_Find("$FAIL")].handler);
    TestRun_Reset(false);
}

TEST(Internals, TypeOfTexts)
{
    RValue array = Undefined();
    Array_GetWritableElement(&array, 0);
    RValue text;
    Value_InitStringCopy(&text, "a");
    RValue i32 = {{0}, 0, VALUE_INT32};
    RValue i64 = {{0}, 0, VALUE_INT64};
    RValue ref = {{0}, 0, VALUE_REF};
    RValue ptr = {{0}, 0, VALUE_PTR};
    // Several rows are easy to get wrong: a reference counts as a number, null is an object while
    // unset is undefined, and arrays and pointers have no type name of their own.
    const struct {
        RValue v;
        const char* type;
    } cases[] = {
        {Real(1), "number"},
        {i32, "number"},
        {i64, "number"},
        {ref, "number"},
        {text, "string"},
        {Undefined(), "undefined"},
        {{{0}, 0, VALUE_UNSET}, "undefined"},
        {kit::Object(JS_CreateFunctionObject(nullptr, 0, false)), "function"},
        {NewStruct(), "object"},
        {{{0}, 0, VALUE_NULL}, "object"},
        {{{0}, 0, VALUE_BOOL}, "boolean"},
        {array, "[[unknown]]"},
        {ptr, "[[unknown]]"},
    };
    for (const auto& c : cases) {
        RValue result = Undefined();
        RValue argument = c.v;
        F_TypeOf(result, nullptr, nullptr, 1, &argument);
        EXPECT_STREQ(Value_GetStringText(&result), c.type);
        Value_Free(&result);
    }
    Value_Free(&text);
    Value_Free(&array);
}

TEST(Internals, NewObjectPairsAreScriptMembers)
{
    // Arguments come in pairs of name and value, so four of them make two members.
    RValue args[4];
    Value_InitStringCopy(&args[0], "a");
    args[1] = Real(1);
    Value_InitStringCopy(&args[2], "b");
    Value_InitStringCopy(&args[3], "text");
    RValue result = Undefined();
    Function_AddInternals();
    const int32_t index = Function_Find("@@NewObject@@");
    g_BuiltinFunctions[index].handler(result, nullptr, nullptr, 4, args);
    ASSERT_EQ(Value_Kind(&result), VALUE_OBJECT);
    EXPECT_EQ(result.obj->FindMember("a")->real, 1);
    EXPECT_EQ(result.obj->FindMember("a")->flags, 7u);
    EXPECT_STREQ(Value_GetStringText(result.obj->FindMember("b")), "text");
    EXPECT_EQ(result.obj->FindMember("b")->flags, 7u);
    for (RValue& a : args) Value_Free(&a);
    Function_Clear();
}

TEST(Internals, NewPropertyKeepsTheGetterInSlotZeroAndTheSetterInSlotOne)
{
    ZBObjectBase* setter = JS_CreateFunctionObject(nullptr, 1, false);
    ZBObjectBase* getter = JS_CreateFunctionObject(nullptr, 0, false);
    // The setter is passed first and the getter second, the reverse of the slots: args[1] ends up
    // in slot 0 and args[0] in slot 1.
    RValue args[2] = {kit::Object(setter), kit::Object(getter)};
    RValue result = Undefined();
    Function_AddInternals();
    g_BuiltinFunctions[Function_Find("@@NewProperty@@")].handler(result, nullptr, nullptr, 2, args);
    Function_Clear();
    ASSERT_EQ(result.obj->m_kind, OBJECT_KIND_ACCESSOR);
    EXPECT_EQ(result.obj->FindSlot(0)->obj, getter);
    EXPECT_EQ(Value_Kind(result.obj->FindSlot(0)), VALUE_ACCESSOR);
    EXPECT_EQ(result.obj->FindSlot(1)->obj, setter);
    EXPECT_EQ(Value_Kind(result.obj->FindSlot(1)), VALUE_ACCESSOR);
}

TEST(Internals, PrintWritesTheTextVerbatimToTheDebugConsole)
{
    RValue text;
    // The percent signs would be altered if the text were used as a format string; the captured
    // output has to match it character by character.
    Value_InitStringCopy(&text, "100% %d done");
    Function_AddInternals();
    RValue result = Undefined();
    ConsoleCapture capture;
    g_BuiltinFunctions[Function_Find("$PRINT")].handler(result, nullptr, nullptr, 1, &text);
    Function_Clear();
    EXPECT_EQ(capture.Debug(), "100% %d done");
    Value_Free(&text);
}

TEST(Internals, DeleteFreesTheValueAndLeavesUndefined)
{
    RValue text;
    Value_InitStringCopy(&text, "gone");
    RefString* record = text.str;
    // Raising the count by hand keeps the record readable after the delete, which takes it from 2
    // to 1. The release at the end gives up that last share, so no other code may free it.
    record->refCount = 2; // one share stays with the test to look at
    Function_AddInternals();
    RValue result = Real(1);
    g_BuiltinFunctions[Function_Find("@@delete@@")].handler(result, nullptr, nullptr, 1, &text);
    Function_Clear();
    EXPECT_EQ(Value_Kind(&text), VALUE_UNDEFINED);
    EXPECT_EQ(Value_Kind(&result), VALUE_UNDEFINED);
    EXPECT_EQ(record->refCount, 1);
    RefString_Release(record);
}

TEST(Internals, ArrayLiteralsHoldTheirValuesInOrder)
{
    RValue values[3] = {Real(1), Real(2), Real(3)};
    RValue result = Undefined();
    F_NewQNLArray(result, nullptr, nullptr, 3, values);
    ASSERT_EQ(Value_Kind(&result), VALUE_ARRAY);
    ASSERT_EQ(result.arr->length, 3);
    EXPECT_EQ(result.arr->items[0].real, 1);
    EXPECT_EQ(result.arr->items[2].real, 3);

    RValue fromValues;
    // The values follow the count as separate pointers, given here in reverse, so the first
    // element is 3 and the last is 1. That shows argument order is kept, not some order in memory.
    Array_CreateFromValues(&fromValues, nullptr, 3, &values[2], &values[1], &values[0]);
    ASSERT_EQ(fromValues.arr->length, 3);
    EXPECT_EQ(fromValues.arr->items[0].real, 3);
    EXPECT_EQ(fromValues.arr->items[2].real, 1);
}

TEST(Internals, InstanceOfFollowsThePrototypeChain)
{
    Variable_InitNames(0, 0); // a loaded game: each error is thrown on its own
    CScriptRef* function = JS_CreateFunctionObject(nullptr, 0, false);
    RValue rhs = kit::Object(function);
    RValue result = Undefined();
    RValue plain = NewStruct();
    // The function comes first and the object to test second, the opposite of how instanceof is
    // written in a script.
    RValue args[2] = {rhs, plain};
    EXPECT_EQ(ScriptError_Capture([&] { F_InstanceOf(result, nullptr, nullptr, 2, args); }), "Left-hand side of instanceof is not an object")
        << "the function has no prototype member";

    ZBObjectBase* prototype = NewStruct().obj;
    // Slot 0 of a function object holds its prototype member. Once it is set, the same arguments
    // that raised the error above are accepted, and the result depends on whether the object's
    // chain contains this prototype.
    function->SetSlotObject(0, prototype, 6);
    plain.obj->m_prototype = prototype;
    F_InstanceOf(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(Value_Kind(&result), VALUE_BOOL);
    EXPECT_EQ(result.real, 1);
    RValue other[2] = {rhs, NewStruct()};
    F_InstanceOf(result, nullptr, nullptr, 2, other);
    EXPECT_EQ(result.real, 0);
    // A number on the left is simply no instance and gives 0, while a number on the right, in the
    // table below, is an error.
    RValue number[2] = {rhs, Real(1)};
    F_InstanceOf(result, nullptr, nullptr, 2, number);
    EXPECT_EQ(result.real, 0);

    // The two numbered messages tell apart an object that is no function object, (2), and a
    // CScriptRef that was created with the unset kind, (1).
    const struct {
        RValue rhs;
        const char* message;
    } cases[] = {
        {Real(1), "Trying to look for instances of something which isn't an object"},
        {NewStruct(), "Trying to find instances of something which isn't a function (2)"},
        {kit::Object(new CScriptRef(2, int32_t(VALUE_UNSET))), "Trying to find instances of something which isn't a function (1)"},
    };
    for (const auto& c : cases) {
        RValue a[2] = {c.rhs, plain};
        EXPECT_EQ(ScriptError_Capture([&] { F_InstanceOf(result, nullptr, nullptr, 2, a); }), c.message);
    }
    // An object value whose pointer is null counts as having no instances: the answer is 0, with
    // no error raised.
    RValue nullRhs[2] = {kit::Object(nullptr), plain};
    F_InstanceOf(result, nullptr, nullptr, 2, nullRhs);
    EXPECT_EQ(result.real, 0);
}

} // namespace
