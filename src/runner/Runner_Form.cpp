#include "base/DataSpan.h"
#include "debug/DebugOverlay.h"
#include "debug/Debug_Main.h"
#include "runner/Runner_Form.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Chunk.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/Code_Variable.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_Native.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Exec.h"
#include "background/Background_Main.h"
#include "io/IniFile.h"
#include "io/LoadSave.h"
#include "font/Font_Main.h"
#include "graphics/Graphics_Text.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Load.h"
#include "sprite/Sprite_Main.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/Graphics_Views.h"
#include "object/Object_Class.h"
#include "object/TimeLine_Main.h"
#include "option/Option_Main.h"
#include "run/Run_Builtins.h"
#include "particle/Particle_Assets.h"
#include "particle/Particle_Main.h"
#include "path/Path_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "run/Run_Globals.h"
#include "room/Room_Main.h"
#include "shader/Effect_Definition.h"
#include "shader/Shader_Main.h"
#include "run/Run_Main.h"
#include "language/Language_Manager.h"
#include "io/Paths.h"
#include "script/Script_Main.h"
#include "sound/Audio_Assets.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_StaticState.h"
#include "tags/TagManager.h"
#include "variable/Variable_BuiltIn.h"
#include "uilayer/UILayer_Main.h"

IniFile* g_pOptionsIni = nullptr;
bool g_DebugFlag = false;
int32_t g_OrientationFlags[4] = {};

namespace {

constexpr uint32_t kAudioDebugFlags = 0x40000002;

CompiledModuleFillFn s_moduleFill = nullptr;

struct KeptChunk {
    uint32_t tag;
    const uint8_t* data;
    uint32_t length;
};
std::vector<KeptChunk> s_keptChunks;

// Why the ".zbdebug" file beside the game was refused (empty: it was not):
// it is read before the data file, so the load fails once that starts.
std::string s_debugDamage;

// A field of a chunk; 0 when the chunk is too short to hold it.
uint32_t FieldU32(const uint8_t* chunk, uint32_t length, uint32_t offset)
{
    return offset + 4 <= length ? ReadU32(chunk + offset) : 0;
}

uint64_t FieldU64(const uint8_t* chunk, uint32_t length, uint32_t offset)
{
    return uint64_t(FieldU32(chunk, length, offset)) | uint64_t(FieldU32(chunk, length, offset + 4)) << 32;
}

std::string TagText(uint32_t tag)
{
    char text[5];
    std::memcpy(text, &tag, 4);
    text[4] = '\0';
    return text;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The whole file in one writable block of the memory manager; null when it
// cannot be read. Only a regular file is read: a folder opens too, and its
// end lies at the largest offset there is.
uint8_t* ReadWholeFile(const std::string& path, int64_t* size)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    uint8_t* block = nullptr;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            block = static_cast<uint8_t*>(MEM_ALLOC(size_t(length) + 1));
            if (std::fread(block, 1, size_t(length), file) == size_t(length)) {
                *size = length;
            } else {
                MEM_FREE(block);
                block = nullptr;
            }
        }
    }
    std::fclose(file);
    return block;
}

// Walks the chunks of a container from offset 8; each visit gets the tag,
// the data and the length. Stops, answering false, at a chunk that runs past
// the end.
template <typename Visit>
bool WalkChunks(const uint8_t* block, int64_t size, Visit visit)
{
    int64_t at = 8;
    while (at + 8 <= size) {
        const uint32_t tag = ReadU32(block + at);
        const uint32_t length = ReadU32(block + at + 4);
        if (int64_t(length) > size - at - 8) {
            g_DebugConsole.Output("Chunk %s:%u runs past the end of the file\n", TagText(tag).c_str(), length);
            return false;
        }
        visit(tag, block + at + 8, length);
        at += 8 + int64_t(length);
    }
    return true;
}

bool SizeMatches(const uint8_t* block, int64_t size) { return size >= 8 && int64_t(ReadU32(block + 4)) + 8 == size; }

bool IsGeneralTag(uint32_t tag) { return tag == Form_Tag("GEN7") || tag == Form_Tag("GEN8") || tag == Form_Tag("GENL"); }

// Each reader fills its tables once; a second chunk of one kind would load
// over the first and lose what it holds. The three tags of the general
// chunk are one kind: each is read as the general chunk.
class ChunkKindsSeen {
public:
    // False, with the load error, for a kind seen before.
    bool First(uint32_t tag)
    {
        for (const uint32_t seen : m_seen) {
            if (seen == tag) {
                Error_FailLoad("Error on load\n%s: the chunk appears twice in the data file\n", TagText(tag).c_str());
                return false;
            }
            if (IsGeneralTag(seen) && IsGeneralTag(tag)) {
                Error_FailLoad("Error on load\n%s: the data file already holds the general chunk %s\n", TagText(tag).c_str(), TagText(seen).c_str());
                return false;
            }
        }
        m_seen.push_back(tag);
        return true;
    }

private:
    std::vector<uint32_t> m_seen;
};

