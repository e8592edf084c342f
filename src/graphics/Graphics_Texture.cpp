/*
 * Keeps the array of page records and the rules for getting a texture onto each page. The create
 * functions take a slot and upload at once, while Texture_Load makes a page for each texture in
 * the data file and then rewrites the file indices in the listed entries to table indices. Draws
 * come in through TexturePage_Get, which asks the load manager for a page that has no texture of
 * its own and borrows another page's texture if none is there yet. Two side tables serve the
 * lookups: s_remap from file index to page, and the set of entry addresses that count as texture
 * handles.
 */
#include "graphics/Graphics_Texture.h"

#include <algorithm>
#include <cstring>

#include "base/DataSpan.h"
#include "code/Code_Args.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/TextureLoadManager.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "form/Form_Data.h"
#include "sprite/Sprite_Main.h"

namespace {

// Slots may be null or hold a record that is not in use; s_pageCount is the array's length, not
// the number of live pages.
TexturePage** s_pages = nullptr;
int32_t s_pageCount = 0;
// Indexed by position in the data file. Entries, which arrive with file indices, are translated
// through it.
int32_t* s_remap = nullptr;
int32_t s_remapCount = 0;
// The entries a texture value may name by its address.
CPtrMap<const void*, int32_t>* s_entries = nullptr;

CPtrMap<const void*, int32_t>& Entries()
{
    // Made on first use, and again after TexturePage_FreeAll has deleted it, so an entry can be
    // registered at any time.
    if (s_entries == nullptr) s_entries = new CPtrMap<const void*, int32_t>();
    return *s_entries;
}

// Null for an index outside the table or an empty slot. A released record is still returned, so
// callers that need a live page test inUse themselves.
TexturePage* Record(int32_t page) { return page >= 0 && page < s_pageCount ? s_pages[page] : nullptr; }

// The texel sizes are the reciprocal of the texture's size, not the image's. An image 100 wide on
// a texture 128 wide gets texelWidth 1/128, and 100 / 128 = 0.78125 is the part of the texture it
// covers. A zero size gives 1 rather than a division by zero.
void SetSizes(TexturePage* p, int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight)
{
    p->width = uint16_t(width);
    p->height = uint16_t(height);
    p->textureWidth = uint16_t(textureWidth);
    p->textureHeight = uint16_t(textureHeight);
    p->texelWidth = textureWidth != 0 ? 1.0f / float(textureWidth) : 1.0f;
    p->texelHeight = textureHeight != 0 ? 1.0f / float(textureHeight) : 1.0f;
}

// A borrowed texture does not count, so a page showing a fallback goes on asking for its own.
bool Resident(const TexturePage* p) { return p->texture != nullptr && !p->borrowed; }

// A pending request of the page or its group, else a new one; the result
// rule of both paths.
bool QueueLoad(int32_t page, TexturePage* p, bool metadataOnly, bool synchronous, bool viaGroup)
{
    TextureLoadManager& manager = g_TextureLoadManager;
    const bool asynchronous = !synchronous && manager.m_asynchronous;
    const TextureGroup* group = TextureGroup_Get(p->group);
    // A page of a dynamic group is loaded by requesting the whole group. Once the group is marked
    // loaded the answer is true without a look at this page's texture.
    if (viaGroup && group != nullptr && group->loadType == TEXTURE_GROUP_DYNAMIC) {
        if (group->loaded) return true;
        {
            // The lock covers only the search for a pending request and is released at the end of
            // this block, before RequestGroup is called.
            MutexGuard lock(manager.Lock());
            if (manager.FindGroupRequest(p->group, true) >= 0) return metadataOnly || Resident(p);
        }
        manager.RequestGroup(p->group, true, asynchronous);
        // Resident is read again because the request may have installed the texture by now. A
        // caller that needs only metadata succeeds either way.
        return metadataOnly || Resident(p);
    }
    if (Resident(p)) return true;
    {
        MutexGuard lock(manager.Lock());
        // A request already pending for this page is left to finish instead of being queued twice.
        if (manager.FindRequestForPage(page) >= 0) return metadataOnly || Resident(p);
    }
    manager.RequestPage(page, false, asynchronous);
    return metadataOnly || Resident(p);
}

// The page of a sprite's first frame, or -1.
int32_t FirstFramePage(const CSprite* sprite)
{
    if (sprite == nullptr) return -1;
    // The frame entries come first; the plain page list is used only when there is no first entry.
    if (sprite->m_frameEntryCount > 0 && sprite->m_frameEntries[0] != nullptr) return sprite->m_frameEntries[0]->page;
    if (sprite->m_framePageCount > 0) return sprite->m_framePages[0];
    return -1;
}

// Lends another page's own texture; false when it has none.
bool Borrow(TexturePage* p, int32_t lender, bool metadataOnly, bool force, bool synchronous, bool viaGroup)
{
    if (lender < 0 || !TexturePage_EnsureResident(lender, metadataOnly, force, synchronous, viaGroup)) return false;
    const TexturePage* from = Record(lender);
    // A lender that is itself borrowing is refused, so a loan always points straight at the
    // owner's texture. This also stops a page without its own texture from lending to itself.
    if (from == nullptr || from->texture == nullptr || from->borrowed) return false;
    p->texture = from->texture;
    p->borrowed = 1;
    return true;
}

// A page's own texture goes: pages that borrowed it lose it too, so none
// keeps a freed texture.
void DeleteOwnTexture(TexturePage* p)
{
    if (p->texture == nullptr || p->borrowed) return;
    // A record does not note who lent its texture, so borrowers are found by comparing pointers
    // over the whole table. This must come before the delete.
    for (int32_t i = 0; i < s_pageCount; ++i) {
        TexturePage* other = s_pages[i];
        if (other != nullptr && other->borrowed && other->texture == p->texture) {
            other->texture = nullptr;
            other->borrowed = 0;
        }
    }
    GR_Texture_Delete(p->texture);
    p->texture = nullptr;
}

// The slot stays in the array as null, so the indices of the other pages do not shift.
void FreeRecord(int32_t page)
{
    TexturePage* p = s_pages[page];
    if (p == nullptr) return;
    DeleteOwnTexture(p);
    MEM_FREE(p);
    s_pages[page] = nullptr;
}

} // namespace

