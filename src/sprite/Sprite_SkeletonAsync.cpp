// The asynchronous load of a skeleton sprite's ".json"/".atlas" pair: the
// texts are read (the bundle's on a worker), parsed by a job, the atlas's
// page images read and, with prefetch, decoded on workers; the main thread
// makes their textures when the loader finishes the sprite. Every step
// finds its request by id under "TextureLoadMutex", so a request the loader
// has dropped is simply not found and what was delivered for it is freed.
#include <cstdint>
#include <string>

#include "graphics/Graphics_Texture.h"
#include "graphics/TextureLoadManager.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/JobManager.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "sprite/Image_Load.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"

namespace {

void* JobArgument(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t JobId(void* argument) { return int32_t(reinterpret_cast<intptr_t>(argument)); }

// The request of `id` with its skeleton load; the caller holds the lock.
SpriteLoadRequest* FindLoad(int32_t id)
{
    SpriteLoadRequest* r = g_TextureLoadManager.FindSpriteRequest(id);
    return r != nullptr && r->skeleton != nullptr ? r : nullptr;
}

SkeletonLoadPage* FindPage(SpriteLoadRequest* r, size_t k)
{
    return r != nullptr && k < r->skeleton->pages.size() ? &r->skeleton->pages[k] : nullptr;
}

// A job that cannot start ends the load as an unreadable source: nothing
// would ever move it on.
void SubmitOrFail(JobFunction job, int32_t id)
{
    if (g_pJobManager != nullptr && g_pJobManager->Submit(job, JobArgument(id), -1, nullptr, 0, false) >= 0) return;
    MutexGuard lock(g_TextureLoadManager.Lock());
    if (SpriteLoadRequest* r = FindLoad(id)) r->state = SPRITE_REQUEST_DOWNLOAD_FAILED;
}

// A text in neither area is a read of no bytes: the pending count still
// drops, so the parse job ends the load instead of waiting for ever.
void ReadText(const std::string& path, LoadSaveReadCompletion completion, int32_t id)
{
    if (LoadSave_SaveFileExists(path.c_str())) {
        int32_t size = 0;
        uint8_t* data = LoadSave_ReadSaveFile(path.c_str(), &size);
        completion(data, size, id);
        return;
    }
    if (LoadSave_BundleFileExists(path.c_str()) && LoadSave_ReadBundleFileAsync(path.c_str(), completion, id)) return;
    completion(nullptr, 0, id);
}

void StoreText(uint8_t* data, int32_t length, int32_t id, uint8_t* SkeletonLoad::* text, int32_t SkeletonLoad::* size)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    SpriteLoadRequest* r = FindLoad(id);
    if (r == nullptr || data == nullptr || length <= 0) {
        MEM_FREE(data);
        if (r != nullptr) --r->skeleton->pending;
        return;
    }
    MEM_FREE(r->skeleton->*text);
    r->skeleton->*text = data;
    r->skeleton->*size = length;
    --r->skeleton->pending;
}

// Parses the texts; the atlas collects its pages into the request.
int32_t Parse(SpriteLoadRequest* r)
{
    SkeletonLoad& load = *r->skeleton;
    if (load.sprite == nullptr) return SPRITE_REQUEST_NO_SPRITE;
    if (load.atlas == nullptr || load.json == nullptr) return SPRITE_REQUEST_DOWNLOAD_FAILED;
    if (load.sprite->CreateFromTexts(reinterpret_cast<const char*>(load.atlas), size_t(load.atlasLength), reinterpret_cast<const char*>(load.json),
                                     size_t(load.jsonLength), load.folder, r)) {
        return SPRITE_REQUEST_READ_PAGES;
    }
    g_DebugConsole.Output("Error: %s\n", load.sprite->LastError());
    return SPRITE_REQUEST_DOWNLOAD_FAILED;
}

int32_t AfterPages(SpriteLoadRequest* r) { return r->prefetch ? SPRITE_REQUEST_DECODE_PAGES : SPRITE_REQUEST_DECODED; }

// A job that submits itself again while the request waits for reads, and
// then gives it its next state.
void PollJob(void* argument, JobFunction self, int32_t (*next)(SpriteLoadRequest*))
{
    const int32_t id = JobId(argument);
    {
        MutexGuard lock(g_TextureLoadManager.Lock());
        SpriteLoadRequest* r = FindLoad(id);
        if (r == nullptr) return;
        if (r->skeleton->pending <= 0) {
            r->state = next(r);
            return;
        }
    }
    SubmitOrFail(self, id);
}

void ReadPagesJob(void* argument)
{
    const int32_t id = JobId(argument);
    std::vector<std::string> paths;
    {
        MutexGuard lock(g_TextureLoadManager.Lock());
        SpriteLoadRequest* r = FindLoad(id);
        if (r == nullptr) return;
        for (const SkeletonLoadPage& page : r->skeleton->pages) paths.push_back(page.path);
    }
    // The reads run without the lock: the main thread goes on meanwhile.
    for (size_t k = 0; k < paths.size(); ++k) {
        int32_t size = 0;
        uint8_t* data = Sprite_ReadAreaFile(paths[k].c_str(), &size);
        SkeletonSprite_OnPageRead(id, k, data, size);
    }
    SkeletonSprite_FinishJob(argument);
}

void DecodePagesJob(void* argument)
{
    const int32_t id = JobId(argument);
    for (size_t k = 0;; ++k) {
        uint8_t* data = nullptr;
        int32_t size = 0;
        {
            MutexGuard lock(g_TextureLoadManager.Lock());
            SpriteLoadRequest* r = FindLoad(id);
            if (r == nullptr || k >= r->skeleton->pages.size()) break;
            // Taken out while decoding, so nothing frees it meanwhile.
            std::swap(data, r->skeleton->pages[k].data);
            size = r->skeleton->pages[k].size;
        }
        uint8_t* pixels = nullptr;
        int32_t width = 0, height = 0;
        if (data != nullptr) SkeletonPage_Decode(data, size, &pixels, &width, &height);
        SkeletonSprite_OnPageRead(id, k, data, size);
        SkeletonSprite_OnPageDecoded(id, k, pixels, width, height);
    }
    SkeletonSprite_MarkDone(id);
}

bool IsEncodedImage(const uint8_t* data, int32_t size)
{
    const ImageKind kind = Image_GetKind(data, size);
    return kind == IMAGE_PNG || kind == IMAGE_GIF || kind == IMAGE_COMPACT || kind == IMAGE_JPEG;
}

// The record of page k's texture, made from its bytes; the bytes become
// the texture page's. Other pages (a RAW page) are made from their decoded
// pixels, and those of an unknown magic get no record.
SkeletonPageTexture* MakePageTexture(SkeletonLoadPage& page)
{
    if (page.data == nullptr) return nullptr;
    if (!IsEncodedImage(page.data, page.size)) {
        if (page.pixels == nullptr && !SkeletonPage_Decode(page.data, page.size, &page.pixels, &page.width, &page.height)) return nullptr;
        auto* record = new SkeletonPageTexture;
        record->texture = TexturePage_CreateFromPixels(page.width, page.height, page.pixels, page.width * page.height * 4, SURFACE_RGBA8, 0);
        return record;
    }
    auto* record = new SkeletonPageTexture;
    record->texture = TexturePage_CreateFromFileData(page.data, page.size);
    page.data = nullptr;
    const TexturePage* p = TexturePage_GetRecord(record->texture);
    if (page.pixels != nullptr && p != nullptr && p->texture != nullptr) GR_Texture_Upload(p->texture, page.pixels, page.width, page.height);
    return record;
}

} // namespace

