/*
 * Carries out arithmetic and comparison on script values whose kinds are known only at run time.
 * The compound operators change their left operand in place, choosing the result kind from both
 * operands; the expression forms copy the left operand into dst and run the same compound operator
 * on the copy, so both follow one set of rules. Comparison runs through Value_Compare, which gives
 * -1, 0 or 1, or -2 for an unordered pair, and the boolean tests interpret that number. Bad
 * operands raise script errors, some of which depend on whether the test orders or only checks
 * equality.
 */
#include "code/Code_Operators.h"

#include <cmath>
#include <cstring>

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_ValueText.h"
#include "platform/MemoryManager.h"

// The tolerance that the boolean tests below hand to Value_Compare. It is read at each comparison,
// so a change applies from the next one on.
double g_MathEpsilon = MATH_EPSILON_DEFAULT;

namespace {

// num(b): the payload of a real, else the conversion to a number.
double Num(const RValue* b) { return Value_Kind(b) == VALUE_REAL ? b->real : Value_ToReal(b); }

// Takes unsigned bits so that callers can compute with wrapping arithmetic. Clearing the payload
// first leaves nothing of a former real or int64 beside the 32 bits. The flags stay as they are,
// unlike in InitInt32Value, which fills a fresh value.
void SetInt32(RValue* a, uint32_t bits)
{
    a->payload = 0;
    a->i32 = int32_t(bits);
    a->kind = VALUE_INT32;
}

void SetInt64(RValue* a, uint64_t bits)
{
    a->payload = bits;
    a->kind = VALUE_INT64;
}

// A bool left operand computes as a real.
uint32_t LeftKind(RValue* a)
{
    // Only the kind changes, since a bool already keeps its value in the real field. The operand
    // itself is altered, so the callers must switch on the returned kind and not on one read
    // earlier.
    if (Value_Kind(a) == VALUE_BOOL) a->kind = VALUE_REAL;
    return Value_Kind(a);
}

void InitRealValue(RValue* v, double d)
{
    v->real = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

void InitInt32Value(RValue* v, int32_t n)
{
    v->payload = 0;
    v->i32 = n;
    v->flags = 0;
    v->kind = VALUE_INT32;
}

// A string operand replaced by the number it reads as.
double StringToNumberInPlace(RValue* a)
{
    // The number is read before the assignment replaces the string it comes from. Afterwards a is
    // a real, which lets the callers go on with their real case.
    const double d = Value_ToReal(a);
    Value_AssignReal(a, d);
    return d;
}

// Builds the joined text in a new string and releases the old one last, so a += a still reads
// valid text on both sides. Other holders of the old string are unaffected, because its text is
// never changed in place. A missing text counts as empty.
void ConcatenateStrings(RValue* a, const RValue* b)
{
    const RefString* left = a->str;
    const RefString* right = b->str;
    const uint32_t leftLength = left != nullptr && left->text != nullptr ? left->length & REFSTRING_LENGTH_MASK : 0;
    const uint32_t rightLength = right != nullptr && right->text != nullptr ? right->length & REFSTRING_LENGTH_MASK : 0;
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(leftLength) + rightLength + 1, __FILE__, __LINE__, false));
    if (leftLength > 0) std::memcpy(text, left->text, leftLength);
    if (rightLength > 0) std::memcpy(text + leftLength, right->text, rightLength);
    text[leftLength + rightLength] = '\0';
    RefString* joined = new RefString{text, 1, leftLength + rightLength};
    if (a->str != nullptr) RefString_Release(a->str);
    a->str = joined;
}

// Divisions and remainders of integers. The most negative number divided by
// -1 overflows: it wraps (quotient) or gives 0 (remainder) instead of
// trapping.
bool DivisorIsZero(int64_t divisor)
{
    // Returns true after raising, so that the caller skips the division and leaves its left
    // operand alone; dividing an integer by zero is undefined in C++.
    if (divisor != 0) return false;
    RaiseScriptError("divide by zero");
    return true;
}

bool ModulusIsZero(double divisor)
{
    if (divisor != 0 && !std::isnan(divisor)) return false; // a NaN divisor counts as 0
    RaiseScriptError("unable to mod by 0");
    return true;
}

int32_t Quotient32(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b; }
int64_t Quotient64(int64_t a, int64_t b) { return (a == INT64_MIN && b == -1) ? INT64_MIN : a / b; }
// Every integer leaves remainder 0 when divided by -1, so the answer needs no division.
int32_t Remainder32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
int64_t Remainder64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Real a = a % num(b), with the zero check first.
void RealModulo(RValue* a, double left, const RValue* b)
{
    // std::fmod keeps the sign of the left side: -7 by 3 gives -1, and 5.5 by 2 gives 1.5. The
    // integer remainders follow the same sign rule.
    const double d = Num(b);
    if (ModulusIsZero(d)) return;
    Value_AssignReal(a, std::fmod(left, d));
}

