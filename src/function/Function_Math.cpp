/*
 * Provides the numeric, geometry, random and character-code functions for scripts and registers
 * them, with the array, method, type-test and string functions, under their script names. A script
 * call hands over an argument array, the Arg_ readers turn its entries into plain numbers, a small
 * helper computes, and the answer goes into the result slot. Compiled code enters through the
 * Math_ functions instead and shares the same helpers, so both routes follow one rule. Two pieces
 * of global state matter: g_MathEpsilon, which the inverse functions and sqrt consult, and the
 * seed lock, which is tested before the generator is reseeded.
 */
#include "function/Function_Math.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Common.h"
#include "base/MathConstants.h"
#include "base/Text_UTF8.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Internals.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Math_String.h"
#include "function/Function_Math_Types.h"
#include "function/Function_Method.h"
#include "function/Function_Shared.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

namespace {

constexpr double kPi = 3.141592653589793;
// How far a lengthdir result may lie from the whole number below it in magnitude and still be
// replaced by it.
constexpr float kSnap = 9.9999997e-05f;
// Past 2^63 every double is a whole number already.
constexpr double kInt64Range = 9223372036854775808.0;

// Multiplies before dividing. A ready-made factor of pi / 180 could round differently in the last
// bits, so the order is part of the result.
double DegToRad(double x) { return x * kPi / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kPi; }
// Computed in float from start to end; going through the double version and narrowing afterwards
// could change the last bit of the geometry results.
float DegToRadF(float x) { return x * kPiF / 180.0f; }
float RadToDegF(float x) { return x * 180.0f / kPiF; }

// The modulus of irandom: one step away from zero (so 0 gives 1), held
// inside the 64-bit range.
int64_t StepAwayFromZero(int64_t n)
{
    // irandom includes its limit, hence the step: 5 becomes 6 and -5 becomes -6. The two extreme
    // values stay as they are, because one more step would overflow.
    if (n < 0) return n == INT64_MIN ? n : n - 1;
    return n == INT64_MAX ? n : n + 1;
}

// The accepted argument of the inverse sines and cosines, clamped to
// [-1, 1]; false (with the message raised) outside [-1 - e, 1 + e] or NaN.
bool InverseArgument(double x, const char* name, double* clamped)
{
    // The tolerance absorbs rounding noise from earlier arithmetic. An argument of 1 + e / 2
    // passes the test and is then cut to 1, so asin and acos get a value they are defined for.
    const double e = g_MathEpsilon;
    // Written as a negated range test because NaN fails both comparisons; testing for "too small
    // or too large" would let it through.
    if (!(x >= -1.0 - e && x <= 1.0 + e)) {
        RaiseScriptError("Error in function %s().", name);
        return false;
    }
    *clamped = x < -1.0 ? -1.0 : x > 1.0 ? 1.0 : x;
    return true;
}

// Wraps a plain function of one number as a script built-in. The function is a template argument,
// so Unary<Floor> is a function of its own with the signature the registration table needs, and no
// pointer has to be carried along at run time.
template <double (*F)(double)> void Unary(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, F(Arg_GetReal(args, 0)));
}

