// The overlay console's command runner and what it borrows from the
// built-in families (installed at their registration: the overlay sits
// below them).
#pragma once

#include <cstdint>

struct RValue;

// Runs one console line of `count` words (count >= 1). Output goes to the
// engine console unless quiet; an unknown word is reported either way.
void DebugOverlay_RunCommand(int32_t count, char** words, bool quiet);

// out = a reference to the asset of that name; false when none has it.
using DebugAssetLookup = bool (*)(const char* name, RValue* out);
void DebugConsole_SetAssetLookup(DebugAssetLookup lookup);

// Completion order: names beginning with the word, then shorter, then
// byte order.
void DebugConsole_SortCandidates(const char** names, int32_t count, const char* word);
