/*
 * Loads texture pages, whole texture groups and sprites through queues of requests, each request a
 * small state machine. A page request locates its data, optionally has a worker decode it, then
 * creates and installs the texture; a synchronous call runs all steps at once, while an
 * asynchronous one is queued and moved on by Update. File and decode completions find their
 * request by id and only store results and the next state, leaving texture work to Update. Group
 * requests start one request per page and then watch the group's flags. One mutex guards the three
 * queues, and code holding it calls functions that take it again, so it must be re-entrant.
 */
#include "graphics/TextureLoadManager.h"

#include <cstdio>
#include <cstring>

#include "buffer/IBuffer.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "sprite/Image_Load.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"
#include "io/LoadSaveFOpen.h"

TextureLoadManager g_TextureLoadManager;
// Non-zero logs each page as its texture is about to be created.
int32_t g_TextureDebugMessages = 0;

namespace {

constexpr int32_t kMaxFileName = 260;
constexpr uint32_t kScalableMagic = 0x5CA1AB13u;

// Completions carry these ids instead of pointers, because a request may be deleted before its
// completion arrives. Each kind counts separately, so a page and a group request can share a
// number.
std::atomic<int32_t> s_nextPageId{0};
std::atomic<int32_t> s_nextGroupId{0};
std::atomic<int32_t> s_nextSpriteId{0};
constexpr int32_t kSpriteLoadedEvent = 60;

// Process-wide ids that wrap to 0 rather than go negative.
int32_t NextId(std::atomic<int32_t>& counter)
{
    int32_t id = counter.load();
    int32_t next = 0;
    do {
        // After 0x7FFFFFFF the counter goes to 0. Ids thus stay non-negative, which leaves -1 free
        // to mean no request in the find functions.
        next = id == 0x7FFFFFFF ? 0 : id + 1;
    } while (!counter.compare_exchange_weak(id, next));
    return id;
}

template <typename T> void Unlink(T* request, T** head, T** tail, int32_t* count)
{
    // The caller holds the lock. The request's own links are left as they were and its memory is
    // not freed.
    if (request->previous != nullptr) request->previous->next = request->next;
    if (request->next != nullptr) request->next->previous = request->previous;
    if (*head == request) *head = request->next;
    if (*tail == request) *tail = request->previous;
    --*count;
}

template <typename T> void Append(T* request, T** head, T** tail, int32_t* count)
{
    // Adding at the tail keeps requests in the order they were made, so searches from the head
    // find the oldest first.
    request->previous = *tail;
    request->next = nullptr;
    if (*tail != nullptr) (*tail)->next = request;
    *tail = request;
    if (*head == nullptr) *head = request;
    ++*count;
}

TextureLoadRequest* NewPageRequest(int32_t page, bool fetch)
{
    // The atomics in the request need real construction, so raw memory from the manager is built
    // in place; DeletePageRequest has to run the destructor before freeing it.
    auto* r = new (MEM_ALLOC(sizeof(TextureLoadRequest))) TextureLoadRequest{};
    r->id = NextId(s_nextPageId);
    r->page = page;
    r->fetch = fetch ? 1 : 0;
    return r;
}

void DeletePageRequest(TextureLoadRequest* r)
{
    MEM_FREE(r->fileName);
    // The encoded data is still here only if no texture took it over; CreateAndInstall clears the
    // pointer when one does.
    MEM_FREE(r->data.exchange(nullptr));
    Image_Free(r->pixels.exchange(nullptr));
    r->~TextureLoadRequest();
    MEM_FREE(r);
}

void DeleteSpriteRequest(SpriteLoadRequest* r)
{
    MEM_FREE(r->fileName);
    MEM_FREE(r->data);
    Image_Free(r->pixels);
    MEM_FREE(r->entries);
    SkeletonLoad_Delete(r->skeleton);
    r->~SpriteLoadRequest();
    MEM_FREE(r);
}

// The status a request ends with, finishing the sprite when it was decoded.
int32_t SpriteStatus(SpriteLoadRequest* r)
{
    // Cancelling outranks any other outcome, and a cancelled sprite is not touched even when its
    // decode succeeded.
    if (r->cancelled) return -2;
    switch (r->state.load()) {
    case SPRITE_REQUEST_NO_SPRITE: return -3;
    case SPRITE_REQUEST_DOWNLOAD_FAILED: return -4;
    case SPRITE_REQUEST_DECODE_FAILED: return -5;
    default: break;
    }
    // Looked up again now, since the sprite may have been deleted while its image was loading.
    CSprite* sprite = Sprite_Get(r->sprite);
    if (sprite == nullptr) return -3;
    // This changes the sprite, so the function must run once per request.
    return sprite->FinishAsyncLoad(r) ? 0 : -6;
}

GroupLoadRequest* NewGroupRequest(int32_t group, bool fetch)
{
    // This struct is filled by plain assignment and released with MEM_FREE alone, unlike the page
    // and sprite requests.
    auto* r = static_cast<GroupLoadRequest*>(MEM_ALLOC(sizeof(GroupLoadRequest)));
    *r = GroupLoadRequest{NextId(s_nextGroupId), group, uint8_t(fetch ? 1 : 0), 0, 0, nullptr, nullptr};
    return r;
}

// The page file's name, by the page's group.
void BuildFileName(const TexturePage* p, char name[kMaxFileName])
{
    // Run-time groups give a full path per slot, or an empty name when there is none. Otherwise a
    // group named level in directory data with extension .png gives data/level_2.png for slot 2,
    // or level_2.png without a directory. A page without a group is named by its data index, as in
    // texture_7.zbtex. Longer names are cut at 259 characters.
    const TextureGroup* g = TextureGroup_Get(p->group);
    if (g != nullptr && g->loadType == TEXTURE_GROUP_RUNTIME) {
        const int32_t slot = p->groupSlot;
        std::snprintf(name, kMaxFileName, "%s", g->paths != nullptr && slot >= 0 && slot < g->pageCount && g->paths[slot] != nullptr ? g->paths[slot] : "");
    } else if (g != nullptr && g->directory != nullptr && g->directory[0] != '\0') {
        std::snprintf(name, kMaxFileName, "%s/%s_%d%s", g->directory, g->name, p->groupSlot, g->extension != nullptr ? g->extension : "");
    } else if (g != nullptr) {
        std::snprintf(name, kMaxFileName, "%s_%d%s", g->name, p->groupSlot, g->extension != nullptr ? g->extension : "");
    } else {
        std::snprintf(name, kMaxFileName, "texture_%d.zbtex", p->dataIndex);
    }
}

// A copy of the encoded image a run-time group's page takes from a buffer,
// or null when the page's source is a file.
uint8_t* CopyGroupBuffer(const TexturePage* p, int32_t* size)
{
    const TextureGroup* g = TextureGroup_Get(p->group);
    if (g == nullptr || g->loadType != TEXTURE_GROUP_RUNTIME || g->buffers == nullptr || p->groupSlot < 0 || p->groupSlot >= g->pageCount) return nullptr;
    const IBuffer* buffer = g->buffers[p->groupSlot];
    if (buffer == nullptr || buffer->m_UsedSize == 0) return nullptr;
    // A copy is needed because the request, and later the texture, owns its data, while the buffer
    // stays with the group.
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(buffer->m_UsedSize));
    std::memcpy(data, buffer->m_pAlignedData, buffer->m_UsedSize);
    *size = int32_t(buffer->m_UsedSize);
    return data;
}