// The two-number counterpart of Unary. Arguments keep their script order, so arctan2 receives y
// before x and logn the base before the value.
template <double (*F)(double, double)> void Binary(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, F(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

// The standard functions are overloaded for several number types; these wrappers have exactly one
// signature each and can therefore serve as template arguments.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double DSin(double x) { return std::sin(DegToRad(x)); }
double DCos(double x) { return std::cos(DegToRad(x)); }
double DTan(double x) { return std::tan(DegToRad(x)); }
double DAtan(double x) { return RadToDeg(std::atan(x)); }
double DAtan2(double y, double x) { return RadToDeg(std::atan2(y, x)); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
// The sign is kept: 1.25 gives 0.25 and -1.25 gives -0.25. An infinity gives NaN, being infinity
// minus infinity.
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Power(double x, double y) { return std::pow(x, y); }
double Exp(double x) { return std::exp(x); }
// Zero gives minus infinity and a negative number gives NaN; unlike sqrt, no script error is
// raised.
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
// A quotient of two natural logarithms, which can differ from std::log2 in the last bits; swapping
// one for the other would change script results.
double Log2(double x) { return std::log(x) / std::log(2.0); }
// The base comes first: n = 2 and x = 8 gives ln 8 / ln 2, about 3. A base of 1 divides by zero.
double LogN(double n, double x) { return std::log(x) / std::log(n); }

// Rounds to the nearest whole number, with ties going to the even neighbour under the default
// rounding mode: 2.5 gives 2, 3.5 gives 4.
double Round(double x)
{
    // Neither an infinity nor NaN has an integer form, so they are handed back before the
    // conversion.
    if (std::isinf(x) || std::isnan(x)) return x;
    // Whole numbers beyond the 64-bit range are their own nearest integer
    // (the conversion would give the integer range's lowest value).
    if (std::fabs(x) >= kInt64Range) return x;
    // Going through a 64-bit integer also drops the sign of a zero: -0.3 comes out as plain 0.
    return double(std::llrint(x));
}

void F_ArcSin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // This one narrows its argument to float first, unlike the other three inverse functions. A
    // value such as 1.00000001 therefore arrives as exactly 1 and passes whatever the epsilon is.
    double x;
    if (InverseArgument(double(Arg_GetFloat(args, 0)), "arcsin", &x)) SetReal(result, std::asin(x));
}

void F_ArcCos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stored ahead of the test, so that a refused argument leaves 0 in the slot and not its former
    // content.
    SetReal(result, 0);
    double x;
    if (InverseArgument(Arg_GetReal(args, 0), "arccos", &x)) SetReal(result, std::acos(x));
}

void F_DArcSin(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    double x;
    // The clamp applies to the ratio and the conversion to the angle: 1 becomes asin(1), half of
    // pi, and then 90 degrees.
    if (InverseArgument(Arg_GetReal(args, 0), "arcsin", &x)) SetReal(result, RadToDeg(std::asin(x)));
}

void F_DArcCos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, 0);
    double x;
    if (InverseArgument(Arg_GetReal(args, 0), "arccos", &x)) SetReal(result, RadToDeg(std::acos(x)));
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double x = Arg_GetReal(args, 0);
    // Small negative values left by rounding count as zero: with an epsilon of 0.00001, -0.000001
    // gives 0. NaN fails this comparison and drops to the test below.
    if (x >= -g_MathEpsilon) return SetReal(result, std::sqrt(x > 0 ? x : 0));
    // Only picks the message; both remaining cases are errors.
    if (std::isnan(x)) return RaiseScriptError("Cannot apply sqrt to NaN");
    RaiseScriptError("Cannot apply sqrt to negative number.");
}

void F_Mean(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
    // The count is tested first, so a call without arguments yields 0 and does not divide by zero.
    // For 1, 2 and 6 the result is 9 / 3 = 3.
    SetReal(result, argc > 0 ? sum / argc : 0);
}

int CompareAscending(const void* a, const void* b)
{
    // Only the sign of the difference is reported. Returning the difference itself as an int would
    // cut 0.4 to 0 and make two distinct numbers look equal.
    const double d = *static_cast<const double*>(a) - *static_cast<const double*>(b);
    return d < 0 ? -1 : d == 0 ? 0 : 1;
}

void F_Median(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Needed before the indexing below, since an empty vector has no middle element.
    if (argc <= 0) return SetReal(result, 0);
    // Owned by the frame: an argument that is no number raises part way.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) values[size_t(i)] = Arg_GetReal(args, i);
    std::qsort(values.data(), values.size(), sizeof(double), CompareAscending);
    // An even count takes the upper of the two middle values and does not average them: 1, 2, 3, 4
    // uses index 2 and gives 3.
    SetReal(result, values[size_t(argc / 2)]);
}

