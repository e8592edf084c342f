// UTF-8 code points, one at a time.
#pragma once

#include <cstdint>

// Writes the code point's UTF-8 bytes into out (room for 4) and answers how
// many were written; code points above 0x10FFFF are written as U+FFFD.
int UTF8_Encode(uint32_t codePoint, char* out);
// Reads one code point at *text and moves *text past it. A byte that starts
// no valid sequence is taken as the code point of that byte, so no input is
// ever lost or read past its terminator.
uint32_t UTF8_Decode(const char** text);
