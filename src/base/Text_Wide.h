// Narrow copies of 16-bit wide texts (the front end's command line and
// window texts).
#pragma once

// A new zero-terminated text from the memory manager whose byte k is the
// low byte of character k: no code-page conversion is made.
char* Text_WideToNarrow(const char16_t* wide);
