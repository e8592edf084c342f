/*
 * Maps assets to lists of tags, where equal texts share one interned pointer so that tags can be
 * compared by address. Public calls first run the caller's texts through TagManager_InternTags,
 * which rewrites the caller's array, and then search or change the list found under a key packed
 * from type and index. Tags_LoadChunk empties both maps and fills them with pointers into the data
 * file, which must stay in memory as long as they do. Lookups use the maps without a null test, so
 * Tags_Init or Tags_LoadChunk has to run first.
 */
#include "tags/TagManager.h"

#include <cstring>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"

namespace {

constexpr uint32_t kTagsVersion = 1;
constexpr int32_t kScriptType = 5;

using TagTable = CHashMap<const char*, const char*, NameMapTraits>;
using AssetTagMap = CHashMap<int32_t, TagList*, IntMapTraits>;

// Key and value of an entry are the same pointer: the text finds the entry, and the value is the
// tag's identity.
TagTable* s_tags = nullptr;
AssetTagMap* s_assets = nullptr;
// The texts interned at run time, which the tag table holds beside texts of
// the data file; they go with the maps.
std::vector<char*> s_ownedTags;

// Type in the top byte, index in the low 24 bits: type 5 and index 3 give 0x05000003. Higher index
// bits are lost, so 0x1000003 and 3 share a key.
int32_t KeyOf(int32_t index, int32_t type) { return int32_t(uint32_t(type) << 24 | (uint32_t(index) & 0xFFFFFF)); }

TagList* Find(int32_t index, int32_t type)
{
    AssetTagMap::Element* e = s_assets->Find(KeyOf(index, type));
    return e != nullptr ? e->value : nullptr;
}

TagList* NewList(int32_t capacity)
{
    auto* list = static_cast<TagList*>(MEM_ALLOC(sizeof(TagList)));
    list->count = 0;
    list->capacity = capacity;
    list->tags = capacity > 0 ? static_cast<const char**>(MEM_ALLOC(sizeof(const char*) * size_t(capacity))) : nullptr;
    return list;
}

// A later list under the same key replaces the earlier one.
void Store(int32_t key, TagList* list)
{
    if (AssetTagMap::Element* e = s_assets->Find(key)) e->value = list;
    else s_assets->Insert(key, list);
}

const char* Intern(const char* text, bool create)
{
    if (TagTable::Element* e = s_tags->Find(text)) return e->value;
    // With create false an unknown text gives null and the table stays as it is. The empty text is
    // never added here.
    if (!create || *text == '\0') return nullptr;
    const size_t length = std::strlen(text);
    // The table keeps the pointer, so it needs a copy that outlives the caller's text.
    char* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(copy, text, length + 1);
    s_tags->Insert(copy, copy);
    s_ownedTags.push_back(copy);
    return copy;
}

bool Holds(const TagList* list, const char* tag)
{
    for (int32_t i = 0; i < list->count; ++i) {
        // Compares addresses, so tag must have come from Intern; an equal text at another address
        // is not found.
        if (list->tags[i] == tag) return true;
    }
    return false;
}

void FreeMaps()
{
    // The lists and maps live in MEM_ALLOC memory, hence the explicit destructor calls before
    // MEM_FREE. Neither map pointer is reset here: Tags_Init has to assign both straight
    // afterwards.
    if (s_assets != nullptr) {
        AssetTagMap::Element* entries = s_assets->Entries();
        for (int32_t i = 0; i < s_assets->Capacity(); ++i) {
            if (!entries[i].IsUsed()) continue;
            MEM_FREE(entries[i].value->tags);
            MEM_FREE(entries[i].value);
        }
        s_assets->~AssetTagMap();
        MEM_FREE(s_assets);
    }
    for (char* text : s_ownedTags) MEM_FREE(text);
    s_ownedTags.clear();
    if (s_tags != nullptr) {
        s_tags->~TagTable();
        MEM_FREE(s_tags);
    }
}

// The chunk's reads, each checked against the chunk or the file.
class TagsReader {
public:
    TagsReader(const uint8_t* chunk, uint32_t length, const uint8_t* file, int64_t size) : m_chunk(chunk), m_length(length), m_file(file), m_size(size) {}

