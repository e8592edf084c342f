// The string built-ins: conversion to text, search, character and byte
// access, editing, filters and case; trimming, splitting, joining and the
// per-character walk.
//
// Positions are 1-based and count characters found by the lead-byte rule,
// over text that is never validated; only the byte built-ins count bytes.
// No step passes a terminator, even where a lead byte promises more bytes
// than the text holds.
#include "function/Function_Math_String.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Text_UTF8.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_ValueText.h"
#include "code/ObjectKinds.h"
#include "function/Function_Math_Array.h"
#include "platform/MemoryManager.h"

namespace {

// Only a C string is handed over, without a length, so a zero byte inside the text ends the result
// there.
void SetText(RValue& result, const std::string& text) { Value_SetStringCopy(&result, text.c_str()); }

// The range lies inside a longer text and has no terminator of its own; the temporary string
// supplies one. An empty range, begin equal to end, is allowed.
void SetBytes(RValue& result, const char* begin, const char* end) { SetText(result, std::string(begin, size_t(end - begin))); }

// Skips up to n characters; false when the end was met before n were skipped.
bool SkipChars(const char** text, int32_t n)
{
    // An n of zero or below skips nothing and counts as success, so callers may pass index - 1
    // without checking it first.
    for (int32_t i = 0; i < n; ++i) {
        // The test comes before the step, so *text is left on the terminator and never beyond it.
        // On "abc", n = 3 ends on the terminator and returns true; n = 4 ends at the same place
        // but returns false.
        if (**text == '\0') return false;
        *text = UTF8_Next(*text);
    }
    return true;
}

// The start of the character before p (p > text).
const char* PreviousChar(const char* text, const char* p)
{
    // At least one byte is stepped back, then the walk goes on over continuation bytes (10xxxxxx)
    // until it reaches a lead byte or the start of the text. From the end of the bytes C3 A9 it
    // passes A9 and stops on C3.
    do {
        --p;
    } while (p > text && (static_cast<unsigned char>(*p) & 0xC0) == 0x80);
    return p;
}

// The text of every argument from `first` on.
std::vector<const char*> ArgumentTexts(const RValue* args, int32_t first, int32_t argc)
{
    // The vector holds bare pointers, so it is good only while the arguments it was read from stay
    // unchanged.
    std::vector<const char*> texts;
    for (int32_t i = first; i < argc; ++i) texts.push_back(Arg_GetString(args, i));
    return texts;
}

// The buffer made by the expansion is handed to the result, which takes it over; it must not be
// freed here.
void SetExpanded(RValue& result, const char* format, const std::vector<const char*>& texts, bool escapes)
{
    char* expanded = String_ExpandPlaceholders(format, texts.data(), int32_t(texts.size()), escapes);
    Value_SetStringOwned(&result, expanded, uint32_t(std::strlen(expanded)));
}

// A first argument that is not a string is turned into text and the further arguments are ignored.
// Placeholders are expanded only when a string is followed by at least one more argument.
void StringCommon(RValue& result, int32_t argc, RValue* args, bool escapes)
{
    if (argc < 1) {
        Value_SetStringCopy(&result, "");
        return;
    }
    if (Value_Kind(&args[0]) != VALUE_STRING) {
        TextBuilder text{};
        TextBuilder_AppendValue(&text, &args[0]);
        Value_SetStringCopy(&result, TextBuilder_Text(&text));
        // The builder's buffer can go only now, after the result has been set from its text.
        TextBuilder_Free(&text);
        return;
    }
    // With nothing to fill in, the string is assigned as it is and its placeholders stay in the
    // text.
    if (argc == 1) {
        Value_Assign(&result, &args[0]);
        return;
    }
    SetExpanded(result, Value_GetStringText(&args[0]), ArgumentTexts(args, 1, argc), escapes);
}

// The texts of the array's elements.
std::vector<const char*> ElementTexts(const RefArray* array)
{
    std::vector<const char*> texts;
    // A null items pointer gives an empty list, whatever length says.
    for (int32_t i = 0; i < array->length && array->items != nullptr; ++i) texts.push_back(Arg_GetString(array->items, i));
    return texts;
}

// strncmp stops at a terminator, so a p with fewer bytes left than findLength just fails to match,
// with no length check by the caller. A findLength of 0 matches everywhere.
bool MatchesAt(const char* p, const char* find, size_t findLength) { return std::strncmp(p, find, findLength) == 0; }

// The first match at or after p, whose position is `position`; 0 for none.
int32_t SearchForward(const char* p, int32_t position, const char* find)
{
    // `left` is the number of bytes from p to the end and shrinks as p moves, while `position`
    // counts characters. Finding "b" in the four bytes of "añb" goes from left 4 at position 1 to
    // left 3 at position 2 and left 1 at position 3, which is returned.
    const size_t findLength = std::strlen(find);
    for (size_t left = std::strlen(p); left >= findLength; ++position) {
        if (MatchesAt(p, find, findLength)) return position;
        if (*p == '\0') break;
        const char* next = UTF8_Next(p);
        left -= size_t(next - p);
        p = next;
    }
    return 0;
}

// The last match starting at p or before it, p being the character at
// `position`; 0 for none.
int32_t SearchBackward(const char* text, const char* p, int32_t position, const char* find)
{
    // A match has to start at or before p but may run past it. For "ab" in "abab" from position 4,
    // the "b" there fails and position 3 matches.
    const size_t findLength = std::strlen(find);
    for (;; --position) {
        if (MatchesAt(p, find, findLength)) return position;
        // This test follows the match test so that the first character is tried too, and it keeps
        // PreviousChar from being called at the start of the text.
        if (p == text) return 0;
        p = PreviousChar(text, p);
    }
}

// The character at a 1-based index (below 1 counts as 1); null when the end
// was met before it, the terminator just after the last character.
const char* CharAt(const char* text, int32_t index)
{
    // The index is raised to 1 before 1 is taken off, so even the lowest int32 does not overflow.
    // On "abc", index 4 gives the terminator and index 5 gives null.
    return SkipChars(&text, (index < 1 ? 1 : index) - 1) ? text : nullptr;
}

// The byte offset of every character start of the text, and its end.
std::vector<const char*> CharStarts(const char* text)
{
    // The entries are pointers into the text, one more than it has characters. Character i
    // therefore runs from starts[i] to starts[i + 1] with no special case for the last one, and an
    // empty text still gives one entry.
    std::vector<const char*> starts;
    for (const char* p = text; *p != '\0'; p = UTF8_Next(p)) starts.push_back(p);
    starts.push_back(text + std::strlen(text));
    return starts;
}

// The parts go into the array from the last index to the first.
void StoreParts(RValue& result, const std::vector<std::string>& parts)
{
    RefArray* array = Array_NewResult(result);
    // The test reads i before lowering it, so the unsigned counter ends cleanly at 0 and an empty
    // list stores nothing.
    for (size_t i = parts.size(); i-- > 0;) {
        RValue part;
        Value_InitStringCopy(&part, parts[i].c_str());
        Array_StoreElement(&result, &part, nullptr, int32_t(i));
        // Each pass sets up its own value, which has to be released here or the text of every part
        // would leak.
        Value_Free(&part);
    }
    (void)array;
}

// The texts of the array argument's elements chosen by the offset and
// length arguments, each followed by the delimiter, the last one removed.
void JoinRange(RValue& result, int32_t argc, const RValue* args, int32_t arrayAt, const std::string& delimiter, const char* notArray,
               const char* bounds)
{
    if (Value_Kind(&args[arrayAt]) != VALUE_ARRAY || args[arrayAt].arr == nullptr) {
        RaiseScriptError("%s", notArray);
        return;
    }
    const RefArray* array = args[arrayAt].arr;
    const int32_t n = array->length;
    // Offset and length are read from the two arguments after the array. When left out they mean 0
    // and the array's length, that is, the whole array.
    const double offset = argc > arrayAt + 1 ? Arg_GetReal(args, arrayAt + 1) : 0;
    const double length = argc > arrayAt + 2 ? Arg_GetReal(args, arrayAt + 2) : n;
    // Offset 0 skips the bounds check, so an empty array joined from its start gives an empty text
    // and no warning. An offset out of bounds warns and leaves the result unset.
    if (offset != 0 && !Range_OffsetInBounds(offset, n)) {
        RaiseScriptWarning("%s", bounds);
        return;
    }
    std::string out;
    if (n > 0) {
        const ItemRange range = Range_Choose(offset, length, n);
        // Elements are taken in the order range.At gives them, which need not be ascending.
        for (int32_t k = 0; k < range.count; ++k) out += std::string(Arg_GetString(array->items, range.At(k))) + delimiter;
        // Joining "a" and "b" with ", " first builds "a, b, " (6 bytes) and cuts it to 4. With no
        // element there is no delimiter to remove, and the subtraction would wrap below zero.
        if (range.count > 0) out.resize(out.size() - delimiter.size());
    }
    SetText(result, out);
}

} // namespace