// Returns the lowest free slot, so the index of a released page can come back for a new one. The
// record is returned with inUse still 0: the caller must set it before the next call, or the same
// slot is handed out again.
int32_t TexturePage_Alloc()
{
    int32_t page = 0;
    while (page < s_pageCount && s_pages[page] != nullptr && s_pages[page]->inUse) ++page;
    if (page == s_pageCount) {
        s_pages = static_cast<TexturePage**>(MEM_REALLOC(s_pages, sizeof(TexturePage*) * size_t(s_pageCount + 1)));
        s_pages[s_pageCount++] = nullptr;
    }
    if (s_pages[page] == nullptr) s_pages[page] = static_cast<TexturePage*>(MEM_ALLOC(sizeof(TexturePage)));
    std::memset(s_pages[page], 0, sizeof(TexturePage));
    // Zero is a valid index for both fields, so the cleared record needs -1 to mean none. A
    // dataIndex of -1 also lets TexturePage_Release free the slot.
    s_pages[page]->group = -1;
    s_pages[page]->dataIndex = -1;
    return page;
}

// Null data or a failed decode still gives a page, without a texture and sized 1 by 1.
// Texture_Load relies on this for images kept outside the data file and then fills in the real
// size.
int32_t TexturePage_CreateFromImage(uint8_t* data, int32_t size, bool scalable)
{
    const int32_t page = TexturePage_Alloc();
    TexturePage* p = s_pages[page];
    p->inUse = 1;
    GRImageInfo info{};
    p->texture = data != nullptr ? GR_Texture_CreateFromImageData(data, size, &info, scalable) : nullptr;
    if (p->texture != nullptr) {
        p->texture->page = page;
        SetSizes(p, info.width, info.height, info.width, info.height);
    } else {
        SetSizes(p, 1, 1, 1, 1);
    }
    return page;
}