// The rule of max and min over values reached through `at` and read as
// numbers through `read`: the result is a copy of the first argument and is
// replaced only by a strictly better one.
template <typename At, typename Read> void Extreme(RValue& result, int32_t count, bool greatest, At at, Read read)
{
    // With no arguments there is no first value to copy, so the answer is the real 0.
    if (count <= 0) return SetReal(result, 0);
    // Copies the argument itself and not the number read from it, so the winner keeps its own
    // kind.
    Value_Assign(&result, at(0));
    double best = read(0);
    for (int32_t i = 1; i < count; ++i) {
        const double x = read(i);
        // The strict comparison lets the earlier argument win a tie. It also decides what NaN
        // does: a later NaN does not replace anything, while a NaN in first place is not beaten
        // and stays the result.
        if (greatest ? x > best : x < best) {
            best = x;
            Value_Assign(&result, at(i));
        }
    }
}

// Argument i of a direct form, read as the built-in of that name reads it:
// compiled code calls the direct form outside any built-in, so an error
// names the built-in here (looked up only when the value is no real).
double DirectReal(const RValue* value, int32_t i, const char* name)
{
    // The fast path for the usual case; it skips the search by name, which would otherwise be paid
    // for each argument of each call.
    if (Value_Kind(value) == VALUE_REAL) return value->real;
    const int32_t index = Function_Find(name);
    // The scope lasts until this function returns, so the read below runs inside it. A name that
    // is not found gives a null scope, not an address in front of the table.
    CurrentBuiltinScope scope(index >= 0 ? &g_BuiltinFunctions[index] : nullptr);
    return Arg_ReadRealValue(value, i);
}

// Picks a position for choose in both its script and direct forms, so the two draw from the
// generator in the same way.
int32_t DrawIndex(int32_t count)
{
    const int32_t i = int32_t(Random_IntBelow(count));
    // Keeps the index inside the list even if the draw equals the count: with three entries, a
    // draw of 3 becomes 2.
    return i < count ? i : count - 1;
}

void F_Max(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The script form has its values side by side, the direct form has an array of pointers; the
    // first lambda hides that difference from Extreme.
    Extreme(result, argc, true, [args](int32_t i) { return &args[i]; }, [args](int32_t i) { return Arg_GetReal(args, i); });
}

void F_Min(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Extreme(result, argc, false, [args](int32_t i) { return &args[i]; }, [args](int32_t i) { return Arg_GetReal(args, i); });
}

void F_Choose(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Returns before drawing, so an empty call does not use up a random number.
    if (argc <= 0) return SetReal(result, 0);
    Value_Assign(&result, &args[DrawIndex(argc)]);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, Math_Clamp(Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2)));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double a = Arg_GetReal(args, 0);
    const double b = Arg_GetReal(args, 1);
    // The amount is not limited to 0..1: from 0 to 10 with an amount of 1.5 gives 15, and a
    // negative amount goes below the start.
    SetReal(result, Arg_GetReal(args, 2) * (b - a) + a);
}

void F_Abs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetReal(result, Math_Abs(Arg_GetReal(args, 0))); }
void F_Sign(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetReal(result, Math_Sign(Arg_GetReal(args, 0))); }
void F_Round(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetReal(result, Round(Arg_GetReal(args, 0))); }

// ---- geometry (single precision) ----

