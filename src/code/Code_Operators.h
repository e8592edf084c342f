// Arithmetic and comparison of script values whose kinds are known only at
// run time: the routines compiled code calls for every compound assignment,
// sum, difference, product, quotient and comparison of such values.
//
// The compound operators modify their first value in place and never the
// second. An error goes through the runtime error reporter, which does not
// return on the main thread: the operands stay as they were at that point.
// Integer arithmetic wraps in two's complement.
#pragma once

#include <cmath>
#include <cstdint>

#include "code/Code_Value.h"

// The epsilon of every comparison; math_set_epsilon replaces it.
extern double g_MathEpsilon;
inline constexpr double MATH_EPSILON_DEFAULT = 0.00001;

RValue* Value_AddAssign(RValue* a, const RValue* b);
RValue* Value_SubAssign(RValue* a, const RValue* b);
RValue* Value_MulAssign(RValue* a, const RValue* b);
RValue* Value_DivAssign(RValue* a, const RValue* b);
RValue* Value_ModAssign(RValue* a, const RValue* b);
RValue* Value_Increment(RValue* a);
RValue* Value_Decrement(RValue* a);
RValue* Value_AddAssignReal(RValue* a, double x);
RValue* Value_AddAssignInt(RValue* a, int32_t n);

// Expression forms: dst is raw storage that receives the result.
RValue* Value_CopySub(RValue* dst, const RValue* a, const RValue* b);
RValue* Value_CopyMul(RValue* dst, const RValue* a, const RValue* b);
RValue* Value_CopyDiv(RValue* dst, const RValue* a, const RValue* b);
RValue* Value_CopyAddInt(RValue* dst, const RValue* a, int32_t n);
RValue* Value_CopyMulInt(RValue* dst, const RValue* a, int32_t n);
RValue* Value_CopySubReal(RValue* dst, const RValue* a, double x);
RValue* Value_CopyMulReal(RValue* dst, const RValue* a, double x);
RValue* Value_CopyDivReal(RValue* dst, const RValue* a, double x);
RValue* Value_RealDiv(RValue* dst, double x, const RValue* b);
RValue* Value_OneMinus(RValue* dst, const RValue* b);

// -1 (a before b), 0 (equal), 1 (a after b, or not equal), -2 (unordered:
// neither ordered nor equal). `ordering` selects the ordering mode, in which
// pairs without an order raise errors.
int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon, bool ordering);

bool Value_Equals(const RValue* a, const RValue* b);
bool Value_NotEquals(const RValue* a, const RValue* b);
bool Value_EqualsInt(const RValue* a, int32_t n);
bool Value_NotEqualsInt(const RValue* a, int32_t n);
bool Value_Less(const RValue* a, const RValue* b);
bool Value_LessHalf(const RValue* a);
bool Value_LessEqual(const RValue* a, const RValue* b);
bool Value_LessEqualZero(const RValue* a);
bool Value_GreaterInt(const RValue* a, int32_t n);
bool Value_GreaterReal(const RValue* a, double x);
bool Value_GreaterEqual(const RValue* a, const RValue* b);
bool Value_GreaterEqualInt(const RValue* a, int32_t n);

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void Value_ReportTypeError(const char* op, const RValue* a, const RValue* b);
// a becomes b's text repeated Value_ToInt32(a) times.
void Value_RepeatString(RValue* a, const RValue* b);
// A new string record of `count` copies of the text (none for a count below
// 1); null when the result would be longer than a string can be
// (REFSTRING_LENGTH_MASK bytes).
RefString* String_Repeat(const char* text, int64_t count);
// What an operator reports when String_Repeat gives null: "<op> :: ..."
inline constexpr const char* kRepeatTooLongText = ":: the repeated string would be longer than 2147483647 bytes";

// ---- the real cases inline ---------------------------------------------------
// Reals are what compiled code computes with most: these forms give what
// the general routines give for them without a call; every other kind goes
// to the general routine.
//
// The general routine works on values of its own, copied in and out around
// the call: a temporary of the caller is then only ever addressed from the
// stack, and the compiler does not hold its address in a callee-saved
// register across the script calls around it, a register every call of the
// function would save and restore.

RValue* Value_CopyAddGeneral(RValue* dst, const RValue* a, const RValue* b);
RValue* Value_AddTemporariesGeneral(RValue* dst, RValue* a, RValue* b);
RValue* Value_CopySubIntGeneral(RValue* dst, const RValue* a, int32_t n);
bool Value_LessIntGeneral(const RValue* a, int32_t n);

// dst (raw storage) = what build writes into a value of its own.
template <class Build>
inline RValue* Value_BuildApart(RValue* dst, Build build)
{
    RValue built;
    build(&built);
    *dst = built;
    return dst;
}

inline RValue* Value_CopyAdd(RValue* dst, const RValue* a, const RValue* b)
{
    if (Value_Kind(a) != VALUE_REAL || Value_Kind(b) != VALUE_REAL) [[unlikely]]
        return Value_BuildApart(dst, [&](RValue* out) { Value_CopyAddGeneral(out, a, b); });
    dst->kind = a->kind;
    dst->flags = a->flags;
    dst->real = a->real + b->real;
    return dst;
}

// dst (a live value, released first) = a + b, where a and b are temporaries
// the sum uses up: both are released after it. Two reals own nothing, so
// then it is the sum alone.
inline RValue* Value_AddTemporaries(RValue* dst, RValue* a, RValue* b)
{
    if (((a->kind | b->kind) & VALUE_KIND_MASK) != VALUE_REAL) [[unlikely]] {
        RValue usedA = *a;
        RValue usedB = *b;
        Value_AddTemporariesGeneral(dst, &usedA, &usedB);
        *a = usedA;
        *b = usedB;
        return dst;
    }
    Value_Free(dst);
    // The flags and kind move as one word, as Value_Assign moves them.
    std::memcpy(&dst->flags, &a->flags, sizeof(uint64_t));
    dst->real = a->real + b->real;
    return dst;
}

inline RValue* Value_CopySubInt(RValue* dst, const RValue* a, int32_t n)
{
    if (Value_Kind(a) != VALUE_REAL) [[unlikely]]
        return Value_BuildApart(dst, [&](RValue* out) { Value_CopySubIntGeneral(out, a, n); });
    dst->kind = a->kind;
    dst->flags = a->flags;
    dst->real = a->real - double(n);
    return dst;
}

// A real is less when the difference is beyond the epsilon and negative; a
// difference that is not a number is unordered, so never less. The epsilon
// is always above 0 (math_set_epsilon keeps it so), which makes that one
// comparison. Rounding is symmetric, so n - a is exactly -(a - n) and the
// test needs no negated epsilon.
inline bool Value_LessInt(const RValue* a, int32_t n)
{
    if (Value_Kind(a) != VALUE_REAL) [[unlikely]]
        return Value_LessIntGeneral(a, n);
    return double(n) - a->real > g_MathEpsilon;
}
