// The table of the ten best scores, kept in "hiscore.dat" of the save area.
//
// Invariant: the entries are in descending order of score, a new score
// going below the equal ones; a stored name is at most 256 bytes (cut at a
// UTF-8 character boundary), the most the file's reader takes.
//
// "hiscore.dat" (little-endian): "HISC", the s32 file length, then ten
// entries of an s32 name length L (0: no name), L bytes, 0xF0 padding to a
// multiple of four, and the s32 score.
#pragma once

#include <cstdint>

inline constexpr int32_t kHighScoreCount = 10;
inline constexpr int32_t kHighScoreMaxName = 256;

// Every entry the default name and score 0; the changed flag stays as it is.
void HighScore_Reset();
void HighScore_Clear();
// A missing, short or foreign file leaves the table as it is. Clears the
// changed flag always.
void HighScore_Load();
// Writes the table when it changed; clears the changed flag always.
void HighScore_Save();
void HighScore_Add(const char* name, int32_t score);
// Entries 0..9; *out is the stored name (null for none), owned by the table.
void HighScore_GetName(const char** out, int32_t i);
int32_t HighScore_GetScore(int32_t i);