float Hypot2(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

void F_PointDistance(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The arguments are x1, y1, x2, y2, each narrowed to float before the subtraction. Large
    // coordinates can therefore merge: 16777217 and 16777216 are the same float, and their
    // distance is 0.
    const float dx = Arg_GetFloat(args, 2) - Arg_GetFloat(args, 0);
    const float dy = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 1);
    SetReal(result, double(Hypot2(dx, dy)));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The first point takes arguments 0 to 2 and the second 3 to 5, so matching coordinates lie
    // three apart.
    const float dx = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 0);
    const float dy = Arg_GetFloat(args, 4) - Arg_GetFloat(args, 1);
    const float dz = Arg_GetFloat(args, 5) - Arg_GetFloat(args, 2);
    SetReal(result, double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, double(Math_PointDirection(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3))));
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, double(Math_LengthDirX(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1))));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, double(Math_LengthDirY(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1))));
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const float a = Arg_GetFloat(args, 0);
    // Registered with one argument, it reads two: called with one, b reads
    // as undefined does, not as whatever lies past the first. The first is
    // only borrowed into the pair.
    RValue given[2];
    if (argc <= 1) {
        std::memcpy(static_cast<void*>(&given[0]), args, sizeof(RValue));
        Value_InitUndefined(&given[1]);
    }
    // The index stays 1 for the local pair too, so a complaint about the missing value refers to
    // the second argument.
    const float b = Arg_GetFloat(argc > 1 ? args : given, 1);
    // Folds the difference into -180 up to but not including 180. The inner fmod lies strictly
    // between -360 and 360; adding 540 makes it positive, so the outer fmod cannot come out
    // negative. For 350 and 10: 340, then 880, then 160, and finally -20. Exactly opposite angles
    // give -180.
    SetReal(result, double(std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Computed in double, unlike the normalised forms. The two vectors follow each other in the
    // arguments, so 1, 2, 3, 4 gives 1 * 3 + 2 * 4 = 11.
    SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 2) + Arg_GetReal(args, 1) * Arg_GetReal(args, 3));
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 3) + Arg_GetReal(args, 1) * Arg_GetReal(args, 4) +
                        Arg_GetReal(args, 2) * Arg_GetReal(args, 5));
}

// No test for a zero vector: the division gives NaN or an infinity.
void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1);
    const float x2 = Arg_GetFloat(args, 2), y2 = Arg_GetFloat(args, 3);
    // The cosine of the angle between the vectors: 3, 4 against itself gives 25 / (5 * 5) = 1.
    SetReal(result, double((x1 * x2 + y1 * y2) / (Hypot2(x2, y2) * Hypot2(x1, y1))));
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float x1 = Arg_GetFloat(args, 0), y1 = Arg_GetFloat(args, 1), z1 = Arg_GetFloat(args, 2);
    const float x2 = Arg_GetFloat(args, 3), y2 = Arg_GetFloat(args, 4), z2 = Arg_GetFloat(args, 5);
    // The product of both lengths. When one vector is zero and the components are finite, this and
    // the sum below are both 0, and 0 / 0 gives NaN.
    const float lengths = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    SetReal(result, double((x1 * x2 + y1 * y2 + z1 * z2) / lengths));
}

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double e = Arg_GetReal(args, 0);
    // A negative value, 1 or more, and NaN are ignored without a message, and the former epsilon
    // stays in force.
    if (!(e >= 0 && e < 1)) return;
    // A request for 0 is stored as a tiny positive number, so this function cannot set the
    // tolerance to exactly zero.
    g_MathEpsilon = e == 0 ? 1e-11 : e;
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, g_MathEpsilon); }

// ---- random numbers ----

void F_Random(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SetReal(result, Math_Random(Arg_GetReal(args, 0))); }

void F_RandomRange(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, Math_RandomRange(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The whole number travels back as a double, so results beyond 2^53 lose their lowest digits.
    SetReal(result, double(Random_Int64Mod(StepAwayFromZero(Arg_GetInt64(args, 0)))));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int64_t a = Arg_GetInt64(args, 0);
    const int64_t b = Arg_GetInt64(args, 1);
    // The bounds may come in either order; the lower one is the base to which the drawn offset is
    // added.
    const int64_t low = a < b ? a : b;
    // Unsigned steps: the span of two far-apart values wraps instead of
    // overflowing.
    const uint64_t span = (a < b ? uint64_t(b) - uint64_t(a) : uint64_t(a) - uint64_t(b)) + 1;
    // A span above the signed limit turns zero or negative in the cast and is replaced by the
    // largest modulus. In the common case, 3 and 7 give a span of 5, one for each whole number
    // including both ends.
    const int64_t modulus = int64_t(span) > 0 ? int64_t(span) : INT64_MAX;
    // Base and offset are added as unsigned numbers and converted back, which also works for a
    // negative base: -2 with an offset of 5 gives 3.
    SetReal(result, double(int64_t(uint64_t(low) + uint64_t(Random_Int64Mod(modulus)))));
}

// Asked by both seed-setting functions before they do anything else, so a locked seed leaves the
// generator as it was.
bool SeedWritable()
{
    if (!g_RandomSeedReadOnly) return true;
    RaiseScriptError("The random number seed is set to be read-only");
    return false;
}

void F_RandomSetSeed(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!SeedWritable()) return;
    const uint32_t seed = Arg_GetUInt32(args, 0);
    // Exactly one argument selects the plain setter; with another count the seed goes through the
    // masked one, as in randomise.
    if (argc == 1) Random_SetSeed(seed);
    else Random_SetSeedMasked(seed);
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, double(Random_GetSeed())); }

