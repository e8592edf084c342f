/*
 * Collects the runner's settings from an options INI and from the OPTN chunk and hands them to the
 * subsystems that use them. Options_LoadChunk checks the chunk, spreads its flag bits over globals
 * and setter calls, and then reads the constants in two passes: the first applies those the
 * runtime consumes and counts the rest, the second copies the rest into g_OptionChunk.
 * Option_ReadWindowsSection fills in INI values, mostly where g_Options does not already hold a
 * choice. Both paths parse numbers with Option_ReadInteger and both can write g_SleepMargin, so
 * the later one wins.
 */
#include "option/Option_Main.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "font/Font_Main.h"
#include "code/Code_NumberText.h"
#include "code/Code_Value.h"
#include "support/Support_Json.h"
#include "graphics/Graphics_DrawState.h"
#include "io/IO_Main.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"
#include "sound/Audio_Main.h"

OptionSettings g_Options;
bool g_StorePlatformMode = false;
int32_t g_SleepMargin = kDefaultSleepMargin;
OptionChunkSettings g_OptionChunk;
bool g_CollisionCompatMode = false;

namespace {

constexpr uint32_t kOptionChunkVersion = 2;
// The constants follow a fixed 64-byte header whose last four bytes, at 60, hold their count.
constexpr uint32_t kConstantsAt = 64;

uint32_t ChunkU32(const uint8_t* data, uint32_t offset)
{
    uint32_t value;
    // Copied bytewise because the offset need not be aligned for a 32-bit read.
    std::memcpy(&value, data + offset, 4);
    return value;
}

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The flags other subsystems read as globals of their own.
void ApplyOptionFlags(uint64_t flags)
{
    g_ArrayCopyOnWrite = (flags & kOptionArrayCopyOnWrite) != 0;
    // The flags with Old in their name are tested against 0: setting one switches the newer
    // behaviour off, and a clear bit switches it on.
    g_StrictNumberParsing = (flags & kOptionOldNumberConversion) == 0;
    g_MethodCallerAsOther = (flags & kOptionOldMethodCall) == 0;
    g_ErrorsAlwaysFatal = (flags & kOptionErrorsAbort) != 0;
    g_CollisionCompatMode = (flags & kOptionCollisionCompat) != 0;
    Draw_SetPrimitiveOffset((flags & kOptionPrimitiveOffsetsOne) != 0);
    g_JsonStrict = (flags & kOptionOldJsonParser) == 0;
    Audio_SetThrowOnError((flags & kOptionOldAudioErrors) == 0);
    g_InputState.directCursor = (flags & kOptionDirectCursor) != 0;
}

// First pass: the two constants the runtime consumes; answers how many are
// left to keep.
int32_t ReadConsumedConstants(const uint8_t* pairs, int32_t count)
{
    int32_t kept = count;
    for (int32_t i = 0; i < count; ++i) {
        // Each pair is 8 bytes: the string reference of the name, then that of the value.
        const char* name = TextOrEmpty(Runner_GetString(ChunkU32(pairs, 8 * i)));
        const char* value = TextOrEmpty(Runner_GetString(ChunkU32(pairs, 8 * i + 4)));
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            g_SleepMargin = Option_ReadInteger(value);
            --kept;
        } else if (std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 lets the prefix choose the number system: "0x10" gives 16, "010" gives 8 and
            // "10" gives 10.
            g_OptionChunk.drawColour = uint32_t(std::strtoul(value, nullptr, 0));
            g_OptionChunk.drawColourSet = true;
            Draw_SetDefaultColour(g_OptionChunk.drawColour);
            --kept;
        }
    }
    return kept;
}

bool ReadVersionConstant(const char* name, const char* value)
{
    static const char* const kVersionNames[4] = {"@@VersionMajor", "@@VersionMinor", "@@VersionBuild", "@@VersionRevision"};
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(name, kVersionNames[i]) != 0) continue;
        g_OptionChunk.version[i] = Option_ReadInteger(value);
        // True tells the caller that the constant is used up and must not be stored as well.
        return true;
    }
    return false;
}

void ReadConstants(const uint8_t* pairs, int32_t count)
{
    const int32_t kept = ReadConsumedConstants(pairs, count);
    // Drops the constants of an earlier load before the pointers are overwritten. The values the
    // first pass has just stored are not affected.
    Options_FreeChunk();
    if (kept <= 0) return;
    // kept still includes the version constants, so some slots may stay unused. Of 10 constants
    // with one sleep margin and four version numbers, 9 slots are allocated and 5 filled;
    // constantCount is the number to go by.
    g_OptionChunk.constantNames = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(kept)));
    g_OptionChunk.constantValues = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(kept)));
    for (int32_t i = 0; i < count && g_OptionChunk.constantCount < kept; ++i) {
        const char* name = TextOrEmpty(Runner_GetString(ChunkU32(pairs, 8 * i)));
        const char* value = TextOrEmpty(Runner_GetString(ChunkU32(pairs, 8 * i + 4)));
        if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0) continue;
        if (ReadVersionConstant(name, value)) continue;
        g_OptionChunk.constantNames[g_OptionChunk.constantCount] = MemoryManager_StrDup(name);
        g_OptionChunk.constantValues[g_OptionChunk.constantCount] = MemoryManager_StrDup(value);
        ++g_OptionChunk.constantCount;
    }
}

} // namespace