// ---- conversion ----

void F_String(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { StringCommon(result, argc, args, true); }

// Differs from F_String only in passing false for escapes to the placeholder expansion.
void F_StringInternal(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) { StringCommon(result, argc, args, false); }

void F_StringExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1 || Value_Kind(&args[0]) != VALUE_STRING) {
        RaiseScriptError("string_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || Value_Kind(&args[1]) != VALUE_ARRAY || args[1].arr == nullptr) {
        RaiseScriptError("string_ext :: argument 1 is not an array");
        return;
    }
    const std::vector<const char*> texts = ElementTexts(args[1].arr);
    // An empty array returns the string itself, without running the expansion over it.
    if (texts.empty()) {
        Value_Assign(&result, &args[0]);
        return;
    }
    SetExpanded(result, Value_GetStringText(&args[0]), texts, true);
}

namespace {

// The result is cut at 255 bytes, but the C library lays out the whole field
// before it cuts: a width or a decimal count in the billions from a script
// would have it allocate gigabytes. So the field is laid out here, and only as
// far as the cut. A double's exact decimal expansion ends within 1074 places,
// so every decimal past those is a 0 the library would have printed too.
constexpr size_t kFormatCut = 255;
// Each finite double is a whole multiple of 2^-1074, and that number has exactly 1074 decimal
// places.
constexpr int32_t kExactDecimals = 1074;

// Right-aligns the number in the field with spaces. For 3.14159 with width 8 and 2 decimals,
// "3.14" takes 4 bytes and 4 spaces go before it.
std::string FixedPointField(double value, int64_t width, int32_t decimals)
{
    // The longest output is 1 + 309 + 1 + 1074 = 1385 characters plus the terminator, so snprintf
    // never truncates here and `printed` is also the number of bytes in the buffer.
    char digits[1400]; // a sign, 309 integer digits, the point and 1074 decimals
    const int32_t printed = std::snprintf(digits, sizeof digits, "%.*f", std::min(decimals, kExactDecimals), value);
    // Infinities and NaN print as words, so they get no tail of zeros.
    const int64_t zeros = std::isfinite(value) ? std::max(0, decimals - kExactDecimals) : 0;
    const int64_t pad = std::max<int64_t>(0, width - printed - zeros);
    // Spaces beyond the cut could not show, so limiting them does not change the outcome. With
    // width 300 and "3.14" the padding is 296, limited to 255, and the cut then leaves spaces
    // only.
    std::string field(size_t(std::min<int64_t>(pad, kFormatCut)), ' ');
    field.append(digits, size_t(printed));
    field.append(size_t(std::min<int64_t>(zeros, kFormatCut)), '0');
    if (field.size() > kFormatCut) field.resize(kFormatCut);
    return field;
}

} // namespace