void F_Randomise(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (!SeedWritable()) return;
    const uint64_t t = uint64_t(Timing_GetTime() + Timing_GetStartCounter());
    // Folds the 64-bit time into 32 bits: the two halves are added, then xored with the low half's
    // own 16-bit parts in swapped places, which carries the fast-changing low bits to the top. For
    // 0x0000000100020003 the sum is 0x00020004, the swapped parts are 0x0002 and 0x00030000, and
    // the seed is 0x00010006.
    const uint32_t seed = (uint32_t(t >> 32) + uint32_t(t)) ^ uint32_t((t >> 16) & 0xFFFF) ^ uint32_t(t << 16);
    Random_SetSeedMasked(seed);
    SetReal(result, double(seed));
}

// ---- character codes ----

void F_Chr(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Room for the four bytes of the longest UTF-8 sequence and a terminator, which the zero fill
    // supplies.
    char text[5] = {};
    const uint32_t code = uint32_t(Arg_GetInt32(args, 0));
    // Code 0 would be the terminator itself, so it is skipped and the result is an empty string.
    if (code != 0) UTF8_EncodeToBuffer(text, code);
    Value_SetStringCopy(&result, text);
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Only the low byte counts: 321 gives the byte 65, "A". Values from 128 up become a lone byte,
    // which is not valid UTF-8 by itself.
    const char text[2] = {char(Arg_GetInt32(args, 0) & 0xFF), 0};
    Value_SetStringCopy(&result, text);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Looks at the first character and ignores the rest: "AB" gives 65.
    SetReal(result, double(UTF8_PeekChar(Arg_GetString(args, 0))));
}

} // namespace

// ---- direct-call math ----

double Math_Abs(double x) { return std::fabs(x); }

// The epsilon plays no part here, so even 1e-300 counts as positive.
double Math_Sign(double x)
{
    if (x > 0) return 1;
    return x == 0 ? 0 : -1;
}

double Math_Sin(double radians) { return std::sin(radians); }
double Math_Cos(double radians) { return std::cos(radians); }
double Math_DegToRad(double degrees) { return DegToRad(degrees); }

double Math_Clamp(double value, double low, double high)
{
    // The lower bound is applied first and the upper one last, so the upper bound wins when they
    // are crossed: 5 with low 10 and high 3 is raised to 10 and then cut to 3.
    const double raised = value > low ? value : low;
    return high < raised ? high : raised;
}

double Math_Random(double x) { return Random_Real(1.0) * x; }

double Math_RandomRange(double a, double b)
{
    // Sorting the bounds first makes the order of the arguments irrelevant: 2, 5 and 5, 2 give the
    // same number for the same draw.
    const double low = a < b ? a : b;
    const double high = a < b ? b : a;
    return low + Random_Real(1.0) * (high - low);
}

double Math_IRandom(int64_t n)
{
    // The detour through double rounds large limits, 2^53 + 1 becoming 2^53. It can also round
    // INT64_MAX up to 2^63, which no longer converts to int64_t; the next line maps that back to
    // INT64_MAX.
    const double through = double(n);
    const int64_t m = through >= kInt64Range ? INT64_MAX : through < -kInt64Range ? INT64_MIN : int64_t(through);
    return double(Random_Int64Mod(StepAwayFromZero(m)));
}

