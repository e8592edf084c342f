/*
 * Checks variable access through a target number or value, which may name an object, an instance
 * id, a special scope such as self or all, a reference or a struct. Reads stop at the first active
 * instance that matches, while writes go to every matching one. Instances come from the
 * VariableWorld fixture, and error texts are captured as strings and compared in full, so a change
 * in wording fails here. Several tests switch global state such as the running context, the room
 * or the managed lock, and have to put it back before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/vm/VM_Exec.h"
#include "common/ScriptErrorCapture.h"
#include "VariableWorld.h"

namespace {

class VariableTargets : public VariableWorld {
protected:
    // The error a checked read raises (empty when none).
    std::string CheckedReadError(int32_t target, int32_t slot, int32_t arrayIndex)
    {
        // The output is made fresh for each call and then thrown away, since this helper is
        // concerned only with the message.
        RValue out;
        Value_InitUnset(&out);
        return ScriptError_Capture([&] { Variable_GetOnTargetChecked(target, slot, arrayIndex, &out, false, false); });
    }
    // Returns the error raised by writing 1.0 to the target, or an empty string when the write
    // goes through quietly.
    std::string WriteError(int32_t target, int32_t slot)
    {
        RValue one = Real(1.0);
        return ScriptError_Capture([&] { Variable_SetOnTarget(target, slot, ARRAY_INDEX_NONE, &one); });
    }
};

TEST_F(VariableTargets, ReadsReachTheFirstActiveInstanceOfTheirTarget)
{
    CInstance* base = Created(0);
    CInstance* child = Created(1);
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    RValue five = Real(5.0), six = Real(6.0);
    Variable_SetOnObject(base, hp, ARRAY_INDEX_NONE, &five);
    Variable_SetOnObject(child, hp, ARRAY_INDEX_NONE, &six);

    const struct {
        int32_t target;
        // Object 0 also covers the child's instance, but base comes first and gives 5.0. Object 1
        // and the child's own id both give 6.0, and TARGET_ALL starts with base again.
        double expected;
    } rows[] = {{0, 5.0}, {1, 6.0}, {child->i_id, 6.0}, {TARGET_ALL, 5.0}};
    for (const auto& row : rows) {
        RValue out;
        Value_InitUnset(&out);
        EXPECT_TRUE(Variable_GetOnTargetChecked(row.target, hp, ARRAY_INDEX_NONE, &out, false, false)) << row.target;
        EXPECT_EQ(out.real, row.expected) << row.target;
        // Clearing the output keeps the value from the checked read from passing as the result of
        // the unchecked one.
        Value_InitUnset(&out);
        EXPECT_TRUE(Variable_GetOnTarget(row.target, hp, ARRAY_INDEX_NONE, &out, false, false)) << row.target;
        EXPECT_EQ(out.real, row.expected) << row.target;
    }
    // With base deactivated, a read of object 0 moves on to the child's instance, which counts
    // because its object descends from object 0.
    base->m_Instflags |= INSTANCE_DEACTIVATED;
    RValue out;
    Value_InitUnset(&out);
    EXPECT_TRUE(Variable_GetOnTarget(0, hp, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.real, 6.0) << "a deactivated instance is passed over";
}

TEST_F(VariableTargets, CheckedReadErrors)
{
    CInstance* base = Created(0);
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    const int32_t pair = Variable_FindOrAddSlot("pair");
    RValue one = Real(1.0);
    // Writing index 1 to a member that does not exist yet makes an array of length 2, so index 5
    // is out of range and the message shows [2].
    Variable_SetOnObject(base, pair, 1, &one); // an array of two
    char outOfRange[128];
    // The message names the instance id and the slot, then repeats the slot together with the
    // requested index.
    std::snprintf(outOfRange, sizeof outOfRange, "Variable Index [5] out of range [2] - %d.%d(%d,5)", base->i_id, pair, pair);
    char get[64];
    // ARRAY_INDEX_NONE is printed as a plain number, the lowest 32-bit integer, so an access
    // without an index shows -2147483648.
    std::snprintf(get, sizeof get, "Variable Get -1 (%d, -2147483648)", hp);
    char getAll[64];
    std::snprintf(getAll, sizeof getAll, "Variable Get -7 (%d, 3)", hp);

    EXPECT_EQ(CheckedReadError(base->i_id, pair, 5), outOfRange);
    // Object 2 exists but has no instance, so its name can be given. No object has index 77, and
    // its name prints as (null).
    EXPECT_EQ(CheckedReadError(2, hp, ARRAY_INDEX_NONE), "Unable to find any instance for object index '2' name 'obj_other'");
    EXPECT_EQ(CheckedReadError(77, hp, ARRAY_INDEX_NONE), "Unable to find any instance for object index '77' name '(null)'");
    EXPECT_EQ(CheckedReadError(TARGET_SELF, hp, ARRAY_INDEX_NONE), get);
    EXPECT_EQ(CheckedReadError(-7, hp, 3), getAll);
    // TARGET_NOONE raises no error even in the checked form; the next test shows that it reads as
    // undefined.
    EXPECT_EQ(CheckedReadError(TARGET_NOONE, hp, ARRAY_INDEX_NONE), "");

    // While the interpreter runs, self is named by the id of its instance.
    CCode code(0, 0);
    VMContext running{};
    running.self = base;
    running.code = &code;
    // The global points at a local variable from here on, so it has to be cleared before this
    // function returns.
    g_VMContext = &running;
    char getSelf[64];
    std::snprintf(getSelf, sizeof getSelf, "Variable Get %d (%d, -2147483648)", base->i_id, hp);
    EXPECT_EQ(CheckedReadError(TARGET_SELF, hp, ARRAY_INDEX_NONE), getSelf);
    // A running context changes only how self is named. The target -7 keeps its own number in the
    // message.
    EXPECT_EQ(CheckedReadError(-7, hp, 3), getAll);
    g_VMContext = nullptr;
}

TEST_F(VariableTargets, AMissingInstanceIdReadsAsUndefinedWithoutError)
{
    CInstance* gone = Created(0);
    gone->m_Instflags |= INSTANCE_DESTROYED;
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    // An instance flagged as destroyed and an id that was never given out are treated alike.
    for (int32_t target : {gone->i_id, 199999}) {
        RValue out = Real(123.0);
        // The result has to be written outright, because releasing or inspecting the old content
        // would act on a kind that means nothing.
        out.kind = 0xABCDEF; // storage that was never a value
        std::string error;
        bool ok = false;
        error = ScriptError_Capture([&] { ok = Variable_GetOnTargetChecked(target, hp, ARRAY_INDEX_NONE, &out, false, false); });
        EXPECT_TRUE(ok) << target;
        EXPECT_EQ(error, "") << target;
        EXPECT_EQ(out.kind, VALUE_UNDEFINED) << target;
    }
    RValue out = Real(1.0);
    EXPECT_TRUE(Variable_GetOnTargetChecked(TARGET_NOONE, hp, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.kind, VALUE_UNDEFINED);
}

TEST_F(VariableTargets, AllWithoutARoomFailsQuietly)
{
    // Having no room at all fails without a message. A room with no instances is different: there
    // a write to all raises an error, as WriteErrors shows.
    g_RunRoom = nullptr;
    RValue out;
    Value_InitUnset(&out);
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(Variable_GetOnTargetChecked(TARGET_ALL, 0, 0, &out, false, false)); }), "");
    RValue one = Real(1.0);
    EXPECT_FALSE(Variable_SetOnTarget(TARGET_ALL, 0, ARRAY_INDEX_NONE, &one));
    // A failed EXPECT does not leave the function, so the room is put back in that case too.
    g_RunRoom = &room;
}

TEST_F(VariableTargets, ReadsByValue)
{
    CInstance* base = Created(0);
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    RValue two = Real(2.0);
    Variable_SetOnObject(base, hp, ARRAY_INDEX_NONE, &two);

    RValue byId;
    // The reference type fills the high 32 bits of the payload and the instance id the low 32. The
    // casts to unsigned keep a negative number from spreading its sign bits across the other half.
    byId.payload = (uint64_t(uint32_t(REFTYPE_INSTANCE)) << 32) | uint32_t(base->i_id);
    byId.flags = 0;
    byId.kind = VALUE_REF;
    RValue out;
    Value_InitUnset(&out);
    EXPECT_TRUE(Variable_GetByValueChecked(&byId, hp, ARRAY_INDEX_NONE, &out, false, false));
    EXPECT_EQ(out.real, 2.0);

    RValue selfTarget = Real(-1.0);
    Value_InitUnset(&out);
    // Self is taken from the instance passed in, so -1 resolves to base although no interpreter
    // context is set up.
    EXPECT_TRUE(Variable_GetByValue(&selfTarget, hp, ARRAY_INDEX_NONE, &out, base, nullptr)) << "-1 names self's id";
    EXPECT_EQ(out.real, 2.0);

    // A real is truncated to the target; one past every target names none.
    for (double far : {1e10, -1e10, std::nan("")}) {
        RValue target = Real(far);
        char get[64];
        std::snprintf(get, sizeof get, "Variable Get -2147483648 (%d, -2147483648)", hp);
        EXPECT_EQ(ScriptError_Capture([&] { Variable_GetByValueChecked(&target, hp, ARRAY_INDEX_NONE, &out, false, false); }), get) << far;
    }

    RValue point;
    Value_NewStruct(&point);
    const int32_t missing = Variable_FindOrAddSlot("not_a_member");
    char expected[128];
    std::snprintf(expected, sizeof expected, "Unable to get variable not_a_member from object %p\n", static_cast<void*>(point.obj));
    // For a struct the message carries the member's name and the object's address, and it ends in
    // a newline that the comparison includes.
    EXPECT_EQ(ScriptError_Capture([&] { Variable_GetByValueChecked(&point, missing, ARRAY_INDEX_NONE, &out, false, false); }), expected);
}

TEST_F(VariableTargets, WritesReachEveryInstanceOfTheTarget)
{
    CInstance* base = Created(0);
    CInstance* child = Created(1);
    CInstance* other = Created(2);
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    RValue nine = Real(9.0);
    // One write to object 0 reaches base and the child's instance. The instance of object 2 does
    // not even get the slot.
    EXPECT_TRUE(Variable_SetOnTarget(0, hp, ARRAY_INDEX_NONE, &nine));
    EXPECT_EQ(base->FindSlot(hp)->real, 9.0);
    EXPECT_EQ(child->FindSlot(hp)->real, 9.0) << "a child object's instance";
    EXPECT_EQ(other->FindSlot(hp), nullptr);

    RValue four = Real(4.0);
    EXPECT_TRUE(Variable_SetOnTarget(TARGET_ALL, hp, ARRAY_INDEX_NONE, &four));
    EXPECT_EQ(other->FindSlot(hp)->real, 4.0);
    // A real holding an instance id is enough to address that one instance, so base keeps its 4.0.
    RValue byValue = Real(double(child->i_id));
    RValue three = Real(3.0);
    EXPECT_TRUE(Variable_SetByValue(&byValue, hp, ARRAY_INDEX_NONE, &three));
    EXPECT_EQ(child->FindSlot(hp)->real, 3.0);

    // The direct form stores a member even under a built-in variable's id.
    const int32_t objectIndex = Variable_BuiltIn_Find("object_index");
    // Going through Variable_SetOnTarget, the same id is refused with an error on an instance. The
    // direct form skips the built-in variable and makes a plain member.
    EXPECT_TRUE(Variable_SetOnTargetDirect(2, objectIndex, ARRAY_INDEX_NONE, &three));
    EXPECT_EQ(other->FindSlot(objectIndex)->real, 3.0);
    EXPECT_TRUE(Variable_SetOnTargetDirect(199999, hp, ARRAY_INDEX_NONE, &three)) << "a missing id is no error";
}

TEST_F(VariableTargets, WriteErrors)
{
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    // These checks need an empty room, so they come before the first instance is created.
    EXPECT_EQ(WriteError(TARGET_ALL, hp), "Unable to find any instance for object index '-3'");
    EXPECT_EQ(WriteError(2, hp), "Unable to find any instance for object index '2' name 'obj_other'");
    EXPECT_EQ(WriteError(60, hp), "Unable to find any instance for object index '60' name '(null)'");
    // 60 is taken as an object index and its message has a name part, while 100099 is taken as an
    // instance id and its message stops after the number.
    EXPECT_EQ(WriteError(100099, hp), "Unable to find any instance for object index '100099'");
    CInstance* base = Created(0);
    // Here an instance exists, so the target is found and the refusal comes from the built-in
    // variable itself.
    EXPECT_EQ(WriteError(base->i_id, Variable_BuiltIn_Find("object_index")), "unable to set built in variable object_index\n");
    EXPECT_EQ(base->FindSlot(Variable_BuiltIn_Find("object_index")), nullptr) << "the write is lost";
}

TEST_F(VariableTargets, ManagedObjectsRefuseWritesWhileLockedAndReferencesToUnmanagedInstances)
{
    CInstance* managed = Created(0);
    CInstance* unmanaged = Created(2);
    // The managed mark is set on the object definition here, while further down it is set on a
    // single instance.
    Object_Get(0)->m_flags |= OBJECTDEF_MANAGED;
    const int32_t hp = Variable_FindOrAddSlot("hit_points");
    const int32_t target = Variable_FindOrAddSlot("target");
    g_RollbackSessionRunning = true;

    // A lock depth above zero makes members of managed objects read-only. The write reports an
    // error and leaves no slot behind.
    g_ManagedLockDepth = 1;
    EXPECT_EQ(WriteError(managed->i_id, hp), "Writing to variable 'hit_points' in managed object 'obj_base' which is read-only. No error");
    EXPECT_EQ(managed->FindSlot(hp), nullptr);
    // The lock has to be open again, or the next write would fail for being read-only and never
    // show the check on references.
    g_ManagedLockDepth = 0;

    RValue reference;
    // Same layout as elsewhere: reference type in the high half, instance id in the low half.
    reference.payload = (uint64_t(uint32_t(REFTYPE_INSTANCE)) << 32) | uint32_t(unmanaged->i_id);
    reference.flags = 0;
    reference.kind = VALUE_REF;
    const std::string error = ScriptError_Capture([&] { Variable_SetOnTarget(managed->i_id, target, ARRAY_INDEX_NONE, &reference); });
    EXPECT_EQ(error, "Writing reference to unmanaged object 'obj_other' to variable 'target' in managed object 'obj_base'.");
    EXPECT_EQ(managed->FindSlot(target), nullptr);

    // The same reference is accepted once the instance it names is flagged as managed, although
    // the definition of object 2 is unchanged. The check therefore looks at the instance.
    unmanaged->m_Instflags |= INSTANCE_MANAGED;
    EXPECT_TRUE(Variable_SetOnTarget(managed->i_id, target, ARRAY_INDEX_NONE, &reference));
    EXPECT_NE(managed->FindSlot(target), nullptr);
    g_RollbackSessionRunning = false;
}

TEST_F(VariableTargets, TargetNamesForMessages)
{
    CInstance* child = Created(1);
    ZBObjectBase* point = ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    EXPECT_STREQ(Variable_GetTargetName(child, nullptr, TARGET_SELF, 0), "obj_child");
    EXPECT_STREQ(Variable_GetTargetName(nullptr, child, TARGET_OTHER, 0), "obj_child");
    EXPECT_STREQ(Variable_GetTargetName(nullptr, nullptr, TARGET_NOONE, 0), "<unknown_object>");
    // Asking for the name of a target without an instance also records that fact in the shared
    // index error state.
    EXPECT_TRUE(g_IndexError.instanceMissing);
    // A script prefix is cut off, so qnl_Script_Point gives Point. A generated struct name loses
    // its underscores and number and becomes struct, and other class names are kept whole.
    for (const auto& [className, expected] : {std::pair{"qnl_Script_Point", "Point"}, std::pair{"___struct___12", "struct"},
                                              std::pair{"Vector", "Vector"}}) {
        point->m_class = className;
        // The struct is passed where an instance is declared, so the function has to tell the two
        // apart before it takes a name: instances are named by their object, structs by their
        // class.
        EXPECT_STREQ(Variable_GetTargetName(reinterpret_cast<CInstance*>(point), nullptr, TARGET_SELF, 0), expected);
    }
    point->m_class = nullptr;
    EXPECT_STREQ(Variable_GetTargetName(reinterpret_cast<CInstance*>(point), nullptr, TARGET_SELF, 0), "<unknown_object>");
    // A scope decided at run time: the global object for global-group ids.
    g_GlobalObject->m_class = "qnl_Script_Globals";
    // For these scopes the variable decides: room belongs to the global group, so the global
    // object's class is used, while x belongs to an instance and gives the name of self.
    EXPECT_STREQ(Variable_GetTargetName(child, nullptr, -6, Variable_BuiltIn_Find("room")), "Globals");
    EXPECT_STREQ(Variable_GetTargetName(child, nullptr, -8, Variable_BuiltIn_Find("x")), "obj_child");
}

TEST_F(VariableTargets, ValuesNameInstances)
{
    CInstance* base = Created(0);
    CInstance* child = Created(1);
    // Small numbers are object indexes and give that object's first instance, while larger ones
    // such as child->i_id name a single instance.
    EXPECT_EQ(Instance_Resolve(0), base);
    EXPECT_EQ(Instance_Resolve(child->i_id), child);
    // A failed lookup both raises the error and returns null, and the nested check covers the
    // second part.
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_EQ(Instance_Resolve(2), nullptr); }),
              "Unable to find any instance for object index '2' name 'obj_other'");
    RValue number = Real(1.0);
    EXPECT_EQ(Value_GetInstance(&number), child);
    RValue text;
    // The text "0" would name base if it were converted to a number. Getting null shows that
    // strings are not parsed as targets.
    Value_InitStringCopy(&text, "0");
    EXPECT_EQ(Value_GetInstance(&text), nullptr);
    Value_Free(&text);
}

} // namespace
