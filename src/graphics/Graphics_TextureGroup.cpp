/*
 * Keeps two tables read from chunks of the game file: texture groups, which can also be made and
 * deleted at run time, and embedded images. Chunk records hold offsets into the whole file buffer,
 * so the sprite, font and tileset lists of file groups point straight into that buffer and it must
 * outlive them. At load, TextureGroup_Load comes first, TextureGroup_RemapPages then translates
 * the page indices, and TextureGroup_AssignPages marks each page record with its group. File
 * groups and run-time groups share one slot array, and a group's id is its index there.
 */
#include "graphics/Graphics_TextureGroup.h"

#include <strings.h>

#include <cstring>

#include "base/DataSpan.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "form/Form_Data.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TextureLoadManager.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr uint32_t kTginLatestVersion = 1;
constexpr uint32_t kEmbiVersion = 1;
constexpr int32_t kGroupGrowth = 5;
constexpr char kInternalPrefix[] = "__ZB__";

TextureGroup* s_groups = nullptr;
int32_t s_capacity = 0;
int32_t s_used = 0;
// Used as a stack split at s_used: the entry at s_used is the next id to hand out, and a delete
// steps s_used back and writes the returned id there.
int32_t* s_freeIds = nullptr;
EmbeddedImage* s_images = nullptr;
int32_t s_imageCount = 0;
// Borrowed, not owned; it may point into s_images, so it is cleared whenever that array is freed.
EmbeddedImage* s_fallback = nullptr;

// Offset 0 means "nothing there" and is refused. The sum is made in 64 bits because in 32 bits an
// offset of 0xFFFFFFF0 plus 32 bytes would wrap to 16 and pass.
bool Inside(uint32_t offset, uint64_t bytes) { return offset != 0 && uint64_t(offset) + bytes <= uint64_t(g_GameFileLength); }

// A u32 count and that many s32 indices at an offset of the data file; false
// when it runs past the end.
bool ReadList(uint32_t offset, int32_t* count, const int32_t** items)
{
    *count = 0;
    *items = nullptr;
    // A missing list is a valid empty one: the count stays 0 and the items stay null.
    if (offset == 0) return true;
    if (!Inside(offset, 4)) return false;
    const uint32_t n = ReadU32(g_pGameFileBuffer + offset);
    if (!Inside(offset, 4 + uint64_t(n) * 4)) return false;
    *count = int32_t(n);
    *items = reinterpret_cast<const int32_t*>(g_pGameFileBuffer + offset + 4);
    return true;
}

// Enlarges both arrays and fills only the new tail: zeroed groups, which therefore count as not
// valid, and ids equal to their own index. The group array may move, so a TextureGroup pointer or
// reference taken earlier must not be used afterwards.
void Grow(int32_t by)
{
    s_groups = static_cast<TextureGroup*>(MEM_REALLOC(s_groups, sizeof(TextureGroup) * size_t(s_capacity + by)));
    s_freeIds = static_cast<int32_t*>(MEM_REALLOC(s_freeIds, sizeof(int32_t) * size_t(s_capacity + by)));
    std::memset(s_groups + s_capacity, 0, sizeof(TextureGroup) * size_t(by));
    for (int32_t i = 0; i < by; ++i) s_freeIds[s_capacity + i] = s_capacity + i;
    s_capacity += by;
}

bool HasPendingRequest(int32_t group)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    return g_TextureLoadManager.FindGroupRequest(group, false) >= 0;
}

} // namespace