// The kinds the pre-pass reads before the chunk loop.
bool IsPrePassKind(uint32_t tag)
{
    constexpr uint32_t kKinds[] = {Form_Tag("STRG"), Form_Tag("CODE"), Form_Tag("VARI")};
    return IsGeneralTag(tag) || std::find(std::begin(kKinds), std::end(kKinds), tag) != std::end(kKinds);
}

// A list of u32 count then count u32 entries filling (part of) a chunk;
// false, with the load error naming the chunk, for more than it holds.
bool ReadList(const char* tag, const uint8_t* data, uint32_t length, FormList* list)
{
    *list = {0, nullptr};
    if (length < 4) return true;
    const uint32_t count = ReadU32(data);
    if (count > (length - 4) / 4) return Runner_FailChunkCount(tag, count, "entries", length);
    *list = {count, data + 4};
    return true;
}

// A list of code indices (GLOB, QNEN): each entry names a code entry or -1.
bool ReadCodeList(const char* tag, const uint8_t* data, uint32_t length, FormList* list)
{
    if (!ReadList(tag, data, length, list)) return false;
    for (uint32_t i = 0; i < list->count; ++i) {
        if (!Code_CheckRecordIndex(int32_t(ReadU32(list->entries + 4 * i)), "%s: entry %u", tag, i)) return false;
    }
    return true;
}

// ---- options.ini and the debug information --------------------------------------

// What the "Windows" section reader sees of the options document.
class OptionsIniView final : public IOptionsIni {
public:
    explicit OptionsIniView(const IniFile& ini) : m_ini(ini) {}
    int32_t SectionCount() const override { return int32_t(m_ini.Sections().size()); }
    const char* SectionName(int32_t index) const override
    {
        if (index < 0 || index >= SectionCount()) return nullptr;
        return std::next(m_ini.Sections().begin(), index)->first.c_str();
    }
    const char* FindKey(const char* section, const char* key) const override
    {
        const IniKeyValue* found = m_ini.FindKey(section, key);
        return found != nullptr ? found->value.c_str() : nullptr;
    }

private:
    const IniFile& m_ini;
};

// "True" counts as 1, a value longer than five characters as 0, anything
// else as its integer value.
int32_t ReadOrientation(const IOptionsIni& ini, const char* key)
{
    const char* value = ini.FindKey("DEFAULT", key);
    if (value == nullptr) return 0;
    if (std::strcmp(value, "True") == 0) return 1;
    if (std::strlen(value) > 5) return 0;
    return Option_ReadInteger(value);
}

