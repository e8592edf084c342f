// UTF-8 text as the engine reads it: zero-terminated bytes where a character
// is found by its lead byte alone, without validation:
//   - below 0x80: one byte;
//   - 11110xxx (0xF0..0xF7): four bytes;
//   - otherwise bit 0x20 set: three bytes;
//   - otherwise: two bytes.
// Continuation bytes give their low six bits whatever their top bits, so
// stray, overlong and surrogate forms decode to something and never fail.
// Invariant: no routine steps past the terminating zero, even when a lead
// byte promises more bytes than the text holds.
#pragma once

#include <cstdint>

// The write position in a caller-owned buffer (room for 4 bytes a character).
struct UTF8Cursor {
    char* position;
};

// The code point at *text; *text moves past it (past the terminator by one
// byte when it is the terminator).
uint32_t UTF8_DecodeChar(const char** text);
uint32_t UTF8_PeekChar(const char* text);
// The start of the next character; never past the terminator (the
// terminator itself stays where it is).
const char* UTF8_Next(const char* text);
// Code points up to U+FFFF mapped through the wide-character case tables of
// the start-up locale; others unchanged.
uint32_t UTF8_ToLower(uint32_t codePoint);
uint32_t UTF8_ToUpper(uint32_t codePoint);
// 1 to 4 bytes; code point 0 writes one zero byte. Nothing is refused: bits
// above bit 20 are dropped.
void UTF8_EncodeChar(UTF8Cursor* cursor, uint32_t codePoint);
int UTF8_EncodeToBuffer(char* out, uint32_t codePoint);
// Characters: the bytes less the continuation bytes.
int32_t UTF8_Length(const char* text);
// The last character equal to one of the two ASCII characters, or null.
const char* UTF8_FindLastOf(const char* text, char c1, char c2);
// Code point by code point; the first difference a - b, or 0 when n code
// points were equal or both texts ended together (n below 1 counts as 1).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// As a whole-text compare after lower-casing each code point up to U+FFFF.
int32_t UTF8_CompareNoCase(const char* a, const char* b);
bool UTF8_IsWhitespace(const char* text);

// The engine's text of format with {0} .. {N-1} replaced by the argument
// texts everywhere; higher numbers and malformed braces stay. With escapes
// "{{" and "}}" give one brace; without them they stay as they are. An
// argument's own text is never rescanned.
// The result is a new block from the memory manager (never null).
char* String_ExpandPlaceholders(const char* format, const char* const* arguments, int32_t count, bool escapes);