// The chunk is a version, a count and one file offset per group, so three groups need 8 + 3 * 4 =
// 20 bytes. Each offset leads to a 32-byte record: name, directory, extension, load type, then the
// offsets of the page, sprite, font and tileset lists.
bool TextureGroup_Load(const uint8_t* data, uint32_t length)
{
    if (length < 8 || ReadU32(data) > kTginLatestVersion) return false;
    const uint32_t count = ReadU32(data + 4);
    if (8 + uint64_t(count) * 4 > length) return false;
    // Existing groups go first, so that capacity starts from 0 and group i of the chunk lands in
    // slot i.
    TextureGroup_FreeAll();
    Grow(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(data + 8 + i * 4);
        if (!Inside(offset, 32)) return false;
        const uint8_t* record = g_pGameFileBuffer + offset;
        TextureGroup& g = s_groups[i];
        g.name = Runner_GetString(ReadU32(record));
        g.directory = Runner_GetString(ReadU32(record + 4));
        g.extension = Runner_GetString(ReadU32(record + 8));
        g.loadType = int32_t(ReadU32(record + 12));
        // Only a group made at run time owns its lists and names, and only
        // such a group is deleted: one from the file claiming to be would
        // have the file's own bytes freed.
        if (g.loadType != TEXTURE_GROUP_DEFAULT && g.loadType != TEXTURE_GROUP_DYNAMIC) {
            Error_FailLoad("Error on load\nTGIN: texture group %u has load type %d; a data file's groups are 0 (default) or 1 (dynamic)\n", i,
                           g.loadType);
            return false;
        }
        g.loaded = g.loadType == TEXTURE_GROUP_DEFAULT;
        const int32_t* pages = nullptr;
        if (!ReadList(ReadU32(record + 16), &g.pageCount, &pages) ||
            !ReadList(ReadU32(record + 20), &g.spriteCount, &g.sprites) ||
            !ReadList(ReadU32(record + 24), &g.fontCount, &g.fonts) ||
            !ReadList(ReadU32(record + 28), &g.tilesetCount, &g.tilesets))
            return false;
        // The page list is remapped after TXTR: a copy of our own.
        g.pages = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(g.pageCount > 0 ? g.pageCount : 1)));
        if (g.pageCount > 0) std::memcpy(g.pages, pages, sizeof(int32_t) * size_t(g.pageCount));
        g.valid = 1;
    }
    // The data file's groups are not counted as used: the free-id list
    // starts at their ids, which TextureGroup_Add finds taken.
    return true;
}

// Indices outside the remap table, negative ones included, stay as they are. Run it once per load:
// a second pass would translate indices that are already translated.
void TextureGroup_RemapPages()
{
    for (int32_t g = 0; g < s_capacity; ++g) {
        if (!s_groups[g].valid) continue;
        for (int32_t i = 0; i < s_groups[g].pageCount; ++i) {
            int32_t& page = s_groups[g].pages[i];
            if (page >= 0 && page < Texture_RemapCount()) page = Texture_Remap(page);
        }
    }
}

// Needs remapped page lists, since it looks up page records by index. When two groups list the
// same page the higher slot wins here, whereas TextureGroup_FindByPage returns the lower one.
void TextureGroup_AssignPages()
{
    for (int32_t g = 0; g < s_capacity; ++g) {
        if (!s_groups[g].valid) continue;
        // The terminating zero is left out of the length, so the first 6 characters are compared
        // and any name that begins with the prefix matches.
        const bool internal = s_groups[g].name != nullptr && std::strncmp(s_groups[g].name, kInternalPrefix, sizeof(kInternalPrefix) - 1) == 0;
        for (int32_t i = 0; i < s_groups[g].pageCount; ++i) {
            TexturePage* p = TexturePage_GetRecord(s_groups[g].pages[i]);
            if (p == nullptr) continue;
            p->group = g;
            p->internalGroup = internal ? 1 : 0;
        }
    }
}

TextureGroup* TextureGroup_Get(int32_t group) { return group >= 0 && group < s_capacity && s_groups[group].valid ? &s_groups[group] : nullptr; }

int32_t TextureGroup_SlotCount() { return s_capacity; }

// Ignores case and returns the lowest matching slot. A null name finds nothing, and *index is
// written only on a match.
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index)
{
    for (int32_t g = 0; name != nullptr && g < s_capacity; ++g) {
        if (s_groups[g].valid && s_groups[g].name != nullptr && strcasecmp(s_groups[g].name, name) == 0) {
            if (index != nullptr) *index = g;
            return &s_groups[g];
        }
    }
    return nullptr;
}