    bool ChunkWord(uint64_t position, uint32_t* out) const
    {
        // The 64-bit position keeps the sum from wrapping; in 32 bits 0xFFFFFFFE + 4 would be 2
        // and pass the test.
        if (position + 4 > m_length) return Fail("a count");
        std::memcpy(out, m_chunk + position, 4);
        return true;
    }
    bool ChunkWords(uint64_t position, uint64_t count) const { return position + 4 * count <= m_length || Fail("a list"); }
    bool FileWord(uint64_t offset, uint32_t* out) const
    {
        if (offset + 4 > uint64_t(m_size)) return Fail("an asset record");
        std::memcpy(out, m_file + offset, 4);
        return true;
    }
    // The text at a file offset; null for offset 0.
    bool Text(uint32_t offset, const char** out) const
    {
        *out = nullptr;
        if (offset == 0) return true;
        // Requiring a zero byte before the end of the file keeps later string comparisons inside
        // it.
        if (offset >= m_size || std::memchr(m_file + offset, 0, size_t(m_size - offset)) == nullptr) return Fail("a tag text");
        *out = reinterpret_cast<const char*>(m_file + offset);
        return true;
    }

private:
    static bool Fail(const char* what)
    {
        Error_FailLoad("Error on load\nTAGS: %s lies outside the data file\n", what);
        return false;
    }

    const uint8_t* m_chunk;
    uint32_t m_length;
    const uint8_t* m_file;
    int64_t m_size;
};

bool LoadTagList(const TagsReader& reader, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        const char* text;
        // The version and the count fill the first 8 bytes, so the offset of tag 2 is at 16.
        if (!reader.ChunkWord(8 + 4 * uint64_t(i), &offset) || !reader.Text(offset, &text)) return false;
        if (text != nullptr && s_tags->Find(text) == nullptr) s_tags->Insert(text, text);
    }
    return true;
}

bool LoadRecord(const TagsReader& reader, uint32_t recordOffset)
{
    uint32_t key;
    uint32_t n;
    uint32_t last;
    // A record is the key, a count n, then n text offsets. With n = 3 the last offset starts at
    // byte 16 of the record.
    if (!reader.FileWord(recordOffset, &key) || !reader.FileWord(uint64_t(recordOffset) + 4, &n)) return false;
    // The whole list lies in the file before any of it is taken.
    if (n > 0 && !reader.FileWord(uint64_t(recordOffset) + 4 + 4 * uint64_t(n), &last)) return false;
    TagList* list = NewList(int32_t(n));
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t offset;
        const char* text;
        if (!reader.FileWord(uint64_t(recordOffset) + 8 + 4 * uint64_t(i), &offset) || !reader.Text(offset, &text)) {
            // The list is not in the map yet, so FreeMaps would never reach it.
            MEM_FREE(list->tags);
            MEM_FREE(list);
            return false;
        }
        // The record's texts are the chunk's tags; interning keeps one identity.
        if (text == nullptr) continue;
        if (s_tags->Find(text) == nullptr) s_tags->Insert(text, text);
        // The same text may lie at several places in the file; this takes the address that was
        // interned first. The line above ensures that it is found.
        list->tags[list->count++] = Intern(text, false);
    }
    Store(int32_t(key), list);
    return true;
}

} // namespace

void Tags_Init()
{
    // Every list and run-time tag handed out before this call becomes invalid.
    FreeMaps();
    s_tags = new (MEM_ALLOC(sizeof(TagTable))) TagTable(8);
    s_assets = new (MEM_ALLOC(sizeof(AssetTagMap))) AssetTagMap(8);
}

bool Tags_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    // Runs before any check, so even a refused chunk leaves usable maps. Records stored before a
    // failure stay in them.
    Tags_Init();
    const TagsReader reader(chunk, length, dataFile, fileSize);
    uint32_t version;
    uint32_t tagCount;
    if (!reader.ChunkWord(0, &version)) return false;
    if (version != kTagsVersion) {
        g_DebugConsole.Output("unknown TAGS_VERSION:%d expected:%d\n", int32_t(version), int32_t(kTagsVersion));
        // An unknown version is no load failure: the game goes on with no tags from the chunk.
        return true;
    }
    if (!reader.ChunkWord(4, &tagCount) || !reader.ChunkWords(8, tagCount) || !LoadTagList(reader, tagCount)) return false;
    // With 3 tags the record count is at 20 and the first record offset at 24. Those offsets count
    // from the start of the file, not of the chunk.
    const uint64_t recordsAt = 8 + 4 * uint64_t(tagCount);
    uint32_t recordCount;
    if (!reader.ChunkWord(recordsAt, &recordCount) || !reader.ChunkWords(recordsAt + 4, recordCount)) return false;
    for (uint32_t i = 0; i < recordCount; ++i) {
        uint32_t offset;
        if (!reader.ChunkWord(recordsAt + 4 + 4 * uint64_t(i), &offset) || !LoadRecord(reader, offset)) return false;
    }
    return true;
}

