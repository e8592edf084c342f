// The command line: the banner, the tokens and every option's effect.
//
// Invariants: a token holds at most kMaxTokenLength bytes and the argument
// list at most kMaxArguments tokens; what lies beyond either bound is
// dropped with a line on the release console, never written past a buffer.
#pragma once

#include <cstdint>

inline constexpr int32_t kTokenBufferSize = 4096;
inline constexpr int32_t kMaxTokenLength = kTokenBufferSize - 1;
inline constexpr int32_t kMaxArguments = 100;

// Prints the banner, clears the per-run settings and the argument list, and
// parses the UTF-8 command line (null for none). Options are whole tokens,
// compared case-sensitively; an option's argument is the next token (empty
// at the end of the line). Other tokens, the program path first, are only
// kept in the argument list.
void Run_ParseCommandLine(const char* commandLine);

// The argument list the script parameter built-ins read.
int32_t Param_GetCount();
// Token n; null when n is outside the list.
const char* Param_GetString(int32_t n);
