/*
 * Gives variable names their ids, turns ids back into names, and writes the ids into loaded
 * bytecode. Ids from kVariableIdBase up stand for a position in a name list, and lower ones are
 * looked up among the built-ins. Loading the variable chunk rebuilds the tables, finds or adds
 * each record's name, then follows that record's chain of references through the code and patches
 * each one. The function chunk uses the same chain walk with ids from the script lookup. The
 * format flag chooses the chunk layouts and the list in use, and names added at run time keep
 * their ids across rebuilds.
 */
#include "code/Code_Variable.h"

#include <cstring>
#include <new>

#include "base/DataSpan.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"
#include "variable/Variable_BuiltIn.h"

// Read during loading and again by the later id lookups, so it must be settled before the first
// chunk and stay the same while those names are in use.
bool g_VariableNewFormat = true;
int32_t g_VariableMaxLocals = 0;

namespace {

// A list of texts by position; used counts the highest filled position + 1.
struct NameList {
    const char** texts = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;

    void Reserve(int32_t wanted)
    {
        if (wanted <= capacity) return;
        texts = static_cast<const char**>(MEM_REALLOC(texts, sizeof(const char*) * size_t(wanted)));
        capacity = wanted;
    }
    void Put(int32_t position, const char* text)
    {
        // Grows by about half, or straight to the position if that is further: capacities run 1,
        // 2, 4, 7, 11 when filled in order. The position must not be negative.
        if (position >= capacity) Reserve(position + 1 > (capacity * 3 + 2) / 2 ? position + 1 : (capacity * 3 + 2) / 2);
        texts[position] = text;
        if (position >= used) used = position + 1;
    }
    void Free()
    {
        // Frees the array of pointers but not the texts, which the list merely borrows.
        MEM_FREE(texts);
        *this = NameList();
    }
};

// A name handed out at run time, with the id objects may hold it under.
struct KeptName {
    char* text;
    int32_t id;
};

// One text may stand in a list, in the map and in `owned` at once. Release goes through `owned`,
// so a text shared this way is freed once.
struct NameTables {
    CNameMap<int32_t>* map = nullptr;
    NameList instance;
    NameList global;
    NameList preRegistered;
    // Every copy the load made; the kept names' texts are not among them.
    NameList owned;
    // Set by Variable_InitNames and not by Tables_Ensure, so tables created on demand before a
    // load do not count as loaded.
    bool loaded = false;
};

NameTables s_tables;
KeptName* s_kept = nullptr;
int32_t s_keptCount = 0;

const char* CopyName(const char* name)
{
    char* copy = MemoryManager_StrDup(name);
    s_tables.owned.Put(s_tables.owned.used, copy);
    return copy;
}

void Map_Destroy()
{
    if (s_tables.map == nullptr) return;
    // The map was built with placement new in a block from the memory manager, so destruction and
    // freeing are separate steps.
    s_tables.map->~CHashMap();
    MEM_FREE(s_tables.map);
    s_tables.map = nullptr;
}

void Tables_Release()
{
    Map_Destroy();
    for (int32_t i = 0; i < s_tables.owned.used; ++i) MEM_FREE(const_cast<char*>(s_tables.owned.texts[i]));
    s_tables.owned.Free();
    s_tables.instance.Free();
    s_tables.global.Free();
    s_tables.preRegistered.Free();
}

// Empty tables holding the kept names at their ids, in the order handed out.
void Tables_Rebuild(int32_t preRegisteredCount, int32_t instanceCount)
{
    Tables_Release();
    void* block = MEM_ALLOC(sizeof(CNameMap<int32_t>));
    s_tables.map = new (block) CNameMap<int32_t>(8);
    s_tables.preRegistered.Reserve(preRegisteredCount);
    s_tables.instance.Reserve(instanceCount);
    // Objects may still hold members under these ids, so they must not change. Placing them first
    // also moves `used` past the highest kept id, and names appended later cannot take one of
    // them.
    for (int32_t i = 0; i < s_keptCount; ++i) {
        s_tables.instance.Put(s_kept[i].id - kVariableIdBase, s_kept[i].text);
        s_tables.map->Insert(s_kept[i].text, s_kept[i].id);
    }
}

void Tables_Ensure()
{
    // Lets names be added before any load or after the names were freed.
    if (s_tables.map == nullptr) Tables_Rebuild(0, 0);
}

int32_t Map_Find(const char* name)
{
    if (s_tables.map == nullptr) return -1;
    const auto* found = s_tables.map->Find(name);
    return found != nullptr ? found->value : -1;
}

// The next place of the instance list, registered in the map.
int32_t Instance_Append(const char* text)
{
    // No search is made for an existing entry, so a caller that wants one id per name must look
    // first, as Variable_Instance_FindOrAdd does.
    const int32_t k = s_tables.instance.used;
    s_tables.instance.Put(k, text);
    s_tables.map->Insert(text, kVariableIdBase + k);
    return kVariableIdBase + k;
}

} // namespace