// Reads an optional sign and then digits up to the first other character: "12px" gives 12, while
// "" and " 5" give 0, as leading spaces are not skipped.
int32_t Option_ReadInteger(const char* text)
{
    if (text == nullptr) return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Saturate rather than wrap on absurdly long numbers.
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void Option_ReadWindowsSection(const IOptionsIni& ini, PreGraphicsLoader loader)
{
    // The two PreGraphics keys are looked up in every section, whereas the settings below come
    // from the Windows section alone.
    for (int32_t i = 0; i < ini.SectionCount(); ++i) {
        const char* section = ini.SectionName(i);
        const char* file = ini.FindKey(section, "PreGraphicsInitFile");
        if (file == nullptr || loader == nullptr) continue;
        const char* argument = ini.FindKey(section, "PreGraphicsInitArg");
        loader(file, "PreGraphicsInitialisation", argument != nullptr ? argument : "");
    }
    if (!g_Options.multiVB && !g_Options.noVB) {
        const char* method = ini.FindKey("Windows", "VertexBufferMethod");
        const int32_t value = Option_ReadInteger(method);
        // The null test is needed because a missing key also reads as 0, which is an accepted
        // method.
        if (method != nullptr && value >= 0 && value <= 2) g_Options.vertexBufferMethod = value;
    }
    if (!g_Options.manualVSync) {
        if (const char* sync = ini.FindKey("Windows", "AlternateSyncMethod")) g_Options.alternateSync = Option_ReadInteger(sync) != 0;
    }
    if (const char* key = ini.FindKey("Windows", "SecureMapKey")) {
        MEM_FREE(g_Options.secureMapKey);
        g_Options.secureMapKey = MemoryManager_StrDup(key);
    }
    if (!g_Options.fontsDirGiven) {
        if (const char* folder = ini.FindKey("Windows", "FontsDirectory")) Font_SetSystemFolder(folder);
    }
    if (!g_Options.sleepMarginGiven) {
        if (const char* margin = ini.FindKey("Windows", "SleepMargin")) {
            const int32_t value = Option_ReadInteger(margin);
            // A negative margin, or text that is no number, becomes 0.
            g_SleepMargin = value > 0 ? value : 0;
        }
    }
}

bool Options_LoadChunk(const uint8_t* data, uint32_t length)
{
    if (length < kConstantsAt) return true;
    // A chunk without the top bit in its first word, or with another version, is skipped and still
    // counts as success, leaving the settings as they were.
    if (int32_t(ChunkU32(data, 0)) >= 0 || ChunkU32(data, 4) != kOptionChunkVersion) return true;
    const uint32_t count = ChunkU32(data, 60);
    // Dividing avoids overflow in 8 * count: a chunk of 80 bytes has room for (80 - 64) / 8 = 2
    // constants. This check is what lets ReadConstants read its pairs without checking bounds.
    if (count > (length - kConstantsAt) / 8) return Runner_FailChunkCount("OPTN", count, "constants", length);
    uint64_t flags = uint64_t(ChunkU32(data, 8)) | uint64_t(ChunkU32(data, 12)) << 32;
    // Settings in g_Options override the chunk, and the bits are removed before flags is stored,
    // so later readers of g_OptionChunk.flags see the result.
    if (g_Options.inAWindow) flags &= ~kOptionFullScreen;
    if (g_Options.wallpaper) flags &= ~kOptionFileAccessOutside;
    g_OptionChunk.flags = flags;
    ApplyOptionFlags(flags);
    // Keeps the low 24 bits and forces the top byte to FF: 0x00123456 becomes 0xFF123456.
    g_OptionChunk.windowColour = (ChunkU32(data, 20) & 0xFFFFFF) | 0xFF000000u;
    ReadConstants(data + kConstantsAt, int32_t(count));
    return true;
}

// Releases just the constants; flags, colours and version numbers stay.
void Options_FreeChunk()
{
    for (int32_t i = 0; i < g_OptionChunk.constantCount; ++i) {
        MEM_FREE(g_OptionChunk.constantNames[i]);
        MEM_FREE(g_OptionChunk.constantValues[i]);
    }
    MEM_FREE(g_OptionChunk.constantNames);
    MEM_FREE(g_OptionChunk.constantValues);
    // With null pointers and a count of 0, a second call finds no strings to free, and
    // ReadConstants can count up from 0.
    g_OptionChunk.constantNames = g_OptionChunk.constantValues = nullptr;
    g_OptionChunk.constantCount = 0;
}