// A string comes back unchanged, with the width and decimal arguments ignored.
void F_StringFormat(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (Value_Kind(&args[0]) == VALUE_STRING) {
        Value_Assign(&result, &args[0]);
        return;
    }
    const double value = Arg_GetReal(args, 0);
    const int32_t total = std::max(0, Arg_GetInt32(args, 1));
    const int32_t decimals = std::max(0, Arg_GetInt32(args, 2));
    // `total` covers the places before the point; the decimals and the point come on top, so 5 and
    // 2 give a width of 8. The sum is made in 64 bits because two large int32 values would
    // overflow.
    const int64_t width = int64_t(total) + decimals + (decimals > 0 ? 1 : 0);
    Value_SetStringCopy(&result, FixedPointField(value, width, decimals).c_str());
}

// ---- length and search ----

void F_StringLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, UTF8_Length(Arg_GetString(args, 0))); }

// Counts bytes, so a two-byte character such as "é" adds 2 here but 1 in F_StringLength.
void F_StringByteLength(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, double(std::strlen(Arg_GetString(args, 0))));
}

void F_StringPos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* find = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    if (std::strlen(text) < std::strlen(find)) return Result_SetReal(result, 0);
    // An empty search text is reported at position 1, even when the searched text is empty too.
    Result_SetReal(result, *find == '\0' ? 1 : SearchForward(text, 1, find));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* find = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t start = Arg_GetInt32(args, 2);
    // A negative start finds nothing, while 0 and 1 both search from the first character.
    if (start < 0 || std::strlen(text) < std::strlen(find)) return Result_SetReal(result, 0);
    // The start comes back unchecked against the length: an empty search text with start 99 in
    // "abc" gives 99.
    if (*find == '\0') return Result_SetReal(result, start);
    if (start <= 1) return Result_SetReal(result, SearchForward(text, 1, find));
    const char* p = text;
    // The return value can be ignored. When the start lies past the end, p stands on the
    // terminator, no bytes are left for a non-empty search text, and SearchForward returns 0.
    SkipChars(&p, start - 1);
    Result_SetReal(result, SearchForward(p, start, find));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* find = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t count = UTF8_Length(text);
    if (std::strlen(text) < std::strlen(find)) return Result_SetReal(result, 0);
    // An empty search text is reported at the last character's position, which is 0 for an empty
    // text.
    if (*find == '\0') return Result_SetReal(result, count);
    if (count == 0) return Result_SetReal(result, 0);
    // The walk starts on the last character, whose position is the character count. For "an" in
    // "banana" it goes 6, 5, 4 and returns 4.
    Result_SetReal(result, SearchBackward(text, PreviousChar(text, text + std::strlen(text)), count, find));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* find = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const int32_t start = Arg_GetInt32(args, 2);
    if (start < 0 || std::strlen(text) < std::strlen(find)) return Result_SetReal(result, 0);
    if (*find == '\0') return Result_SetReal(result, start);
    // Position 0 lies before the first character, so no match can start there or earlier.
    if (start == 0) return Result_SetReal(result, 0);
    const char* p = text;
    int32_t position = start;
    // A start beyond the last character falls back to that character, and position must be reset
    // with it or the result would be counted from the wrong place. On "abc", start 4 lands on the
    // terminator and start 9 meets the end early; both search from position 3.
    if (!SkipChars(&p, start - 1) || *p == '\0') {
        position = UTF8_Length(text);
        if (position == 0) return Result_SetReal(result, 0);
        p = PreviousChar(text, text + std::strlen(text));
    }
    Result_SetReal(result, SearchBackward(text, p, position, find));
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* find = Arg_GetString(args, 0);
    const size_t findLength = std::strlen(find);
    int32_t count = 0;
    // The step is one character even after a match, so overlapping matches count: "aa" is found
    // twice in "aaa". An empty search text matches at each character.
    for (const char* p = Arg_GetString(args, 1); *p != '\0'; p = UTF8_Next(p)) count += MatchesAt(p, find, findLength) ? 1 : 0;
    Result_SetReal(result, count);
}

