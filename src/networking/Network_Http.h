// The few HTTP/1.1 pieces of the WebSocket upgrade: where a head ends and
// what its header lines say. Every read stays within its line; names and
// tokens compare without case, as HTTP asks.
#pragma once

#include <cstdint>

// The size of the head up to and including its "\r\n\r\n", or -1 when it
// has not ended within `length` bytes.
int64_t Http_HeadSize(const uint8_t* data, int64_t length);
// The value of the first header line called `name` (after the start line),
// blanks around it left out; false when there is none.
bool Http_FindHeader(const char* head, int64_t length, const char* name, const char** value, int64_t* valueLength);
// Whether a comma-separated value lists the token.
bool Http_HasToken(const char* value, int64_t length, const char* token);
// Whether the value begins with the text (without case).
bool Http_StartsWith(const char* value, int64_t length, const char* text);
