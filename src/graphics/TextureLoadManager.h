// The texture load manager: turns the need for a page or a group into
// loaded textures without stalling the frame. Requests advance one state
// per frame (or run to completion when synchronous); page files are read
// on the job workers, images decoded there, and textures installed into
// pages on the main thread only.
//
// Invariants: the request lists are read and changed only under
// "TextureLoadMutex"; worker callbacks (OnFileRead, OnDecoded) find their
// request under it and publish data, size, pixels and state atomically; a
// cancelled request is never removed directly but finishes through its
// cancelled state, freeing what it holds; the lock is never held while
// waiting for a worker.
#pragma once

#include <atomic>
#include <cstdint>

struct Mutex;
struct SkeletonLoad;
struct TexturePage;
struct TexturePageEntry;

struct TextureLoadRequest {
    int32_t id;
    int32_t page;
    uint8_t fetch;
    char* fileName;
    std::atomic<uint8_t*> data;
    std::atomic<int32_t> size;
    std::atomic<uint8_t*> pixels;
    std::atomic<int32_t> width;
    std::atomic<int32_t> height;
    int32_t decoder;
    std::atomic<int32_t> state;
    uint8_t cancelled;
    TexturePage* record;
    TextureLoadRequest* next;
    TextureLoadRequest* previous;
};

struct GroupLoadRequest {
    int32_t id;
    int32_t group;
    uint8_t fetch;
    int32_t state;
    uint8_t cancelled;
    GroupLoadRequest* next;
    GroupLoadRequest* previous;
};

// A sprite loaded by sprite_add_ext: its encoded image, read or downloaded,
// then decoded on a worker into one trimmed entry a frame, then finished
// into the sprite on the main thread. The id, sprite, frame count, origin,
// prefetch flag and file name never change after the request is listed.
struct SpriteLoadRequest {
    int32_t id;
    int32_t sprite;
    int32_t frames; // at least 1
    int32_t xorigin;
    int32_t yorigin;
    uint8_t prefetch;
    char* fileName;
    uint8_t* data; // the encoded image
    int32_t size;
    uint8_t* pixels; // kept only with prefetch
    int32_t width;
    int32_t height;
    TexturePageEntry* entries; // one a frame, made by the decode
    int32_t box[4];            // trimmed: left, right, top, bottom
    int32_t httpStatus;
    SkeletonLoad* skeleton; // a ".json" source's load, owned
    uint8_t cancelled;
    std::atomic<int32_t> state;
    SpriteLoadRequest* next;
    SpriteLoadRequest* previous;
};

// Sprite request states. A skeleton source goes from queued through the
// page steps (2 to 5) to decoded; decoded, no sprite, download failed and
// decode failed each end in one event.
enum : int32_t {
    SPRITE_REQUEST_QUEUED = 0,
    SPRITE_REQUEST_READ_PAGES = 2,
    SPRITE_REQUEST_READING_PAGES = 3,
    SPRITE_REQUEST_DECODE_PAGES = 4,
    SPRITE_REQUEST_DECODING_PAGES = 5,
    SPRITE_REQUEST_DECODED = 6,
    SPRITE_REQUEST_FINISHED = 11,
    SPRITE_REQUEST_NO_SPRITE = 12,
    SPRITE_REQUEST_DOWNLOAD_FAILED = 13,
    SPRITE_REQUEST_DECODE_FAILED = 14,
};

// Page request states.
enum : int32_t {
    PAGE_REQUEST_NEW = 0,
    PAGE_REQUEST_LOCATE = 1,
    PAGE_REQUEST_READING = 2,
    PAGE_REQUEST_DECODE = 3,
    PAGE_REQUEST_DECODING = 4,
    PAGE_REQUEST_CREATE = 5,
    PAGE_REQUEST_INSTALL = 6,
    PAGE_REQUEST_FETCH = 7,
    PAGE_REQUEST_LOADED = 8,
    PAGE_REQUEST_CANCELLED = 9,
    PAGE_REQUEST_FINISHED = 10,
    PAGE_REQUEST_NO_PAGE = 11,
    PAGE_REQUEST_NO_DATA = 12,
    PAGE_REQUEST_NO_PIXELS = 13,
};

class TextureLoadManager {
public:
    void Init();
    void Update();
    bool ProcessPage(TextureLoadRequest* request, bool asynchronous);
    bool ProcessGroup(GroupLoadRequest* request, bool asynchronous);
    TextureLoadRequest* FindPageRequest(int32_t id);
    int32_t FindGroupRequest(int32_t group, bool fetch);
    // The id of a pending request for the page, -1 when none.
    int32_t FindRequestForPage(int32_t page);
    void CancelGroup(int32_t group, bool withPages);
    void CancelPage(int32_t page, bool withGroup);
    bool LoadGroup(int32_t group, bool fetch, bool asynchronous);
    bool UnloadGroup(int32_t group);
    // New requests, handed over to the lists (asynchronously) or run and
    // deleted; the results of ProcessPage and ProcessGroup.
    bool RequestPage(int32_t page, bool fetch, bool asynchronous);
    bool RequestGroup(int32_t group, bool fetch, bool asynchronous);
    // Cancels and frees every request (game end and tests).
    void Reset();

    // Sprite requests: a new one (id from the shared counter) listed; found
    // by id under the lock (the caller holds it); marked cancelled for a
    // deleted sprite.
    SpriteLoadRequest* AddSpriteRequest(int32_t sprite, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch, const char* fileName);
    SpriteLoadRequest* FindSpriteRequest(int32_t id);
    void CancelSpriteRequests(int32_t sprite);
    int32_t SpriteRequestCount() const { return m_spriteCount; }

    static void OnFileRead(uint8_t* data, int32_t length, int32_t requestId);
    static void OnDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);

    // "TextureLoadMutex", made on first use.
    Mutex* Lock();
    int32_t PageRequestCount() const { return m_pageCount; }
    int32_t GroupRequestCount() const { return m_groupCount; }

    bool m_automatic = true;
    bool m_debug = false;
    bool m_asynchronous = true;
    int32_t m_defaultSprite = -1;

private:
    TextureLoadRequest* m_pageHead = nullptr;
    TextureLoadRequest* m_pageTail = nullptr;
    int32_t m_pageCount = 0;
    SpriteLoadRequest* m_spriteHead = nullptr;
    SpriteLoadRequest* m_spriteTail = nullptr;
    int32_t m_spriteCount = 0;
    GroupLoadRequest* m_groupHead = nullptr;
    GroupLoadRequest* m_groupTail = nullptr;
    int32_t m_groupCount = 0;
    Mutex* m_lock = nullptr;
    bool m_initialised = false;

    void AppendPage(TextureLoadRequest* request);
    void AppendGroup(GroupLoadRequest* request);
    bool StepPage(TextureLoadRequest* request, bool asynchronous, bool* finished);
    bool StepGroup(GroupLoadRequest* request, bool asynchronous, bool* finished);
    void FinishSprites();
};

extern TextureLoadManager g_TextureLoadManager;
// The texture debug level of texture_debug_messages: 0 off; above 0 the
// "Loaded texture" lines and the device textures of group pages made and
// dropped; above 1 also those of pages in no group.
extern int32_t g_TextureDebugMessages;