int32_t TagManager_InternTags(const char** texts, int32_t n, bool create)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        // kept never passes i, so no unread text is overwritten. If "zz" is unknown and create is
        // false, {"a", "zz", "b"} becomes {"a", "b", "b"} and 2 is returned; entries from there on
        // mean nothing.
        if (const char* tag = Intern(texts[i], create)) texts[kept++] = tag;
    }
    return kept;
}

bool TagManager_AddTags(int32_t index, int32_t type, const char** texts, int32_t n)
{
    if (index < 0) return false;
    TagList* list = Find(index, type);
    if (list == nullptr) {
        // The list is made before the texts are looked at, so an asset can end up with an empty
        // list.
        list = NewList(0);
        Store(KeyOf(index, type), list);
    }
    const int32_t m = TagManager_InternTags(texts, n, true);
    // At most one growth a call, to exactly what the call can need.
    if (list->capacity < list->count + m) {
        list->capacity = list->count + m;
        list->tags = static_cast<const char**>(MEM_REALLOC(list->tags, sizeof(const char*) * size_t(list->capacity)));
    }
    const int32_t before = list->count;
    for (int32_t i = 0; i < m; ++i) {
        // Testing against the growing list also catches a tag given twice in texts. With 2 tags
        // held and 3 given, one of them held already, the capacity is 5 and the count 4.
        if (!Holds(list, texts[i])) list->tags[list->count++] = texts[i];
    }
    return list->count > before;
}

bool TagManager_RemoveTags(int32_t index, int32_t type, const char** texts, int32_t n)
{
    if (index < 0) return false;
    TagList* list = Find(index, type);
    if (list == nullptr) return false;
    // A text that was never interned is on no list, so looking it up must not create it.
    const int32_t m = TagManager_InternTags(texts, n, false);
    bool removed = false;
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t k = 0; k < list->count; ++k) {
            if (list->tags[k] != texts[i]) continue;
            // The last tag moves into the gap: the order changes.
            list->tags[k] = list->tags[--list->count];
            removed = true;
            break;
        }
    }
    return removed;
}

bool TagManager_ClearTags(int32_t index, int32_t type)
{
    if (index < 0) return false;
    TagList* list = Find(index, type);
    if (list == nullptr) return false;
    // The list and its memory stay for later additions, and the result is true even if it was
    // empty already.
    list->count = 0;
    return true;
}

// Hands out the stored list itself: later additions and removals show in it, and Tags_Init frees
// it.
const TagList* TagManager_GetAssetTags(int32_t index, int32_t type) { return index < 0 ? nullptr : Find(index, type); }

bool TagManager_HasTags(int32_t index, int32_t type, const char** texts, int32_t n, bool all)
{
    const TagList* list = index < 0 ? nullptr : Find(index, type);
    if (list == nullptr) return false;
    const int32_t m = TagManager_InternTags(texts, n, false);
    // A text dropped by interning is held by no asset, so not all of them can be.
    if (all && m < n) return false;
    for (int32_t i = 0; i < m; ++i) {
        const bool held = Holds(list, texts[i]);
        if (all && !held) return false;
        if (!all && held) return true;
    }
    // Getting here means all were held, or in the other mode none was. With n = 0 an asset that
    // has a list gives true for all and false otherwise.
    return all;
}

void TagManager_GetAssets(const char** texts, int32_t n, int32_t typeFilter, std::vector<TaggedAsset>* out)
{
    const int32_t m = TagManager_InternTags(texts, n, false);
    // No known tag matches nothing. Otherwise results are appended to what out already holds, in
    // the order of the map's slots.
    if (m == 0) return;
    out->reserve(256);
    const AssetTagMap::Element* entries = s_assets->Entries();
    for (int32_t i = 0; i < s_assets->Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        // The shift is unsigned so that types from 0x80 up do not turn negative.
        const int32_t type = int32_t(uint32_t(entries[i].key) >> 24);
        if (typeFilter != -1 && type != typeFilter) continue;
        bool any = false;
        // Stops at the first tag held, and an asset with several of the tags is still listed once.
        for (int32_t k = 0; k < m && !any; ++k) any = Holds(entries[i].value, texts[k]);
        if (!any) continue;
        int32_t index = entries[i].key & 0xFFFFFF;
        // Scripts are named by their ids, whichever form the key was given.
        if (type == kScriptType && index < kScriptIdBase) index += kScriptIdBase;
        out->push_back({index, type});
    }
}
