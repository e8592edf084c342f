// Skeleton sprites: loading from the data file and from files, the atlas
// page textures and the data queries (see Sprite_Skeleton.h).
#include "sprite/Sprite_Skeleton.h"

#include <cstring>
#include <set>
#include <strings.h>

#include "animation/Skeleton_Instance.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TextureLoadManager.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprite/Image_Load.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Data_Structures.h"

// Turns an atlas text and a skeleton JSON text into a sprite's atlas and skeleton data, whether
// they come scrambled from a data-file record or as a pair of files. Reading the atlas calls back
// into the page hook, which collects the page for an asynchronous load, takes a registered page,
// or decodes an image file. The list below is how the chunk loaders pass pages to that hook, so it
// must be filled before the atlas is read and its count returned to 0 after, or a later file load
// would take stale registrations. The queries at the end only read the finished data.
SkeletonPageList g_SkeletonPageList;

namespace {

// Raised while a sprite frees its atlas, and while it reads one, whose
// failed read disposes the pages it made so far: only then do page records
// release their textures (the small atlases of custom attachments borrow
// theirs). Per thread, as asynchronous loads read their atlases on workers.
thread_local bool s_spriteOwnsPages = false;

// Scope guard for the flag above, so it drops on every way out of the scope. Windows do not nest:
// the end of an inner one lowers the flag for the outer one too. Copying is deleted because the
// end of a copy would lower the flag early.
class OwnedPagesWindow {
public:
    OwnedPagesWindow() { s_spriteOwnsPages = true; }
    ~OwnedPagesWindow() { s_spriteOwnsPages = false; }
    OwnedPagesWindow(const OwnedPagesWindow&) = delete;
    OwnedPagesWindow& operator=(const OwnedPagesWindow&) = delete;
};

// The atlas of a sprite, or null with the reader's message: a read that
// fails releases every page texture and record it made.
std::unique_ptr<qnskel::Atlas> ReadOwnAtlas(const char* text, size_t length, const std::string& folder, void* renderer, std::string* error)
{
    // The window spans the whole read, so pages the reader disposes on failure reach
    // DisposePageTexture with the flag up.
    OwnedPagesWindow owned;
    return qnskel::Atlas::Read(text, length, folder, renderer, error);
}

// Copies the bytes instead of casting the pointer, because a word may sit at any alignment: page
// records start right after two texts of arbitrary length. The result is in the host's byte order.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// 24-bit little-endian.
int32_t Read24(const uint8_t* p) { return int32_t(p[0] | (p[1] << 8) | (p[2] << 16)); }

// Makes the page's texture from its image file. If the file can't be read or decoded, the page
// gets no record and keeps its stated size, and GetAtlasTexture then answers -1 for a page whose
// renderer object is null.
void PageFromFile(qnskel::AtlasPage& page, const std::string& path)
{
    int32_t size = 0;
    uint8_t* bytes = Sprite_ReadAreaFile(path.c_str(), &size);
    if (bytes == nullptr) return;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    if (SkeletonPage_Decode(bytes, size, &pixels, &width, &height)) {
        // The texture takes the decoded size: the atlas's stated one could
        // be larger than the pixels there are.
        auto* record = new SkeletonPageTexture;
        record->texture = TexturePage_CreateFromPixels(width, height, pixels, width * height * 4, SURFACE_RGBA8, 0);
        page.rendererObject = record;
        page.width = width;
        page.height = height;
    }
    MEM_FREE(pixels);
    MEM_FREE(bytes);
}

// An asynchronous load's atlas (read on a worker, under the loader's
// lock) only collects its pages: their images are read later and their
// textures made on the main thread.
void CollectPage(SpriteLoadRequest* r, const qnskel::Atlas& atlas, const std::string& path)
{
    SkeletonLoadPage page;
    page.path = path;
    // The hook gets the page by reference, not by number, so the index is taken as the last one in
    // the atlas. This relies on the reader having appended the page before it calls the hook. An
    // index also stays good when the vector grows, where a pointer would not.
    page.page = atlas.pages.size() - 1;
    r->skeleton->pages.push_back(std::move(page));
}

// Chooses the page's source in a fixed order: a renderer object on the atlas means an asynchronous
// load and wins over the list, then registered pages, then files. With 2 registrations and 3 atlas
// pages, the pages take registrations 0, 1 and 1.
void CreatePageTexture(qnskel::Atlas& atlas, qnskel::AtlasPage& page, const std::string& path)
{
    if (atlas.rendererObject != nullptr) {
        CollectPage(static_cast<SpriteLoadRequest*>(atlas.rendererObject), atlas, path);
        return;
    }
    SkeletonPageList& list = g_SkeletonPageList;
    if (list.count <= 0) {
        PageFromFile(page, path);
        return;
    }
    auto* record = new SkeletonPageTexture;
    // Only the entry is set; texture stays -1, so disposing this record releases no texture.
    record->entry = list.entry[size_t(list.next)];
    page.rendererObject = record;
    page.width = list.width[size_t(list.next)];
    page.height = list.height[size_t(list.next)];
    // Extra pages reuse the last registration.
    if (list.next < list.count - 1) ++list.next;
}

// Undoes what the page hook made. With the flag down the record is left untouched, and a borrowed
// texture is never released, only its record deleted. Clearing the pointer at the end makes a
// second call for the same page harmless.
void DisposePageTexture(qnskel::AtlasPage& page)
{
    if (!s_spriteOwnsPages) return;
    auto* record = static_cast<SkeletonPageTexture*>(page.rendererObject);
    if (record == nullptr) return;
    if (record->texture != -1 && !record->borrowed) TexturePage_Release(record->texture);
    delete record;
    page.rendererObject = nullptr;
}

void InstallHooks()
{
    // A function-local static is initialised once, even when several threads construct skeleton
    // sprites together, so the hooks are set a single time. Later calls do nothing.
    static const bool installed = [] {
        qnskel::SetAtlasHooks({&CreatePageTexture, &DisposePageTexture});
        return true;
    }();
    (void)installed;
}

// Opens a registration of the given number of pages and rewinds the hand-out position. The arrays
// grow but never shrink, so slots may still hold values of an earlier sprite: the caller must fill
// every slot below count before the atlas is read.
void RegisterPages(int32_t count)
{
    SkeletonPageList& list = g_SkeletonPageList;
    const size_t n = size_t(count);
    if (list.image.size() < n) {
        list.image.resize(n);
        list.thirdWord.resize(n);
        list.width.resize(n);
        list.height.resize(n);
        list.entry.resize(n);
    }
    list.count = count;
    list.next = 0;
}

// Works for element types held by value with a name member; skins are held by pointer, so
// ListSkins has its own loop. Names are added after whatever the list already holds.
template <typename Each> void AppendNames(int32_t list, const std::vector<Each>& items)
{
    for (const Each& item : items) DsList_AddString(list, item.name.c_str());
}

} // namespace