// The worker decoder of an encoded kind; null for kinds made into textures
// on the main thread.
using ImageDecoderStart = bool (*)(const uint8_t*, int32_t, ImageDecodeCompletion, int32_t, int32_t, bool);
ImageDecoderStart ImageDecoderFor(ImageKind kind)
{
    switch (kind) {
    case IMAGE_PNG: return &PNG_DecodeAsync;
    case IMAGE_GIF: return &GIF_DecodeAsync;
    case IMAGE_JPEG: return &JPEG_DecodeAsync;
    case IMAGE_COMPACT: return &QIOF_DecodeAsync;
    default: return nullptr;
    }
}

// A borrowed texture does not count as loaded, so a request for such a page still loads its own.
bool HasOwnTexture(const TexturePage* p) { return p->texture != nullptr && !p->borrowed; }

void Fail(TextureLoadRequest* r, int32_t state)
{
    // The record is null when the page was not found at the first step, so there may be nothing to
    // mark.
    if (r->record != nullptr) r->record->loadFailed = -1;
    r->state = state;
}

// Creates the texture from the request's encoded data and installs it; the
// texture owns the data from then on.
bool CreateAndInstall(TextureLoadRequest* r)
{
    uint8_t* data = r->data.load();
    const int32_t size = r->size.load();
    if (g_TextureDebugMessages != 0) g_OutputConsole.Output("Loaded texture - %s - %d(%08x)\n", r->fileName != nullptr ? r->fileName : "", size, size);
    GRImageInfo info{};
    GRTexture* texture = GR_Texture_CreateFromImageData(data, size, &info, false);
    // On failure the data stays with the request and is freed along with it.
    if (texture == nullptr) return false;
    // Cleared before anything else can delete the request, which would otherwise free memory the
    // texture now uses.
    r->data.store(nullptr);
    TexturePage_Install(r->page, texture);
    return true;
}

} // namespace

