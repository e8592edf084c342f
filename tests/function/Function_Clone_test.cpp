/*
 * Checks deep copying through variable_clone and through Instance_CloneVariables. The tests build
 * small graphs of structs, arrays and bound methods, copy them and compare pointers: a different
 * address means the node was copied, the same address means it is shared with the source. Structs
 * and arrays are left to the garbage collector that the base fixture drives, while instances are
 * made with new and deleted by the test or fixture that made them. A second fixture adds a source
 * and a destination instance for copying members between existing objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/GCTestKit.h"
#include "common/ConsoleCapture.h"
#include "function/Function_Clone.h"
#include "object/Instance.h"

namespace {

class DeepCopy : public GCTest {
protected:
    static ZBObjectBase* Struct()
    {
        RValue made;
        Struct_New(&made);
        return made.obj;
    }
    // The name is looked up as text on both sides. Get returns the member's own cell, or null when
    // there is no such member, so its pointer can also be used to check that a cell stays in
    // place.
    static void Set(ZBObjectBase* object, const char* name, const RValue& value) { object->SetMemberValue(name, &value, VALUE_FLAGS_ALL); }
    static const RValue* Get(ZBObjectBase* object, const char* name) { return object->FindMember(name); }
    // Dereferences the cell unchecked: the member must exist and hold an object.
    static ZBObjectBase* ObjectAt(ZBObjectBase* object, const char* name) { return Get(object, name)->obj; }

    // An array value of the items, released by the test's collection.
    static RValue Array(const std::vector<RValue>& items)
    {
        RValue array;
        Value_InitUnset(&array);
        Array_MakeEmptyValue(&array, nullptr);
        // Runs from the highest index down, so the first store already brings the array to its
        // full length. An empty list stores nothing and leaves the array empty.
        for (int32_t i = int32_t(items.size()) - 1; i >= 0; --i) Array_StoreElement(&array, &items[size_t(i)], nullptr, i);
        return array;
    }
    // With a null bound the method keeps the binding it was created with. Otherwise the object is
    // written straight into the script reference, which lets a test bind to any node of its graph.
    static RValue Method(ZBObjectBase* bound)
    {
        RValue method;
        Value_NewScriptRef(&method);
        if (bound != nullptr) {
            Value_InitObject(&static_cast<CScriptRef*>(method.obj)->m_boundSelf, bound);
            static_cast<CScriptRef*>(method.obj)->m_boundSelf.flags = 0;
        }
        return method;
    }
    static ZBObjectBase* BoundSelf(const RValue* method) { return Method_GetBoundSelf(Method_FromValue(*method)); }

    // variable_clone (value) or (value, depth).
    static RValue Clone(const RValue& value, const RValue* depth = nullptr)
    {
        // The second slot is filled either way; the argument count of 1 or 2 tells the built-in
        // whether a depth was given. That keeps "no depth" apart from a depth that is undefined.
        RValue args[2] = {value, depth != nullptr ? *depth : kit::Undefined()};
        RValue result = kit::Undefined();
        F_VariableClone(result, nullptr, nullptr, depth != nullptr ? 2 : 1, args);
        return result;
    }
};

// For c.me to be c, the pair s and c must be known before the members of s are walked. Recorded
// later, the inner s would get a second copy, and so on down to the depth limit.
TEST_F(DeepCopy, SelfReferenceIsReproducedInTheCopy)
{
    ZBObjectBase* s = Struct();
    Set(s, "me", kit::Object(s));
    Set(s, "n", kit::Real(4));
    const RValue copy = Clone(kit::Object(s));
    ASSERT_EQ(Value_Kind(&copy), VALUE_OBJECT);
    ZBObjectBase* c = copy.obj;
    EXPECT_NE(c, s);
    EXPECT_EQ(ObjectAt(c, "me"), c);
    EXPECT_EQ(Value_GetReal(Get(c, "n")), 4);
    EXPECT_EQ(ObjectAt(s, "me"), s) << "the source is untouched";
}

// Four slots refer to two things, so exactly two copies are expected. Arrays need the same
// bookkeeping as structs, or items 2 and 3 would drift apart when one of them is changed.
TEST_F(DeepCopy, SharedReferencesStayShared)
{
    ZBObjectBase* s = Struct();
    const RValue inner = Array({kit::Real(1)});
    const RValue copy = Clone(Array({kit::Object(s), kit::Object(s), inner, inner}));
    ASSERT_EQ(Value_Kind(&copy), VALUE_ARRAY);
    ASSERT_EQ(copy.arr->length, 4);
    const RValue* items = copy.arr->items;
    EXPECT_NE(items[0].obj, s);
    EXPECT_EQ(items[0].obj, items[1].obj) << "one struct twice: one copy twice";
    EXPECT_NE(items[2].arr, inner.arr);
    EXPECT_EQ(items[2].arr, items[3].arr) << "one array twice: one copy twice";
}

// A binding is looked up among the copied objects but is not followed: "outside" is reachable only
// through a method, so it is neither copied nor replaced.
TEST_F(DeepCopy, MethodsBoundInsideTheCopyAreRebound)
{
    ZBObjectBase* s = Struct();
    ZBObjectBase* outside = Struct();
    Set(s, "own", Method(s));
    Set(s, "foreign", Method(outside));
    const RValue copy = Clone(kit::Object(s));
    ZBObjectBase* c = copy.obj;
    EXPECT_NE(Get(c, "own")->obj, Get(s, "own")->obj) << "the method itself is copied";
    EXPECT_EQ(BoundSelf(Get(c, "own")), c);
    EXPECT_EQ(BoundSelf(Get(c, "foreign")), outside) << "a binding outside the copied graph is kept";
    EXPECT_EQ(BoundSelf(Get(s, "own")), s) << "the source's method is untouched";
}

// The top array is level 0, its two items are level 1 and the array under "k" is level 2. Depth 1
// therefore copies both items but leaves "k" pointing at the source's array.
TEST_F(DeepCopy, DepthBoundsWhatIsCopied)
{
    // a = [[1], {k: [2]}]
    ZBObjectBase* holder = Struct();
    const RValue nested = Array({kit::Real(2)});
    Set(holder, "k", nested);
    const RValue first = Array({kit::Real(1)});
    const RValue a = Array({first, kit::Object(holder)});
    // withDepth separates a call without a depth from one that passes a value. The three flags say
    // which node must have a new address in the copy.
    struct Row {
        const char* title;
        bool withDepth;
        RValue depth;
        bool firstCopied, holderCopied, nestedCopied;
    };
    const Row rows[] = {
        {"depth 0: the top level only", true, kit::Real(0), false, false, false},
        {"a depth below 0 is 0", true, kit::Real(-5), false, false, false},
        {"depth 1: one level down", true, kit::Real(1), true, true, false},
        {"no depth: 128 levels", false, kit::Undefined(), true, true, true},
    };
    for (const Row& row : rows) {
        const RValue copy = Clone(a, row.withDepth ? &row.depth : nullptr);
        ASSERT_EQ(Value_Kind(&copy), VALUE_ARRAY) << row.title;
        EXPECT_NE(copy.arr, a.arr) << row.title;
        EXPECT_EQ(copy.arr->items[0].arr != first.arr, row.firstCopied) << row.title;
        // At depth 0 this is the source's own holder, so the "k" read through it below is the
        // original array and counts as not copied.
        ZBObjectBase* holderCopy = copy.arr->items[1].obj;
        EXPECT_EQ(holderCopy != holder, row.holderCopied) << row.title;
        EXPECT_EQ(Get(holderCopy, "k")->arr != nested.arr, row.nestedCopied) << row.title;
    }
}

// Kind and payload are compared as stored, so a conversion on the way would show: 1 << 40, for
// one, does not fit into 32 bits.
TEST_F(DeepCopy, PlainValuesComeBackEqual)
{
    const RValue values[] = {kit::Real(2.5), kit::Bool(true), kit::Int32(-3), kit::Int64(1LL << 40), kit::Undefined(), kit::Ref(REFTYPE_SPRITE, 7)};
    for (const RValue& value : values) {
        const RValue copy = Clone(value);
        EXPECT_EQ(copy.kind, value.kind);
        EXPECT_EQ(copy.payload, value.payload);
    }
    // Strings are reference counted and not collected, so both values sit in owners that release
    // them.
    kit::Owned text(kit::Str("words"));
    kit::Owned copy(Clone(text.v));
    ASSERT_EQ(Value_Kind(&copy.v), VALUE_STRING);
    EXPECT_EQ(copy.v.str, text.v.str) << "strings share their text";
}

// The prototype is carried over as a pointer and not cloned, although it is a struct itself. A
// copy with a prototype of its own would no longer share statics with the other structs of its
// class.
TEST_F(DeepCopy, ConstructedStructKeepsItsClassAndPrototype)
{
    ZBObjectBase* statics = Struct();
    ZBObjectBase* s = Struct();
    s->m_class = "Vector";
    s->m_prototype = statics;
    const RValue copy = Clone(kit::Object(s));
    EXPECT_STREQ(copy.obj->m_class, "Vector");
    EXPECT_EQ(copy.obj->m_prototype, statics);
}

TEST_F(DeepCopy, AnInstanceIsSharedWithTheShallowCopyLine)
{
    CInstance* instance = new CInstance(0, 0, 100001, -1, false);
    // The capture has to exist before the call. Comparing the whole debug text also shows that the
    // message is written once and nothing else with it.
    ConsoleCapture capture;
    const RValue copy = Clone(kit::Object(instance));
    EXPECT_EQ(copy.obj, instance);
    EXPECT_EQ(capture.Debug(), "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
    delete instance;
}

// The instance is not part of the copy: its members must keep their
// bindings even though the struct they are bound to was copied.
TEST_F(DeepCopy, ASharedObjectIsNotChangedByTheRebinding)
{
    CInstance* instance = new CInstance(0, 0, 100002, -1, false);
    ZBObjectBase* s = Struct();
    Set(instance, "m", Method(s));
    const RValue copy = Clone(Array({kit::Object(s), kit::Object(instance)}));
    EXPECT_NE(copy.arr->items[0].obj, s);
    EXPECT_EQ(copy.arr->items[1].obj, instance);
    // s does have a copy, so a rebinding that asked only whether the bound object was copied would
    // move this method too. The object holding the method has to be a copy as well.
    EXPECT_EQ(BoundSelf(Get(instance, "m")), s);
    delete instance;
}

// An unset value is treated by where it sits: as the argument or as an array element it raises an
// error, as a struct member it is left out of the copy.
TEST_F(DeepCopy, ErrorsEndTheCopyWithTheirMessages)
{
    ZBObjectBase* unsetMember = Struct();
    Set(unsetMember, "gone", kit::Unset());
    struct Row {
        const char* title;
        RValue value;
        std::string message;
    };
    const Row rows[] = {
        {"an unset argument", kit::Unset(), "variable_clone :: argument is unset"},
        {"an unset element", Array({kit::Real(1), kit::Unset()}), "variable_clone :: argument is unset"},
        {"a null object", kit::Object(nullptr), "variable_clone(): Trying to clone variable of object type but object pointer is null"},
        {"a static structure", kit::Object(Struct_CreatePrototype()), "variable_clone(): Unable to clone a static structure"},
    };
    for (const Row& row : rows) {
        const std::string message = kit::RaisedError([&] { Clone(row.value); });
        EXPECT_NE(message.find(row.message), std::string::npos) << row.title << ": " << message;
    }
    // A deleted member is no variable: the struct copies without it.
    const RValue copy = Clone(kit::Object(unsetMember));
    EXPECT_EQ(Get(copy.obj, "gone"), nullptr);
}

TEST_F(DeepCopy, ACopyEndedByAnErrorLeavesNothingForTheNext)
{
    ZBObjectBase* s = Struct();
    // Copied from the last element: s first, then the unset element fails.
    RValue failed = kit::Undefined();
    RValue args[1] = {Array({kit::Unset(), kit::Object(s)})};
    // Called directly and not through Clone(), whose return value would be lost with the error;
    // here the partly filled result stays readable.
    kit::RaisedError([&] { F_VariableClone(failed, nullptr, nullptr, 1, args); });
    ASSERT_EQ(Value_Kind(&failed), VALUE_ARRAY);
    ASSERT_EQ(failed.arr->length, 2);
    // The half-built array already holds the copy of s in slot 1, which gives the address that the
    // next call must not return.
    ZBObjectBase* earlierCopy = failed.arr->items[1].obj;
    ASSERT_NE(earlierCopy, s);
    // Copies s once more. If the failed call had left its record of copied objects behind, s would
    // be found there and earlierCopy handed out again.
    const RValue copy = Clone(kit::Object(s));
    EXPECT_NE(copy.obj, s);
    EXPECT_NE(copy.obj, earlierCopy) << "the failed call's copy came back";
}

// Both instances belong to the fixture and are deleted before the base fixture's own tear-down.
class InstanceVariables : public DeepCopy {
protected:
    // Made after the set-up's collection, which would free them.
    void SetUp() override
    {
        DeepCopy::SetUp();
        source = new CInstance(0, 0, 100010, -1, false);
        destination = new CInstance(0, 0, 100011, -1, false);
    }
    void TearDown() override
    {
        delete source;
        delete destination;
        DeepCopy::TearDown();
    }
    CInstance* source = nullptr;
    CInstance* destination = nullptr;
};

// Depth is counted from each member's value, not from the instance: "list" is level 0, the nested
// array level 1 and the struct in it level 2, which depth 1 no longer reaches. The destination
// counts as the copy of the source, so a method bound to the source is bound to the destination
// afterwards.
TEST_F(InstanceVariables, MembersAreCopiedAtDepthOneAndMethodsFollowTheInstance)
{
    ZBObjectBase* deep = Struct();
    const RValue nested = Array({kit::Object(deep)});
    const RValue list = Array({nested});
    Set(source, "list", list);
    Set(source, "speak", Method(source));
    Set(source, "hp", kit::Real(9));
    Instance_CloneVariables(destination, source, 1, RValuePool_Alloc);
    EXPECT_EQ(Value_GetReal(Get(destination, "hp")), 9);
    const RValue* copied = Get(destination, "list");
    ASSERT_EQ(Value_Kind(copied), VALUE_ARRAY);
    EXPECT_NE(copied->arr, list.arr);
    const RValue& nestedCopy = copied->arr->items[0];
    EXPECT_NE(nestedCopy.arr, nested.arr) << "the member's array and what it holds are copied";
    EXPECT_EQ(nestedCopy.arr->items[0].obj, deep) << "one level further down is shared";
    EXPECT_EQ(BoundSelf(Get(destination, "speak")), destination);
    EXPECT_EQ(BoundSelf(Get(source, "speak")), source);
}

TEST_F(InstanceVariables, DeletedMembersAreSkippedAndOwnCellsKept)
{
    Set(source, "gone", kit::Real(1));
    // Overwriting with an unset value leaves a member that exists but holds nothing, which is the
    // state of a deleted variable.
    Set(source, "gone", kit::Unset());
    Set(source, "hp", kit::Real(5));
    Set(destination, "hp", kit::Real(1));
    // Taken before the copy. The new value 5 must be written into this cell and not into a fresh
    // one, so that pointers to it remain usable.
    const RValue* cell = Get(destination, "hp");
    const std::string error = kit::RaisedError([&] { Instance_CloneVariables(destination, source, 1, RValuePool_Alloc); });
    EXPECT_EQ(error, "");
    EXPECT_EQ(Get(destination, "gone"), nullptr);
    EXPECT_EQ(Get(destination, "hp"), cell) << "the destination's cell keeps its address";
    EXPECT_EQ(Value_GetReal(cell), 5);
}

} // namespace
