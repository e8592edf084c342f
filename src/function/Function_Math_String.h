// The string built-ins of the math family (registered by
// Math_InitFunctions in its fixed order).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Gives the string handlers one shared signature: the answer goes into result, and args holds argc
// values. A definition elsewhere must repeat this parameter list exactly; with a different one it
// would be another overload, and the mismatch would show up only at link time, where the handler
// is used. The macro is undefined again below the list, so its name does not reach the files that
// include this header.
#define STRING_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
STRING_BUILTIN(F_String);
STRING_BUILTIN(F_StringInternal);
STRING_BUILTIN(F_StringExt);
STRING_BUILTIN(F_StringFormat);
STRING_BUILTIN(F_StringLength);
STRING_BUILTIN(F_StringByteLength);
STRING_BUILTIN(F_StringPos);
STRING_BUILTIN(F_StringPosExt);
STRING_BUILTIN(F_StringLastPos);
STRING_BUILTIN(F_StringLastPosExt);
STRING_BUILTIN(F_StringCount);
STRING_BUILTIN(F_StringCharAt);
STRING_BUILTIN(F_StringOrdAt);
STRING_BUILTIN(F_StringByteAt);
STRING_BUILTIN(F_StringSetByteAt);
STRING_BUILTIN(F_StringCopy);
STRING_BUILTIN(F_StringDelete);
STRING_BUILTIN(F_StringInsert);
STRING_BUILTIN(F_StringReplace);
STRING_BUILTIN(F_StringReplaceAll);
STRING_BUILTIN(F_StringRepeat);
STRING_BUILTIN(F_StringLetters);
STRING_BUILTIN(F_StringDigits);
STRING_BUILTIN(F_StringLettersDigits);
STRING_BUILTIN(F_StringLower);
STRING_BUILTIN(F_StringUpper);
STRING_BUILTIN(F_StringHashToNewline);
STRING_BUILTIN(F_StringStartsWith);
STRING_BUILTIN(F_StringEndsWith);
STRING_BUILTIN(F_StringTrim);
STRING_BUILTIN(F_StringTrimStart);
STRING_BUILTIN(F_StringTrimEnd);
STRING_BUILTIN(F_StringSplit);
STRING_BUILTIN(F_StringSplitExt);
STRING_BUILTIN(F_StringJoin);
STRING_BUILTIN(F_StringJoinExt);
STRING_BUILTIN(F_StringConcat);
STRING_BUILTIN(F_StringConcatExt);
STRING_BUILTIN(F_StringForeach);
#undef STRING_BUILTIN