int32_t TexturePage_CreateFromPixels(int32_t width, int32_t height, const void* data, int32_t size, int32_t format, int32_t flags)
{
    const int32_t page = TexturePage_Alloc();
    TexturePage* p = s_pages[page];
    p->inUse = 1;
    GRImageInfo info{width, height, 0, 0, format};
    // The product is taken in 64 bits so that large sizes cannot overflow it. With 4 bytes per
    // pixel, 64 by 64 counts as raw pixels only when size is 16384, unless the raw flag is set.
    if (int64_t(size) == int64_t(width) * height * Surface_FormatPixelSize(format) || (flags & TEXTURE_CREATE_RAW) != 0) {
        p->texture = GR_Texture_CreateFromPixels(data, size, width, height, &info, format, flags);
    } else {
        // Not raw pixels of that size: an encoded image, copied so the page owns it.
        auto* copy = static_cast<uint8_t*>(MEM_ALLOC(size_t(size > 0 ? size : 1)));
        if (data != nullptr && size > 0) std::memcpy(copy, data, size_t(size));
        p->texture = GR_Texture_CreateFromImageData(copy, size, &info, false);
        // After a success the texture holds the copy; after a failure nothing does, so it is freed
        // here.
        if (p->texture == nullptr) MEM_FREE(copy);
    }
    if (p->texture != nullptr) p->texture->page = page;
    // The image keeps the size asked for while the texel sizes follow the texture really made,
    // which may be larger.
    SetSizes(p, width, height, p->texture != nullptr ? p->texture->width : width, p->texture != nullptr ? p->texture->height : height);
    return page;
}

int32_t TexturePage_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha)
{
    const size_t count = size_t(width) * size_t(height);
    // The extra 4 bytes keep the allocation from being empty when the image has no pixels.
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(count * 4 + 4));
    // White in the low three bytes with the alpha on top: an alpha of 0x80 gives 0x80FFFFFF.
    for (size_t i = 0; i < count; ++i) pixels[i] = 0xFFFFFFu | uint32_t(alpha[i]) << 24;
    const int32_t page = TexturePage_Alloc();
    TexturePage* p = s_pages[page];
    p->inUse = 1;
    p->texture = GR_Texture_Create(width, height, 0, 0, SURFACE_RGBA8);
    p->texture->page = page;
    SetSizes(p, p->texture->width, p->texture->height, p->texture->width, p->texture->height);
    TexturePage_Get(page, false, true, true, true);
    const bool copied = Graphics::CopySurface(p->texture, 0, width, height, pixels, int32_t(count * 4), SURFACE_RGBA8);
    MEM_FREE(pixels);
    if (copied) return page;
    // The page has dataIndex -1, so releasing it also frees the slot and a failed copy leaves no
    // page behind.
    TexturePage_Release(page);
    return -1;
}

int32_t TexturePage_CreateRenderTarget(int32_t width, int32_t height, bool renderTarget, bool secondFlag, int32_t format)
{
    const int32_t page = TexturePage_Alloc();
    TexturePage* p = s_pages[page];
    p->inUse = 1;
    // The second flag counts only together with renderTarget; the depth flag below depends on the
    // format alone.
    int32_t flags = renderTarget ? TEXTURE_CREATE_RENDER_TARGET | (secondFlag ? 8 : 0) : 0;
    if (format == 7 || format == 8) flags |= TEXTURE_CREATE_DEPTH;
    p->texture = GR_Texture_Create(width, height, 0, flags, format);
    p->texture->page = page;
    SetSizes(p, width, height, width, height);
    return page;
}

int32_t TexturePage_CreateFromFileData(uint8_t* data, int32_t size)
{
    const int32_t page = TexturePage_CreateFromImage(data, size, false);
    return page;
}

bool TexturePage_EnsureResident(int32_t page, bool metadataOnly, bool force, bool synchronous, bool viaGroup)
{
    TexturePage* p = Record(page);
    if (p == nullptr || !p->inUse) return false;
    // With automatic loading off, only forced calls and pages of an internal group may start a
    // load. Other calls just report what is there. With metadataOnly the answer is true even when
    // the page has no texture.
    if (!force && !p->internalGroup && !g_TextureLoadManager.m_automatic) return metadataOnly || Resident(p);
    return QueueLoad(page, p, metadataOnly, synchronous, viaGroup);
}

