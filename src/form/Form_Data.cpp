/*
 * Holds the loaded game data's global state and the bounds-checked reads over it. Text lookups
 * turn a file offset into a pointer only after proving that the text ends inside its block. Debug
 * lookups go from an index through a list of offsets to a place in the debug block. Results point
 * into those blocks without copying, so they last only as long as the blocks do.
 */
#include "form/Form_Data.h"

#include <cstring>

#include "base/DataSpan.h"
#include "code/Code_Error.h"

GeneralInfo g_GeneralInfo;

const char* GeneralInfo_GetDisplayName()
{
    const char* name = g_GeneralInfo.displayName;
    // A null name and an empty one both give the default.
    return name != nullptr && *name != 0 ? name : kDefaultDisplayName;
}
int32_t g_FormatVersion = 0;
uint8_t* g_pGameFileBuffer = nullptr;
int64_t g_GameFileLength = 0;
const uint8_t* g_FormBase = nullptr;
const uint8_t* g_FormEnd = nullptr;
FormList g_StringTable;
FormList g_GlobalInitList;
FormList g_GameEndList;
FormList g_FeatureList;
FormList g_TexturePageList;
const uint8_t* g_pVariableChunk = nullptr;
uint32_t g_VariableChunkWords = 0;
bool g_DataHasCode = false;
FormDebugInfo g_FormDebugInfo;

bool Runner_FailChunkCount(const char* tag, uint32_t count, const char* what, uint32_t length)
{
    Error_FailLoad("Error on load\n%s: %u %s do not fit the chunk of %u bytes\n", tag, count, what, length);
    return false;
}

const char* Runner_GetString(uint32_t offset)
{
    // Until g_FormBase is set, every offset gives null.
    if (offset == 0 || g_FormBase == nullptr || g_FormBase + offset >= g_FormEnd) return nullptr;
    const char* text = reinterpret_cast<const char*>(g_FormBase + offset);
    // The search stops at g_FormEnd, so an unterminated text at the end of the data gives null
    // instead of being read past it.
    return std::memchr(text, 0, size_t(g_FormEnd - (g_FormBase + offset))) != nullptr ? text : nullptr;
}

bool GameData_IsStaticPointer(const void* p)
{
    const auto* at = static_cast<const uint8_t*>(p);
    return g_pGameFileBuffer != nullptr && at >= g_pGameFileBuffer && at < g_pGameFileBuffer + g_GameFileLength;
}

const uint8_t* Runner_GetDebugRecord(int32_t codeIndex)
{
    // Two tables are chained: code index 3 reads the map at byte 12, and if that holds 5, the
    // record's offset is read at byte 20 of recordOffsets. Only the record's start is checked
    // against the block's size, not its length.
    if (g_FormDebugInfo.map == nullptr || codeIndex < 0 || uint32_t(codeIndex) >= g_FormDebugInfo.mapCount) return nullptr;
    const uint32_t record = ReadU32(g_FormDebugInfo.map + 4 * codeIndex);
    if (g_FormDebugInfo.recordOffsets == nullptr || record >= g_FormDebugInfo.recordCount) return nullptr;
    const uint32_t offset = ReadU32(g_FormDebugInfo.recordOffsets + 4 * record);
    if (offset == 0 || int64_t(offset) >= g_FormDebugInfo.size) return nullptr;
    return g_FormDebugInfo.block + offset;
}

bool Runner_GetDebugTable(int32_t codeIndex, const uint8_t** words, uint32_t* bytes)
{
    const uint8_t* record = Runner_GetDebugRecord(codeIndex);
    // The entries are read as 32-bit fields in place.
    if (record == nullptr || (record - g_FormDebugInfo.block) % 4 != 0) return false;
    // Bytes left after the count word; negative means the count itself does not fit. With size 100
    // and a record at 80, 16 bytes remain, so a count of 4 passes and 5 fails.
    const int64_t left = g_FormDebugInfo.size - (record - g_FormDebugInfo.block) - 4;
    if (left < 0) return false;
    const uint32_t count = ReadU32(record);
    // Widened to 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass. The outputs are written only once this holds.
    if (int64_t(count) * 4 > left) return false;
    *words = record + 4;
    *bytes = count * 4;
    return true;
}

namespace {

// Entry n of a debug list of text offsets, when the text ends inside the
// debug file.
const char* DebugListText(const uint8_t* list, uint32_t count, uint32_t n)
{
    if (list == nullptr || n >= count) return nullptr;
    const uint32_t offset = ReadU32(list + 4 * size_t(n));
    // Offset 0 marks an entry without text.
    if (offset == 0 || int64_t(offset) >= g_FormDebugInfo.size) return nullptr;
    const char* text = reinterpret_cast<const char*>(g_FormDebugInfo.block + offset);
    return std::memchr(text, 0, size_t(g_FormDebugInfo.size - offset)) != nullptr ? text : nullptr;
}

} // namespace

const char* Runner_GetDebugSource(int32_t codeIndex)
{
    if (codeIndex < 0) return nullptr;
    return DebugListText(g_FormDebugInfo.scripts, g_FormDebugInfo.scriptCount, uint32_t(codeIndex));
}

const char* Runner_GetDebugInstanceName(uint32_t n) { return DebugListText(g_FormDebugInfo.instances, g_FormDebugInfo.instanceCount, n); }