// +=, -= share every rule but the string one.
enum class Additive { Add, Sub };

double AddReal(double x, double y, Additive op) { return op == Additive::Add ? x + y : x - y; }
// Unsigned arithmetic wraps where signed overflow would be undefined. The 32-bit callers use it
// too and keep the low half: 2147483647 + 1 becomes 2147483648, which is stored as -2147483648.
uint64_t AddBits(uint64_t x, uint64_t y, Additive op) { return op == Additive::Add ? x + y : x - y; }

// The result kind follows the wider operand: a real on either side gives a real, otherwise an
// int64 on either side gives an int64. With a right operand of another kind, the left kind stays
// and b is converted to it.
void AddNumbers(RValue* a, const RValue* b, Additive op, const char* opText)
{
    switch (LeftKind(a)) {
    case VALUE_REAL: a->real = AddReal(a->real, Num(b), op); break;
    // An int32 meeting an int64 is sign-extended first, so that -1 is still -1 in 64 bits.
    case VALUE_INT32:
        if (Value_Kind(b) == VALUE_REAL)
            Value_AssignReal(a, AddReal(double(a->i32), b->real, op));
        else if (Value_Kind(b) == VALUE_INT64)
            SetInt64(a, AddBits(uint64_t(int64_t(a->i32)), uint64_t(b->i64), op));
        else
            SetInt32(a, uint32_t(AddBits(uint32_t(a->i32), uint32_t(Value_ToInt32(b)), op)));
        break;
    case VALUE_INT64:
        if (Value_Kind(b) == VALUE_REAL)
            Value_AssignReal(a, AddReal(double(a->i64), b->real, op));
        else
            SetInt64(a, AddBits(uint64_t(a->i64), uint64_t(Value_ToInt64(b)), op));
        break;
    default: Value_ReportTypeError(opText, a, b); break;
    }
}

// Ordering helpers of the comparison.
int32_t SignOf(int64_t d) { return d == 0 ? 0 : (d < 0 ? -1 : 1); }

int32_t CompareDifference(double d, double epsilon)
{
    if (epsilon >= std::fabs(d)) return 0;
    return d < 0 ? -1 : 1;
}

bool IsKind(uint32_t kind, uint32_t mask) { return (Value_KindBit(kind) & mask) != 0; }
uint32_t Bit(uint32_t kind) { return Value_KindBit(kind); }

const uint32_t kRealBool = Bit(VALUE_REAL) | Bit(VALUE_BOOL);
const uint32_t kInt32Ref = Bit(VALUE_INT32) | Bit(VALUE_REF);
const uint32_t kIntegers = kInt32Ref | Bit(VALUE_INT64);
// The kinds that raise against unset, and that give -2 against undefined.
const uint32_t kComparableWithUnset = Bit(VALUE_REAL) | Bit(VALUE_ARRAY) | Bit(VALUE_OBJECT) | kIntegers | Bit(VALUE_BOOL);
// Differs from the set above by leaving out arrays, which have their own step against undefined.
// Value_Compare also uses it for the kinds an array cannot be ordered against.
const uint32_t kUnorderedWithUndefined = Bit(VALUE_REAL) | Bit(VALUE_OBJECT) | kIntegers | Bit(VALUE_BOOL);

// The integer an int32, ref, int64 or bool stands for in integer compares.
int64_t IntegerOf(const RValue* v)
{
    switch (Value_Kind(v)) {
    case VALUE_INT64: return v->i64;
    // A bool is stored as a real, so its fraction is dropped before an integer compare: 0.7 counts
    // as 0.
    case VALUE_BOOL: return Real_TruncInt64(v->real);
    default: return Value_Low32(v);
    }
}

// Rules 10 to 12: 64-bit when either side is int64 (or both are refs, on
// the whole payload), else the wrapping 32-bit difference.
int32_t CompareIntegers(const RValue* a, const RValue* b)
{
    const uint32_t ka = Value_Kind(a), kb = Value_Kind(b);
    // The subtractions are done unsigned and only the sign of the wrapped result counts. In the
    // 32-bit case 2147483647 against -1 differs by 2147483648, which reads as negative and gives
    // -1.
    if (ka == VALUE_REF && kb == VALUE_REF) return SignOf(int64_t(a->payload - b->payload));
    if (ka == VALUE_INT64 || kb == VALUE_INT64) return SignOf(int64_t(uint64_t(IntegerOf(a)) - uint64_t(IntegerOf(b))));
    return SignOf(int32_t(uint32_t(IntegerOf(a)) - uint32_t(IntegerOf(b))));
}

