// The game data file as loaded: the data block, the general chunk's record
// and format version, the lists the chunk loop keeps, the string table, the
// chunk-count failure and the debug information beside the file. The
// loaders of every subsystem read through it; the chunk loop
// (runner/Runner_Form.h) fills it.
//
// Strings are u32 offsets from the start of the file to zero-terminated
// texts. Every pointer held here points into the data block or the debug
// block and is cleared with them.
#pragma once

#include <cstddef>
#include <cstdint>

// A tag as it reads from the file: the first character in the lowest byte.
constexpr uint32_t Form_Tag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

inline constexpr const char* kDefaultDisplayName = "Made with Quarnel";

// What the general chunk (GEN8) says of the game.
// The bits of the window flags that the window takes when it is made; the
// display reads the same word as its screen flags (vertical sync, texel
// interpolation, keep-aspect).
inline constexpr uint32_t kWindowFlagFullScreen = 1u << 0;
inline constexpr uint32_t kWindowFlagKeepAspect = 1u << 4;
inline constexpr uint32_t kWindowFlagBorderless = 1u << 5;
inline constexpr uint32_t kWindowFlagAllowResize = 1u << 6;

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
    uint32_t windowFlags; // kWindowFlag* (bit 0 cleared by "-inawindow"), and the display's screen flags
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
// The block whose offsets strings and chunks are read against while it
// loads: [g_FormBase, g_FormEnd).
extern const uint8_t* g_FormBase;
extern const uint8_t* g_FormEnd;

// A string of the data file; null for offset 0 or an offset whose text does
// not end inside the file.
const char* Runner_GetString(uint32_t offset);
// The load error of a chunk whose count says more than its bytes hold
// ("Error on load\n<tag>: <count> <what> do not fit the chunk of <length>
// bytes\n"); always false.
bool Runner_FailChunkCount(const char* tag, uint32_t count, const char* what, uint32_t length);
// True for a pointer into the loaded game data (never freed by its holder).
bool GameData_IsStaticPointer(const void* p);

// The lists the chunk loop keeps: u32 count, then the entries.
struct FormList {
    uint32_t count;
    const uint8_t* entries; // count u32 values
};
extern FormList g_StringTable;    // STRG: string offsets
extern FormList g_GlobalInitList; // GLOB: code-entry indices
extern FormList g_GameEndList;    // QNEN: code-entry indices
extern FormList g_FeatureList;    // FEAT: string offsets
extern FormList g_TexturePageList; // TPAG: texture page entry offsets
// The variable chunk and its length in 32-bit words, for the variable binding.
extern const uint8_t* g_pVariableChunk;
extern uint32_t g_VariableChunkWords;
// The pre-pass found a code chunk.
extern bool g_DataHasCode;

// The ".zbdebug" file beside the game, as read: its block and the lists in it.
struct FormDebugInfo {
    uint8_t* block = nullptr;
    int64_t size = 0;
    uint32_t mapCount = 0;
    const uint8_t* map = nullptr;
    uint32_t recordCount = 0;
    const uint8_t* recordOffsets = nullptr;
    uint32_t scriptCount = 0;
    const uint8_t* scripts = nullptr;
    uint32_t instanceCount = 0;
    const uint8_t* instances = nullptr;
};
extern FormDebugInfo g_FormDebugInfo;

// The debug record of a code index, from the ".zbdebug" file; null for none.
const uint8_t* Runner_GetDebugRecord(int32_t codeIndex);
// The debug table of a code index: its record is a u32 word count and the
// words (8-byte entries of code offset and source position). False when
// there is none or it runs past the debug file.
bool Runner_GetDebugTable(int32_t codeIndex, const uint8_t** words, uint32_t* bytes);
// The source text of a code index: the debug script list is a u32 count and
// one u32 text offset per code index. Null for none.
const char* Runner_GetDebugSource(int32_t codeIndex);
// The name of the debug information's instance n: the instance list is a
// u32 count and one u32 text offset per placed instance, in the order the
// debugger numbers them. Null for none.
const char* Runner_GetDebugInstanceName(uint32_t n);
