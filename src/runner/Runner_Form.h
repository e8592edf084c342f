// The game data file: finding and reading it (with "options.ini" and the
// ".zbdebug" debug information beside it), the pre-pass that takes what the
// window needs, and the chunk loop that hands every chunk to its reader.
//
// The container: "FORM", a u32 length L of everything after it, then chunks
// {u32 tag, u32 length N, N bytes} back to back; the file is valid only when
// its size is exactly L + 8. Strings are u32 offsets from the start of the
// file to zero-terminated texts.
//
// Invariants:
//   - the data block is one writable allocation that lives from the load to
//     the release at shutdown; every pointer this module hands out (general
//     chunk, kept chunks, string texts) points into it and is cleared with it;
//   - a chunk is only ever read inside the data block: chunks whose length
//     runs past the end of the file end the walk;
//   - a chunk whose reader is not part of this build is kept (tag, data,
//     length) for that reader; only a tag that no reader knows fails the load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code/CompiledModule.h"
#include "form/Form_Data.h"

class IniFile;

// The open "options.ini", or null.
extern IniFile* g_pOptionsIni;
// From "options.ini", section "DEFAULT".
extern bool g_DebugFlag;
extern int32_t g_OrientationFlags[4]; // landscape, flipped, portrait, flipped

// The module that fills the compiled-module record; null in interpreted mode.
void Runner_SetCompiledModuleFill(CompiledModuleFillFn fill);

// Finds the game file, reads it into memory with its "options.ini" and debug
// information. Ends the process with exit code 1 when there is no data.
void RunnerLoadGame();
// The pre-pass (start-up step "Get Resolution"): strings, the general chunk,
// variables (bound to the code chunk's references), extensions, and the
// registration of every built-in. False when the size check fails (the
// runtime error is raised), the window size is damaged or a variable does
// not bind: the game must not start.
bool Runner_PrePass(uint8_t* data, int64_t size);
// The general chunk's window size: false, with the load failure reported
// naming the side and its value, when a side is zero or less or, with
// largest above zero, past largest.
bool Runner_CheckWindowSize(int32_t largest);
// The chunk loop: false when the data is missing, a chunk's tag is unknown,
// a chunk runs past the end, or a reader or the compiled module's binding
// failed.
bool LoadGameData(uint8_t* data, int64_t size);
// Frees the data block, the debug information, the options file and the
// compiled-module record, and forgets every pointer into them.
void Runner_ReleaseGameData();

// A chunk kept for a reader that is not part of this build (the last one of
// the tag); false when there is none.
bool Runner_FindKeptChunk(uint32_t tag, const uint8_t** data, uint32_t* length);

// Renumbers the instructions of a code chunk older than bytecode 15 to the
// current opcodes (the chunk loop does it for CODE).
void Code_ConvertOldBytecode(uint8_t* chunk, uint32_t length, uint8_t* file, int64_t fileSize);