// Real against int32 or ref: in single precision.
int32_t CompareSingle(const RValue* a, const RValue* b, double epsilon)
{
    // Both sides are rounded to float before subtracting, so 16777217 as an int32 equals the real
    // 16777216 even with an epsilon of 0.
    const float x = Value_Kind(a) == VALUE_REAL ? float(a->real) : float(Value_Low32(a));
    const float y = Value_Kind(b) == VALUE_REAL ? float(b->real) : float(Value_Low32(b));
    const float d = x - y;
    if (epsilon >= double(std::fabs(d))) return 0;
    return d < 0 ? -1 : 1;
}

double RealOf(const RValue* v) { return Value_Kind(v) == VALUE_INT64 ? double(v->i64) : v->real; }

const char* OperandText(const RValue* v) { return v->str != nullptr && v->str->text != nullptr ? v->str->text : ""; }

// Rules 15 to 17: a string against a number or bool, in either order.
int32_t CompareStringWith(const RValue* a, const RValue* b, double epsilon, bool ordering)
{
    // The string and the number are sorted out once, and stringFirst restores the operand order
    // when the difference is taken. A text that does not convert gives 1 whichever side it is on.
    // The ordering flag is only passed on to the conversions.
    const bool stringFirst = Value_Kind(a) == VALUE_STRING;
    const RValue* s = stringFirst ? a : b;
    const RValue* n = stringFirst ? b : a;
    const char* text = OperandText(s);
    const uint32_t kind = Value_Kind(n);
    if (kind == VALUE_REAL) {
        double parsed;
        if (!String_ToReal(text, &parsed, ordering)) return 1;
        // With "10" and the real 9 the difference is 1 when the string comes first and -1 when it
        // comes second. A NaN difference gives 1 here, not the -2 that CompareReals returns.
        const double d = stringFirst ? parsed - n->real : n->real - parsed;
        return std::isnan(d) ? 1 : CompareDifference(d, epsilon);
    }
    if (kind == VALUE_BOOL) {
        bool parsed;
        if (!String_ToBool(text, &parsed, ordering)) return 1;
        const int64_t x = parsed ? 1 : 0;
        const int64_t y = Real_TruncInt64(n->real);
        return SignOf(stringFirst ? x - y : y - x);
    }
    int64_t parsed;
    if (!String_ToInt64(text, &parsed, ordering)) return 1;
    if (kind == VALUE_INT64) {
        const uint64_t x = uint64_t(parsed), y = uint64_t(n->i64);
        return SignOf(int64_t(stringFirst ? x - y : y - x));
    }
    // Only int32 and ref are left here, so the parsed number is cut to 32 bits and the difference
    // wraps as in CompareIntegers.
    const uint32_t x = uint32_t(parsed), y = uint32_t(Value_Low32(n));
    return SignOf(int32_t(stringFirst ? x - y : y - x));
}

int32_t CompareStrings(const RValue* a, const RValue* b)
{
    const char* x = OperandText(a);
    const char* y = OperandText(b);
    const bool missingX = a->str == nullptr || a->str->text == nullptr;
    const bool missingY = b->str == nullptr || b->str->text == nullptr;
    // A missing text equals an empty one, and against a non-empty one gives 1
    // whichever side it is on.
    if ((missingX && *y != '\0') || (missingY && *x != '\0')) return 1;
    const int c = std::strcmp(x, y); // strcmp compares as unsigned bytes
    // strcmp may return any negative number, and -2 is reserved for unordered pairs, so the result
    // is reduced to its sign.
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

int32_t CompareAddresses(const void* x, const void* y)
{
    if (x == y) return 0;
    // The lower address gives 1 and the higher one -1, the opposite sign to the numeric helpers.
    return reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y) ? 1 : -1;
}

// Releases the partly built result of an expression form when the
// operator's error unwinds.
template <typename Op>
RValue* BuildResult(RValue* dst, Op op)
{
    try {
        op();
    } catch (...) {
        Value_Free(dst);
        throw;
    }
    return dst;
}

// Frees a text builder however the scope is left.
struct TextBuilderScope {
    TextBuilder builder = {nullptr, 0, 0};
    ~TextBuilderScope() { TextBuilder_Free(&builder); }
};

} // namespace