// ---- characters and bytes ----

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* p = CharAt(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
    if (p == nullptr) return Value_SetStringCopy(&result, "");
    // One index past the last character, p is on the terminator, which UTF8_Next does not pass, so
    // the range is empty.
    SetBytes(result, p, UTF8_Next(p));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* p = CharAt(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
    // -1 marks only an index more than one past the last character. On "abc" that is 5 and up,
    // while index 4 reads the terminator.
    Result_SetReal(result, p == nullptr ? -1 : double(UTF8_PeekChar(p)));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    const int32_t length = int32_t(std::strlen(text));
    // The index is clamped to the text at both ends: byte 9 of "abc" becomes offset 2, the "c".
    // The cast to unsigned char below keeps bytes from 0x80 up positive.
    int32_t index = Arg_GetInt32(args, 1) - 1;
    if (index < 0) index = 0;
    if (index >= length) index = length - 1;
    // An empty text has no byte to read.
    Result_SetReal(result, length == 0 ? 0 : static_cast<unsigned char>(text[index]));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::string text = Arg_GetString(args, 0);
    const int32_t index = Arg_GetInt32(args, 1) - 1;
    const int32_t value = Arg_GetInt32(args, 2);
    // An index out of range is an error here and leaves the result unset, whereas F_StringByteAt
    // clamps it.
    if (index < 0 || index >= int32_t(text.size())) {
        RaiseScriptError("string_set_byte_at : index beyond end of string");
        return;
    }
    // Only the low eight bits are stored, so 321 writes 65. Writing 0 ends the resulting text at
    // that byte.
    text[size_t(index)] = char(value & 0xFF);
    SetText(result, text);
}

// ---- cutting and editing ----

void F_StringCopy(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* begin = CharAt(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
    const int32_t count = Arg_GetInt32(args, 2);
    if (begin == nullptr) return Value_SetStringCopy(&result, "");
    const char* end = begin;
    // A negative count copies nothing, and a count past the end copies what is left: "hello" from
    // 4 with count 10 gives "lo".
    SkipChars(&end, count < 0 ? 0 : count);
    SetBytes(result, begin, end);
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    double index = Arg_GetReal(args, 1);
    const double count = Arg_GetReal(args, 2);
    const std::vector<const char*> starts = CharStarts(text);
    const int32_t n = int32_t(starts.size()) - 1;
    // A positive index becomes 0-based; 0 already means the first character, and a negative one
    // goes to the range helpers as it is.
    if (index > 0) index -= 1;
    if (n == 0 || !Range_OffsetInBounds(index, n)) {
        RaiseScriptWarning("string_delete :: index is not within the string bounds.\n");
        Value_Assign(&result, &args[0]);
        return;
    }
    const ItemRange run = Range_Choose(index, count, n);
    // The run may extend downwards from its offset, so the cut is made from its lowest index.
    // Deleting 2 characters at 3 in "abcdef" gives first = 2 and joins "ab" to "ef". A run that
    // reaches the last character uses the extra end entry of starts.
    const int32_t first = run.Lowest();
    SetText(result, std::string(text, starts[size_t(first)]) + starts[size_t(first + run.count)]);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* insert = Arg_GetString(args, 0);
    const char* text = Arg_GetString(args, 1);
    const char* at = text;
    // An index of 1 or less inserts before the first character, and one past the end appends,
    // because the skip stops on the terminator. Inserting "X" at 3 in "abc" gives "abXc".
    SkipChars(&at, Arg_GetInt32(args, 2) - 1);
    SetText(result, std::string(text, at) + insert + at);
}

namespace {
// `cut` marks the start of the source not yet copied and p the place being tested. Inserted text
// is never searched again: replacing "aa" by "b" in "aaa" gives "ba".
std::string String_Replace(const char* text, const char* find, const char* replacement, bool all)
{
    const size_t findLength = std::strlen(find);
    // An empty search text would match without moving p, and with `all` set the loop would never
    // end.
    if (findLength == 0) return text;
    std::string out;
    out.reserve(256);
    const char* cut = text;
    const char* p = text;
    size_t left = std::strlen(text);
    // p and left must change together, since the memcmp below relies on left being the number of
    // bytes that remain at p.
    auto advance = [&](const char* to) {
        left -= size_t(to - p);
        p = to;
    };
    // Each round tests one place, then runs ahead to the next character whose first byte equals
    // that of the search text.
    while (left >= findLength) {
        if (std::memcmp(p, find, findLength) == 0) {
            out.append(cut, p);
            out += replacement;
            advance(p + findLength);
            cut = p;
            if (!all) break;
        } else {
            advance(UTF8_Next(p));
        }
        while (*p != '\0' && *p != *find) advance(UTF8_Next(p));
    }
    // Adds the source after the last match, or the whole text when nothing matched.
    return out + cut;
}
} // namespace

void F_StringReplace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetText(result, String_Replace(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2), false));
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetText(result, String_Replace(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetString(args, 2), true));
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    const int32_t count = Arg_GetInt32(args, 1);
    const uint64_t length = std::strlen(text);
    if (count <= 0 || length == 0) return Value_SetStringCopy(&result, "");
    // Sized in 64 bits: count x length may pass what a string can hold.
    const uint64_t total = uint64_t(count) * length;
    // Checked before allocating. The product of an int32 count and a length is compared in full,
    // and the message reports the size with its terminator.
    if (total > REFSTRING_LENGTH_MASK) {
        RaiseScriptError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(total + 1));
        return;
    }
    // One byte more than total holds the terminator. For "ab" three times, 7 bytes are allocated
    // and the copies go to offsets 0, 2 and 4. The result takes the buffer over at the end.
    char* out = static_cast<char*>(MemoryManager_Alloc(total + 1, __FILE__, __LINE__, false));
    // A failed allocation leaves the result unset.
    if (out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) std::memcpy(out + uint64_t(i) * length, text, length);
    out[total] = '\0';
    Value_SetStringOwned(&result, out, uint32_t(total));
}

