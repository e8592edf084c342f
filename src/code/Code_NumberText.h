// Number text: parsing strings as numbers and printing numbers as text.
//
// Everything here is independent of the user's locale: a script that runs
// in a German desktop session must still read "1.5" as one and a half and
// print it with a point. Parsing goes through a "C" locale object of our own,
// printing through std::to_chars.
#pragma once

#include <cstdint>

// When set, a string converts to a number only when nothing follows the
// number. Set at load from the options word of the data file.
extern bool g_StrictNumberParsing;

// Each parser returns true on success and writes its result even on
// failure (the part that parsed, or 0).
//
// String_ParseNumber: "0b" and "0x" prefixes with "_" digit groups, else a
// decimal floating-point text (leading white space and a sign allowed), else
// "ref " directly followed by a number. Strictness from g_StrictNumberParsing.
bool String_ParseNumber(const char* text, double* out);
// Decimal text as a 64-bit integer (with "_" groups over decimal digits too).
bool String_ParseInt64(const char* text, int64_t* out);
// As String_ParseInt64 truncated to 32 bits, always strict.
bool String_ParseInt32(const char* text, int32_t* out);
// A number above 0.5 is true; else "true" or "false" in any letter case.
bool String_ParseBool(const char* text, bool* out);

// The text form of a real: "NaN", "inf", "-inf", an integral value within
// the int64 range without decimals, anything else with two decimals.
// Writes a terminated text into out (at least kRealTextSize bytes) and
// returns its length.
constexpr int32_t kRealTextSize = 512;
int32_t Real_ToText(double value, char* out);
// Decimal text of an integer into out (at least 24 bytes); returns the length.
int32_t Int64_ToText(int64_t value, char* out);
// Writes the digits of n in the radix (2 to 36) with a leading minus sign for
// a negative n; returns buffer.
char* Int_ToString(int64_t n, char* buffer, int32_t radix);