namespace {

float SnapToWhole(float v)
{
    // Truncates and does not round, so 2.00005 becomes 2, whereas 1.99995 is compared with 1 and
    // stays as it is.
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < kSnap ? whole : v;
}

} // namespace

// A float cosine of 90 degrees is not exactly zero; for a length of 100 the product is about
// -0.000004, and the snap turns it into 0.
float Math_LengthDirX(float length, float direction) { return SnapToWhole(length * std::cos(DegToRadF(direction))); }

// Negated because y grows downwards on the screen: direction 90 points up, so a length of 10 gives
// -10.
float Math_LengthDirY(float length, float direction) { return SnapToWhole(-(length * std::sin(DegToRadF(direction)))); }

float Math_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical lines give exact angles without passing through the arctangent. Two equal points
    // have no direction and give 0.
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    const float a = RadToDegF(std::atan2(dy, dx));
    // atan2 counts towards positive y, which is down on the screen, so the angle is mirrored. A
    // step of 1, 1 has a = 45 and gives 315; a step of 1, -1 has a = -45 and gives 45.
    return a <= 0 ? -a : 360.0f - a;
}

// The arguments are pointers to separate values, and the result slot is returned so that the call
// can stand inside a larger expression.
RValue& Math_Max(RValue& result, int32_t count, RValue** args)
{
    Extreme(result, count, true, [args](int32_t i) { return args[i]; }, [args](int32_t i) { return DirectReal(args[i], i, "max"); });
    return result;
}

RValue& Math_Min(RValue& result, int32_t count, RValue** args)
{
    Extreme(result, count, false, [args](int32_t i) { return args[i]; }, [args](int32_t i) { return DirectReal(args[i], i, "min"); });
    return result;
}

RValue& Math_Choose(RValue& result, int32_t count, RValue** args)
{
    // Tested before the draw, so DrawIndex is not asked for a position in an empty list.
    if (count <= 0) SetReal(result, 0);
    else Value_Assign(&result, args[DrawIndex(count)]);
    return result;
}

// ---- registration ----