// Tells the format from the first bytes and gives back 4 bytes per pixel. The pixel pointer is
// written only on success, so callers start it at null and can free it either way; width and
// height may be changed by a failed decode.
bool SkeletonPage_Decode(const uint8_t* bytes, int32_t size, uint8_t** pixels, int32_t* width, int32_t* height)
{
    if (size < 4) return false;
    if (std::memcmp(bytes, "RAW ", 4) == 0) {
        if (size < 16) return false;
        const int32_t w = int32_t(ReadWord(bytes + 4)), h = int32_t(ReadWord(bytes + 8));
        // The pixels follow a 16-byte header, so a 2 x 2 page needs at least 16 + 2 * 2 * 4 = 32
        // bytes. Surplus bytes are ignored.
        if (w <= 0 || h <= 0 || int64_t(w) * h * 4 > int64_t(size) - 16) return false;
        *pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(w) * size_t(h) * 4));
        std::memcpy(*pixels, bytes + 16, size_t(w) * size_t(h) * 4);
        *width = w;
        *height = h;
        return true;
    }
    const uint8_t astc[4] = {0x13, 0xAB, 0xA1, 0x5C};
    if (std::memcmp(bytes, astc, 4) == 0) {
        // Sized only: its blocks have no RGBA texture path here. The size
        // is read only when the 16-byte header is all there.
        if (size >= 16) g_DebugConsole.Output("Skeleton page: ASTC page of %d x %d is not supported\n", Read24(bytes + 7), Read24(bytes + 10));
        return false;
    }
    const bool known = std::memcmp(bytes, "\x89PNG", 4) == 0 || std::memcmp(bytes, "GIF8", 4) == 0 || std::memcmp(bytes, "fioq", 4) == 0 ||
                       std::memcmp(bytes, "2zoq", 4) == 0 || (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF);
    // Data with none of these signatures is turned away before it reaches the image decoder.
    if (!known) return false;
    uint8_t* decoded = Image_Decode(bytes, size, width, height);
    if (decoded == nullptr || *width <= 0 || *height <= 0) {
        Image_Free(decoded);
        return false;
    }
    *pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(*width) * size_t(*height) * 4));
    // The decoder's buffer has its own release call, while callers of this function use MEM_FREE,
    // so the pixels move to a MEM_ALLOC block.
    std::memcpy(*pixels, decoded, size_t(*width) * size_t(*height) * 4);
    Image_Free(decoded);
    return true;
}

