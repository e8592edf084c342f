// Base64 text of bytes and back: the standard alphabet and "=" fill of
// RFC 4648, no line breaks. Callers size the output themselves.
#pragma once

#include <cstdint>

// Writes 4 x ceil(count / 3) characters and a zero byte. A buffer too small
// for both raises "base64_encode:: error too small a buffer passed in to
// base64_encode, encoded size %d, buffer size %d\n", writes nothing and
// answers false.
bool Base64_Encode(const uint8_t* bytes, int32_t count, char* out, int32_t size);
// The number of bytes Base64_Decode produces for the text.
int32_t Base64_DecodedLength(const char* text);
// Decodes up to the first "=", the first character outside the alphabet or
// the end. Never writes past `size` bytes; with `terminate` one byte stays
// free for the zero byte that ends the output.
void Base64_Decode(const char* text, int32_t size, uint8_t* out, bool terminate);