void Variable_InitNames(int32_t preRegisteredCount, int32_t instanceCount)
{
    Tables_Rebuild(preRegisteredCount > 0 ? preRegisteredCount : 0, instanceCount > 0 ? instanceCount : 0);
    s_tables.loaded = true;
}

bool Variable_NamesExist() { return s_tables.loaded; }

// Looks in the pre-registered names, then the map, then the built-ins, and appends the name if
// none has it. An empty name gives -1.
int32_t Variable_Instance_FindOrAdd(const char* name)
{
    if (name[0] == '\0') return -1;
    Tables_Ensure();
    const NameList& pre = s_tables.preRegistered;
    // A pre-registered name's id is its bare position, without kVariableIdBase.
    for (int32_t i = 0; i < pre.used; ++i)
        if (std::strcmp(pre.texts[i], name) == 0) return i;
    if (const int32_t id = Map_Find(name); id >= 0) return id;
    if (const int32_t builtin = Variable_BuiltIn_Find(name); builtin >= 0) return builtin;
    return Instance_Append(CopyName(name));
}

// Here the built-ins are asked first, and the global list is searched in order instead of through
// the map. A name added here does not enter the map, so Variable_FindSlot does not see it.
int32_t Variable_Global_FindOrAdd(const char* name)
{
    if (name[0] == '\0') return -1;
    Tables_Ensure();
    if (const int32_t builtin = Variable_BuiltIn_Find(name); builtin >= 0) return builtin;
    NameList& global = s_tables.global;
    for (int32_t i = 0; i < global.used; ++i)
        if (global.texts[i] != nullptr && std::strcmp(global.texts[i], name) == 0) return kVariableIdBase + i;
    const int32_t position = global.used;
    global.Put(position, CopyName(name));
    return kVariableIdBase + position;
}

int32_t Variable_AddSlotName(const char* name)
{
    Tables_Ensure();
    // The copy is deliberately not made with CopyName: Tables_Release frees the texts in `owned`,
    // while this one must outlive it for Tables_Rebuild to place again.
    char* text = MemoryManager_StrDup(name);
    const int32_t id = Instance_Append(text);
    s_kept = static_cast<KeptName*>(MEM_REALLOC(s_kept, sizeof(KeptName) * size_t(s_keptCount + 1)));
    s_kept[s_keptCount++] = {text, id};
    return id;
}

void Variable_PlaceName(const char* name, int32_t id)
{
    Tables_Ensure();
    const char* text = CopyName(name);
    // The id is turned into a list index here, so it must be at least kVariableIdBase.
    s_tables.global.Put(id - kVariableIdBase, text);
    s_tables.map->Insert(text, id);
}

void Variable_AddPreRegistered(const char* name)
{
    Tables_Ensure();
    s_tables.preRegistered.Put(s_tables.preRegistered.used, CopyName(name));
}