// ---- filters and case ----

namespace {
// Keeps the ASCII characters that the given C classification function accepts; a multi-byte
// character is dropped whole. The unsigned lead byte matters, as those functions are undefined for
// negative values other than EOF.
template <int (*Keep)(int)> void Filter(RValue& result, const RValue* args)
{
    std::string out;
    for (const char* p = Arg_GetString(args, 0); *p != '\0'; p = UTF8_Next(p)) {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80 && Keep(lead) != 0) out += char(lead);
    }
    SetText(result, out);
}
} // namespace

void F_StringLetters(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Filter<std::isalpha>(result, args); }
void F_StringDigits(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Filter<std::isdigit>(result, args); }
void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Filter<std::isalnum>(result, args); }

namespace {
// Maps one code point to one code point, so a character can never turn into two. The mapped one
// may take a different number of bytes, which is why a new text is built.
template <uint32_t (*Map)(uint32_t)> void MapCase(RValue& result, const RValue* args)
{
    std::string out;
    char encoded[5];
    // UTF8_DecodeChar moves p itself, so the loop header has no step.
    for (const char* p = Arg_GetString(args, 0); *p != '\0';) out.append(encoded, size_t(UTF8_EncodeToBuffer(encoded, Map(UTF8_DecodeChar(&p)))));
    SetText(result, out);
}
} // namespace