RValue* Value_AddAssign(RValue* a, const RValue* b)
{
    // The left side decides: the real 1 += "2" goes on to AddNumbers, which reads the text as a
    // number and gives 3, while "2" += 1 raises an error.
    if (Value_Kind(a) == VALUE_STRING) {
        if (Value_Kind(b) == VALUE_STRING)
            ConcatenateStrings(a, b);
        else
            RaiseScriptError("unable to add a number to string");
        return a;
    }
    AddNumbers(a, b, Additive::Add, "+=");
    return a;
}

RValue* Value_SubAssign(RValue* a, const RValue* b)
{
    // Subtraction has no text meaning, so a string is turned into a real first: "5" minus 2 gives
    // the real 3.
    if (Value_Kind(a) == VALUE_STRING) StringToNumberInPlace(a);
    AddNumbers(a, b, Additive::Sub, "-=");
    return a;
}

RValue* Value_MulAssign(RValue* a, const RValue* b)
{
    // A number times a string repeats the text, 3 * "ab" giving "ababab". Only this order works: a
    // string on the left falls through to the type error below.
    if (Value_IsNumericKind(Value_Kind(a)) && Value_Kind(b) == VALUE_STRING) {
        Value_RepeatString(a, b);
        return a;
    }
    switch (LeftKind(a)) {
    case VALUE_REAL: a->real *= Num(b); break;
    // Two int32 values stay int32 and wrap, so 65536 * 65536 gives 0. Apart from int32 and int64,
    // a right operand makes the result a real, unlike in addition, where it is converted to the
    // left integer kind.
    case VALUE_INT32:
        if (Value_Kind(b) == VALUE_INT32)
            SetInt32(a, uint32_t(a->i32) * uint32_t(b->i32));
        else if (Value_Kind(b) == VALUE_INT64)
            SetInt64(a, uint64_t(int64_t(a->i32)) * uint64_t(b->i64));
        else
            Value_AssignReal(a, double(a->i32) * Num(b));
        break;
    case VALUE_INT64:
        if (IsKind(Value_Kind(b), Bit(VALUE_INT32) | Bit(VALUE_INT64)))
            SetInt64(a, uint64_t(a->i64) * uint64_t(IntegerOf(b)));
        else
            Value_AssignReal(a, double(a->i64) * Num(b));
        break;
    default: Value_ReportTypeError("*=", a, b); break;
    }
    return a;
}

RValue* Value_DivAssign(RValue* a, const RValue* b)
{
    const uint32_t kind = LeftKind(a);
    const uint32_t kb = Value_Kind(b);
    // Refuses a pointer as divisor before Num would try to convert it. The left operand keeps its
    // value.
    if (kb == VALUE_PTR && IsKind(kind, Bit(VALUE_REAL) | Bit(VALUE_INT32) | Bit(VALUE_INT64))) {
        Value_ReportTypeError("/=", a, b);
        return a;
    }
    switch (kind) {
    // Real division has no zero check: a zero divisor yields an infinity or NaN by the usual
    // floating-point rules. Only the integer pairs below raise an error.
    case VALUE_REAL: a->real /= Num(b); break;
    case VALUE_INT32:
        // Integer pairs truncate toward zero and stay integers: 7 / 2 gives 3 and -7 / 2 gives -3.
        // Dividing the same 7 by the real 2 gives 3.5. An int64 divisor widens the result to
        // int64.
        if (kb == VALUE_INT32) {
            if (!DivisorIsZero(b->i32)) SetInt32(a, uint32_t(Quotient32(a->i32, b->i32)));
        } else if (kb == VALUE_INT64) {
            if (!DivisorIsZero(b->i64)) SetInt64(a, uint64_t(Quotient64(a->i32, b->i64)));
        } else {
            Value_AssignReal(a, double(a->i32) / Num(b));
        }
        break;
    case VALUE_INT64:
        if (IsKind(kb, Bit(VALUE_INT32) | Bit(VALUE_INT64))) {
            const int64_t divisor = IntegerOf(b);
            if (!DivisorIsZero(divisor)) SetInt64(a, uint64_t(Quotient64(a->i64, divisor)));
        } else {
            Value_AssignReal(a, double(a->i64) / Num(b));
        }
        break;
    case VALUE_STRING: {
        const double number = StringToNumberInPlace(a);
        a->real = number / Num(b);
        break;
    }
    default: Value_ReportTypeError("/=", a, b); break;
    }
    return a;
}