// Decodes in place, with the key restarting at the seed on each call. Two texts scrambled
// separately therefore need a call each, and a second call on the same text would garble it. The
// key runs 0x2B, then 43 * 44 = 1892, which is 0x64 modulo 256, then 0x74; a stored 0xA6 as first
// byte gives 0xA6 - 0x2B = 0x7B, an opening brace.
void Skeleton_Unscramble(uint8_t* text, size_t length)
{
    uint8_t key = kSkeletonTextSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = uint8_t(text[i] - key);
        key = uint8_t(key * (key + 1));
    }
}

bool Sprite_IsSkeletonFile(const char* path)
{
    const size_t length = std::strlen(path);
    // The length test comes first, as a shorter path would put the compared pointer before the
    // start of the string.
    return length >= 5 && strcasecmp(path + length - 5, ".json") == 0;
}

void Skeleton_SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    const size_t separator = path.find_last_of("\\/");
    const size_t folderEnd = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = path.find_last_of('.');
    // A dot inside the folder part does not end the name: "anim.v2/hero" gives "anim.v2/" and
    // "hero". Only the last dot counts, so "hero.v1.json" gives "hero.v1".
    const size_t nameEnd = dot == std::string::npos || dot < folderEnd ? path.size() : dot;
    *folder = path.substr(0, folderEnd);
    *name = path.substr(folderEnd, nameEnd - folderEnd);
}

CSkeletonSprite::CSkeletonSprite() { InstallHooks(); }

// Goes through Free because plain member destruction would drop the atlas before the data and with
// the ownership flag down, leaving the page records and their textures behind.
CSkeletonSprite::~CSkeletonSprite() { Free(); }

// The atlas must come first, since the JSON reader resolves against it. One premultiplied page
// marks the whole sprite as premultiplied. When the JSON fails, the atlas stays in place until
// Free, and IsValid is false because there is no data.
bool CSkeletonSprite::CreateFromTexts(const char* atlas, size_t atlasLength, const char* json, size_t jsonLength, const std::string& folder,
                                      void* renderer)
{
    m_atlas = ReadOwnAtlas(atlas, atlasLength, folder, renderer, &m_error);
    if (m_atlas == nullptr) return false;
    for (const qnskel::AtlasPage& page : m_atlas->pages) m_premultiplied = m_premultiplied || page.premultiplied;
    m_data = qnskel::ReadSkeletonJson(json, jsonLength, *m_atlas, &m_error);
    return m_data != nullptr;
}

