/*
 * Checks member access on a single object and on the global object: where a read finds its value,
 * when a write makes a new member, and what a miss leaves behind. Names are first turned into slot
 * numbers, then the same slot is used to set and get through the access functions, and the result
 * is compared with what FindSlot shows on the object itself. The fixture gives each test a fresh
 * global object, and members made on it are not carried into the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "common/ScriptErrorCapture.h"
#include "TestModule.h"
#include "common/BuiltinCall.h"

namespace {


// A property whose setter records what it was given.
double s_propertyWritten = 0;
// The new value arrives as the first argument. It is kept in a file-wide variable because a plain
// function pointer has no test state to write to, so a test has to clear it before relying on it.
void PropertySetter(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { s_propertyWritten = args[0].real; }
// No test stores 11, so a read that went through this getter would stand out.
void PropertyGetter(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_InitReal(&result, 11.0); }

class VariableAccess : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        Variable_BuiltIn_Init();
        // The built-in table and the slot names have to be ready before a test looks up a name
        // with Variable_BuiltIn_Find or Variable_FindOrAddSlot.
        Variable_InitNames(0, 0);
        savedGlobal = g_GlobalObject;
        // The replacement has room for members from the start. With a capacity of 0 the global
        // object would drop writes, as the last test here shows.
        g_GlobalObject = ObjectBase_Allocate(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    }
    void TearDown() override
    {
        g_GlobalObject = savedGlobal;
        TestRun_Reset(false);
    }
    // Hands back the bare object taken out of the value, so that tests can set its prototype and
    // inspect its slots directly.
    static ZBObjectBase* NewStruct()
    {
        RValue v;
        Value_NewStruct(&v);
        return v.obj;
    }
    static RValue Real(double d)
    {
        RValue v;
        Value_InitReal(&v, d);
        return v;
    }
    ZBObjectBase* savedGlobal = nullptr;
};

TEST_F(VariableAccess, StructMembersReadOwnThenPrototypeThenNothing)
{
    ZBObjectBase* base = NewStruct();
    ZBObjectBase* derived = NewStruct();
    derived->m_prototype = base;
    const int32_t speed = Variable_FindOrAddSlot("speed_member");
    const int32_t missing = Variable_FindOrAddSlot("missing_member");
    base->SetSlotReal(speed, 4.0, VALUE_FLAGS_ALL);

    // The output starts at 1.0, so reading 4.0 proves that the lookup went past derived, which has
    // no such member, to its prototype.
    RValue out = Real(1.0);
    ASSERT_TRUE(Variable_GetOnObject(derived, speed, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.real, 4.0) << "the prototype's value";
    EXPECT_EQ(g_CurrentMemberOwner, nullptr) << "restored after the access";

    out = Real(9.0);
    // A miss changes only the kind of the output. Callers therefore have to look at the return
    // value or the kind, since the payload still reads 9.0.
    EXPECT_FALSE(Variable_GetOnObject(derived, missing, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.kind, VALUE_UNSET);
    EXPECT_EQ(out.real, 9.0) << "payload left as it was";
    EXPECT_EQ(derived->FindSlot(missing), nullptr);

    // A write access makes the member an empty array of its own.
    RValue reference;
    Value_InitUnset(&reference);
    // The same missing slot that failed as a plain read now succeeds, because the last two
    // arguments ask for access that may create the member.
    EXPECT_TRUE(Variable_GetOnObject(derived, missing, 0, &reference, true, true));
    ASSERT_NE(derived->FindSlot(missing), nullptr);
    EXPECT_EQ(derived->FindSlot(missing)->kind, VALUE_ARRAY);
}

TEST_F(VariableAccess, WritesMakeOwnMembersUnlessThePrototypeHoldsAProperty)
{
    ZBObjectBase* base = NewStruct();
    ZBObjectBase* derived = NewStruct();
    derived->m_prototype = base;
    const int32_t plain = Variable_FindOrAddSlot("plain_member");
    const int32_t property = Variable_FindOrAddSlot("property_member");
    base->SetSlotReal(plain, 1.0, VALUE_FLAGS_ALL);
    base->SetSlotObject(property, Property_Create(nullptr, PropertyGetter, PropertySetter), VALUE_FLAGS_ALL);

    RValue five = Real(5.0);
    // A plain value on the prototype is shadowed, not changed: derived gets its own 5.0 and base
    // keeps 1.0.
    EXPECT_TRUE(Variable_SetOnObject(derived, plain, ARRAY_INDEX_NONE, &five));
    EXPECT_EQ(derived->FindSlot(plain)->real, 5.0);
    EXPECT_EQ(base->FindSlot(plain)->real, 1.0);

    RValue seven = Real(7.0);
    s_propertyWritten = 0;
    // Here the prototype's member is a property, so the write turns into a setter call with 7.0
    // and derived gains no slot that would hide the property.
    EXPECT_TRUE(Variable_SetOnObject(derived, property, ARRAY_INDEX_NONE, &seven));
    EXPECT_EQ(s_propertyWritten, 7.0) << "the property's setter ran";
    EXPECT_EQ(derived->FindSlot(property), nullptr);
}

TEST_F(VariableAccess, InstanceBuiltinIdsAreOrdinaryMembersOfStructs)
{
    ZBObjectBase* point = NewStruct();
    const int32_t objectIndex = Variable_BuiltIn_Find("object_index");
    RValue three = Real(3.0);
    // On a real instance object_index refuses writes with an error, but a struct has no built-in
    // variables, so the id works like any other slot.
    std::string error = ScriptError_Capture([&] { EXPECT_TRUE(Variable_SetOnObject(point, objectIndex, ARRAY_INDEX_NONE, &three)); });
    EXPECT_EQ(error, "");
    RValue out;
    Value_InitUnset(&out);
    ASSERT_TRUE(Variable_GetOnObject(point, objectIndex, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.real, 3.0);
    const int32_t room = Variable_BuiltIn_Find("room");
    EXPECT_TRUE(Variable_SetOnObject(point, room, ARRAY_INDEX_NONE, &three)) << "a global-group id too";
    EXPECT_EQ(point->FindSlot(room)->real, 3.0);
}

TEST_F(VariableAccess, GlobalsGetFullFlagsWhenMadeAndKeepTheirFlagsAfter)
{
    const int32_t score = Variable_FindOrAddSlot("global_score");
    RValue ten = Real(10.0);
    Variable_SetGlobal(score, ARRAY_INDEX_NONE, &ten);
    RValue* member = g_GlobalObject->FindSlot(score);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->real, 10.0);
    EXPECT_EQ(member->flags, VALUE_FLAGS_ALL);
    // Narrowing the flags by hand makes the next check meaningful: a second write that set full
    // flags again would be noticed.
    member->flags = VALUE_FLAG_ENUMERABLE;
    RValue twenty = Real(20.0);
    Variable_SetGlobal(score, ARRAY_INDEX_NONE, &twenty);
    // The pointer fetched before the second write is still good because that write updates the
    // existing member in place.
    EXPECT_EQ(member->real, 20.0);
    EXPECT_EQ(member->flags, VALUE_FLAG_ENUMERABLE);

    RValue out;
    Value_InitUnset(&out);
    EXPECT_TRUE(Variable_GetGlobal(score, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.real, 20.0);
    EXPECT_EQ(g_CurrentMemberOwner, nullptr);
}

TEST_F(VariableAccess, AnUnsetGlobalNamedLikeABuiltinReadsAsThatFunction)
{
    // The function has to be registered under the same name as the slot, since the read falls back
    // from the unset global to a function of that name.
    Function_Add("show_debug_message", F_Nothing, 1, false);
    const int32_t slot = Variable_FindOrAddSlot("show_debug_message");
    RValue out;
    Value_InitUnset(&out);
    ASSERT_TRUE(Variable_GetGlobal(slot, ARRAY_INDEX_NONE, &out, false, false));
    ASSERT_EQ(out.kind, VALUE_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->m_nativeHandler, F_Nothing);

    Value_InitUnset(&out);
    // Without a function of that name the fallback finds nothing, and the output stays unset.
    Variable_GetGlobal(Variable_FindOrAddSlot("plain_unset_global"), ARRAY_INDEX_NONE, &out, false, false);
    EXPECT_EQ(out.kind, VALUE_UNSET);
}

TEST_F(VariableAccess, AGlobalObjectWithoutRoomHoldsNothing)
{
    // TearDown puts the saved global object back, so this second replacement needs no cleanup
    // here.
    g_GlobalObject = ObjectBase_Allocate(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue one = Real(1.0);
    const int32_t slot = Variable_FindOrAddSlot("roomless_global");
    // The write is dropped without an error, and the later read reports failure.
    Variable_SetGlobal(slot, ARRAY_INDEX_NONE, &one);
    RValue out;
    Value_InitUnset(&out);
    EXPECT_FALSE(Variable_GetGlobal(slot, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(g_GlobalObject->FindSlot(slot), nullptr);
}

} // namespace