RValue* Value_ModAssign(RValue* a, const RValue* b)
{
    const uint32_t kind = LeftKind(a);
    const uint32_t kb = Value_Kind(b);
    if (kb == VALUE_PTR && IsKind(kind, Bit(VALUE_REAL) | Bit(VALUE_INT32) | Bit(VALUE_INT64))) {
        Value_ReportTypeError("%=", a, b);
        return a;
    }
    switch (kind) {
    case VALUE_REAL: RealModulo(a, a->real, b); break;
    case VALUE_INT32:
        if (kb == VALUE_INT32) {
            if (!ModulusIsZero(b->i32)) SetInt32(a, uint32_t(Remainder32(a->i32, b->i32)));
        } else if (kb == VALUE_INT64) {
            // The conversion to double serves only the zero test. Large values may be rounded by
            // it, but no nonzero int64 becomes 0, and the remainder itself uses the exact
            // integers.
            if (!ModulusIsZero(double(b->i64))) SetInt64(a, uint64_t(Remainder64(a->i32, b->i64)));
        } else {
            RealModulo(a, double(a->i32), b);
        }
        break;
    case VALUE_INT64:
        if (IsKind(kb, Bit(VALUE_INT32) | Bit(VALUE_INT64))) {
            const int64_t divisor = IntegerOf(b);
            if (!ModulusIsZero(double(divisor))) SetInt64(a, uint64_t(Remainder64(a->i64, divisor)));
        } else {
            RealModulo(a, double(a->i64), b);
        }
        break;
    case VALUE_STRING: {
        // The divisor is checked before the left string is converted, so a zero divisor leaves a
        // as the string it was.
        const double d = Num(b);
        if (ModulusIsZero(d)) break;
        const double number = StringToNumberInPlace(a);
        a->real = std::fmod(number, d);
        break;
    }
    default: Value_ReportTypeError("%=", a, b); break;
    }
    return a;
}

namespace {

// Shared by ++ and --. A string becomes a real first, so incrementing "5" leaves the real 6, while
// integers keep their kind and wrap at their limits.
RValue* Step(RValue* a, int32_t delta, const char* opText)
{
    if (Value_Kind(a) == VALUE_STRING) StringToNumberInPlace(a);
    switch (LeftKind(a)) {
    case VALUE_REAL: a->real += delta; break;
    case VALUE_INT32: SetInt32(a, uint32_t(a->i32) + uint32_t(delta)); break;
    // The delta is sign-extended before it becomes unsigned, so -1 turns into all one bits and the
    // wrapping sum subtracts 1.
    case VALUE_INT64: SetInt64(a, uint64_t(a->i64) + uint64_t(int64_t(delta))); break;
    // There is no right operand, so a is reported on both sides.
    default: Value_ReportTypeError(opText, a, a); break;
    }
    return a;
}

} // namespace

RValue* Value_Increment(RValue* a) { return Step(a, 1, "++"); }
RValue* Value_Decrement(RValue* a) { return Step(a, -1, "--"); }

// Same results as Value_AddAssign with a real on the right: an integer on the left becomes a real.
// A value for x is built only when the error message needs one.
RValue* Value_AddAssignReal(RValue* a, double x)
{
    switch (LeftKind(a)) {
    case VALUE_STRING: RaiseScriptError("unable to add a number to string"); break;
    case VALUE_INT32: Value_AssignReal(a, double(a->i32) + x); break;
    case VALUE_INT64: Value_AssignReal(a, double(a->i64) + x); break;
    case VALUE_REAL: a->real += x; break;
    default: {
        RValue b;
        InitRealValue(&b, x);
        Value_ReportTypeError("+=", a, &b);
        break;
    }
    }
    return a;
}

// Here an integer on the left keeps its kind and wraps, and a real stays real. The string case
// raises, as it does in Value_AddAssign.
RValue* Value_AddAssignInt(RValue* a, int32_t n)
{
    switch (LeftKind(a)) {
    case VALUE_STRING: RaiseScriptError("unable to add a number to string"); break;
    case VALUE_INT32: SetInt32(a, uint32_t(a->i32) + uint32_t(n)); break;
    case VALUE_INT64: SetInt64(a, uint64_t(a->i64) + uint64_t(int64_t(n))); break;
    case VALUE_REAL: a->real += n; break;
    default: {
        RValue b;
        // The constant is wrapped as a real for the message, so the error text shows a real on the
        // right.
        InitRealValue(&b, n);
        Value_ReportTypeError("+=", a, &b);
        break;
    }
    }
    return a;
}