TexturePage* TexturePage_Get(int32_t page, bool metadataOnly, bool force, bool synchronous, bool viaGroup)
{
    TexturePage* p = Record(page);
    if (p == nullptr || !p->inUse) return nullptr;
    // Every quad drawn asks for its page: one on the device with nothing to
    // ask of its group needs no load request, whatever the flags say.
    if (!viaGroup && Resident(p)) return p;
    if (TexturePage_EnsureResident(page, metadataOnly, force, synchronous, viaGroup)) return p;
    // The call above answers false only when the page was not resident, so a resident page here
    // means its texture arrived between the two checks.
    if (Resident(p)) {
        g_OutputConsole.Output("State error for texture %d\n", page);
        return p;
    }
    // The default sprite's page is tried first, then the embedded fallback image. The page keeps
    // its own sizes while it shows a borrowed texture. Borrow goes through
    // TexturePage_EnsureResident and not this function, so a missing fallback cannot recurse.
    if (Borrow(p, FirstFramePage(Sprite_Get(g_TextureLoadManager.m_defaultSprite)), true, true, false, false)) return p;
    const EmbeddedImage* fallback = EmbeddedImage_GetFallback();
    if (fallback != nullptr && fallback->entry != nullptr && Borrow(p, fallback->entry->page, false, true, false, false)) return p;
    return nullptr;
}

// Starts no load, so the record returned may have no texture.
TexturePage* TexturePage_GetRecord(int32_t page)
{
    TexturePage* p = Record(page);
    return p != nullptr && p->inUse ? p : nullptr;
}

GRTexture* TexturePage_GetTexture(int32_t page)
{
    TexturePage* p = TexturePage_Get(page, false, false, false, true);
    // Null while the page is borrowing, so a caller never receives another page's texture as this
    // one's.
    return p != nullptr && !p->borrowed ? p->texture : nullptr;
}

void TexturePage_Release(int32_t page)
{
    TexturePage* p = Record(page);
    if (p == nullptr) return;
    DeleteOwnTexture(p);
    // A borrowed pointer is only dropped here, since DeleteOwnTexture leaves it alone.
    p->texture = nullptr;
    p->borrowed = 0;
    // If the group stayed marked as loaded, QueueLoad would return early and never fetch this page
    // again.
    if (TextureGroup* group = TextureGroup_Get(p->group)) group->loaded = 0;
    // Pages from the data file stay in use without a texture, because entries and s_remap still
    // name their index.
    if (p->dataIndex == -1) p->inUse = 0;
}

void TexturePage_Prefetch(int32_t page)
{
    // The first call respects the automatic loading setting, and only if it succeeds does the
    // forced one follow.
    if (TexturePage_EnsureResident(page, false, false, false, true)) TexturePage_Get(page, false, true, false, true);
}

void TexturePage_SetPriority(int32_t page, int32_t) { TexturePage_Get(page, false, false, false, true); }

bool TexturePage_FormatSupport(int32_t format) { return GR_D3D_CheckFormatSupport(format); }

void TexturePage_UpdateGroupState(int32_t page)
{
    const TexturePage* p = Record(page);
    if (p != nullptr && p->inUse) TextureGroup_UpdateState(p->group);
}

void TexturePage_Install(int32_t page, GRTexture* texture)
{
    TexturePage* p = Record(page);
    if (p == nullptr) return;
    texture->page = page;
    // The sizes now come from the loaded texture and replace those read from the data file.
    SetSizes(p, texture->width, texture->height, texture->width, texture->height);
    p->texture = texture;
    // Clearing the flag ends any loan. The borrowed texture is not deleted, as it still belongs to
    // its lender.
    p->borrowed = 0;
    if (p->mipCount != 0) GR_Texture_SetSuppliedMips(texture, p->mipCount);
}

void TexturePage_ClearTable()
{
    for (int32_t page = 0; page < s_pageCount; ++page) FreeRecord(page);
    MEM_FREE(s_pages);
    s_pages = nullptr;
    s_pageCount = 0;
}