SkeletonLoad::SkeletonLoad() : sprite(std::make_unique<CSkeletonSprite>()) {}

SkeletonLoad::~SkeletonLoad()
{
    MEM_FREE(atlas);
    MEM_FREE(json);
    for (SkeletonLoadPage& page : pages) {
        MEM_FREE(page.data);
        MEM_FREE(page.pixels);
    }
}

void SkeletonLoad_Delete(SkeletonLoad* load) { delete load; }

void SkeletonSprite_LoadFilesAsync(const std::string& folder, const std::string& name, int32_t id)
{
    {
        MutexGuard lock(g_TextureLoadManager.Lock());
        SpriteLoadRequest* r = FindLoad(id);
        if (r == nullptr) return;
        r->skeleton->folder = folder;
        r->skeleton->pending = 2;
    }
    ReadText(folder + name + ".atlas", &SkeletonSprite_OnAtlasRead, id);
    ReadText(folder + name + ".json", &SkeletonSprite_OnJsonRead, id);
    SubmitOrFail(&SkeletonSprite_ParseJob, id);
}

void SkeletonSprite_OnAtlasRead(uint8_t* data, int32_t length, int32_t id)
{
    StoreText(data, length, id, &SkeletonLoad::atlas, &SkeletonLoad::atlasLength);
}

