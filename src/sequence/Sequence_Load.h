// Reading sequences from the data file ("SEQN", and the sequences sprites
// embed), and binding their event functions once the scripts are known.
//
// Every count, offset, text and key block is checked against the data file
// as it is read: a record that does not fit, or a track whose model is none
// of the sixteen, fails the load with a message naming what was read.
#pragma once

#include <cstdint>

class CSequence;

bool Sequence_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataBase, int64_t fileSize);
// Fills a constructed sequence from the record at `record`; false when the
// record is damaged (Sequence_LoadFailure says how).
bool Sequence_LoadRecord(CSequence* sequence, const uint8_t* record, const uint8_t* dataBase, int64_t fileSize);
// Why the last record failed to load.
const char* Sequence_LoadFailure();
// Game preparation: the sequences' event members and the moments'
// functions from the names the data file gave; always true.
bool Sequence_BindEventFunctions();
