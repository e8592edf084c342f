// The buffer-based input recorder behind debug_input_record, debug_input_save
// and debug_input_playback: a header (magic, the random generator's state,
// flags, name) and one record per frame of the devices and keys the flags
// ask for, compressed with zlib on disk.
//
// Invariant: at most one of recording and playing is on; a refused call
// prints its line and leaves the recorder as it was.
#pragma once

#include <cstdint>

// Flag bits of a recording.
constexpr int32_t kRecordMouse = 1;       // device 0
constexpr int32_t kRecordAllDevices = 2;  // devices 0..9, over bit 0
constexpr int32_t kRecordKeyboard = 4;

void InputRecorder_Record(int32_t flags);
void InputRecorder_Save(const char* fileName);
void InputRecorder_Playback(const char* fileName);
// Per frame from IO_Update: records the frame while recording, else plays
// the next one while playing.
void InputRecorder_Update();
// Forgets every buffer and flag (shutdown).
void InputRecorder_Reset();
