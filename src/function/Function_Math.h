// The math family: numeric built-ins, random numbers and character codes,
// the direct-call math that compiled scripts call with plain numbers, and
// Math_InitFunctions, which registers every built-in of the family (math,
// arrays, methods, type tests and the string built-ins) in its fixed order.
//
// The single-precision functions (point_*, lengthdir_*, angle_difference,
// the normalised dot products) compute every step in float: their results
// are matched bit for bit, so the build forbids contraction into FMA.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Registers the 180 built-ins of the family in order.
void Math_InitFunctions();

// ---- direct-call math ----
double Math_Abs(double x);
double Math_Sign(double x);
double Math_Sin(double radians);
double Math_Cos(double radians);
double Math_DegToRad(double degrees);
double Math_Clamp(double value, double low, double high);
double Math_Random(double x);
double Math_RandomRange(double a, double b);
double Math_IRandom(int64_t n);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
float Math_PointDirection(float x1, float y1, float x2, float y2);
RValue& Math_Max(RValue& result, int32_t count, RValue** args);
RValue& Math_Min(RValue& result, int32_t count, RValue** args);
RValue& Math_Choose(RValue& result, int32_t count, RValue** args);