void F_StringLower(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { MapCase<UTF8_ToLower>(result, args); }
void F_StringUpper(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { MapCase<UTF8_ToUpper>(result, args); }

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::string out;
    char previous = '\0';
    // Going byte by byte is enough, since neither "#" nor the backslash can occur inside a
    // multi-byte UTF-8 character.
    for (const char* p = Arg_GetString(args, 0); *p != '\0'; previous = *p++) {
        if (*p != '#') out += *p;
        else if (previous == '\\') out.back() = '#';
        else out += "\r\n";
    }
    SetText(result, out);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    const char* prefix = Arg_GetString(args, 1);
    // A text shorter than the prefix differs at its terminator, and an empty prefix always
    // matches.
    Result_SetBool(result, std::strncmp(text, prefix, std::strlen(prefix)) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string text = Arg_GetString(args, 0);
    const std::string suffix = Arg_GetString(args, 1);
    Result_SetBool(result, text.ends_with(suffix));
}

// ---- trimming ----

namespace {
// The messages that Trim and TrimStrings raise, held per built-in so that the shared code names
// the one the script called.
struct TrimTexts {
    const char* name;
    const char* notStrings;
    const char* wrongCount;
};

// The strings of the array argument; false (after the error) when an
// element is not a string.
bool TrimStrings(const RValue* args, const TrimTexts& texts, std::vector<std::string>* out)
{
    const RefArray* array = Arg_GetArray(args, 1, false);
    if (array == nullptr) return false;
    for (int32_t i = 0; i < array->length; ++i) {
        if (Value_Kind(&array->items[i]) != VALUE_STRING) {
            RaiseScriptError("%s", texts.notStrings);
            return false;
        }
        const std::string element = Value_GetStringText(&array->items[i]);
        // Empty strings must be left out: TrimStringsAt would match one again and again without
        // the text getting shorter.
        if (!element.empty()) out->push_back(element);
    }
    return true;
}

// [begin, end) of the text without the matching ends.
void TrimWhitespace(const char** begin, const char** end, bool front, bool back)
{
    if (front) {
        while (*begin < *end && UTF8_IsWhitespace(*begin)) *begin = UTF8_Next(*begin);
    }
    if (back) {
        // The walk goes forwards and remembers the end of the last character that is not
        // whitespace. It begins at the already trimmed front, so a text of whitespace only ends up
        // empty. For "  ab " with both ends trimmed, begin is 2 and end becomes 4.
        const char* last = *begin;
        for (const char* p = *begin; p < *end; p = UTF8_Next(p)) {
            if (!UTF8_IsWhitespace(p)) last = UTF8_Next(p);
        }
        *end = last;
    }
}

void TrimStringsAt(const char** begin, const char** end, const std::vector<std::string>& strings, bool front, bool back)
{
    // Removes the first string in array order that fits, not the longest, and reports whether one
    // was removed.
    auto matchFront = [&]() {
        for (const std::string& s : strings) {
            if (size_t(*end - *begin) >= s.size() && std::memcmp(*begin, s.data(), s.size()) == 0) return *begin += s.size(), true;
        }
        return false;
    };
    auto matchBack = [&]() {
        for (const std::string& s : strings) {
            // The size is measured against what the front has left, so end can never move before
            // begin.
            if (size_t(*end - *begin) >= s.size() && std::memcmp(*end - s.size(), s.data(), s.size()) == 0) return *end -= s.size(), true;
        }
        return false;
    };
    // Each match starts over from the first string, so mixed runs go as well: "abaX" with "a" and
    // "b" leaves "X". Every round removes at least one byte, which ends the loop.
    while (front && matchFront()) {
    }
    while (back && matchBack()) {
    }
}

void Trim(RValue& result, int32_t argc, const RValue* args, const TrimTexts& texts, bool front, bool back)
{
    if (argc != 1 && argc != 2) {
        RaiseScriptError("%s", texts.wrongCount);
        return;
    }
    const char* begin = Arg_GetString(args, 0);
    const char* end = begin + std::strlen(begin);
    if (argc == 1) {
        TrimWhitespace(&begin, &end, front, back);
    } else {
        std::vector<std::string> strings;
        // The error has already been raised at this point, and the result stays unset.
        if (!TrimStrings(args, texts, &strings)) return;
        TrimStringsAt(&begin, &end, strings, front, back);
    }
    SetBytes(result, begin, end);
}
} // namespace

void F_StringTrim(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    static constexpr TrimTexts kTexts = {"string_trim", "string_trim :: argument1 should be an array of strings",
                                         "string_trim :: function expects either 1 or 2 arguments"};
    Trim(result, argc, args, kTexts, true, true);
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    static constexpr TrimTexts kTexts = {"string_trim_start", "string_trim_start :: argument1 should be an array of strings",
                                         "string_trim_start:: function expects either 1 or 2 arguments"};
    Trim(result, argc, args, kTexts, true, false);
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    static constexpr TrimTexts kTexts = {"string_trim_end", "string_trim_end :: argument1 should be an array of strings",
                                         "string_trim_end :: function expects either 1 or 2 arguments"};
    Trim(result, argc, args, kTexts, false, true);
}

// ---- splitting ----

namespace {
// Stores the argument itself and not its text, so a number that is not split stays a number in the
// array.
void StoreWhole(RValue& result, const RValue* value)
{
    Array_NewResult(result);
    Array_StoreElement(&result, value, nullptr, 0);
}

// The limit is kept as a double, so no script value has to be narrowed. A fraction acts as if
// rounded up: with 1.5, cuts are made at counts 0 and 1, two in all.
struct SplitOptions {
    bool removeEmpty = false;
    double maxSplits = 2147483647.0;
};

SplitOptions ReadSplitOptions(const RValue* args, int32_t argc)
{
    SplitOptions options;
    if (argc > 2) options.removeEmpty = Arg_GetBool(args, 2);
    if (argc > 3) options.maxSplits = Arg_GetReal(args, 3);
    return options;
}

// Cuts the text at the first delimiter that matches at each character.
std::vector<std::string> SplitText(const char* text, const std::vector<std::string>& delimiters, const SplitOptions& options)
{
    std::vector<std::string> parts;
    // Once fewer bytes remain than the shortest delimiter has, none can match. Without delimiters
    // this stays at SIZE_MAX and the loop is not entered.
    size_t shortest = SIZE_MAX;
    for (const std::string& d : delimiters) shortest = std::min(shortest, d.size());
    const char* cut = text;
    const char* p = text;
    const char* end = text + std::strlen(text);
    double splits = 0;
    // Only the storing depends on removeEmpty; a dropped empty part still uses up a split.
    // Splitting ",,a" on "," with a limit of 1 drops the first empty part and keeps ",a".
    auto keep = [&](const char* from, const char* to) {
        if (to > from || !options.removeEmpty) parts.emplace_back(from, to);
    };
    while (!delimiters.empty() && size_t(end - p) >= shortest && splits < options.maxSplits) {
        const std::string* match = nullptr;
        // The first delimiter in list order wins, even over a longer one: "-" before "--" splits
        // "a--b" into "a", an empty part and "b".
        for (const std::string& d : delimiters) {
            if (size_t(end - p) >= d.size() && std::memcmp(p, d.data(), d.size()) == 0) {
                match = &d;
                break;
            }
        }
        if (match == nullptr) {
            p = UTF8_Next(p);
            continue;
        }
        keep(cut, p);
        p += match->size();
        cut = p;
        splits += 1;
    }
    // The rest is a part too, so "a," gives "a" and an empty part, and a text without a match
    // comes back as one part.
    keep(cut, end);
    return parts;
}
} // namespace

void F_StringSplit(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    const std::string delimiter = Arg_GetString(args, 1);
    const SplitOptions options = ReadSplitOptions(args, argc);
    // An empty delimiter must not reach SplitText, where it would match without advancing. This
    // path also ignores removeEmpty, so even an empty text is stored.
    if (options.maxSplits <= 0 || delimiter.empty()) return StoreWhole(result, &args[0]);
    StoreParts(result, SplitText(text, {delimiter}, options));
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    if (argc < 2 || Value_Kind(&args[1]) != VALUE_ARRAY || args[1].arr == nullptr) {
        RaiseScriptError("string_split_ext :: argument 1 is not an array");
        return;
    }
    const SplitOptions options = ReadSplitOptions(args, argc);
    if (options.maxSplits <= 0) return StoreWhole(result, &args[0]);
    std::vector<std::string> delimiters;
    for (const char* d : ElementTexts(args[1].arr)) {
        // Empty delimiters are skipped for the same reason. If none are left, SplitText returns
        // the whole text as a single part, still subject to removeEmpty.
        if (*d != '\0') delimiters.emplace_back(d);
    }
    StoreParts(result, SplitText(text, delimiters, options));
}

// ---- joining ----

void F_StringJoin(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 2) return Value_SetStringCopy(&result, "");
    const std::string delimiter = Arg_GetString(args, 0);
    std::string out;
    for (int32_t i = 1; i < argc; ++i) out += std::string(Arg_GetString(args, i)) + delimiter;
    // At least one argument was joined here, so there is always a last delimiter to take off.
    out.resize(out.size() - delimiter.size());
    SetText(result, out);
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 2) return Value_SetStringCopy(&result, "");
    // The array is argument 1, so JoinRange reads the offset from argument 2 and the length from
    // argument 3.
    JoinRange(result, argc, args, 1, Arg_GetString(args, 0), "string_join_ext :: argument 1 is not an array",
              "string_join_ext :: index is not within the array bounds.\n");
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RaiseScriptError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    // A single string is passed on as it is, while a single value of another kind goes through the
    // loop and becomes text.
    if (argc == 1 && Value_Kind(&args[0]) == VALUE_STRING) {
        Value_Assign(&result, &args[0]);
        return;
    }
    std::string out;
    for (int32_t i = 0; i < argc; ++i) out += Arg_GetString(args, i);
    SetText(result, out);
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RaiseScriptError("string_concat_ext :: argument 0 is not an array");
        return;
    }
    // The array is argument 0 here, which moves the offset and the length to arguments 1 and 2.
    JoinRange(result, argc, args, 0, "", "string_concat_ext :: argument 0 is not an array", "string_concat_ext :: index is not within the array bounds.\n");
}