TextureGroup* TextureGroup_FindByPage(int32_t page)
{
    for (int32_t g = 0; g < s_capacity; ++g) {
        if (!s_groups[g].valid) continue;
        for (int32_t i = 0; i < s_groups[g].pageCount; ++i) {
            if (s_groups[g].pages[i] == page) return &s_groups[g];
        }
    }
    return nullptr;
}

// Starts from the best state and lowers it page by page, so a group without pages ends up loaded
// and fetched. A page that has a texture but no device object clears only fetched and the scan
// goes on.
void TextureGroup_UpdateState(int32_t group)
{
    TextureGroup* g = TextureGroup_Get(group);
    if (g == nullptr) return;
    g->loaded = g->fetched = 1;
    g->failed = 0;
    int32_t i = 0;
    for (; i < g->pageCount; ++i) {
        const int32_t page = g->pages[i];
        if (page < 0 || page >= TexturePage_Count()) break;
        const TexturePage* p = TexturePage_GetRecord(page);
        if (p == nullptr) break;
        // Tested before the texture check below, because a page that failed to load may also have
        // no texture and would end the loop before failed was set.
        if (p->loadFailed) g->failed = 1;
        if (p->texture == nullptr || p->borrowed) break;
        if (p->texture->device == nullptr) g->fetched = 0;
    }
    // Stopping early means some page is missing, has no texture or only a borrowed one, so the
    // group is neither loaded nor fetched.
    if (i < g->pageCount) g->loaded = g->fetched = 0;
}

// Answers -1 for no such group, 3 for fetched, 2 for loaded, 1 for not loaded but requested, and 0
// for none of these. The request queue, which needs a lock, is consulted only when the group is
// not fetched.
int32_t TextureGroup_GetStatus(int32_t group)
{
    const TextureGroup* g = TextureGroup_Get(group);
    if (g == nullptr) return -1;
    if (g->fetched) return 3;
    if (HasPendingRequest(group)) return g->loaded ? 2 : 1;
    return g->loaded ? 2 : 0;
}

// The slot comes back zeroed except for valid, so its load type reads as default; the caller has
// to set TEXTURE_GROUP_RUNTIME before TextureGroup_Delete will accept it. The pointer holds only
// until the table next grows.
TextureGroup* TextureGroup_Add(int32_t* id)
{
    if (s_used == s_capacity) Grow(kGroupGrowth);
    int32_t taken = s_freeIds[s_used];
    if (s_groups[taken].valid) {
        g_OutputConsole.Output("Trying to reuse texture group ID %d which is still in use!\n", taken);
        // Handing out a live slot would clear that group: take a free one.
        taken = -1;
        for (int32_t g = 0; g < s_capacity && taken < 0; ++g) {
            if (!s_groups[g].valid) taken = g;
        }
        // With three file groups and nothing added yet, id 0 is taken and no slot is free, so the
        // table grows from 3 to 8 and the new group gets id 3.
        if (taken < 0) {
            const int32_t first = s_capacity;
            Grow(kGroupGrowth);
            taken = first;
        }
    }
    ++s_used;
    std::memset(&s_groups[taken], 0, sizeof(TextureGroup));
    s_groups[taken].valid = 1;
    *id = taken;
    return &s_groups[taken];
}