// Changes the caller's buffer, as the texts are unscrambled where they lie. The 12-byte page
// records behind them are stored plain: with texts of 100 and 40 bytes, the record of page 1
// starts at 100 + 40 + 12 = 152.
bool CSkeletonSprite::LoadFromChunk(uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, uint32_t pageCount, const CSprite* sprite)
{
    RegisterPages(int32_t(pageCount));
    const uint8_t* records = text + jsonLength + atlasLength;
    for (uint32_t i = 0; i < pageCount; ++i) {
        const uint8_t* r = records + 12 * size_t(i);
        g_SkeletonPageList.width[i] = int32_t(ReadWord(r));
        g_SkeletonPageList.height[i] = int32_t(ReadWord(r + 4));
        g_SkeletonPageList.thirdWord[i] = ReadWord(r + 8);
        g_SkeletonPageList.image[i] = nullptr;
        // Page i is paired with the sprite's frame entry i. A page beyond the sprite's entries
        // gets null, and GetAtlasTexture then answers -1 for it.
        g_SkeletonPageList.entry[i] = int32_t(i) < sprite->m_frameEntryCount ? sprite->m_frameEntries[i] : nullptr;
    }
    Skeleton_Unscramble(text, jsonLength);
    Skeleton_Unscramble(text + jsonLength, atlasLength);
    const bool made = CreateFromTexts(reinterpret_cast<const char*>(text + jsonLength), atlasLength, reinterpret_cast<const char*>(text),
                                      jsonLength, "", nullptr);
    g_SkeletonPageList.count = 0;
    return made;
}

// Here the three words come with the size last (words 1 and 2), whereas the page records of
// LoadFromChunk put it first. Only the two texts are unscrambled; the image behind them is left as
// stored.
bool CSkeletonSprite::LoadFromChunkV1(uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, const uint32_t words[3])
{
    RegisterPages(1);
    g_SkeletonPageList.image[0] = text + jsonLength + atlasLength;
    g_SkeletonPageList.thirdWord[0] = words[0];
    g_SkeletonPageList.width[0] = int32_t(words[1]);
    g_SkeletonPageList.height[0] = int32_t(words[2]);
    g_SkeletonPageList.entry[0] = nullptr;
    Skeleton_Unscramble(text, jsonLength);
    Skeleton_Unscramble(text + jsonLength, atlasLength);
    const bool made = CreateFromTexts(reinterpret_cast<const char*>(text + jsonLength), atlasLength, reinterpret_cast<const char*>(text),
                                      jsonLength, "", nullptr);
    g_SkeletonPageList.count = 0;
    return made;
}

// A negative id loads at once and returns the real outcome. Otherwise true means only that the
// files were asked for, so the caller can't yet count on IsValid.
bool CSkeletonSprite::LoadFromFile(const char* path, int32_t asyncId)
{
    std::string folder, name;
    Skeleton_SplitPath(path, &folder, &name);
    g_SkeletonPageList.count = 0;
    if (asyncId < 0) return LoadFiles(folder, name);
    SkeletonSprite_LoadFilesAsync(folder, name, asyncId);
    return true;
}

bool CSkeletonSprite::LoadFiles(const std::string& folder, const std::string& name)
{
    int32_t atlasSize = 0;
    int32_t jsonSize = 0;
    uint8_t* atlas = Sprite_ReadAreaFile((folder + name + ".atlas").c_str(), &atlasSize);
    uint8_t* json = Sprite_ReadAreaFile((folder + name + ".json").c_str(), &jsonSize);
    bool loaded = false;
    // Both files are needed. If either is missing the load fails without touching the atlas or the
    // error text, and the one that was read is still freed below.
    if (atlas != nullptr && json != nullptr) {
        m_atlas = ReadOwnAtlas(reinterpret_cast<const char*>(atlas), size_t(atlasSize), folder, nullptr, &m_error);
        if (m_atlas != nullptr) {
            if (!m_atlas->regions.empty()) {
                const qnskel::AtlasRegion& r = m_atlas->regions.front();
                g_DebugConsole.Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
            }
            if (!m_atlas->pages.empty()) {
                const qnskel::AtlasPage& p = m_atlas->pages.front();
                g_DebugConsole.Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
            }
            for (const qnskel::AtlasPage& page : m_atlas->pages) m_premultiplied = m_premultiplied || page.premultiplied;
            m_data = qnskel::ReadSkeletonJson(reinterpret_cast<const char*>(json), size_t(jsonSize), *m_atlas, &m_error);
        }
        loaded = m_data != nullptr;
        if (loaded) g_DebugConsole.Output("Default skin name: %s\n", m_data->defaultSkin != nullptr ? m_data->defaultSkin->name.c_str() : "");
        else g_DebugConsole.Output("Error: %s\n", m_error.c_str());
    }
    MEM_FREE(atlas);
    MEM_FREE(json);
    return loaded;
}