void Variable_MapInsert(const char* name, int32_t id)
{
    Tables_Ensure();
    // The name goes into the map alone; Variable_GetName reaches such an id by scanning the map's
    // entries.
    s_tables.map->Insert(CopyName(name), id);
}

int32_t Variable_FindSlot(const char* name) { return Map_Find(name); }

int32_t Variable_FindByKind(const char* name, int32_t kind)
{
    if (const int32_t builtin = Variable_BuiltIn_Find(name); builtin >= 0) return builtin;
    // The other kinds can match nothing but a built-in. A miss gives -1 and adds no name.
    const bool mapped = kind == 0 || kind == 1 || kind == 2 || kind == 4;
    return mapped ? Map_Find(name) : -1;
}

// The result is borrowed from the tables, so a text loaded from a file is gone after the next
// rebuild.
const char* Variable_GetName(int32_t id)
{
    if (id < kVariableIdBase) return Variable_BuiltIn_GetName(id);
    const int32_t position = id - kVariableIdBase;
    if (g_VariableNewFormat) {
        if (position < s_tables.instance.used) return s_tables.instance.texts[position];
        if (s_tables.map != nullptr) {
            // The map is keyed by name, so finding an id means walking its entries, which costs
            // time in proportion to its capacity.
            const auto* entries = s_tables.map->Entries();
            for (int32_t i = 0; i < s_tables.map->Capacity(); ++i)
                if (entries[i].IsUsed() && entries[i].value == id) return entries[i].key;
        }
    } else if (position < s_tables.global.used && s_tables.global.texts[position] != nullptr) {
        return s_tables.global.texts[position];
    }
    return "<unknown variable>";
}

int32_t Variable_ScriptNameCount()
{
    int32_t count = g_VariableNewFormat ? s_tables.instance.used : s_tables.global.used;
    if (g_VariableNewFormat && s_tables.map != nullptr) {
        const auto* entries = s_tables.map->Entries();
        // Ids placed straight into the map can lie past the end of the list. With 3 list positions
        // used and a map entry at kVariableIdBase + 7, the count becomes 8.
        for (int32_t i = 0; i < s_tables.map->Capacity(); ++i)
            if (entries[i].IsUsed() && entries[i].value - kVariableIdBase >= count) count = entries[i].value - kVariableIdBase + 1;
    }
    return count;
}

const char* Variable_FindScriptName(int32_t id)
{
    const char* name = Variable_GetName(id);
    // Turns both a null name and the placeholder text into null, so callers have one test for an
    // unknown id.
    return name == nullptr || std::strcmp(name, "<unknown variable>") == 0 ? nullptr : name;
}

void Variable_FreeNames()
{
    // Rebuilds instead of just releasing, so names handed out at run time can still be found.
    Tables_Rebuild(0, 0);
    s_tables.loaded = false;
}

// ---- the name-binding chunks ----------------------------------------------------------------