void SkeletonSprite_OnJsonRead(uint8_t* data, int32_t length, int32_t id)
{
    StoreText(data, length, id, &SkeletonLoad::json, &SkeletonLoad::jsonLength);
}

void SkeletonSprite_ParseJob(void* argument) { PollJob(argument, &SkeletonSprite_ParseJob, &Parse); }

void SkeletonSprite_ReadPages(SpriteLoadRequest* r)
{
    r->skeleton->pending = int32_t(r->skeleton->pages.size());
    r->state = SPRITE_REQUEST_READING_PAGES;
    SubmitOrFail(&ReadPagesJob, r->id);
}

void SkeletonSprite_DecodePages(SpriteLoadRequest* r)
{
    r->state = SPRITE_REQUEST_DECODING_PAGES;
    SubmitOrFail(&DecodePagesJob, r->id);
}

void SkeletonSprite_OnPageRead(int32_t id, size_t k, uint8_t* data, int32_t length)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    SpriteLoadRequest* r = FindLoad(id);
    SkeletonLoadPage* found = FindPage(r, k);
    if (found == nullptr) {
        MEM_FREE(data);
        return;
    }
    SkeletonLoadPage& page = *found;
    MEM_FREE(page.data);
    page.data = data;
    page.size = data != nullptr ? length : 0;
    if (r->state == SPRITE_REQUEST_READING_PAGES) --r->skeleton->pending;
}

void SkeletonSprite_OnPageDecoded(int32_t id, size_t k, uint8_t* pixels, int32_t width, int32_t height)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    SkeletonLoadPage* page = FindPage(FindLoad(id), k);
    if (page == nullptr) {
        MEM_FREE(pixels);
        return;
    }
    MEM_FREE(page->pixels);
    page->pixels = pixels;
    page->width = width;
    page->height = height;
}

void SkeletonSprite_FinishJob(void* argument) { PollJob(argument, &SkeletonSprite_FinishJob, &AfterPages); }

void SkeletonSprite_MarkDone(int32_t id)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    if (SpriteLoadRequest* r = FindLoad(id)) r->state = SPRITE_REQUEST_DECODED;
}

bool SkeletonSprite_CreatePageTextures(int32_t id)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    SpriteLoadRequest* r = FindLoad(id);
    if (r == nullptr || r->skeleton->sprite == nullptr) return false;
    qnskel::Atlas* atlas = r->skeleton->sprite->GetAtlas();
    if (atlas == nullptr || atlas->rendererObject != r) return false;
    for (SkeletonLoadPage& collected : r->skeleton->pages) {
        if (collected.page >= atlas->pages.size()) continue;
        SkeletonPageTexture* record = MakePageTexture(collected);
        if (record == nullptr) continue;
        qnskel::AtlasPage& page = atlas->pages[collected.page];
        page.rendererObject = record;
        // The page is the image's size, never the atlas's stated one.
        if (const TexturePage* p = TexturePage_GetRecord(record->texture)) {
            page.width = p->width;
            page.height = p->height;
        }
    }
    atlas->rendererObject = nullptr;
    return true;
}