namespace {

using CompoundOperator = RValue* (*)(RValue*, const RValue*);

// dst = a copy of a, then the compound operator with b.
RValue* CopyThen(RValue* dst, const RValue* a, const RValue& b, CompoundOperator op)
{
    // The copy is made outside BuildResult, so dst is freed on an error only once it holds a
    // finished value. Since dst is constructed and not assigned, anything it held before must
    // already have been released.
    Value_CopyConstruct(dst, a);
    return BuildResult(dst, [&] { op(dst, &b); });
}

RValue Int32Value(int32_t n)
{
    RValue v;
    InitInt32Value(&v, n);
    return v;
}

RValue RealValue(double d)
{
    RValue v;
    InitRealValue(&v, d);
    return v;
}

} // namespace

namespace {

// The real-with-real case of the additive forms, which compiled code does
// most: what the copy and the compound operator would leave, without them.
bool CopyRealSum(RValue* dst, const RValue* a, double b)
{
    // A false return leaves dst untouched, so the caller can go on to CopyThen. Writing the fields
    // directly is enough because a real needs no reference counting.
    if (Value_Kind(a) != VALUE_REAL) return false;
    dst->kind = a->kind;
    dst->flags = a->flags;
    dst->real = a->real + b;
    return true;
}

} // namespace

RValue* Value_CopyAddGeneral(RValue* dst, const RValue* a, const RValue* b)
{
    if (Value_Kind(b) == VALUE_REAL && CopyRealSum(dst, a, b->real)) return dst;
    return CopyThen(dst, a, *b, Value_AddAssign);
}
RValue* Value_AddTemporariesGeneral(RValue* dst, RValue* a, RValue* b)
{
    // Empties dst before a and b are read, so dst must be neither of them. Both operands are
    // consumed: they are freed once the sum is in dst.
    Value_Free(dst);
    Value_CopyAddGeneral(dst, a, b);
    Value_Free(a);
    Value_Free(b);
    return dst;
}
RValue* Value_CopySub(RValue* dst, const RValue* a, const RValue* b) { return CopyThen(dst, a, *b, Value_SubAssign); }
RValue* Value_CopyMul(RValue* dst, const RValue* a, const RValue* b) { return CopyThen(dst, a, *b, Value_MulAssign); }
RValue* Value_CopyDiv(RValue* dst, const RValue* a, const RValue* b) { return CopyThen(dst, a, *b, Value_DivAssign); }
RValue* Value_CopyAddInt(RValue* dst, const RValue* a, int32_t n)
{
    if (CopyRealSum(dst, a, double(n))) return dst;
    // The temporary value lives until the end of the full expression, which covers the operator
    // call inside CopyThen. Passing n as an int32 keeps an int32 left operand int32.
    return CopyThen(dst, a, Int32Value(n), Value_AddAssign);
}
RValue* Value_CopySubIntGeneral(RValue* dst, const RValue* a, int32_t n) { return CopyThen(dst, a, Int32Value(n), Value_SubAssign); }
RValue* Value_CopyMulInt(RValue* dst, const RValue* a, int32_t n) { return CopyThen(dst, a, Int32Value(n), Value_MulAssign); }
// The kind of the constant decides the result: an int32 7 minus the real 2 gives the real 5, where
// Value_CopySubIntGeneral gives an int32.
RValue* Value_CopySubReal(RValue* dst, const RValue* a, double x) { return CopyThen(dst, a, RealValue(x), Value_SubAssign); }
RValue* Value_CopyMulReal(RValue* dst, const RValue* a, double x) { return CopyThen(dst, a, RealValue(x), Value_MulAssign); }
RValue* Value_CopyDivReal(RValue* dst, const RValue* a, double x) { return CopyThen(dst, a, RealValue(x), Value_DivAssign); }

// The left side is a real, so the quotient is a real too, and a zero divisor gives an infinity or
// NaN, not an error.
RValue* Value_RealDiv(RValue* dst, double x, const RValue* b)
{
    const RValue a = RealValue(x);
    return CopyThen(dst, &a, *b, Value_DivAssign);
}

RValue* Value_OneMinus(RValue* dst, const RValue* b)
{
    // Starting from a real makes the difference a real even for an integer b: an int32 3 gives the
    // real -2.
    const RValue one = RealValue(1.0);
    return CopyThen(dst, &one, *b, Value_SubAssign);
}

namespace {

int32_t CompareReals(double x, double y, double epsilon)
{
    double d = x - y;
    // Infinities of the same sign subtract to NaN but must compare equal, so their difference is
    // set to 0. Opposite infinities give an infinite difference and are ordered normally. A NaN
    // that remains comes from a NaN operand and is unordered.
    if (std::isnan(d) && std::isinf(x) && std::isinf(y)) d = 0;
    if (std::isnan(d)) return -2;
    return CompareDifference(d, epsilon);
}

} // namespace