void TexturePage_FreeAll()
{
    // Releasing each page first also clears the loaded mark of its group; the records themselves
    // go in the next step.
    for (int32_t page = 0; page < s_pageCount; ++page) TexturePage_Release(page);
    TexturePage_ClearTable();
    MEM_FREE(s_remap);
    s_remap = nullptr;
    s_remapCount = 0;
    delete s_entries;
    s_entries = nullptr;
}

int32_t TexturePage_Count() { return s_pageCount; }

bool Texture_Load(uint8_t* data, uint32_t length)
{
    if (length < 4) return false;
    const uint32_t count = ReadU32(data);
    // The chunk is a count followed by that many 4-byte offsets: three textures need 3 * 4 + 4 =
    // 16 bytes. The sum is done in 64 bits so a huge count cannot wrap past the check.
    if (uint64_t(count) * 4 + 4 > length) return false;
    MEM_FREE(s_remap);
    s_remap = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(count > 0 ? count : 1)));
    s_remapCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(data + 4 + i * 4);
        // Offsets count from the start of the game file, not of this chunk. An entry takes 28
        // bytes: its last field, read below, starts at 24.
        if (offset == 0 || uint64_t(offset) + 28 > uint64_t(g_GameFileLength)) return false;
        const uint8_t* entry = g_pGameFileBuffer + offset;
        const uint32_t imageSize = ReadU32(entry + 8);
        const uint32_t imageOffset = ReadU32(entry + 24);
        if (imageOffset != 0 && uint64_t(imageOffset) + imageSize > uint64_t(g_GameFileLength)) return false;
        // An image offset of 0 means no pixels in the file, so the page starts without a texture
        // and waits for a load.
        const int32_t page = TexturePage_CreateFromImage(imageOffset != 0 ? g_pGameFileBuffer + imageOffset : nullptr, int32_t(imageSize),
                                                         (ReadU32(entry) & 1) != 0);
        // The index can differ from i when slots are already taken: with pages 0 to 2 in use,
        // texture 0 becomes page 3.
        s_remap[i] = page;
        TexturePage* p = s_pages[page];
        p->dataIndex = int32_t(i);
        p->groupSlot = int32_t(ReadU32(entry + 20));
        p->mipCount = int32_t(ReadU32(entry + 4));
        if (p->texture == nullptr) {
            const int16_t width = int16_t(ReadU32(entry + 12));
            const int16_t height = int16_t(ReadU32(entry + 16));
            SetSizes(p, width, height, width, height);
        } else if (p->mipCount != 0) {
            GR_Texture_SetSuppliedMips(p->texture, p->mipCount);
        }
    }
    // Runs after the loop above because the entries hold file indices. With s_remap[2] equal to 5,
    // an entry on page 2 is rewritten to page 5. The write goes into the game data itself, so it
    // must happen once per loaded buffer.
    for (uint32_t e = 0; e < g_TexturePageList.count; ++e) {
        const uint32_t offset = ReadU32(g_TexturePageList.entries + e * 4);
        if (offset == 0 || uint64_t(offset) + sizeof(TexturePageEntry) > uint64_t(g_GameFileLength)) continue;
        auto* entry = reinterpret_cast<TexturePageEntry*>(g_pGameFileBuffer + offset);
        TexturePage_RegisterEntry(entry);
        const int32_t p = entry->page;
        if (p >= 0 && p < s_remapCount)
            entry->page = int16_t(s_remap[p] & 0xFFFF);
        else
            g_OutputConsole.Output("what!!!!\n");
    }
    // Called last, when s_remap is complete and the entries hold table indices.
    TextureGroup_RemapPages();
    TextureGroup_AssignPages();
    return true;
}

void Texture_CreateFallback() { EmbeddedImage_SetFallback(EmbeddedImage_Find("fallbacktexture", true)); }

int32_t Texture_RemapCount() { return s_remapCount; }

// An index outside the map comes back unchanged.
int32_t Texture_Remap(int32_t txtrIndex) { return txtrIndex >= 0 && txtrIndex < s_remapCount ? s_remap[txtrIndex] : txtrIndex; }

// Only the presence of the key matters, not the 1 stored with it. An entry must be forgotten
// before its memory is freed, or its old address would still pass as a handle.
void TexturePage_RegisterEntry(const TexturePageEntry* entry) { Entries().Insert(entry, 1); }

