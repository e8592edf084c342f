// Input recording and playback: a raw record file named on the command line
// ("-record" / "-playback"), one fixed-size record of the visible input
// state per frame, no header.
//
// Invariant: once playback from a file has started, the live input never
// reaches the visible state again in this run, not even after the file
// ends; only the records do.
#pragma once

#include <cstdint>

// One frame of the record file, little-endian, field by field.
constexpr int32_t kRecordFrameSize = 5138;

// Opens the file the options name (playback wins over recording); a file
// that cannot be opened leaves that mechanism off.
void IO_OpenRecordFile();
void IO_CloseRecordFile();
// Whether the visible input comes from a playback file this run.
bool IO_PlayingRecordFile();
// Fills the visible state from the next record; nothing at the end.
void IO_ReadRecordFrame();
// Appends the visible state as one record and flushes (recording only).
void IO_WriteRecordFrame();