void TextureLoadManager::Init()
{
    // Creates the mutex up front; Lock makes it on first use if Init has not run.
    if (m_lock == nullptr) Mutex_Create(&m_lock, "TextureLoadMutex");
    m_initialised = true;
}

Mutex* TextureLoadManager::Lock()
{
    if (m_lock == nullptr) Mutex_Create(&m_lock, "TextureLoadMutex");
    return m_lock;
}

void TextureLoadManager::AppendPage(TextureLoadRequest* request)
{
    MutexGuard lock(Lock());
    Append(request, &m_pageHead, &m_pageTail, &m_pageCount);
}

void TextureLoadManager::AppendGroup(GroupLoadRequest* request)
{
    MutexGuard lock(Lock());
    Append(request, &m_groupHead, &m_groupTail, &m_groupCount);
}

bool TextureLoadManager::StepPage(TextureLoadRequest* r, bool asynchronous, bool* finished)
{
    *finished = false;
    // Null during the first step, which fills the record in. Later steps ask TexturePage_GetRecord
    // again before using p, as the page may disappear between updates.
    TexturePage* p = r->record;
    switch (r->state.load()) {
    case PAGE_REQUEST_NEW:
        r->record = TexturePage_GetRecord(r->page);
        r->state = r->record != nullptr ? PAGE_REQUEST_LOCATE : PAGE_REQUEST_NO_PAGE;
        // Queued whether or not the page exists, so a missing page is also finished and freed by
        // Update.
        if (asynchronous) AppendPage(r);
        return false;
    case PAGE_REQUEST_LOCATE: {
        if (r->cancelled) return r->state = PAGE_REQUEST_CANCELLED, false;
        if (TexturePage_GetRecord(r->page) == nullptr) return r->state = PAGE_REQUEST_NO_PAGE, false;
        // The page may have been loaded by another request meanwhile; then only the optional fetch
        // is left.
        if (HasOwnTexture(p)) return r->state = r->fetch ? PAGE_REQUEST_FETCH : PAGE_REQUEST_LOADED, false;
        char name[kMaxFileName];
        BuildFileName(p, name);
        MEM_FREE(r->fileName);
        r->fileName = static_cast<char*>(MEM_ALLOC(std::strlen(name) + 1));
        std::memcpy(r->fileName, name, std::strlen(name) + 1);
        int32_t size = 0;
        // Sources are tried in order: the group's buffer, a file in the save area, then the
        // bundle. A save file thus overrides a bundled one of the same name.
        uint8_t* data = CopyGroupBuffer(p, &size);
        if (data == nullptr && LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
        if (data == nullptr && asynchronous) {
            // Set before the read starts, because the completion sets the next state and a later
            // store here would overwrite it.
            r->state = PAGE_REQUEST_READING;
            if (!LoadSave_ReadBundleFileAsync(name, &TextureLoadManager::OnFileRead, r->id)) Fail(r, PAGE_REQUEST_NO_DATA);
            return false;
        }
        if (data == nullptr) data = LoadSave_ReadBundleFile(name, &size);
        if (data == nullptr) return Fail(r, PAGE_REQUEST_NO_DATA), false;
        r->size = size;
        r->data = data;
        // Only an asynchronous fetch goes to a worker decoder. A synchronous request must not wait
        // for a completion, so it creates the texture directly and lets the fetch step finish the
        // job.
        r->state = asynchronous && r->fetch ? PAGE_REQUEST_DECODE : PAGE_REQUEST_CREATE;
        return false;
    }
    case PAGE_REQUEST_DECODE: {
        if (r->cancelled) return MEM_FREE(r->data.exchange(nullptr)), r->state = PAGE_REQUEST_CANCELLED, false;
        if (TexturePage_GetRecord(r->page) == nullptr) return r->state = PAGE_REQUEST_NO_PAGE, false;
        if (HasOwnTexture(p)) return MEM_FREE(r->data.exchange(nullptr)), r->state = r->fetch ? PAGE_REQUEST_FETCH : PAGE_REQUEST_LOADED, false;
        const uint8_t* data = r->data.load();
        if (data == nullptr) return Fail(r, PAGE_REQUEST_NO_DATA), false;
        const int32_t size = r->size.load();
        if (const ImageDecoderStart start = ImageDecoderFor(Image_GetKind(data, size)); start != nullptr) {
            r->decoder = 1;
            // As with reading, the state goes first so that the completion's own state is not
            // lost.
            r->state = PAGE_REQUEST_DECODING;
            // When the worker cannot be started, the encoded data is still held and the main
            // thread makes the texture from it.
            if (!start(data, size, &TextureLoadManager::OnDecoded, r->id, -1, true)) r->state = PAGE_REQUEST_CREATE;
            return false;
        }
        // Data of the scalable kind, and the kinds without a worker decoder,
        // are made into textures on the main thread.
        if (size >= 4 && std::memcmp(data, &kScalableMagic, 4) == 0) r->decoder = 5;
        r->state = PAGE_REQUEST_CREATE;
        return false;
    }
    case PAGE_REQUEST_CREATE:
        if (r->cancelled) return MEM_FREE(r->data.exchange(nullptr)), r->state = PAGE_REQUEST_CANCELLED, false;
        if (TexturePage_GetRecord(r->page) == nullptr) return r->state = PAGE_REQUEST_NO_PAGE, false;
        if (HasOwnTexture(p)) return MEM_FREE(r->data.exchange(nullptr)), r->state = r->fetch ? PAGE_REQUEST_FETCH : PAGE_REQUEST_LOADED, false;
        // Covers both a missing buffer and data the texture code rejects; either marks the page as
        // failed.
        if (r->data.load() == nullptr || !CreateAndInstall(r)) return Fail(r, PAGE_REQUEST_NO_DATA), false;
        r->state = r->fetch ? PAGE_REQUEST_FETCH : PAGE_REQUEST_LOADED;
        return false;
    case PAGE_REQUEST_INSTALL: {
        // The page was free when decoding began, but it may since have been cancelled, removed or
        // given a texture, so both buffers are dropped and the state tells which it was.
        if (r->cancelled || TexturePage_GetRecord(r->page) == nullptr || HasOwnTexture(p)) {
            MEM_FREE(r->data.exchange(nullptr));
            Image_Free(r->pixels.exchange(nullptr));
            r->state = r->cancelled ? PAGE_REQUEST_CANCELLED : TexturePage_GetRecord(r->page) == nullptr ? PAGE_REQUEST_NO_PAGE : PAGE_REQUEST_LOADED;
            return false;
        }
        // The texture is still created from the encoded data, which it keeps; the decoded pixels
        // are then uploaded into it.
        if (r->data.load() == nullptr || !CreateAndInstall(r)) {
            Image_Free(r->pixels.exchange(nullptr));
            return Fail(r, PAGE_REQUEST_NO_DATA), false;
        }
        // Taking the pointer out of the request leaves this step as the one that frees the pixels.
        uint8_t* pixels = r->pixels.exchange(nullptr);
        if (pixels != nullptr) GR_Texture_Upload(p->texture, pixels, r->width.load(), r->height.load());
        Image_Free(pixels);
        r->state = PAGE_REQUEST_LOADED;
        return false;
    }
    case PAGE_REQUEST_FETCH:
        if (r->cancelled) return r->state = PAGE_REQUEST_CANCELLED, false;
        // A page that has gone or lost its texture is skipped without becoming an error.
        if (TexturePage_GetRecord(r->page) != nullptr && HasOwnTexture(p)) GR_Texture_EnsureCreated(p->texture);
        r->state = PAGE_REQUEST_LOADED;
        return false;
    case PAGE_REQUEST_LOADED:
    case PAGE_REQUEST_CANCELLED:
        // The group's flags are brought up to date here, and waiting group requests depend on
        // them.
        TexturePage_UpdateGroupState(r->page);
        r->state = PAGE_REQUEST_FINISHED;
        *finished = true;
        // A cancelled request also ends with true as long as its page exists.
        return TexturePage_GetRecord(r->page) != nullptr;
    case PAGE_REQUEST_NO_PAGE:
    case PAGE_REQUEST_NO_DATA:
    case PAGE_REQUEST_NO_PIXELS:
    case 14:
        // The completions only set a failure state, so the page is marked here, unless it has
        // gained its own texture in the meantime.
        if (TexturePage* record = TexturePage_GetRecord(r->page); record != nullptr && !HasOwnTexture(record)) record->loadFailed = -1;
        TexturePage_UpdateGroupState(r->page);
        r->state = PAGE_REQUEST_FINISHED;
        *finished = true;
        return false;
    case PAGE_REQUEST_FINISHED: *finished = true; return false;
    default: return false; // reading or decoding: the completion moves it on
    }
}

bool TextureLoadManager::ProcessPage(TextureLoadRequest* request, bool asynchronous)
{
    bool finished = false;
    // One step only: it looks up the page and queues the request. The result is false at this
    // point and says nothing about success.
    if (asynchronous) return StepPage(request, true, &finished);
    bool result = false;
    while (!finished) result = StepPage(request, false, &finished);
    return result;
}

bool TextureLoadManager::StepGroup(GroupLoadRequest* r, bool asynchronous, bool* finished)
{
    *finished = false;
    TextureGroup* g = TextureGroup_Get(r->group);
    // State 0 starts the pages, 1 waits, 2 is loaded, 3 cancelled, 5 a missing or unloaded group,
    // 6 a failed one, and 4 finished.
    switch (r->state) {
    case 0:
        if (g == nullptr) {
            r->state = 5;
        } else {
            for (int32_t i = 0; i < g->pageCount; ++i) {
                // In a synchronous call each page is completely done when this returns; otherwise
                // each is queued on its own.
                if (TexturePage_GetRecord(g->pages[i]) != nullptr) RequestPage(g->pages[i], r->fetch != 0, asynchronous);
            }
            r->state = 1;
        }
        if (asynchronous) AppendGroup(r);
        return false;
    case 1:
        if (r->cancelled)
            r->state = 3;
        else if (g == nullptr)
            r->state = 5;
        else if (g->failed)
            r->state = 6;
        else if (g->loaded && (!r->fetch || g->fetched))
            r->state = 2;
        else if (!asynchronous)
            r->state = 5;
        return false;
    // Cancelled and loaded groups both report true.
    case 2:
    case 3: r->state = 4, *finished = true; return true;
    case 5:
    case 6: r->state = 4, *finished = true; return false;
    default: *finished = r->state == 4; return false;
    }
}

bool TextureLoadManager::ProcessGroup(GroupLoadRequest* request, bool asynchronous)
{
    bool finished = false;
    if (asynchronous) return StepGroup(request, true, &finished);
    bool result = false;
    while (!finished) result = StepGroup(request, false, &finished);
    return result;
}

bool TextureLoadManager::RequestPage(int32_t page, bool fetch, bool asynchronous)
{
    TextureLoadRequest* r = NewPageRequest(page, fetch);
    const bool result = ProcessPage(r, asynchronous);
    // A synchronous request was never queued, so it is freed here; a queued one belongs to the
    // list until Update or Reset deletes it.
    if (!asynchronous) DeletePageRequest(r);
    return result;
}

bool TextureLoadManager::RequestGroup(int32_t group, bool fetch, bool asynchronous)
{
    GroupLoadRequest* r = NewGroupRequest(group, fetch);
    // True means that the request was queued, whereas RequestPage returns false for a queued page.
    if (asynchronous) return ProcessGroup(r, true), true;
    const bool result = ProcessGroup(r, false);
    MEM_FREE(r);
    return result;
}

void TextureLoadManager::Update()
{
    bool finished = false;
    {
        // Pages go before groups, so a group can finish in the same update as its last page.
        // Completions wait for the lock while the steps run.
        MutexGuard lock(Lock());
        for (TextureLoadRequest* r = m_pageHead; r != nullptr;) {
            // Taken first, because a finished request is freed below.
            TextureLoadRequest* next = r->next;
            // One step per update. A page read from a group buffer without a fetch needs three:
            // the first locates and copies, the second creates, the third finishes and frees it.
            StepPage(r, true, &finished);
            if (r->state.load() == PAGE_REQUEST_FINISHED) {
                Unlink(r, &m_pageHead, &m_pageTail, &m_pageCount);
                DeletePageRequest(r);
            }
            r = next;
        }
    }
    {
        MutexGuard lock(Lock());
        for (GroupLoadRequest* r = m_groupHead; r != nullptr;) {
            GroupLoadRequest* next = r->next;
            StepGroup(r, true, &finished);
            if (r->state == 4) {
                Unlink(r, &m_groupHead, &m_groupTail, &m_groupCount);
                MEM_FREE(r);
            }
            r = next;
        }
    }
    FinishSprites();
}

// Each request in a final state becomes one event 60 and is dropped; the
// sprite itself is changed only here, on the main thread. A parsed
// skeleton's pages are sent to be read, then (prefetch) decoded.
void TextureLoadManager::FinishSprites()
{
    MutexGuard lock(Lock());
    for (SpriteLoadRequest* r = m_spriteHead; r != nullptr;) {
        SpriteLoadRequest* next = r->next;
        // Read once, so a state reached by the skeleton steps below is acted on in the next
        // update.
        const int32_t state = r->state.load();
        if (state == SPRITE_REQUEST_READ_PAGES) SkeletonSprite_ReadPages(r);
        if (state == SPRITE_REQUEST_DECODE_PAGES) SkeletonSprite_DecodePages(r);
        if (state == SPRITE_REQUEST_DOWNLOAD_FAILED || state == SPRITE_REQUEST_DECODED || state == SPRITE_REQUEST_DECODE_FAILED ||
            state == SPRITE_REQUEST_NO_SPRITE) {
            // The sprite is finished before the event is made, so the event carries the real
            // result.
            const int32_t status = SpriteStatus(r);
            r->state = SPRITE_REQUEST_FINISHED;
            Async_CreateEventWithDSMap(Sprite_LoadedEventMap(r->fileName, r->sprite, r->httpStatus, status), kSpriteLoadedEvent);
            Unlink(r, &m_spriteHead, &m_spriteTail, &m_spriteCount);
            // Comes after the event, whose map is built from the request's file name.
            DeleteSpriteRequest(r);
        }
        r = next;
    }
}

SpriteLoadRequest* TextureLoadManager::AddSpriteRequest(int32_t sprite, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch,
                                                        const char* fileName)
{
    auto* r = new (MEM_ALLOC(sizeof(SpriteLoadRequest))) SpriteLoadRequest{};
    r->id = NextId(s_nextSpriteId);
    r->sprite = sprite;
    // A frame count of 0 or below is taken as 1.
    r->frames = frames > 0 ? frames : 1;
    r->xorigin = xorigin;
    r->yorigin = yorigin;
    r->prefetch = prefetch ? 1 : 0;
    r->fileName = MemoryManager_StrDup(fileName != nullptr ? fileName : "");
    // HTTP's success code, reported in the event unless the request's status is changed.
    r->httpStatus = 200;
    // The lock is taken once the fields are filled, so the queue holds no half-built request. The
    // returned pointer is good until FinishSprites or Reset deletes the request.
    MutexGuard lock(Lock());
    Append(r, &m_spriteHead, &m_spriteTail, &m_spriteCount);
    return r;
}

SpriteLoadRequest* TextureLoadManager::FindSpriteRequest(int32_t id)
{
    // Takes no lock itself, unlike FindPageRequest, so the caller must hold it during the search
    // and while using the result.
    for (SpriteLoadRequest* r = m_spriteHead; r != nullptr; r = r->next) {
        if (r->id == id) return r;
    }
    return nullptr;
}

void TextureLoadManager::CancelSpriteRequests(int32_t sprite)
{
    MutexGuard lock(Lock());
    for (SpriteLoadRequest* r = m_spriteHead; r != nullptr; r = r->next) {
        // Only a mark: the request stays queued until it reaches a final state, and then its event
        // reports -2.
        if (r->sprite == sprite) r->cancelled = 1;
    }
}

TextureLoadRequest* TextureLoadManager::FindPageRequest(int32_t id)
{
    // This lock ends with the call, so callers that use the pointer must hold their own, as the
    // completions do.
    MutexGuard lock(Lock());
    for (TextureLoadRequest* r = m_pageHead; r != nullptr; r = r->next) {
        if (r->id == id) return r;
    }
    return nullptr;
}

int32_t TextureLoadManager::FindGroupRequest(int32_t group, bool fetch)
{
    MutexGuard lock(Lock());
    for (GroupLoadRequest* r = m_groupHead; r != nullptr; r = r->next) {
        // A plain load is satisfied by any request for the group, but a fetch only by one that
        // fetches.
        if (r->group == group && (!fetch || r->fetch)) return r->id;
    }
    return -1;
}

int32_t TextureLoadManager::FindRequestForPage(int32_t page)
{
    MutexGuard lock(Lock());
    for (TextureLoadRequest* r = m_pageHead; r != nullptr; r = r->next) {
        // Returns the oldest request for the page, even one already marked as cancelled.
        if (r->page == page) return r->id;
    }
    return -1;
}

void TextureLoadManager::CancelGroup(int32_t group, bool withPages)
{
    MutexGuard lock(Lock());
    for (GroupLoadRequest* r = m_groupHead; r != nullptr; r = r->next) {
        if (r->group == group) r->cancelled = 1;
    }
    const TextureGroup* g = TextureGroup_Get(group);
    if (!withPages || g == nullptr) return;
    // Passing false stops CancelPage from turning back to the group requests just marked.
    for (int32_t i = 0; i < g->pageCount; ++i) CancelPage(g->pages[i], false);
}

void TextureLoadManager::CancelPage(int32_t page, bool withGroup)
{
    MutexGuard lock(Lock());
    for (TextureLoadRequest* r = m_pageHead; r != nullptr; r = r->next) {
        // A request that is reading or decoding keeps the mark until its completion moves it to a
        // state that checks it.
        if (r->page == page) r->cancelled = 1;
    }
    const TexturePage* p = TexturePage_GetRecord(page);
    if (!withGroup || p == nullptr) return;
    for (GroupLoadRequest* r = m_groupHead; r != nullptr; r = r->next) {
        if (r->group == p->group) r->cancelled = 1;
    }
}

bool TextureLoadManager::LoadGroup(int32_t group, bool fetch, bool asynchronous)
{
    const TextureGroup* g = TextureGroup_Get(group);
    if (g == nullptr) {
        g_OutputConsole.Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == TEXTURE_GROUP_DEFAULT) {
        g_OutputConsole.Output("TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"%s\" is of type Default\n",
                               g->name != nullptr ? g->name : "");
        return true;
    }
    // A group that is loaded but not fetched still needs work when a fetch is asked for.
    if (g->loaded && (!fetch || g->fetched)) return true;
    // A second request is not started while a suitable one is pending. False therefore also means
    // still loading, even for a synchronous call.
    if (FindGroupRequest(group, fetch) >= 0) return false;
    if (asynchronous) return RequestGroup(group, fetch, true);
    RequestGroup(group, fetch, false);
    g = TextureGroup_Get(group);
    // The flags decide rather than RequestGroup's result, which is also true for a cancelled
    // request.
    return g != nullptr && g->loaded && (!fetch || g->fetched);
}

bool TextureLoadManager::UnloadGroup(int32_t group)
{
    const TextureGroup* g = TextureGroup_Get(group);
    if (g == nullptr) {
        g_OutputConsole.Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == TEXTURE_GROUP_DEFAULT) {
        g_OutputConsole.Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n", g->name != nullptr ? g->name : "");
        return false;
    }
    // Cancelling comes first, or queued requests would load the pages again after their release.
    CancelGroup(group, true);
    // Batched vertices may still use these textures, so they go out before the pages are released.
    VertexBuilder_Flush();
    for (int32_t i = 0; i < g->pageCount; ++i) {
        if (TexturePage_GetRecord(g->pages[i]) != nullptr) TexturePage_Release(g->pages[i]);
    }
    // Done last, when the pages no longer hold what the group's flags are worked out from.
    TextureGroup_UpdateState(group);
    return true;
}

void TextureLoadManager::Reset()
{
    // Everything queued is dropped at once, with no events and no change to the group flags.
    MutexGuard lock(Lock());
    while (m_pageHead != nullptr) {
        TextureLoadRequest* r = m_pageHead;
        Unlink(r, &m_pageHead, &m_pageTail, &m_pageCount);
        DeletePageRequest(r);
    }
    while (m_groupHead != nullptr) {
        GroupLoadRequest* r = m_groupHead;
        Unlink(r, &m_groupHead, &m_groupTail, &m_groupCount);
        MEM_FREE(r);
    }
    // A decode still running finds no request and frees its pixels.
    while (m_spriteHead != nullptr) {
        SpriteLoadRequest* r = m_spriteHead;
        Unlink(r, &m_spriteHead, &m_spriteTail, &m_spriteCount);
        DeleteSpriteRequest(r);
    }
}

void TextureLoadManager::OnFileRead(uint8_t* data, int32_t length, int32_t requestId)
{
    // Held for the whole function, so Update cannot delete the request between the lookup and the
    // stores.
    MutexGuard lock(g_TextureLoadManager.Lock());
    TextureLoadRequest* r = g_TextureLoadManager.FindPageRequest(requestId);
    if (r == nullptr) {
        // The completion owns the data, so without a request it has to free it.
        MEM_FREE(data);
        return;
    }
    if (data != nullptr && length != 0) {
        r->size.store(length);
        r->data.store(data);
        // Stored after size and data, so whoever sees the new state also finds the buffer.
        r->state.store(r->fetch ? PAGE_REQUEST_DECODE : PAGE_REQUEST_CREATE);
        return;
    }
    MEM_FREE(data);
    // An empty file counts as missing; the next update marks the page and ends the request.
    r->state.store(PAGE_REQUEST_NO_DATA);
}

void TextureLoadManager::OnDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    TextureLoadRequest* r = g_TextureLoadManager.FindPageRequest(requestId);
    if (r == nullptr) {
        Image_Free(pixels);
        return;
    }
    if (pixels != nullptr) {
        r->width.store(width);
        r->height.store(height);
        r->pixels.store(pixels);
        // The encoded data stays in the request as well, because the install step needs both it
        // and the pixels.
        r->state.store(PAGE_REQUEST_INSTALL);
        return;
    }
    r->state.store(PAGE_REQUEST_NO_PIXELS);
}