void ReadOptionsIni(const IniFile& file)
{
    const OptionsIniView ini(file);
    Option_ReadWindowsSection(ini, &Extension_LoadPreGraphicsDLL);
    static const char* const kOrientationKeys[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped"};
    for (int i = 0; i < 4; ++i) g_OrientationFlags[i] = ReadOrientation(ini, kOrientationKeys[i]);
    const char* debug = ini.FindKey("DEFAULT", "Debug");
    g_DebugFlag = debug != nullptr && Option_ReadInteger(debug) != 0;
    if (g_DebugFlag) {
        g_AudioDebugFlags = kAudioDebugFlags;
        g_DebugOverlay.openMask = kDebugOverlayFlags;
    }
    if (const char* trace = ini.FindKey("DEFAULT", "Trace")) g_Options.trace = Option_ReadInteger(trace) != 0;
}

void OpenOptionsIni(const std::string& gameFile)
{
    size_t cut = gameFile.rfind('/');
    if (cut == std::string::npos) cut = gameFile.rfind('\\');
    if (cut == std::string::npos) return;
    const std::string path = gameFile.substr(0, cut) + "/options.ini";
    g_LoaderConsole.Output("Checking if INIFile exists at %s\n", path.c_str());
    if (!FileExists(path)) return;
    g_LoaderConsole.Output("INIFile %s Exists, loading....\n", path.c_str());
    // Read beside the game file; a document without a name is never written.
    g_pOptionsIni = new IniFile(nullptr);
    int32_t size = 0;
    uint8_t* text = LoadSave_ReadWholeFile(path.c_str(), &size);
    g_pOptionsIni->ParseText(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    MemoryManager_Free(text);
    ReadOptionsIni(*g_pOptionsIni);
}

// A u32 count then count u32 entries from `at` in a debug chunk; false,
// with the damage noted, for more than the chunk holds.
bool ReadDebugList(const char* tag, const uint8_t* data, uint32_t length, uint32_t at, uint32_t* count, const uint8_t** entries)
{
    *count = ReadU32(data + at);
    if (*count > (length - at - 4) / 4) {
        s_debugDamage = ".zbdebug " + std::string(tag) + ": " + std::to_string(*count) + " entries do not fit the chunk of " +
                        std::to_string(length) + " bytes";
        *count = 0;
        return false;
    }
    *entries = data + at + 4;
    return true;
}

bool ReadDebugChunk(uint32_t tag, const uint8_t* data, uint32_t length)
{
    if (tag == Form_Tag("DBGI") && length >= 4) {
        if (!ReadDebugList("DBGI", data, length, 0, &g_FormDebugInfo.mapCount, &g_FormDebugInfo.map)) return false;
        const uint32_t recordsAt = 4 + 4 * g_FormDebugInfo.mapCount;
        if (recordsAt + 4 <= length)
            return ReadDebugList("DBGI", data, length, recordsAt, &g_FormDebugInfo.recordCount, &g_FormDebugInfo.recordOffsets);
    } else if (tag == Form_Tag("SCPT") && length >= 4) {
        return ReadDebugList("SCPT", data, length, 0, &g_FormDebugInfo.scriptCount, &g_FormDebugInfo.scripts);
    } else if (tag == Form_Tag("INST") && length >= 4) {
        return ReadDebugList("INST", data, length, 0, &g_FormDebugInfo.instanceCount, &g_FormDebugInfo.instances);
    }
    return true;
}

void ReadDebugInformation(const std::string& gameFile)
{
    const size_t dot = gameFile.rfind('.');
    const std::string path = (dot == std::string::npos ? gameFile : gameFile.substr(0, dot)) + ".zbdebug";
    if (!FileExists(path)) return;
    int64_t size = 0;
    uint8_t* block = ReadWholeFile(path, &size);
    if (block == nullptr) return;
    if (!SizeMatches(block, size)) {
        MEM_FREE(block);
        return;
    }
    g_FormDebugInfo.block = block;
    g_FormDebugInfo.size = size;
    bool sound = true;
    const bool walked = WalkChunks(block, size, [&](uint32_t tag, const uint8_t* data, uint32_t length) {
        g_LoaderConsole.Output("Process Chunk: %s   %d\n", TagText(tag).c_str(), int32_t(length));
        if (sound && length != 0) sound = ReadDebugChunk(tag, data, length);
    });
    if (!walked) s_debugDamage = ".zbdebug: a chunk runs past the end of the file";
    if (!s_debugDamage.empty()) {
        // Nothing of a damaged file is kept, so no line lookup reads it.
        MEM_FREE(g_FormDebugInfo.block);
        g_FormDebugInfo = FormDebugInfo{};
    }
}

// ---- the general chunk ----------------------------------------------------------

void ReadWindowSettings(const uint8_t* data, uint32_t length)
{
    if (g_GeneralInfo.bytecodeVersion < 8) return;
    g_GeneralInfo.windowWidth = int32_t(FieldU32(data, length, 60));
    g_GeneralInfo.windowHeight = int32_t(FieldU32(data, length, 64));
    g_GeneralInfo.windowFlags = FieldU32(data, length, 68);
    if (g_Options.inAWindow) g_GeneralInfo.windowFlags &= ~1u;
}

void ReadVersionByte(const uint8_t* data, uint32_t length)
{
    g_GeneralInfo.chunk = data;
    g_GeneralInfo.length = length;
    g_GeneralInfo.debugOff = length > 0 ? data[0] : 0;
    g_GeneralInfo.bytecodeVersion = length > 1 ? data[1] : 0;
    g_FormatVersion = g_GeneralInfo.bytecodeVersion;
}

// Before the window: what it and the save area need, then the built-ins.
// False when the window size is damaged (the load failure is reported).
bool PrePassGeneral(const uint8_t* data, uint32_t length)
{
    g_LoaderConsole.Output("Get Header Information\n");
    ReadVersionByte(data, length);
    GeneralInfo& info = g_GeneralInfo;
    const char* config = Runner_GetString(FieldU32(data, length, 8));
    info.configName = config != nullptr ? config : "Default";
    info.gameName = Runner_GetString(FieldU32(data, length, 40));
    File_SetGameName(info.gameName);
    info.gameId = int32_t(FieldU32(data, length, 20));
    info.infoFlags = FieldU32(data, length, 68);
    info.roamingSaveArea = (info.infoFlags & 0x2000) != 0;
    info.extensionFlag = (info.infoFlags & 0x10000) != 0;
    g_StorePlatformMode = g_Options.steam || (info.infoFlags & 0x1000) != 0;
    info.displayName = kDefaultDisplayName;
    if (info.bytecodeVersion >= 10) {
        if (const char* name = Runner_GetString(FieldU32(data, length, 100))) info.displayName = name;
    }
    if (info.bytecodeVersion >= 11) info.targetFlags = FieldU64(data, length, 104);
    info.functionUsageFlags = info.bytecodeVersion >= 12 ? FieldU64(data, length, 112) : ~uint64_t(0);
    ReadWindowSettings(data, length);
    info.newFormat = info.bytecodeVersion >= 15;
    g_LoaderConsole.Output("InitQNLFunctions\n");
    Run_RegisterBuiltins();
    // A side of zero or less is damage, not a setting: no window, device or
    // overlay is ever made of it.
    return Runner_CheckWindowSize(0);
}

bool LoopGeneral(const uint8_t* data, uint32_t length)
{
    // The room order is checked before anything of the chunk is taken.
    const uint32_t orderAt = Room_PlayOrderOffset(length > 1 ? data[1] : 0);
    if (uint64_t(orderAt) + 4 <= length && ReadU32(data + orderAt) > (length - orderAt - 4) / 4)
        return Runner_FailChunkCount("GEN8", ReadU32(data + orderAt), "rooms of the room order", length);
    ReadVersionByte(data, length);
    GeneralInfo& info = g_GeneralInfo;
    info.gameId = int32_t(FieldU32(data, length, 20));
    if (length >= 40) std::memcpy(info.identifier, data + 24, 16);
    info.lastObjectId = FieldU32(data, length, 12);
    info.lastTileId = FieldU32(data, length, 16);
    Room_SetLastInstanceId(int32_t(info.lastObjectId));
    Room_SetLastTileId(int32_t(info.lastTileId));
    Room_LoadOrder(data, length);
    ReadWindowSettings(data, length);
    info.roomOrderCount = 0;
    info.roomOrder = nullptr;
    if (uint64_t(orderAt) + 4 <= length) {
        info.roomOrderCount = ReadU32(data + orderAt);
        info.roomOrder = data + orderAt + 4;
    }
    info.read = true;
    info.hasGameSpeed = false;
    if (info.bytecodeVersion >= 14) {
        const uint32_t speedAt = 172 + 4 * info.roomOrderCount;
        if (speedAt + 4 <= length) {
            std::memcpy(&info.gameSpeed, data + speedAt, 4);
            info.hasGameSpeed = true;
            Timing_SetFPS(&g_GameTiming, info.gameSpeed);
        }
    }
    return true;
}

// ---- the chunk loop's readers -------------------------------------------------

uint8_t* s_loopFile = nullptr;
int64_t s_loopSize = 0;

// The name-binding chunks patch references inside the code chunk only.
LoadedCode LoadedCodeOf(uint8_t* file, int64_t size)
{
    LoadedCode code{file, size_t(size), 0, 0};
    WalkChunks(file, size, [&](uint32_t tag, const uint8_t* chunk, uint32_t length) {
        if (tag != Form_Tag("CODE")) return;
        code.codeBegin = size_t(chunk - file);
        code.codeEnd = code.codeBegin + length;
    });
    return code;
}

using ChunkReader = bool (*)(uint8_t* data, uint32_t length);

bool KeepForReader(uint32_t tag, const uint8_t* data, uint32_t length)
{
    s_keptChunks.push_back({tag, data, length});
    return true;
}

const uint32_t kTakenElsewhere[] = {
    Form_Tag("STRG"), Form_Tag("VARI"), Form_Tag("DAFL"), Form_Tag("EXTN"),
    Form_Tag("HELP"), Form_Tag("RASP"), Form_Tag("PSPS"), Form_Tag("STAT"),
};

struct ReaderRow {
    uint32_t tag;
    ChunkReader read;
};

// The audio readers read nothing with audio off, which is no damage: only
// the load error they report for a damaged table fails the load.
bool AudioChunkRead(bool read) { return read || g_NoAudio; }

const ReaderRow kReaders[] = {
    // GEN7 and GENL pass the pre-pass as general chunks, so the loop reads
    // them the same way rather than failing on them.
    {Form_Tag("GEN8"), [](uint8_t* d, uint32_t n) { return LoopGeneral(d, n); }},
    {Form_Tag("GEN7"), [](uint8_t* d, uint32_t n) { return LoopGeneral(d, n); }},
    {Form_Tag("GENL"), [](uint8_t* d, uint32_t n) { return LoopGeneral(d, n); }},
    {Form_Tag("GLOB"), [](uint8_t* d, uint32_t n) {
         if (!ReadCodeList("GLOB", d, n, &g_GlobalInitList)) return false;
         std::vector<int32_t> indices(g_GlobalInitList.count);
         if (!indices.empty()) std::memcpy(indices.data(), g_GlobalInitList.entries, indices.size() * 4);
         Script_SetGlobalScripts(indices.data(), int32_t(indices.size()));
         return true;
     }},
    {Form_Tag("QNEN"), [](uint8_t* d, uint32_t n) { return ReadCodeList("QNEN", d, n, &g_GameEndList); }},
    {Form_Tag("UILR"),
     [](uint8_t* d, uint32_t n) { return KeepForReader(Form_Tag("UILR"), d, n) && UILayer_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("FEAT"), [](uint8_t* d, uint32_t n) { return ReadList("FEAT", d, n, &g_FeatureList); }},
    {Form_Tag("TPAG"), [](uint8_t* d, uint32_t n) { return ReadList("TPAG", d, n, &g_TexturePageList); }},
    {Form_Tag("TXTR"), [](uint8_t* d, uint32_t n) { return Texture_Load(d, n); }},
    {Form_Tag("TGIN"), [](uint8_t* d, uint32_t n) { return TextureGroup_Load(d, n); }},
    {Form_Tag("EMBI"),
     [](uint8_t* d, uint32_t n) {
         if (!EmbeddedImage_Load(d, n)) return false;
         Particle_FindShapeImages();
         return true;
     }},
    {Form_Tag("NINE"), [](uint8_t*, uint32_t) { return g_DebugConsole.Output("Nine-slice resource type not handled yet\n"), true; }},
    {Form_Tag("OPTN"), [](uint8_t* d, uint32_t n) { return Options_LoadChunk(d, n); }},
    {Form_Tag("SCPT"), [](uint8_t* d, uint32_t n) { return Script_Load(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("TMLN"), [](uint8_t* d, uint32_t n) { return TimeLine_Load(d, n, s_loopFile, s_loopSize); }},
    // Interpreted mode binds the names once the whole code chunk is loaded
    // (BindInterpretedNames); compiled mode binds them here.
    {Form_Tag("FUNC"),
     [](uint8_t* d, uint32_t n) {
         if (s_moduleFill == nullptr) return KeepForReader(Form_Tag("FUNC"), d, n);
         return Function_LoadChunk(d, n, LoadedCodeOf(s_loopFile, s_loopSize));
     }},
    {Form_Tag("OBJT"), [](uint8_t* d, uint32_t n) { return Object_Load(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("ROOM"), [](uint8_t* d, uint32_t n) { return Room_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("SHDR"), [](uint8_t* d, uint32_t n) { return Shader_Load(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("FEDS"), [](uint8_t* d, uint32_t n) { return Effect_LoadDefinitions(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("BGND"), [](uint8_t* d, uint32_t n) { return Background_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("PATH"), [](uint8_t* d, uint32_t n) { return Path_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("SPRT"), [](uint8_t* d, uint32_t n) { return Sprite_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("SEQN"), [](uint8_t* d, uint32_t n) { return Sequence_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("ACRV"), [](uint8_t* d, uint32_t n) { return AnimCurve_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("PSEM"), [](uint8_t* d, uint32_t n) { return ParticleEmitterAsset_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("PSYS"), [](uint8_t* d, uint32_t n) { return ParticleSystemAsset_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("FONT"), [](uint8_t* d, uint32_t n) { return Font_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("TAGS"), [](uint8_t* d, uint32_t n) { return Tags_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    {Form_Tag("LANG"), [](uint8_t* d, uint32_t n) { return Language_LoadChunk(d, n, s_loopFile, s_loopSize); }},
    // The data file's own images are group 0's.
    {Form_Tag("SOND"), [](uint8_t* d, uint32_t n) { return AudioChunkRead(Audio_LoadSounds(d, n, s_loopFile, s_loopSize)); }},
    {Form_Tag("AGRP"), [](uint8_t* d, uint32_t n) { return AudioChunkRead(Audio_LoadGroups(d, n, s_loopFile, s_loopSize)); }},
    {Form_Tag("AUDO"), [](uint8_t* d, uint32_t n) { return AudioChunkRead(Audio_LoadAudioData(d, n, s_loopFile, s_loopSize, 0)); }},
    {Form_Tag("CODE"), [](uint8_t* d, uint32_t n) {
         if (!g_GeneralInfo.newFormat) Code_ConvertOldBytecode(d, n, s_loopFile, s_loopSize);
         // The code objects are made from the kept chunk by the code loader.
         return KeepForReader(Form_Tag("CODE"), d, n);
     }},
};

// False for an unknown tag.
bool DispatchChunk(uint32_t tag, uint8_t* data, uint32_t length, bool* readerOk)
{
    for (const ReaderRow& row : kReaders) {
        if (row.tag == tag) return *readerOk = row.read(data, length), true;
    }
    if (std::find(std::begin(kTakenElsewhere), std::end(kTakenElsewhere), tag) != std::end(kTakenElsewhere)) return true;
    return false;
}

// The global object and the root container, registered with the collector
// as the roots of the full collection: a collection never frees them.
void CreateGlobalObject()
{
    if (g_GlobalObject == nullptr) GC_CreateGlobals();
}

// Interpreted mode: the variable and function chunks resolve the names that
// the bytecode refers to and patch the ids into the code words.
bool BindInterpretedNames(uint8_t* data, int64_t size)
{
    LoadedCode code{data, size_t(size), 0, 0};
    Code_GetChunkRange(&code.codeBegin, &code.codeEnd);
    g_VariableNewFormat = g_GeneralInfo.newFormat;
    bool ok = true;
    if (g_pVariableChunk != nullptr) ok = Variable_LoadChunk(g_pVariableChunk, g_VariableChunkWords * 4, code);
    const uint8_t* functions = nullptr;
    uint32_t functionsLength = 0;
    if (ok && Runner_FindKeptChunk(Form_Tag("FUNC"), &functions, &functionsLength)) ok = Function_LoadChunk(functions, functionsLength, code);
    return ok;
}

// ---- old bytecode -------------------------------------------------------------

// New opcode of each old one (index = old opcode).
constexpr uint8_t kOpcodeRenumbering[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                            20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
constexpr uint32_t kCompareOpcode = 0x15;
constexpr uint32_t kOperandFlag = 0x40;
constexpr int64_t kOldEntryBytes = 12;

void ConvertInstructions(uint8_t* code, uint32_t length)
{
    for (uint32_t at = 0; at + 4 <= length;) {
        uint32_t word = ReadU32(code + at);
        const uint32_t top = word >> 24;
        const uint32_t opcode = kOpcodeRenumbering[top & 0x1F];
        word = (word & ~(0x1Fu << 24)) | opcode << 24;
        if (opcode == kCompareOpcode) word = (word & ~0xFF00u) | ((top - 0x10) & 0xFF) << 8;
        std::memcpy(code + at, &word, 4);
        at += 4;
        if ((top & kOperandFlag) != 0) at += uint32_t(VM_InstructionSize((word >> 16) & 15));
    }
}

// The message box of the other platforms becomes a line on the release
// console and the error stream.
[[noreturn]] void ExitGameNotFound(const char* path)
{
    g_OutputConsole.Output("Unable to find game!!: %s\n", path);
    std::fprintf(stderr, "Unable to find game!!: %s\n", path);
    std::exit(1);
}

// A folder named as the game: said plainly, before anything is read.
void ExitIfFolder(const char* path)
{
    if (!IsFolder(path)) return;
    g_OutputConsole.Output("The game path %s is a folder, not a data file\n", path);
    std::fprintf(stderr, "The game path %s is a folder, not a data file\n", path);
    std::exit(1);
}

} // namespace

void Code_ConvertOldBytecode(uint8_t* chunk, uint32_t length, uint8_t* file, int64_t fileSize)
{
    if (length < 4) return;
    const uint32_t count = std::min(ReadU32(chunk), (length - 4) / 4);
    std::set<uint32_t> converted; // entries may share their bytecode
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(chunk + 4 + 4 * i);
        // The words follow the name, the length and the u16 pair of locals
        // and arguments: the same words the interpreter runs.
        if (int64_t(entry) + kOldEntryBytes > fileSize || !converted.insert(entry).second) continue;
        const uint32_t codeLength = ReadU32(file + entry + 4);
        if (int64_t(entry) + kOldEntryBytes + codeLength > fileSize) continue;
        ConvertInstructions(file + entry + kOldEntryBytes, codeLength);
    }
}

void Runner_SetCompiledModuleFill(CompiledModuleFillFn fill) { s_moduleFill = fill; }

bool Runner_FindKeptChunk(uint32_t tag, const uint8_t** data, uint32_t* length)
{
    for (auto it = s_keptChunks.rbegin(); it != s_keptChunks.rend(); ++it) {
        if (it->tag != tag) continue;
        *data = it->data;
        *length = it->length;
        return true;
    }
    return false;
}

void RunnerLoadGame()
{
    const char* given = Runner_GetGameFilePath();
    g_LoaderConsole.Output("RunnerLoadGame: %s\n", given != nullptr ? given : "");
    CompiledModuleInfo* module = s_moduleFill != nullptr ? CompiledModule_Load(s_moduleFill) : nullptr;

    std::string path;
    if (module != nullptr && module->embeddedData != nullptr) {
        path = Support_GetExecutablePath();
    } else if (given != nullptr) {
        ExitIfFolder(given);
        path = given;
        if (!FileExists(path)) {
            path = std::string(File_GetSavePrePend()) + given;
            g_LoaderConsole.Output("not in bundle\n");
        }
    } else {
        // No open-game dialog on this platform: no file, no game.
        ExitGameNotFound("");
    }
    ExitIfFolder(path.c_str());
    g_LoaderConsole.Output("RunnerLoadGame() - %s\n", path.c_str());
    Runner_SetGameFilePath(path.c_str());
    Variable_BuiltIn_SetWorkingDirectory(path.c_str());
    g_LoaderConsole.Output("ZBK Game launching. Game file: %s\n", path.c_str());
    OpenOptionsIni(path);
    ReadDebugInformation(path);

    const int64_t start = Timing_GetTime();
    if (module != nullptr && module->embeddedData != nullptr) {
        g_GameFileLength = module->embeddedSize;
        g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(size_t(module->embeddedSize) + 1));
        std::memcpy(g_pGameFileBuffer, module->embeddedData, size_t(module->embeddedSize));
    } else {
        g_pGameFileBuffer = ReadWholeFile(path, &g_GameFileLength);
    }
    if (g_pGameFileBuffer != nullptr) g_LoaderConsole.Output("Loaded File %s(%d)\n", path.c_str(), int32_t(g_GameFileLength));
    else g_OutputConsole.Output("FAILED to load File %s\n", path.c_str());
    g_OutputConsole.Output("Reading File %s took %d ms\n", path.c_str(), int32_t((Timing_GetTime() - start) / 1000));
    if (g_pGameFileBuffer == nullptr) ExitGameNotFound(path.c_str());
    CreateGlobalObject();
    if (g_GCEnabled) GC_StartThread();
}

bool Runner_PrePass(uint8_t* data, int64_t size)
{
    g_FormBase = data;
    g_FormEnd = data + size;
    if (!SizeMatches(data, size)) {
        RaiseScriptError("Error attempting to load wad file with unexpected size %d szFORM %d\n", int32_t(size),
                         size >= 8 ? int32_t(ReadU32(data + 4)) : 0);
        return false;
    }
    if (!s_debugDamage.empty()) {
        Error_FailLoad("Error on load\n%s\n", s_debugDamage.c_str());
        return false;
    }
    bool bound = true;
    // A second chunk of a kind read here would be read again before the
    // chunk loop refuses it: a second general chunk registered every
    // built-in twice, each with its report.
    ChunkKindsSeen seen;
    const bool walked = WalkChunks(data, size, [&](uint32_t tag, const uint8_t* chunk, uint32_t length) {
        if (length == 0) return;
        if (IsPrePassKind(tag) && !seen.First(tag)) {
            bound = false;
            return;
        }
        if (tag == Form_Tag("STRG")) {
            g_LoaderConsole.Output("ID_STRG\n");
            if (!ReadList("STRG", chunk, length, &g_StringTable)) bound = false;
        } else if (tag == Form_Tag("CODE")) {
            g_LoaderConsole.Output("Code_Load()\n");
            g_DataHasCode = true;
            // Interpreted mode: the code objects that the script, object and
            // room readers make take their bytecode from this chunk.
            if (s_moduleFill == nullptr && !Code_LoadChunk(chunk, length, g_FormBase, size_t(g_FormEnd - g_FormBase), g_GeneralInfo.newFormat))
                bound = false;
        } else if (tag == Form_Tag("VARI")) {
            g_LoaderConsole.Output("VARI_Load()\n");
            g_pVariableChunk = chunk;
            g_VariableChunkWords = length / 4;
            g_VariableNewFormat = g_GeneralInfo.newFormat;
            if (s_moduleFill != nullptr && !Variable_LoadChunk(chunk, length, LoadedCodeOf(data, size))) bound = false;
        } else if (IsGeneralTag(tag)) {
            if (!PrePassGeneral(chunk, length)) bound = false;
        } else if (tag == Form_Tag("EXTN")) {
            if (Extension_LoadChunk(chunk, length, g_FormBase, g_FormEnd - g_FormBase)) Extension_InitNative();
            else bound = false;
        }
    });
    return walked && bound;
}

namespace {

bool CheckWindowSide(const char* side, int32_t value, int32_t largest)
{
    if (value <= 0) {
        Error_FailLoad("Error on load\nGEN8: the window %s %d is not a size a window can have\n", side, value);
        return false;
    }
    if (largest > 0 && value > largest) {
        Error_FailLoad("Error on load\nGEN8: the window %s %d is past the largest the device can make (%d)\n", side, value, largest);
        return false;
    }
    return true;
}

} // namespace

bool Runner_CheckWindowSize(int32_t largest)
{
    // Before bytecode 8 the file holds no window size.
    if (g_GeneralInfo.bytecodeVersion < 8) return true;
    return CheckWindowSide("width", g_GeneralInfo.windowWidth, largest) && CheckWindowSide("height", g_GeneralInfo.windowHeight, largest);
}

bool LoadGameData(uint8_t* data, int64_t size)
{
    g_LoaderConsole.Output("LoadGameData()\n");
    g_LoaderConsole.Output("initialise everything! %p, %u\n", static_cast<void*>(data), uint32_t(size));
    Script_Init();
    Object_Init();
    Tags_Init();
    TimeLine_Init();
    Room_FreeAll();
    Background_Init();
    Sprite_Init();
    Font_Init();
    g_CameraManager.Reset();
    Render_InitDefaultCamera();
    s_keptChunks.clear();
    if (g_CompiledModule != nullptr) CompiledModule_BindVariables(g_CompiledModule);
    CreateGlobalObject();
    g_VMTraceCodeNames = g_Options.trace;
    if (data == nullptr) return false;
    if (Code_HasChunk()) Code_SetStringTable(data, size_t(size), g_StringTable.count, g_StringTable.entries);
    if (!SizeMatches(data, size)) return true;

    g_FormBase = data;
    g_FormEnd = data + size;
    s_loopFile = data;
    s_loopSize = size;
    bool result = true;
    ChunkKindsSeen seen;
    const bool walked = WalkChunks(data, size, [&](uint32_t tag, const uint8_t* chunk, uint32_t length) {
        g_LoaderConsole.Output("Process Chunk: %s   %u  (%4.2fMB)\n", TagText(tag).c_str(), length, double(length) / 1048576.0);
        if (length == 0) return;
        if (!seen.First(tag)) {
            result = false;
            return;
        }
        bool readerOk = true;
        if (!DispatchChunk(tag, const_cast<uint8_t*>(chunk), length, &readerOk)) {
            g_DebugConsole.Output("unknown Chunk %s:%d\n", TagText(tag).c_str(), int32_t(tag));
            result = false;
        }
        if (!readerOk) result = false;
    });
    if (!walked) result = false;
    Texture_CreateFallback();
    Font_InitSDFShaders();
    if (g_CompiledModule != nullptr && !CompiledModule_BindAfterChunks(g_CompiledModule)) result = false;
    if (g_CompiledModule == nullptr && Code_HasChunk() && !BindInterpretedNames(data, size)) result = false;
    // After the binding: the name patches write into the code words too.
    if (result && Code_HasChunk() && !Code_CheckBytecode()) result = false;
    return result;
}

void Runner_ReleaseGameData()
{
    MEM_FREE(g_pGameFileBuffer);
    g_pGameFileBuffer = nullptr;
    g_GameFileLength = 0;
    MEM_FREE(g_FormDebugInfo.block);
    g_FormDebugInfo = FormDebugInfo{};
    s_debugDamage.clear();
    VMDebug_FreeLineTables();
    Debug_ClearEvents();
    delete g_pOptionsIni;
    g_pOptionsIni = nullptr;
    CompiledModule_Free();
    s_keptChunks.clear();
    g_FormBase = g_FormEnd = nullptr;
    s_loopFile = nullptr;
    s_loopSize = 0;
    g_GeneralInfo = GeneralInfo{};
    g_FormatVersion = 0;
    g_StringTable = g_GlobalInitList = g_GameEndList = g_FeatureList = g_TexturePageList = FormList{};
    g_pVariableChunk = nullptr;
    g_VariableChunkWords = 0;
    g_DataHasCode = false;
    Code_FreeChunk();
}