namespace {

void WriteU32(uint8_t* p, uint32_t v)
{
    // Stores the low byte first whatever the host's byte order, and works at unaligned addresses.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The text at a file offset, or null when it does not end inside the file.
const char* FileText(const LoadedCode& code, uint32_t offset)
{
    // Offset 0 stands for no name. Checking for a terminator inside the file lets the string
    // functions run on the text without passing its end.
    if (offset == 0 || offset >= code.fileSize) return nullptr;
    if (std::memchr(code.file + offset, 0, code.fileSize - offset) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(code.file + offset);
}

// Where a reference's argument word sits and how far back of it the patch
// looks (the function chunk tests the instruction word before it).
struct ChainForm {
    int32_t wordOffset;  // from the reference
    int32_t lookBehind;  // bytes before the word that must lie in the code too
    int32_t distanceBits; // low bits of the old word holding the signed distance
};

constexpr ChainForm kVariableChainNew = {4, 0, 28};
constexpr ChainForm kVariableChainOld = {4, 0, 29};
constexpr ChainForm kFunctionChainNew = {0, 4, 32};
constexpr ChainForm kFunctionChainOld = {4, 0, 32};

int64_t SignedLowBits(uint32_t word, int32_t bits)
{
    // Moves the wanted bits to the top and shifts back with the sign. With 28 bits, 0xA0000010
    // gives 16 and 0x0FFFFFF8 gives -8, so a chain may also run backwards.
    const int32_t shift = 32 - bits;
    return int64_t(int32_t(word << shift) >> shift);
}

// Patches count references from first, each word moving on by the distance
// it held. Every word must lie inside the code: the distances come from the
// file, and nothing else bounds the walk.
template <typename Patch>
bool Chain_Patch(const LoadedCode& code, const ChainForm& form, const char* kind, const char* name, uint32_t count,
                 uint32_t first, Patch patch)
{
    // Each reference is an instruction of its own: a chain counting more than
    // the code has words revisits them, and the count of a damaged file
    // would run for billions of steps.
    if (count > (code.codeEnd - code.codeBegin) / 4) {
        Error_FailLoad("Error on load\nThe %s %s counts %u references, more than the code holds\n", kind, name, count);
        return false;
    }
    // Kept in 64 bits so that adding a large or negative distance cannot wrap round before the
    // range check.
    int64_t reference = first;
    for (uint32_t n = 0; n < count; ++n) {
        const int64_t word = reference + form.wordOffset;
        if (word - form.lookBehind < int64_t(code.codeBegin) || word + 4 > int64_t(code.codeEnd)) {
            Error_FailLoad("Error on load\nA reference to %s %s at offset %lld lies outside the code\n", kind, name,
                           static_cast<long long>(reference));
            return false;
        }
        uint8_t* at = code.file + word;
        // The old word must be read before the patch, because the write replaces the distance to
        // the next reference. The distance in the last word is added but not followed.
        const uint32_t old = ReadU32(at);
        WriteU32(at, patch(at, old));
        reference += SignedLowBits(old, form.distanceBits);
    }
    return true;
}

bool FailNameOutside(const char* kind, uint32_t offset)
{
    Error_FailLoad("Error on load\nA %s name lies outside the data file (offset %u)\n", kind, offset);
    return false;
}

bool Variable_BindRecord(const LoadedCode& code, const ChainForm& form, uint32_t nameOffset, uint32_t count, uint32_t first)
{
    const char* name = FileText(code, nameOffset);
    if (name == nullptr) return FailNameOutside("variable", nameOffset);
    const int32_t id = g_VariableNewFormat ? Variable_Instance_FindOrAdd(name) : Variable_Global_FindOrAdd(name);
    // This happens for an empty name, the one case in which the lookups give no id.
    if (id < 0) {
        Error_FailLoad("Error on load\nUnable to find variable %s\n", name);
        return false;
    }
    // The five high bits of the word stay and the low 27 take the id: 0xA0000010 patched with id
    // 0x186A5 becomes 0xA00186A5.
    return Chain_Patch(code, form, "variable", name, count, first,
                       [id](uint8_t*, uint32_t old) { return (old & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu); });
}

// The push-reference form: its instruction word's low half is 0xfff5.
constexpr uint32_t kPushReferenceMark = 0xFFF5;
// Combined with the function id by OR, so id 7 is stored as 0x5000007. Ids must stay below
// 0x1000000 to remain distinct from these bits.
constexpr uint32_t kPushReferenceBits = 0x5000000;

} // namespace

bool Variable_LoadChunk(const uint8_t* chunk, uint32_t length, const LoadedCode& code)
{
    // A 12-byte header and one 20-byte record make 32 bytes. A shorter chunk still rebuilds the
    // tables, which drops the names of an earlier load.
    if (length < 32) {
        Variable_InitNames(0, 0);
        return true;
    }
    if (!g_VariableNewFormat) {
        Variable_InitNames(0, 0);
        // The old layout has no header: each 12-byte record holds the name offset, the reference
        // count and the first reference. A trailing partial record is ignored.
        for (uint32_t at = 0; at + 12 <= length; at += 12)
            if (!Variable_BindRecord(code, kVariableChainOld, ReadU32(chunk + at), ReadU32(chunk + at + 4), ReadU32(chunk + at + 8)))
                return false;
        return true;
    }
    // Both header counts size tables, so neither may say more than the
    // records there are.
    const uint32_t records = (length - 12) / 20;
    for (const uint32_t count : {ReadU32(chunk), ReadU32(chunk + 4)})
        if (count > records) return Runner_FailChunkCount("VARI", count, "variables", length);
    const uint32_t instanceCount = ReadU32(chunk + 4);
    // A header count of 0 still gives a capacity of 2.
    g_StructMemberCapacity = instanceCount != 0 ? int32_t(instanceCount) : 2;
    g_VariableMaxLocals = int32_t(ReadU32(chunk + 8));
    // The second size is the record count rounded up: 72 bytes give 3 and 73 give 4. It only
    // reserves room, and the list grows if kept names need more.
    Variable_InitNames(int32_t(ReadU32(chunk)), int32_t((uint64_t(length) + 7) / 20));
    for (uint32_t at = 12; uint64_t(at) + 20 <= length; at += 20) {
        const uint32_t nameOffset = ReadU32(chunk + at);
        // A zero name offset ends the records early. Records that share a name get the same id,
        // since the lookup finds the first one's entry.
        if (nameOffset == 0) break;
        if (!Variable_BindRecord(code, kVariableChainNew, nameOffset, ReadU32(chunk + at + 12), ReadU32(chunk + at + 16)))
            return false;
    }
    return true;
}

bool Function_LoadChunk(const uint8_t* chunk, uint32_t length, const LoadedCode& code)
{
    uint32_t at = 0;
    uint64_t records = length / 12;
    // The new layout puts a 4-byte record count first; the old one is records alone, counted from
    // the length. In 28 bytes the new form can hold (28 - 4) / 12 = 2 records.
    if (g_VariableNewFormat) {
        if (length < 4) return true;
        at = 4;
        records = ReadU32(chunk);
        if (records > (length - 4) / 12) return Runner_FailChunkCount("FUNC", ReadU32(chunk), "functions", length);
    }
    const ChainForm& form = g_VariableNewFormat ? kFunctionChainNew : kFunctionChainOld;
    for (uint64_t r = 0; r < records; ++r, at += 12) {
        const uint32_t nameOffset = ReadU32(chunk + at);
        const char* name = FileText(code, nameOffset);
        if (name == nullptr) return FailNameOutside("function", nameOffset);
        int32_t id = -1;
        // The scripts and functions must be known to this lookup before the chunk is loaded, since
        // an unresolved name fails the load.
        if (!Script_FindIdByName(name, &id) || id < 0) {
            Function_FailUnknownOnLoad(name);
            return false;
        }
        const bool newFormat = g_VariableNewFormat;
        auto patch = [id, newFormat](uint8_t* word, uint32_t) {
            // Reads the instruction word just before the operand, which is why kFunctionChainNew
            // asks for 4 bytes of look-behind. The whole operand is replaced, unlike a variable's,
            // because all 32 of its bits held the distance.
            const bool pushReference = newFormat && (ReadU32(word - 4) & 0xFFFFu) == kPushReferenceMark;
            return uint32_t(id) | (pushReference ? kPushReferenceBits : 0u);
        };
        if (!Chain_Patch(code, form, "function", name, ReadU32(chunk + at + 4), ReadU32(chunk + at + 8), patch)) return false;
    }
    return true;
}