// Calls the method once per character with the character and its position. Neither the result nor
// what the method returns is used, so a callback cannot stop the walk by its return value.
void F_StringForeach(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    const RValue* method = argc > 1 ? Arg_GetMethod(args, 1, self, other) : nullptr;
    if (method == nullptr) return;
    const std::vector<const char*> starts = CharStarts(text);
    const int32_t n = int32_t(starts.size()) - 1;
    double position = argc > 2 ? Arg_GetReal(args, 2) : 1;
    const double length = argc > 3 ? Arg_GetReal(args, 3) : n;
    // Same conversion as in F_StringDelete: position 1 and position 0 both mean the first
    // character.
    if (position > 0) position -= 1;
    if (n == 0 || !Range_OffsetInBounds(position, n)) {
        RaiseScriptWarning("string_foreach :: index is not within the string bounds.\n");
        return;
    }
    const ItemRange range = Range_Choose(position, length, n);
    for (int32_t k = 0; k < range.count; ++k) {
        // The range may run downwards, so i and not k picks the character and the position
        // reported.
        const int32_t i = range.At(k);
        RValue call[2];
        Value_InitStringCopy(&call[0], std::string(starts[size_t(i)], starts[size_t(i) + 1]).c_str());
        // The callback may raise.
        const CValueRelease release(&call[0], 1);
        // The script gets the 1-based position in the whole text, not the number of the call.
        Value_InitReal(&call[1], i + 1);
        call[1].flags = 0;
        // Declared inside the loop, so the value returned by each call is let go before the next
        // one.
        ScopedValue discarded;
        Method_CallIfMethod(self, other, discarded.value, *method, 2, call);
    }
}