// Tries the kind pairs in a fixed order and the first match decides, so a new rule must be placed
// with the earlier ones in mind. The result is -1, 0 or 1, or -2 when the pair has no order. The
// ordering flag is true for tests such as less-than and false for equality.
int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon, bool ordering)
{
    const uint32_t ka = Value_Kind(a), kb = Value_Kind(b);
    // Two reals, the pair compiled code compares most, are step 7 alone.
    if (ka == VALUE_REAL && kb == VALUE_REAL) return CompareReals(a->real, b->real, epsilon);
    // Both kind bits together, to ask whether either side is an array.
    const uint32_t pair = Bit(ka) | Bit(kb);
    const bool aUnset = ka == VALUE_UNSET, bUnset = kb == VALUE_UNSET;
    // 1: unset against the comparable kinds or unset. Bit() of unset is the
    // bit of kind 31, which no other kind has, so it is tested by kind.
    if ((aUnset && (bUnset || IsKind(kb, kComparableWithUnset))) || (bUnset && IsKind(ka, kComparableWithUnset))) {
        RaiseScriptError("Cannot compare unset variables");
        return 0;
    }
    if (aUnset || bUnset) return ka == VALUE_REAL ? -1 : 1;
    // 2, 3: undefined.
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
    // The -2 makes every ordering test below false and leaves not-equal true.
    if ((ka == VALUE_UNDEFINED && IsKind(kb, kUnorderedWithUndefined)) || (kb == VALUE_UNDEFINED && IsKind(ka, kUnorderedWithUndefined)))
        return -2;
    // 4 to 6: arrays compare by identity.
    if (ka == VALUE_ARRAY && kb == VALUE_ARRAY) return a->arr != nullptr && a->arr == b->arr ? 0 : 1;
    if ((pair & Bit(VALUE_ARRAY)) != 0) {
        const RValue* array = ka == VALUE_ARRAY ? a : b;
        const uint32_t other = ka == VALUE_ARRAY ? kb : ka;
        // An array value without an array equals undefined.
        if (other == VALUE_UNDEFINED) return array->arr == nullptr ? 0 : 1;
        // Testing such a pair for equality is allowed and says unequal; only ordering it raises an
        // error. A string or pointer against an array passes on to the last step.
        if (IsKind(other, kUnorderedWithUndefined)) {
            if (ordering) RaiseScriptError("Illegal array use");
            return 1;
        }
    }
    // 7: real or bool against real or bool.
    if (IsKind(ka, kRealBool) && IsKind(kb, kRealBool)) return CompareReals(a->real, b->real, epsilon);
    // 8: real against int32 or ref, in single precision.
    if ((ka == VALUE_REAL && IsKind(kb, kInt32Ref)) || (kb == VALUE_REAL && IsKind(ka, kInt32Ref))) return CompareSingle(a, b, epsilon);
    // 9: real against int64.
    if ((ka == VALUE_REAL && kb == VALUE_INT64) || (ka == VALUE_INT64 && kb == VALUE_REAL)) return CompareDifference(RealOf(a) - RealOf(b), epsilon);
    // 10 to 12: integers, and a bool against an integer.
    if ((IsKind(ka, kIntegers) && IsKind(kb, kIntegers)) || (ka == VALUE_BOOL && IsKind(kb, kIntegers)) ||
        (kb == VALUE_BOOL && IsKind(ka, kIntegers)))
        return CompareIntegers(a, b);
    // 13: pointers and objects by address.
    if ((ka == VALUE_PTR && kb == VALUE_PTR) || (ka == VALUE_OBJECT && kb == VALUE_OBJECT)) return CompareAddresses(a->ptr, b->ptr);
    // 14 to 17: strings.
    if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareStrings(a, b);
    // Which side is the string does not matter here, because CompareStringWith works it out and
    // keeps the operand order.
    if ((ka == VALUE_STRING && IsKind(kb, kRealBool | kIntegers)) || (kb == VALUE_STRING && IsKind(ka, kRealBool | kIntegers)))
        return CompareStringWith(a, b, epsilon, ordering);
    // 18: every other pair.
    return ka == VALUE_REAL ? -1 : 1;
}

namespace {

int32_t CompareOrdering(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_MathEpsilon, true); }

int32_t CompareOrdering(const RValue* a, double x)
{
    const RValue b = RealValue(x);
    return Value_Compare(a, &b, g_MathEpsilon, true);
}

