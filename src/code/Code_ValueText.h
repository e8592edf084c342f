// The text form of script values, used by string building, printing and
// every error message that shows a value.
//
// Containers print their elements through the same routine. The visited set
// holds the arrays' records and the structs being printed right now, so a
// container met again inside itself prints a recursion warning instead of
// recursing for ever; g_TextNesting counts the open containers, and strings
// inside a container print in double quotes. Both are main-thread state.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Nesting depth of array and struct printing.
extern int32_t g_TextNesting;

// A growing text; `length` counts the bytes written, not the terminator.
struct TextBuilder {
    char* data;
    int32_t capacity;
    int32_t length;
};

// The write position data + length after making room for n more bytes and
// a terminator.
char* TextBuilder_Reserve(TextBuilder* builder, int32_t n);
void TextBuilder_AppendValue(TextBuilder* builder, const RValue* v);
void TextBuilder_AppendText(TextBuilder* builder, const char* text, int32_t length);
// Frees the data and zeroes the fields.
void TextBuilder_Free(TextBuilder* builder);
// The text so far; "" for an empty builder.
const char* TextBuilder_Text(const TextBuilder* builder);

// The caller-owned buffer convention: a write cursor, the buffer start and
// its capacity. The buffer stays terminated at the cursor; when a text does
// not fit it is reallocated to max(2 x capacity, needed + 1) bytes.
void Value_ToText(char** cursor, char** buffer, int32_t* capacity, const RValue* v);
void String_AppendText(char** cursor, char** buffer, int32_t* capacity, const char* text);

// Uncleared text blocks from the memory manager.
char* String_AllocBuffer(int32_t size);
char* String_ReallocBuffer(char* block, int32_t size);
// The offset of the terminator within max bytes, or max when there is none.
int32_t String_BoundedLength(const char* text, int32_t max);
const char* String_GetEmpty();

// The containers being printed, sorted by address.
int32_t VisitedSet_Add(const void* address);
bool VisitedSet_Contains(const void* address);
// Prints "This should not happen\n" on the debug console when the address
// is not in the set.
void VisitedSet_Remove(int32_t position, const void* address);