bool TextureGroup_Delete(int32_t group)
{
    if (group < 0 || group >= s_capacity || !s_groups[group].valid || s_groups[group].loadType != TEXTURE_GROUP_RUNTIME) return false;
    TextureGroup& g = s_groups[group];
    // Requests for the group are cancelled before the pages, paths and buffers they may refer to
    // are released.
    g_TextureLoadManager.CancelGroup(group, true);
    for (int32_t i = 0; i < g.pageCount; ++i) {
        if (TexturePage* page = TexturePage_GetRecord(g.pages[i])) {
            // The group's own pages go with it (their slots free again).
            page->dataIndex = -1;
            TexturePage_Release(g.pages[i]);
        }
        if (g.paths != nullptr) MEM_FREE(g.paths[i]);
        if (g.buffers != nullptr && g.buffers[i] != nullptr) Buffer_ReleaseUse(g.buffers[i]);
    }
    for (int32_t i = 0; i < g.spriteCount; ++i) Sprite_Delete(g.sprites[i]);
    MEM_FREE(const_cast<int32_t*>(g.sprites));
    TextureGroup_UpdateState(group);
    MutexGuard lock(g_TextureLoadManager.Lock());
    // Puts the id on top of the stack, so the next TextureGroup_Add tries this slot first.
    if (s_used > 0) s_freeIds[--s_used] = group;
    MEM_FREE(const_cast<char*>(g.name));
    MEM_FREE(const_cast<char*>(g.extension));
    MEM_FREE(g.paths);
    MEM_FREE(g.buffers);
    MEM_FREE(g.pages);
    std::memset(&g, 0, sizeof(TextureGroup));
    return true;
}

// Run-time groups go through the full delete, which still writes to s_freeIds, so both arrays are
// freed only after the loop. For file groups just the page list is freed, being the one list
// copied out of the file.
void TextureGroup_FreeAll()
{
    for (int32_t g = 0; g < s_capacity; ++g) {
        if (s_groups[g].valid && s_groups[g].loadType == TEXTURE_GROUP_RUNTIME) TextureGroup_Delete(g);
        else if (s_groups[g].valid) MEM_FREE(s_groups[g].pages);
    }
    MEM_FREE(s_groups);
    MEM_FREE(s_freeIds);
    s_groups = nullptr;
    s_freeIds = nullptr;
    s_capacity = s_used = 0;
}

// After the version and count come pairs of name offset and entry offset: image 1 has its name at
// byte 16 and its entry at byte 20. An entry offset of 0 is allowed and gives an image with a null
// entry.
bool EmbeddedImage_Load(const uint8_t* data, uint32_t length)
{
    if (length < 8 || ReadU32(data) != kEmbiVersion) return false;
    const uint32_t count = ReadU32(data + 4);
    if (8 + uint64_t(count) * 8 > length) return false;
    EmbeddedImage_FreeAll();
    s_images = static_cast<EmbeddedImage*>(MEM_ALLOC(sizeof(EmbeddedImage) * size_t(count > 0 ? count : 1)));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32(data + 12 + i * 8);
        if (entry != 0 && !Inside(entry, sizeof(TexturePageEntry))) return false;
        s_images[i].name = Runner_GetString(ReadU32(data + 8 + i * 8));
        s_images[i].entry = entry != 0 ? reinterpret_cast<TexturePageEntry*>(g_pGameFileBuffer + entry) : nullptr;
        if (s_images[i].entry != nullptr) TexturePage_RegisterEntry(s_images[i].entry);
        // Counted one at a time, so after an early return EmbeddedImage_Find sees only the images
        // that were filled in.
        ++s_imageCount;
    }
    return true;
}

EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring)
{
    for (int32_t i = 0; name != nullptr && i < s_imageCount; ++i) {
        const char* own = s_images[i].name;
        if (own != nullptr && (substring ? std::strstr(own, name) != nullptr : std::strcmp(own, name) == 0)) return &s_images[i];
    }
    return nullptr;
}

EmbeddedImage* EmbeddedImage_GetFallback() { return s_fallback; }

void EmbeddedImage_SetFallback(EmbeddedImage* image) { s_fallback = image; }

// Frees the array alone; the entries lie inside the game file buffer.
void EmbeddedImage_FreeAll()
{
    MEM_FREE(s_images);
    s_images = nullptr;
    s_imageCount = 0;
    s_fallback = nullptr;
}
