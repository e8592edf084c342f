// Conversions of script values to plain numbers, truth values, pointers and
// hash keys.
//
// A kind that a conversion refuses raises its message through the runtime
// error reporter. On the main thread the reporter does not return; where it
// does (off the main thread, or while a report is being made) the conversion
// returns 0 or false, and a string that failed to parse gives the part of the
// number that parsed. Instances (object kind 1) convert to their id.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#include "code/Code_NumberText.h"
#include "code/Code_Value.h"

double Value_ToReal(const RValue* v);
int32_t Value_ToInt32(const RValue* v);
int64_t Value_ToInt64(const RValue* v);
bool Value_ToBool(const RValue* v);
// The conversion behind the script built-in that makes pointer values.
intptr_t Value_ToPointer(const RValue* v);

// A 64-bit key for hashing (strings by their CRC-32).
int64_t Arg_GetHash(const RValue* v);
// The 32-bit key handed to native extensions.
uint32_t Value_Hash32(const RValue* v);

// The comparison forms of string parsing: with `raise`, a text that does not
// parse raises "unable to convert string \"%s\" to float" (to int64, to bool).
bool String_ToReal(const char* text, double* out, bool raise);
bool String_ToInt64(const char* text, int64_t* out, bool raise);
bool String_ToBool(const char* text, bool* out, bool raise);

// Truncation toward zero without undefined casts. To int64: NaN gives 0 and
// values beyond the range the nearest end. To int32: NaN and values beyond
// the range give INT32_MIN, the result the processor's own truncating
// conversion gives for them.
int64_t Real_TruncInt64(double d);
inline int32_t Real_TruncInt32(double d)
{
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(d);
}

// std::fmod(x, y), bit for bit. The remainder is exact, so where both are
// whole numbers below 2^53 it is the integers' remainder, with the sign of
// x on a zero; that way takes a few instructions where the library's takes
// a hundred, and the loops that wrap an angle or a position by a whole
// number take it on every round.
inline double Real_Remainder(double x, double y)
{
    constexpr double kWholeLimit = 9007199254740992.0; // 2^53
    if (std::fabs(x) < kWholeLimit && std::fabs(y) < kWholeLimit) {
        const auto a = int64_t(x);
        const auto b = int64_t(y);
        if (double(a) == x && double(b) == y && b != 0) {
            const int64_t r = a % b;
            return r != 0 ? double(r) : std::copysign(0.0, x);
        }
    }
    return std::fmod(x, y);
}

// The id of the instance an object value holds; false when the value does
// not hold an instance.
bool Value_GetInstanceId(const RValue* v, int32_t* id);

// The instance record registers how to read an instance's id; until it does,
// no object carries one.
using InstanceIdReader = int32_t (*)(const ZBObjectBase* instance);
void Instance_SetIdReader(InstanceIdReader reader);