void TexturePage_ForgetEntry(const TexturePageEntry* entry) { Entries().Remove(entry); }

int32_t TexturePage_PageOfValue(int64_t value)
{
    if (value == -1) return -1;
    // Page indices win over addresses. With 10 pages, 7 is page 7, while 10 is looked up as an
    // address and gives -2 if no entry lies there.
    if (value >= 0 && value < s_pageCount) return int32_t(value);
    const TexturePageEntry* entry = TexturePage_EntryOfValue(value);
    return entry != nullptr ? entry->page : -2;
}

const TexturePageEntry* TexturePage_EntryOfValue(int64_t value)
{
    if (value < s_pageCount) return nullptr;
    const void* address = reinterpret_cast<const void*>(uintptr_t(value));
    // The address is only compared with the known ones, and nothing is read through it unless it
    // is found.
    return Entries().Find(address) != nullptr ? static_cast<const TexturePageEntry*>(address) : nullptr;
}

int32_t Resource_IndexFromArg(const RValue* args)
{
    if (args == nullptr) return -1;
    const int64_t value = Arg_GetPointerOrNumber(args, 0);
    // Zero is tested on its own so that it passes through even when the table is empty.
    if (value == 0 || value == -1 || value < s_pageCount) return int32_t(value);
    const TexturePageEntry* entry = TexturePage_EntryOfValue(value);
    return entry != nullptr ? entry->page : -1;
}

namespace {

double UVSize(int64_t value, bool width)
{
    if (value == -1) return 1.0;
    int32_t page = int32_t(value);
    // A handle is passed as -1, which always fails, and its page is then found below. A plain
    // index that fails has no texture to measure and gives 1.
    if (!TexturePage_EnsureResident(value >= 0 && value < s_pageCount ? int32_t(value) : -1, true, false, false, true)) {
        if (value >= 0 && value < s_pageCount) return 1.0;
        page = TexturePage_PageOfValue(value);
    }
    const TexturePage* p = TexturePage_Get(page, true, false, false, true);
    if (p == nullptr) return 1.0;
    return width ? double(p->width) * double(p->texelWidth) : double(p->height) * double(p->texelHeight);
}

} // namespace

void TexturePage_EntryUVs(const TexturePageEntry* entry, double uvs[8])
{
    const double fallback[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The defaults are written first so that the early return leaves a full set of values.
    std::copy(fallback, fallback + 8, uvs);
    const TexturePage* page = entry != nullptr ? TexturePage_GetRecord(entry->page) : nullptr;
    if (page == nullptr || page->width == 0 || page->height == 0) return;
    // Fractions of the page's own size: a source x of 64 and width of 32 on a page 256 wide give u
    // from 0.25 to 0.375.
    const float du = 1.0f / float(page->width), dv = 1.0f / float(page->height);
    uvs[0] = double(float(entry->sourceX) * du);
    uvs[1] = double(float(entry->sourceY) * dv);
    uvs[2] = double(float(entry->sourceX + entry->sourceWidth) * du);
    uvs[3] = double(float(entry->sourceY + entry->sourceHeight) * dv);
    uvs[4] = entry->targetX;
    uvs[5] = entry->targetY;
    // A trimmed image 30 wide in a frame 40 wide gives 0.75.
    uvs[6] = double(entry->targetWidth) / double(entry->boundingWidth);
    uvs[7] = double(entry->targetHeight) / double(entry->boundingHeight);
}

double Texture_GetUVWidth(int64_t value) { return UVSize(value, true); }

double Texture_GetUVHeight(int64_t value) { return UVSize(value, false); }

bool GR_Texture_FromValue(int64_t value, GRTexture** texture)
{
    *texture = nullptr;
    const int32_t page = TexturePage_PageOfValue(value);
    if (page == -1) return true;
    if (page < 0) return false;
    const TexturePage* p = TexturePage_Get(page, false, false, false, true);
    // A known page with no texture, not even a borrowed one, still gives true with a null texture.
    // Callers must test the pointer as well as the result.
    if (p == nullptr) return TexturePage_GetRecord(page) != nullptr;
    *texture = p->texture;
    return true;
}