// Passes false for ordering, so checking an array against a number gives unequal where
// CompareOrdering would raise an error.
int32_t CompareEquality(const RValue* a, double x)
{
    const RValue b = RealValue(x);
    return Value_Compare(a, &b, g_MathEpsilon, false);
}

// Without the test for -2 an unordered pair would count as less. A limit of 0 accepts only -1, and
// a limit of 1 accepts 0 as well.
bool Below(int32_t r, int32_t limit) { return r != -2 && r < limit; }

} // namespace

bool Value_Equals(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_MathEpsilon, false) == 0; }
bool Value_NotEquals(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_MathEpsilon, false) != 0; }
// The integer travels as a real, so an int32 operand is compared with it in CompareSingle and an
// int64 operand as a double.
bool Value_EqualsInt(const RValue* a, int32_t n) { return CompareEquality(a, n) == 0; }
bool Value_NotEqualsInt(const RValue* a, int32_t n) { return CompareEquality(a, n) != 0; }
bool Value_Less(const RValue* a, const RValue* b) { return Below(CompareOrdering(a, b), 0); }
bool Value_LessIntGeneral(const RValue* a, int32_t n) { return Below(CompareOrdering(a, n), 0); }
bool Value_LessHalf(const RValue* a) { return Below(CompareOrdering(a, 0.5), 0); }
bool Value_LessEqual(const RValue* a, const RValue* b) { return Below(CompareOrdering(a, b), 1); }
bool Value_LessEqualZero(const RValue* a) { return Below(CompareOrdering(a, 0.0), 1); }
// Testing for more than 0 already shuts out -2, so no separate check is needed.
bool Value_GreaterInt(const RValue* a, int32_t n) { return CompareOrdering(a, n) > 0; }
bool Value_GreaterReal(const RValue* a, double x) { return CompareOrdering(a, x) > 0; }
bool Value_GreaterEqual(const RValue* a, const RValue* b)
{
    const int32_t r = CompareOrdering(a, b);
    return r != -2 && r >= 0;
}
bool Value_GreaterEqualInt(const RValue* a, int32_t n)
{
    const int32_t r = CompareOrdering(a, n);
    return r != -2 && r >= 0;
}

void Value_ReportTypeError(const char* op, const RValue* a, const RValue* b)
{
    // The builders sit in scope objects because the raised error may unwind past this function,
    // and their texts must still be freed.
    TextBuilderScope left, right;
    TextBuilder_AppendValue(&left.builder, a);
    TextBuilder_AppendValue(&right.builder, b);
    RaiseScriptError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, TextBuilder_Text(&left.builder), int(Value_Kind(a)),
                     TextBuilder_Text(&right.builder), int(Value_Kind(b)));
}

// Returns a new string holding one reference, or null when the result would be longer than a
// string length can record. A count of 0 or less gives an empty text.
RefString* String_Repeat(const char* text, int64_t count)
{
    const uint64_t length = std::strlen(text);
    const uint64_t copies = count > 0 ? uint64_t(count) : 0;
    // Dividing the limit avoids a product that could overflow. The test for an empty text comes
    // first because it would otherwise divide by zero.
    if (length != 0 && copies > REFSTRING_LENGTH_MASK / length) return nullptr;
    const uint64_t total = length * copies;
    char* repeated = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
    // Doubling what is already there: a long run of a short text costs a few
    // dozen copies, not one per repetition.
    if (total > 0) std::memcpy(repeated, text, length);
    for (uint64_t done = length; done < total;) {
        // Copies no more than is already there, so source and target never overlap, as memcpy
        // requires. For "ab" five times, done goes 2, 4, 8 and then 10, the last step copying only
        // 2 bytes.
        const uint64_t chunk = done < total - done ? done : total - done;
        std::memcpy(repeated + done, repeated, chunk);
        done += chunk;
    }
    repeated[total] = '\0';
    return new RefString{repeated, 1, uint32_t(total)};
}

void Value_RepeatString(RValue* a, const RValue* b)
{
    // The count is taken from a before anything replaces it, because a is both the left operand
    // and the place for the result.
    const int32_t count = Value_ToInt32(a);
    const char* text = b->str != nullptr && b->str->text != nullptr ? b->str->text : "";
    RefString* repeated = String_Repeat(text, count);
    if (repeated == nullptr) {
        RaiseScriptError("*= %s", kRepeatTooLongText);
        return;
    }
    // Reached only once the new text exists, so a result that is too long leaves a as the number
    // it was. The fresh string's single reference passes to a.
    Value_Free(a);
    a->str = repeated;
    a->flags = 0;
    a->kind = VALUE_STRING;
}