namespace {

// The family's built-ins in their fixed order (their indexes are the ids
// scripts see).
const BuiltinRow kMathBuiltins[] = {
    {"is_bool", F_IsBool, 1},
    {"is_real", F_IsReal, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_struct", F_IsStruct, 1},
    {"is_callable", F_IsCallable, 1},
    {"is_handle", F_IsHandle, 1},
    {"method", F_Method, 2},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"method_call", F_MethodCall, -1},
    {"is_method", F_IsMethod, 1},
    {"is_nan", F_IsNan, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_TypeOfValue, 1},
    {"instanceof", F_InstanceOfValue, 1},
    {"is_instanceof", F_IsInstanceOf, 2},
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"@@array_get@@", F_ArrayGetInternal, 2},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"@@array_get_2D@@", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"array_equals", F_ArrayEquals, 2},
    {"array_create", F_ArrayCreate, -1},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_shift", F_ArrayShift, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"array_shuffle", F_ArrayShuffle, -1},
    {"array_shuffle_ext", F_ArrayShuffleExt, -1},
    {"array_first", F_ArrayFirst, 1},
    {"array_last", F_ArrayLast, 1},
    {"array_create_ext", F_ArrayCreateExt, 2},
    {"array_find_index", F_ArrayFindIndex, -1},
    {"array_get_index", F_ArrayGetIndex, -1},
    {"array_contains", F_ArrayContains, -1},
    {"array_contains_ext", F_ArrayContainsExt, -1},
    {"array_any", F_ArrayAny, -1},
    {"array_all", F_ArrayAll, -1},
    {"array_foreach", F_ArrayForEach, -1},
    {"array_reduce", F_ArrayReduce, -1},
    {"array_filter", F_ArrayFilter, -1},
    {"array_filter_ext", F_ArrayFilterExt, -1},
    {"array_map", F_ArrayMap, -1},
    {"array_map_ext", F_ArrayMapExt, -1},
    {"array_copy_while", F_ArrayCopyWhile, -1},
    {"array_unique", F_ArrayUnique, -1},
    {"array_unique_ext", F_ArrayUniqueExt, -1},
    {"array_reverse", F_ArrayReverse, -1},
    {"array_reverse_ext", F_ArrayReverseExt, -1},
    {"array_concat", F_ArrayConcat, -1},
    {"array_union", F_ArrayUnion, -1},
    {"array_intersection", F_ArrayIntersection, -1},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomise, 0},
    {"randomise", F_Randomise, 0},
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", Unary<Floor>, 1},
    {"ceil", Unary<Ceil>, 1},
    {"sign", F_Sign, 1},
    {"frac", Unary<Frac>, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", Unary<Sqr>, 1},
    {"exp", Unary<Exp>, 1},
    {"ln", Unary<Ln>, 1},
    {"log2", Unary<Log2>, 1},
    {"log10", Unary<Log10>, 1},
    {"sin", Unary<Sin>, 1},
    {"cos", Unary<Cos>, 1},
    {"tan", Unary<Tan>, 1},
    {"arcsin", F_ArcSin, 1},
    {"arccos", F_ArcCos, 1},
    {"arctan", Unary<Atan>, 1},
    {"arctan2", Binary<Atan2>, 2},
    {"dsin", Unary<DSin>, 1},
    {"dcos", Unary<DCos>, 1},
    {"dtan", Unary<DTan>, 1},
    {"darcsin", F_DArcSin, 1},
    {"darccos", F_DArcCos, 1},
    {"darctan", Unary<DAtan>, 1},
    {"darctan2", Binary<DAtan2>, 2},
    {"degtorad", Unary<DegToRad>, 1},
    {"radtodeg", Unary<RadToDeg>, 1},
    {"power", Binary<Power>, 2},
    {"logn", Binary<LogN>, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_Real, 1},
    {"bool", F_Bool, 1},
    {"string", F_String, -1},
    {"@@string@@", F_StringInternal, -1},
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
    {"handle_parse", F_HandleParse, 1},
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_pos_ext", F_StringPosExt, 3},
    {"string_last_pos", F_StringLastPos, 2},
    {"string_last_pos_ext", F_StringLastPosExt, 3},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringLower, 1},
    {"string_upper", F_StringUpper, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringLetters, 1},
    {"string_digits", F_StringDigits, 1},
    {"string_lettersdigits", F_StringLettersDigits, 1},
    {"string_replace", F_StringReplace, 3},
    {"string_replace_all", F_StringReplaceAll, 3},
    {"string_count", F_StringCount, 2},
    {"string_hash_to_newline", F_StringHashToNewline, 1},
    {"string_ext", F_StringExt, 2},
    {"string_trim_start", F_StringTrimStart, 1},
    {"string_trim_end", F_StringTrimEnd, 1},
    {"string_trim", F_StringTrim, 1},
    {"string_starts_with", F_StringStartsWith, 2},
    {"string_ends_with", F_StringEndsWith, 2},
    {"string_split", F_StringSplit, -1},
    {"string_split_ext", F_StringSplitExt, -1},
    {"string_join", F_StringJoin, -1},
    {"string_join_ext", F_StringJoinExt, -1},
    {"string_concat", F_StringConcat, -1},
    {"string_concat_ext", F_StringConcatExt, -1},
    {"string_foreach", F_StringForeach, -1},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 1},
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1},
};

} // namespace

// The position of a row matters: one inserted or removed in the middle moves those behind it.
// Names with two spellings, such as randomize and randomise, take two rows that share a function.
// A count of -1 stands beside functions such as min and choose, which work through however many
// arguments argc reports.
void Math_InitFunctions()
{
    Function_AddRows(kMathBuiltins);
}