// The order matters: instances are told while the data pointer is still valid, the data goes
// before the atlas its regions point into, and the window opens before the atlas is dropped so
// that its page textures are released.
void CSkeletonSprite::Free()
{
    // A script an update runs may free the skeleton it is posing.
    CSkeletonInstance::DataFreed(m_data.get());
    m_data.reset();
    m_clipper.reset();
    OwnedPagesWindow owned;
    m_atlas.reset();
}

int32_t CSkeletonSprite::GetAtlasTexture(int32_t pageIndex) const
{
    if (m_atlas == nullptr || m_atlas->pages.empty()) return -1;
    // A negative or too large index falls back to page 0, so with 3 pages index 5 gives the
    // texture of page 0.
    const size_t at = pageIndex > 0 && size_t(pageIndex) < m_atlas->pages.size() ? size_t(pageIndex) : 0;
    const auto* record = static_cast<const SkeletonPageTexture*>(m_atlas->pages[at].rendererObject);
    if (record == nullptr) return -1;
    // Pages from the data file answer with their entry's texture page, pages made from image files
    // with their own texture.
    return record->entry != nullptr ? int32_t(record->entry->page) : record->texture;
}

int32_t CSkeletonSprite::GetAtlasPageCount() const { return m_atlas != nullptr ? int32_t(m_atlas->pages.size()) : 0; }

void CSkeletonSprite::ListAnimations(int32_t list) const
{
    if (m_data != nullptr) AppendNames(list, m_data->animations);
}

void CSkeletonSprite::ListBones(int32_t list) const
{
    if (m_data != nullptr) AppendNames(list, m_data->bones);
}

void CSkeletonSprite::ListSkins(int32_t list) const
{
    if (m_data == nullptr) return;
    for (const auto& skin : m_data->skins) DsList_AddString(list, skin->name.c_str());
}

void CSkeletonSprite::ListSlots(int32_t list) const
{
    if (m_data != nullptr) AppendNames(list, m_data->slots);
}

// Appends one new map per slot, stored in the list as a plain number. The ids are kept nowhere
// else here, so the receiver of the list needs them to reach the maps again.
void CSkeletonSprite::ListSlotData(int32_t list) const
{
    if (m_data == nullptr) return;
    for (const qnskel::SlotData& slot : m_data->slots) {
        const char* attachment = slot.attachment.empty() ? "(none)" : slot.attachment.c_str();
        const int32_t map = CreateDsMap(3, "name", 0.0, slot.name.c_str(), "bone", 0.0, m_data->bones[size_t(slot.bone)].name.c_str(),
                                        "attachment", 0.0, attachment);
        DsList_AddReal(list, double(map));
    }
}

std::vector<std::string> CSkeletonSprite::GetSlotAttachmentNames(int32_t slot) const
{
    // The set merges names shared between skins and sorts them: if two skins both hold "head" for
    // the slot, it is returned once.
    std::set<std::string> names;
    if (m_data == nullptr || slot < 0 || size_t(slot) >= m_data->slots.size()) return {};
    for (const auto& skin : m_data->skins) {
        for (const qnskel::Skin::Entry& e : skin->entries) {
            if (e.slot == slot) names.insert(e.name);
        }
    }
    return {names.begin(), names.end()};
}
