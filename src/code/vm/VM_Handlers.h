// The opcode handlers of the interpreter and the helpers they share for
// reading and writing typed entries of the value stack.
//
// Invariants: the value stack is untyped; an instruction's nibbles say how
// many bytes each of its entries occupies (4 for ".i", ".b", ".f", ".e"; 8
// for ".d", ".l", ".s"; 16 for ".v") and the handlers trust them. A ".s"
// entry is a RefString reference the entry owns; a ".v" entry is a whole
// value that owns what its kind owns. A handler that takes an entry off the
// stack releases what it owned on every path that ends the instruction.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "code/Code_Operators.h"
#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "variable/Variable_BuiltIn.h"

struct VMContext;
class ZBObjectBase;
class CCode;
class CScript;

// ---- stack entries ---------------------------------------------------------

template <typename T> inline T VMStack_Read(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <typename T> inline void VMStack_Write(uint8_t* at, T value) { std::memcpy(at, &value, sizeof value); }
template <typename T> inline uint8_t* VMStack_Push(uint8_t* sp, T value)
{
    sp -= sizeof(T);
    VMStack_Write(sp, value);
    return sp;
}
// Bytes a stack entry of the data type occupies (0 for the markers).
inline int32_t VMStack_EntryBytes(uint32_t type)
{
    static constexpr int32_t kBytes[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
    return kBytes[type & 15];
}
inline void VMStack_SetUndefined(RValue* v)
{
    v->payload = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}
// Releases n value entries from `at` and leaves them undefined; the entries
// may sit at a 4-byte offset, so each goes through an aligned copy.
inline void VMStack_ReleaseValues(uint8_t* at, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, at += sizeof(RValue)) {
        RValue value = VMStack_Read<RValue>(at);
        if (Value_IsOwningKind(Value_Kind(&value))) Value_Free(&value);
        VMStack_SetUndefined(&value);
        VMStack_Write(at, value);
    }
}
// Releases what n value entries from `at` own, leaving the others as they
// are: for entries the stack lets go of, where nothing reads them again.
inline __attribute__((always_inline)) void VMStack_ReleaseOwnedValues(uint8_t* at, int32_t n)
{
    for (int32_t i = 0; i < n; ++i, at += sizeof(RValue)) {
        uint32_t kind;
        std::memcpy(&kind, at + offsetof(RValue, kind), sizeof kind);
        if (Value_IsOwningKind(kind & VALUE_KIND_MASK)) VMStack_ReleaseValues(at, 1);
    }
}
// Moves the value entry at `at` out, leaving it undefined: a call that lets
// go of some of its entries and then raises leaves nothing the unwinding
// could release a second time.
inline RValue VMStack_TakeValue(uint8_t* at)
{
    RValue value = VMStack_Read<RValue>(at);
    RValue undefined;
    VMStack_SetUndefined(&undefined);
    VMStack_Write(at, undefined);
    return value;
}
// A new string record holding a copy of the text (count 1); null text gives
// a null reference.
RefString* VMStack_NewString(const char* text);
void VMStack_ReleaseString(RefString* record);

// ---- handlers (instruction word, stack pointer, operand, context) ---------

uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPushLocal(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPushGlobal(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPushBuiltin(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPushImmediate(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPopz(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPopToLocal(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);

uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoConvIntToValue(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoMul(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoDiv(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoRem(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoMod(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoAdd(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoSub(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoAnd(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoOr(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoXor(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoShl(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoShr(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);

uint8_t* VM_DoBranch(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoBranchTrue(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoBranchFalse(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoCall(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoCallBuiltin(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoCallScript(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPushEnv(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoPopEnv(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoRet(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
uint8_t* VM_DoExit(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);

// The handler set the interpreter starts with.
constexpr VMHandlerSet VM_MakeHandlerSet()
{
    return VMHandlerSet{{VM_DoPush, VM_DoPushLocal, VM_DoPushGlobal, VM_DoPushBuiltin, VM_DoPushImmediate, VM_DoPop, VM_DoDup, VM_DoConv,
                         VM_DoMul, VM_DoDiv, VM_DoRem, VM_DoMod, VM_DoAdd, VM_DoSub, VM_DoAnd, VM_DoOr, VM_DoXor, VM_DoNeg, VM_DoNot,
                         VM_DoShl, VM_DoShr, VM_DoSet, VM_DoBranch, VM_DoBranchTrue, VM_DoBranchFalse, VM_DoCall, VM_DoPushEnv,
                         VM_DoPopEnv, VM_DoRet, VM_DoExit, VM_DoPopz, VM_DoPopz},
                        VM_DoPopToLocal, VM_DoConvIntToValue, VM_DoCallBuiltin, VM_DoCallScript};
}

// The comparison of `set` from an order (-1, 0, 1); kind 1 to 6.
inline bool VM_CompareOrder(int32_t kind, int32_t c)
{
    switch (kind) {
    case VM_CMP_LT: return c < 0;
    case VM_CMP_LE: return c <= 0;
    case VM_CMP_EQ: return c == 0;
    case VM_CMP_NE: return c != 0;
    case VM_CMP_GE: return c >= 0;
    case VM_CMP_GT: return c > 0;
    default: return false;
    }
}

// The comparison of `set` from a difference left - right, with the math
// epsilon; not a number is only unequal.
inline bool VM_CompareDifference(int32_t kind, double d)
{
    const double e = g_MathEpsilon;
    if (__builtin_expect(std::isnan(d), 0)) return kind == VM_CMP_NE;
    switch (kind) {
    case VM_CMP_LT: return d < -e;
    case VM_CMP_LE: return d <= e;
    case VM_CMP_EQ: return d >= -e && d <= e;
    case VM_CMP_NE: return d < -e || d > e;
    case VM_CMP_GE: return d >= -e;
    case VM_CMP_GT: return d > e;
    default: return false;
    }
}

// The comparison of `set` between two numbers taken as reals (the left one
// first); two infinities compare by their order. Not a number and the
// infinities are rare: the way of two finite numbers is the straight one.
// Two infinities of opposite signs differ by an infinity of the order's
// sign, so only a difference that is not a number (the same infinity
// twice, or not a number in an operand) needs the operands looked at.
inline bool VM_CompareReals(int32_t kind, double x, double y)
{
    const double d = x - y;
    if (__builtin_expect(std::isnan(d), 0) && std::isinf(x) && std::isinf(y)) return VM_CompareOrder(kind, x == y ? 0 : x < y ? -1 : 1);
    return VM_CompareDifference(kind, d);
}

// ---- calls -------------------------------------------------------------------

// Enters a bytecode call of the script with the n arguments at sp; answers
// the new stack pointer (fatal "call to non-existent script\n" without one).
uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* sp, VMContext* context, ZBObjectBase* locals);

// The arguments of the built-in being called from bytecode: the try hook's
// stack position.
extern uint8_t* g_VMCallArguments;
// The object a pointer value names for a with-target, member access or
// callv self: only a live element reference holding an object; any other
// pointer raises "Unable to get object for index %d\n" and gives null.
ZBObjectBase* VM_ObjectFromPointer(const RValue* v);
// Notes the holder of the array whose element "pushac" referenced, for the
// store that follows, as "pushac" notes it (the run loop's own form of a
// 2-D read).
void VM_NoteArrayHolder(ZBObjectBase* holder);
// push.v and pop.v.v of a built-in variable of self or other (the target in
// the word, no index) by the instance's getter and setter, errors and all,
// as their handlers do it. False, with nothing done, where no instance or
// no instance built-in is named: the handler's.
bool VM_PushInstanceBuiltin(VMContext* context, int32_t target, int32_t id, RValue* out);
// The instance whose built-in variable an access of self or other (the
// target) names, where the object's getter and setter serve it; else null.
inline ZBObjectBase* VM_BuiltinOwner(const VMContext* context, int32_t target, int32_t id)
{
    ZBObjectBase* object = target == VM_TARGET_SELF ? context->self : context->other;
    const bool builtin = id <= 9999 && id < g_FirstGlobalBuiltin;
    return builtin && object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE ? object : nullptr;
}
bool VM_StoreInstanceBuiltin(VMContext* context, int32_t target, int32_t id, const RValue* value);

// Branches since start; every 4096th pumps the window messages.
extern uint32_t g_VMBranchCount;
// "bad references are tolerated" (debug_event): unresolvable references
// read undefined instead of raising their runtime errors.
extern bool g_VMBadRefsIgnore;
