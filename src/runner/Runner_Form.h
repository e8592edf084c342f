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

class IniFile;

// A tag as it reads from the file: the first character in the lowest byte.
constexpr uint32_t Form_Tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

inline constexpr const char* kDefaultDisplayName = "Made with Quarnel";

// What the general chunk (GEN8) says of the game.
struct GeneralInfo {
    const uint8_t* chunk; // null before a general chunk was seen
    uint32_t length;
    bool read; // the chunk loop has read it
    uint8_t debugOff;
    int32_t bytecodeVersion;
    bool newFormat; // bytecode 15 or later
    const char* configName;
    const char* gameName;
    const char* displayName;
    int32_t gameId;
    uint8_t identifier[16];
    uint32_t lastObjectId; // base of new instance ids
    uint32_t lastTileId;   // base of new tile ids
    uint32_t infoFlags;    // the whole window and info flags word
    bool roamingSaveArea;  // bit 13
    bool extensionFlag;    // bit 16
    uint64_t targetFlags;
    uint64_t functionUsageFlags;
    int32_t windowWidth;
    int32_t windowHeight;
    uint32_t windowFlags; // bit 0 full screen (cleared by "-inawindow")
    uint32_t roomOrderCount;
    const uint8_t* roomOrder; // roomOrderCount u32 room indices
    bool hasGameSpeed;        // bytecode 14 or later
    float gameSpeed;
};
extern GeneralInfo g_GeneralInfo;
// The display name, "Made with Quarnel" when the data gives none.
const char* GeneralInfo_GetDisplayName();
// The general chunk's bytecode version (the chunk's byte 1).
extern int32_t g_FormatVersion;

// The loaded data block and its size; null before the load.
extern uint8_t* g_pGameFileBuffer;
extern int64_t g_GameFileLength;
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
// runtime error is raised) or a variable does not bind: the game must not
// start.
bool Runner_PrePass(uint8_t* data, int64_t size);
// The chunk loop: false when the data is missing, a chunk's tag is unknown,
// a chunk runs past the end, or a reader or the compiled module's binding
// failed.
bool LoadGameData(uint8_t* data, int64_t size);
// Frees the data block, the debug information, the options file and the
// compiled-module record, and forgets every pointer into them.
void Runner_ReleaseGameData();

// A string of the data file; null for offset 0 or an offset whose text does
// not end inside the file.
const char* Runner_GetString(uint32_t offset);
// The load error of a chunk whose count says more than its bytes hold
// ("Error on load\n<tag>: <count> <what> do not fit the chunk of <length>
// bytes\n"); always false.
bool Runner_FailChunkCount(const char* tag, uint32_t count, const char* what, uint32_t length);
// True for a pointer into the loaded game data (never freed by its holder).
bool GameData_IsStaticPointer(const void* p);

// A chunk kept for a reader that is not part of this build (the last one of
// the tag); false when there is none.
bool Runner_FindKeptChunk(uint32_t tag, const uint8_t** data, uint32_t* length);

// The lists the chunk loop keeps: u32 count, then the entries.
struct FormList {
    uint32_t count;
    const uint8_t* entries; // count u32 values
};
extern FormList g_StringTable;    // STRG: string offsets
extern FormList g_GlobalInitList; // GLOB: code-entry indices
extern FormList g_GameEndList;    // QNEN: code-entry indices
extern FormList g_FeatureList;    // FEAT: string offsets
extern const uint8_t* g_pTexturePageChunk; // TPAG, for the texture pages
// The variable chunk and its length in 32-bit words, for the variable binding.
extern const uint8_t* g_pVariableChunk;
extern uint32_t g_VariableChunkWords;
// The pre-pass found a code chunk.
extern bool g_DataHasCode;

// Renumbers the instructions of a code chunk older than bytecode 15 to the
// current opcodes (the chunk loop does it for CODE).
void Code_ConvertOldBytecode(uint8_t* chunk, uint32_t length, uint8_t* file, int64_t fileSize);

// The debug record of a code index, from the ".zbdebug" file; null for none.
const uint8_t* Runner_GetDebugRecord(int32_t codeIndex);
// The debug table of a code index: its record is a u32 word count and the
// words (8-byte entries of code offset and source position). False when
// there is none or it runs past the debug file.
bool Runner_GetDebugTable(int32_t codeIndex, const uint8_t** words, uint32_t* bytes);
// The source text of a code index: the debug script list is a u32 count and
// one u32 text offset per code index. Null for none.
const char* Runner_GetDebugSource(int32_t codeIndex);
// The debug information's instance records; null for none.
const uint8_t* Runner_GetDebugInstances();
