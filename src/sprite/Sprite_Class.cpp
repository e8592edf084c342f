// Sprites made and changed at run time: loaded from image files, "data:"
// texts and addresses, cut from strips, copied, merged, extended with
// frames, re-alphaed, and their frame pages and entries.
//
// Invariant: a sprite made here holds one CBitmap32 per frame, one own
// texture page per bitmap (m_frameTextures) and one own entry per frame
// (m_ownsEntries), each entry registered as a texture value; frames that
// lie in the game data are never changed here.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/Base64.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TextureLoadManager.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "io/LoadSave.h"
#include "io/LoadSave_Http.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/TBitmap.h"
#include "room/Room_Main.h"
#include "sprite/Image_Load.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Skeleton.h"
#include "support/Support_Data_Structures.h"

namespace {

// Both load paths use this event number: Sprite_UrlLoaded returns it with its map, and
// PostImmediateFailure posts its map under it.
constexpr int32_t kSpriteLoadedEvent = 60;
// Surface format of ASTC blocks, the ASTC file header, and the page flags
// of block data.
constexpr int32_t kAstcFormat = 17;
constexpr int32_t kPageCompressed = TEXTURE_CREATE_RAW;
// Added to kPageCompressed when the blocks come from a DDS file. ASTC blocks and blocks copied
// from another sprite's page go without it.
constexpr int32_t kPageDDS = 0x100;

// Option bits of a URL load's request record.
enum : int32_t {
    // Any nonzero collision kind sets this bit, and Sprite_UrlLoaded passes the masked bit on as
    // the kind. A kind of 2 given to Sprite_Add with an address therefore arrives at the loader as
    // 1.
    OPTION_PRECISE = 1,
    OPTION_REMOVE_BACKGROUND = 2,
    OPTION_SMOOTH = 4,
    OPTION_FOURTH = 8,
};

// What a sprite_add or sprite_replace download completes with.
struct UrlRequest {
    // The table index, not a pointer: the sprite may be deleted while the download runs, so the
    // completion looks it up again.
    int32_t sprite;
    int32_t frames;
    int32_t xorigin;
    int32_t yorigin;
    // OPTION_ bits, as UrlOptions packs them.
    int32_t options;
};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool IsAddress(const char* text) { return StartsWith(text, "http://") || StartsWith(text, "https://"); }

// The engine's own shape files: the extension from the last "." is ".zbs",
// in any case.
bool IsShapeFile(const char* path)
{
    // The last dot decides: "a.zbs.png" is no shape file, "A.ZBS" is one, and a name without a dot
    // gives false.
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr && strcasecmp(dot, ".zbs") == 0;
}


// Looks in the same two places as Sprite_ReadAreaFile, so a name accepted here is one that the
// reader will try to open.
bool AreaFileExists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

// The bytes of a "data:" text: the standard base64 after the first ",".
uint8_t* DecodeDataText(const char* text, int32_t* size)
{
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) return nullptr;
    *size = Base64_DecodedLength(comma + 1);
    // The extra byte keeps the request above zero when nothing follows the comma. The caller
    // releases the buffer with MEM_FREE.
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(size_t(*size) + 1));
    Base64_Decode(comma + 1, *size, bytes, false);
    return bytes;
}

// A deep copy that belongs to the caller, who normally hands it on to AppendBitmap.
CBitmap32* CopyBitmap(const CBitmap32& image) { return new CBitmap32(image); }

// A frame read back from its page; one that cannot be read back is a clear
// bitmap of the given size.
CBitmap32* FrameOrClear(const CSprite& sprite, int32_t frame, int32_t width, int32_t height)
{
    // A frame that can be read comes back in its own size; width and height count only for the
    // clear replacement. Merge therefore resizes the result before it stores it. The bitmap
    // belongs to the caller in both cases.
    CBitmap32* bitmap = sprite.GenerateBitmapDataForFrame(frame);
    if (bitmap != nullptr) return bitmap;
    bitmap = new CBitmap32(width, height, 0);
    uint32_t* pixels = bitmap->GetBits()->pixels;
    std::fill(pixels, pixels + size_t(bitmap->GetWidth()) * size_t(bitmap->GetHeight()), 0u);
    return bitmap;
}

// The block data of a compressed sprite's page (its CPU copy), or null.
const uint8_t* CompressedBlocks(const CSprite& sprite, int32_t* size)
{
    *size = 0;
    // The first page is enough, since CreateFrameTextures gives a compressed sprite a single page.
    const TexturePage* page = sprite.m_frameTextureCount > 0 ? TexturePage_GetRecord(sprite.m_frameTextures[0]) : nullptr;
    if (page == nullptr || page->texture == nullptr || page->texture->pixels == nullptr) return nullptr;
    *size = int32_t(Surface_FormatLevelBytes(page->texture->format, page->texture->width, page->texture->height));
    // The pointer still belongs to the source's texture, so it must be used while that page lives.
    // CopyFrom drops it as soon as its own page is made.
    return page->texture->pixels;
}

// An entry that covers its whole page without trimming or scaling: a 64 x 32 frame gets a source
// and target of 64 x 32 at 0, 0 and a bounding size of 64 x 32. The sizes are held in 16 bits. A
// page of -1 stays -1 after the mask and the narrowing.
TexturePageEntry* NewEntry(int32_t width, int32_t height, int32_t page)
{
    auto* e = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry)));
    *e = TexturePageEntry{0, 0, int16_t(width), int16_t(height), 0, 0, int16_t(width), int16_t(height), int16_t(width), int16_t(height),
                          int16_t(page & 0xFFFF)};
    // A registered entry has to be withdrawn with TexturePage_ForgetEntry before its memory goes,
    // as FreeOwnEntries does.
    TexturePage_RegisterEntry(e);
    return e;
}

// Re-indexes the room's instances that take their mask from the sprite.
void RefreshSprite(int32_t index)
{
    // Run after a sprite's contents have changed: it sets the index and table name again, renews
    // the name lookup, and then lets the room drop what it holds of the old masks. An empty slot
    // is left alone.
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return;
    sprite->m_index = index;
    sprite->m_name = Sprite_TableName(index);
    Sprite_MapName(index);
    Room_InvalidateSpriteMasks(index);
}

int32_t UrlOptions(int32_t collisionKind, bool removeBackground, bool smooth, bool fourth)
{
    // A nonzero kind with background removal and no smoothing gives 1 | 2 = 3.
    return (collisionKind != 0 ? OPTION_PRECISE : 0) | (removeBackground ? OPTION_REMOVE_BACKGROUND : 0) | (smooth ? OPTION_SMOOTH : 0) |
           (fourth ? OPTION_FOURTH : 0);
}

// The completion runs later with nothing but the record, so all arguments of the load are packed
// into it here. The sprite keeps its present contents until Sprite_UrlLoaded replaces them.
void StartUrlLoad(const char* address, int32_t sprite, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool fourth,
                  int32_t xorigin, int32_t yorigin)
{
    auto* request = static_cast<UrlRequest*>(MEM_ALLOC(sizeof(UrlRequest)));
    *request = UrlRequest{sprite, frames, xorigin, yorigin, UrlOptions(collisionKind, removeBackground, smooth, fourth)};
    // Once the request is accepted, the record is released through Sprite_UrlRequestFree. A
    // negative result means it was not accepted, so the record is freed here.
    if (LoadSave_HttpGet(address, &Sprite_UrlLoaded, &Sprite_UrlRequestFree, request, -1) < 0) MEM_FREE(request);
}

} // namespace


// A download's status for the event: 0 only when the sprite was loaded
// from a 200 response; the codes of the asynchronous path otherwise, so a
// failed download is never reported as a loaded sprite.
int32_t Sprite_UrlLoaded(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* map)
{
    auto* context = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
    const auto* request = static_cast<const UrlRequest*>(userData);
    const int32_t httpStatus = context->m_httpStatus;
    const int32_t length = context->m_bytesReceived;
    int32_t status = 0;
    // Looked up again by index, since the game may have deleted the sprite during the download.
    CSprite* sprite = Sprite_Get(request->sprite);
    // The empty body is tested before the HTTP status, so a 404 without a body reports -1 and a
    // 404 with a body reports -4.
    if (length <= 0 || context->m_pData == nullptr) {
        status = -1;
    } else if (httpStatus != 200) {
        status = -4;
    } else if (sprite == nullptr) {
        status = -3;
    } else {
        // Removing the background and keeping the image's own alpha exclude each other, so the
        // last argument below is the negation of this flag.
        const bool removeBackground = (request->options & OPTION_REMOVE_BACKGROUND) != 0;
        if (!sprite->LoadFromImageData(context->m_pData, length, request->frames, request->options & OPTION_PRECISE, removeBackground,
                                       (request->options & OPTION_SMOOTH) != 0, request->xorigin, request->yorigin, !removeBackground)) {
            g_DebugConsole.Output("Failed to decode data in Sprite_Add %s\n", entry->m_pURL);
            status = -5;
        }
        // Runs after a failed decode too, so index, name and room masks agree with whatever the
        // sprite now holds.
        RefreshSprite(request->sprite);
    }
    *map = Sprite_LoadedEventMap(entry->m_pURL, request->sprite, httpStatus, status);
    return kSpriteLoadedEvent;
}

// Serves both URL paths: the user data is a UrlRequest for Sprite_Add and Sprite_Replace and a
// lone int32 id for Sprite_AddExt. Each is one MEM_ALLOC block without inner pointers, so a single
// free is enough.
void Sprite_UrlRequestFree(HTTP_REQ_CONTEXT* entry) { MEM_FREE(entry->m_pUserData); }

// Makes an empty sprite at once, so that its index can be handed out before any data arrives, and
// returns a record fit for Sprite_UrlLoaded. The options are taken as ready OPTION_ bits. The
// record is the caller's to pass on or free.
void* Sprite_NewUrlRequest(int32_t* sprite, int32_t xorigin, int32_t yorigin, int32_t frames, int32_t options)
{
    *sprite = Sprite_CreateNew(nullptr, false);
    RefreshSprite(*sprite);
    auto* request = static_cast<UrlRequest*>(MEM_ALLOC(sizeof(UrlRequest)));
    *request = UrlRequest{*sprite, frames, xorigin, yorigin, options};
    return request;
}

namespace {

// Decoded pixels of the kinds a sprite file may hold, with the release
// their decoder asks for; no pixels for other data (block-compressed frames
// have their own path).
struct SpriteImage {
    // Null when decoding failed or the kind has no decoder here; release is then not called.
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    // To be called with pixels once they have been copied. It must match the decoder, because the
    // PNG pixels belong to the shared reader while the others are freed by themselves.
    void (*release)(uint8_t* pixels);
};

// Decodes at once on the calling thread. The caller must finish with a PNG's pixels before
// anything else decodes a PNG through the shared reader, which would release them.
SpriteImage DecodeSpriteImage(const uint8_t* data, int32_t size)
{
    SpriteImage image = {nullptr, -1, -1, &Image_Free};
    switch (Image_GetKind(data, size)) {
    case IMAGE_PNG:
        // The shared reader holds these pixels until it is released.
        image.pixels = PNG_Decode(data, size, &image.width, &image.height, false);
        // The pointer is ignored: releasing the reader releases the pixels it holds.
        image.release = [](uint8_t*) { Image_FreeDecoder(); };
        break;
    case IMAGE_GIF:
        // Bleed is on here, and the asynchronous path passes true for GIF as well, so both paths
        // give the same pixels.
        image.pixels = ReadGIF(data, size, &image.width, &image.height, 0, true);
        image.release = &GIF_Free;
        break;
    case IMAGE_JPEG:
        image.pixels = JPEG_Decode(data, size, &image.width, &image.height);
        image.release = &JPEG_Free;
        break;
    // Keeps the default release, Image_Free, set above.
    case IMAGE_COMPACT: image.pixels = QIOF_Decode(data, size, &image.width, &image.height); break;
    // DDS data does not get this far, since LoadFromImageData takes it out first; raw and unknown
    // data leave pixels null.
    default: break;
    }
    return image;
}

// ---- the asynchronous path ----

// The map of a load that fails before it starts.
void PostImmediateFailure(const char* text, int32_t status)
{
    // Posts the event directly, with sprite id -1 and HTTP status 0, because no sprite survives
    // such a failure and no request carries its state.
    Async_CreateEventWithDSMap(Sprite_LoadedEventMap(text, -1, 0, status), kSpriteLoadedEvent);
}

// Declared ahead because SpriteAsync_Decode passes it as the callback and it is defined further
// down.
void SpriteAsync_OnDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t id);

// Starts the worker decode the data's first bytes choose; the caller
// holds the loader's lock.
void SpriteAsync_Decode(SpriteLoadRequest* r)
{
    // The worker reads these bytes after this function has returned, so they must stay with the
    // request until the decode has ended.
    const uint8_t* data = r->data;
    const int32_t size = r->size;
    const char* failure = nullptr;
    switch (Image_GetKind(data, size)) {
    case IMAGE_GIF:
        // The request travels as its id, not as a pointer: the callback looks it up again under
        // the lock and can tell when it has gone.
        if (!GIF_DecodeAsync(data, size, &SpriteAsync_OnDecoded, r->id, -1, true)) failure = "sprite_add_ext() - couldn't decompress GIF\n";
        break;
    case IMAGE_PNG:
        if (!PNG_DecodeAsync(data, size, &SpriteAsync_OnDecoded, r->id, -1, false)) failure = "sprite_add_ext() - couldn't decompress PNG\n";
        break;
    case IMAGE_COMPACT:
        if (!QIOF_DecodeAsync(data, size, &SpriteAsync_OnDecoded, r->id, -1, false)) failure = "sprite_add_ext() - couldn't decompress QIOF\n";
        break;
    case IMAGE_JPEG:
        if (!JPEG_DecodeAsync(data, size, &SpriteAsync_OnDecoded, r->id, -1, false)) failure = "sprite_add_ext() - couldn't decompress JPEG\n";
        break;
    // Unknown, raw and DDS data end here without a console line; the state alone carries the
    // failure.
    default: r->state = SPRITE_REQUEST_DECODE_FAILED; return;
    }
    if (failure == nullptr) return;
    g_DebugConsole.Output("%s", failure);
    r->state = SPRITE_REQUEST_DECODE_FAILED;
}

// Takes over the data: it is freed here or kept by the request. Bundle reads call this when they
// complete, and LoadFromFileAsync calls it directly for save files and for reads that could not
// start, so these cases share one failure path.
void SpriteAsync_OnFileLoaded(uint8_t* data, int32_t size, int32_t id)
{
    MutexGuard lock(g_TextureLoadManager.Lock());
    SpriteLoadRequest* r = g_TextureLoadManager.FindSpriteRequest(id);
    // The request was withdrawn while the file was being read, so nobody else would free the data.
    if (r == nullptr) {
        MEM_FREE(data);
        return;
    }
    if (data == nullptr || size <= 0) {
        MEM_FREE(data);
        r->state = SPRITE_REQUEST_DOWNLOAD_FAILED;
        return;
    }
    r->data = data;
    r->size = size;
    SpriteAsync_Decode(r);
}

// The HTTP layer delivers nothing itself: the loader posts the event.
int32_t SpriteAsync_OnUrlLoaded(HTTP_REQ_CONTEXT* entry, void* userData, int32_t*)
{
    auto* context = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
    // The id has its own small block, which Sprite_UrlRequestFree releases; it is copied out
    // before the request is looked up.
    const int32_t id = *static_cast<const int32_t*>(userData);
    MutexGuard lock(g_TextureLoadManager.Lock());
    SpriteLoadRequest* r = g_TextureLoadManager.FindSpriteRequest(id);
    if (r == nullptr) return -1;
    r->httpStatus = context->m_httpStatus;
    const int32_t length = context->m_bytesReceived;
    // The sprite's existence is checked here too: a download for a sprite deleted meanwhile ends
    // as a failed one and is not decoded.
    if (r->httpStatus != 200 || length <= 0 || context->m_pData == nullptr || !Sprite_Exists(r->sprite)) {
        r->state = SPRITE_REQUEST_DOWNLOAD_FAILED;
        return -1;
    }
    // The decode job, and later the texture page, read the bytes after this callback has returned,
    // so the request gets a copy of its own.
    r->data = static_cast<uint8_t*>(MEM_ALLOC(size_t(length)));
    std::memcpy(r->data, context->m_pData, size_t(length));
    r->size = length;
    SpriteAsync_Decode(r);
    return -1;
}

// Frame i's entry: the box of its pixels with alpha, placed in its frame.
// A frame without any gets an empty entry at its corner.
void TrimFrame(const uint8_t* pixels, int32_t width, int32_t height, int32_t frame, int32_t frameWidth, TexturePageEntry* e, int32_t box[4])
{
    // Start values that any pixel replaces; xmax stays -1 when the frame has no pixel with alpha,
    // which is the test for an empty frame below.
    int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = -1, ymax = -1;
    for (int32_t y = 0; y < height; ++y) {
        // Walks the frame's own columns of the strip: with frames 32 wide, frame 2 covers x from
        // 64 to 95.
        for (int32_t x = frame * frameWidth; x < frame * frameWidth + frameWidth && x < width; ++x) {
            if (pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] == 0) continue;
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
    }
    // An empty frame leaves the shared box untouched, so it does not pull the sprite's box to the
    // corner. The bounding size still tells how large the frame is.
    if (xmax < 0) {
        *e = TexturePageEntry{int16_t(frame * frameWidth), 0, 0, 0, 0, 0, 0, 0, int16_t(frameWidth), int16_t(height), -1};
        return;
    }
    // Both bounds are inclusive, hence the + 1. In frame 2 of a strip with 32-pixel frames, pixels
    // at x 70 to 80 and y 5 to 9 give a source at 70, 5 of 11 x 5, a target offset of 6, 5 and a
    // bounding width of 32. The page stays -1 until FinishAsyncLoad fills it in.
    const int32_t w = xmax - xmin + 1;
    const int32_t h = ymax - ymin + 1;
    *e = TexturePageEntry{int16_t(xmin), int16_t(ymin), int16_t(w), int16_t(h), int16_t(xmin - frame * frameWidth), int16_t(ymin),
                          int16_t(w), int16_t(h), int16_t(frameWidth), int16_t(height), -1};
    // The box is the union over all frames in frame coordinates, in the order left, right, top,
    // bottom; FinishAsyncLoad reorders it. The frame above contributes left 70 - 64 = 6 and right
    // 80 - 64 = 16.
    box[0] = std::min(box[0], xmin - frame * frameWidth);
    box[1] = std::max(box[1], xmax - frame * frameWidth);
    box[2] = std::min(box[2], ymin);
    box[3] = std::max(box[3], ymax);
}

// On a job worker: the frames' entries and the trimmed box; the pixels are
// kept only for a prefetch.
void SpriteAsync_OnDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t id)
{
    int32_t frames = 1;
    {
        // The lock is held just long enough to read the frame count. The pixel scan below runs
        // without it, so a large image does not hold up other users of the loader.
        MutexGuard lock(g_TextureLoadManager.Lock());
        SpriteLoadRequest* r = g_TextureLoadManager.FindSpriteRequest(id);
        if (r == nullptr) {
            // With the request gone, the pixels have no other owner.
            Image_Free(pixels);
            return;
        }
        if (pixels == nullptr) {
            r->state = SPRITE_REQUEST_DECODE_FAILED;
            return;
        }
        frames = r->frames;
    }
    // Division drops the remainder: a strip 100 wide with 3 frames gives frames of 33, and its
    // last column belongs to none. The count is at least 1 because Sprite_AddExt raises smaller
    // values before it makes the request.
    const int32_t frameWidth = width / frames;
    auto* entries = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry) * size_t(frames)));
    int32_t box[4] = {INT32_MAX, -1, INT32_MAX, -1};
    for (int32_t i = 0; i < frames; ++i) TrimFrame(pixels, width, height, i, frameWidth, &entries[i], box);
    // No frame had a pixel with alpha: the start values would make an inverted box, so it becomes
    // all zeros.
    if (box[1] < 0) box[0] = box[1] = box[2] = box[3] = 0;
    MutexGuard lock(g_TextureLoadManager.Lock());
    // Looked up a second time because the request may have been removed while the lock was free;
    // the earlier pointer must not be used again.
    SpriteLoadRequest* r = g_TextureLoadManager.FindSpriteRequest(id);
    if (r == nullptr) {
        Image_Free(pixels);
        MEM_FREE(entries);
        return;
    }
    r->entries = entries;
    std::copy(box, box + 4, r->box);
    r->width = width;
    r->height = height;
    if (r->prefetch) {
        // The request now owns the pixels; FinishAsyncLoad uploads and frees them.
        r->pixels = pixels;
    } else {
        Image_Free(pixels);
    }
    // Set last and under the lock, so whoever sees this state also finds the entries, box, size
    // and pixels in place.
    r->state = SPRITE_REQUEST_DECODED;
}

} // namespace

int32_t Sprite_LoadedEventMap(const char* fileName, int32_t sprite, int32_t httpStatus, int32_t status)
{
    // Four entries, each a key, a number and a text; a null text marks the value as a number. A
    // null file name is entered as an empty text.
    return CreateDsMap(4, "filename", 0.0, fileName != nullptr ? fileName : "", "id", double(sprite), nullptr, "http_status", double(httpStatus),
                       nullptr, "status", double(status), nullptr);
}

// ---- frame pages and entries ----

void CSprite::ReleaseTextures()
{
    // The slots become -1, so a second call finds nothing to release. The array itself stays;
    // CreateFrameTextures frees it before it makes a new one.
    for (int32_t i = 0; i < m_frameTextureCount; ++i) {
        if (m_frameTextures[i] >= 0) TexturePage_Release(m_frameTextures[i]);
        m_frameTextures[i] = -1;
    }
}

// Makes the sprite's own pages anew from its bitmaps, or one page from m_compressedData. It must
// run before BuildFrameEntries, which copies the page numbers into the entries.
void CSprite::CreateFrameTextures(bool compressed, bool dds)
{
    ReleaseTextures();
    // Frames in the game data draw from the game's pages, so such a sprite gets no pages of its
    // own. Sprite_Duplicate clears m_frameEntries first to get past this test.
    if (m_frameEntries != nullptr && !m_ownsEntries) return;
    MemoryManager_Free(m_frameTextures);
    if (compressed) {
        m_frameTextureCount = 1;
        m_frameTextures = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t)));
        // m_compressedData and m_compressedSize are set by the caller just for this call and
        // cleared right after it, because the bytes belong to someone else.
        m_frameTextures[0] = TexturePage_CreateFromPixels(m_width, m_height, m_compressedData, m_compressedSize, m_compressedFormat,
                                                          kPageCompressed | (dds ? kPageDDS : 0));
        if (m_preload) TexturePage_Prefetch(m_frameTextures[0]);
        return;
    }
    // Pages made from the bitmaps hold rgba8 frames, whatever they were made from.
    m_compressedFormat = 0;
    m_frameTextureCount = m_bitmapCount;
    // At least one slot is allocated, so a sprite without bitmaps still has a valid array and a
    // count of 0.
    m_frameTextures = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(std::max(m_bitmapCount, 1))));
    for (int32_t i = 0; i < m_bitmapCount; ++i) {
        CBitmap32* bitmap = m_bitmaps[i];
        const int32_t w = bitmap->GetWidth();
        const int32_t h = bitmap->GetHeight();
        // The byte size is four per pixel: 64 x 64 gives 16384.
        m_frameTextures[i] = TexturePage_CreateFromPixels(w, h, bitmap->Pixels(), w * h * 4, SURFACE_RGBA8, 0);
        if (m_preload) TexturePage_Prefetch(m_frameTextures[i]);
    }
}

// To be called just for entries the sprite owns, since it frees the entries as well as the array
// that points to them.
void CSprite::FreeOwnEntries()
{
    for (int32_t i = 0; i < m_frameEntryCount; ++i) {
        // The entry leaves the register before its memory is freed; otherwise the register would
        // keep a dangling pointer.
        TexturePage_ForgetEntry(m_frameEntries[i]);
        MemoryManager_Free(const_cast<TexturePageEntry*>(m_frameEntries[i]));
    }
    MemoryManager_Free(const_cast<TexturePageEntry**>(m_frameEntries));
    m_frameEntries = nullptr;
    m_frameEntryCount = 0;
    m_ownsEntries = false;
}

// Replaces the sprite's own entries by one per frame, each covering a whole page. Entries in the
// game data are left as they are. The pages must exist already.
void CSprite::BuildFrameEntries()
{
    if (m_frameEntries != nullptr && !m_ownsEntries) return;
    if (m_ownsEntries) FreeOwnEntries();
    // A compressed frame has its page even when it has no bitmap.
    const int32_t count = m_compressedFormat != 0 ? m_frameTextureCount : m_bitmapCount;
    auto** entries = static_cast<TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * size_t(std::max(count, 1))));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t page = i < m_frameTextureCount ? m_frameTextures[i] : -1;
        // A frame with a bitmap takes that bitmap's size. A compressed frame whose format has no
        // decoder has no bitmap and takes the sprite's size.
        entries[i] = i < m_bitmapCount ? NewEntry(m_bitmaps[i]->GetWidth(), m_bitmaps[i]->GetHeight(), page) : NewEntry(m_width, m_height, page);
    }
    m_frameEntries = entries;
    m_frameEntryCount = count;
    m_ownsEntries = true;
}

// Reads a frame's pixels back from its texture page and lays them out in a full-size bitmap,
// undoing trimming and page scaling. The result is new and belongs to the caller. Null stands for
// other sprite kinds, an index out of range and pages that cannot be read.
CBitmap32* CSprite::GenerateBitmapDataForFrame(int32_t frame) const
{
    if (m_kind != 0 || frame < 0 || frame >= m_numb || m_frameEntries == nullptr || frame >= m_frameEntryCount) return nullptr;
    const TexturePageEntry* e = m_frameEntries[frame];
    const TexturePage* page = e != nullptr ? TexturePage_Get(e->page, false, true, true, false) : nullptr;
    if (page == nullptr || page->borrowed || page->texture == nullptr) return nullptr;
    // The copy below moves whole 32-bit pixels, so block formats are turned away with a script
    // error.
    if (page->texture->format != SURFACE_RGBA8) {
        RaiseScriptError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s", Surface_FormatName(page->texture->format),
                         Surface_FormatName(SURFACE_RGBA8));
        return nullptr;
    }
    // These sizes are divisors below, so an empty entry, such as TrimFrame makes for a clear
    // frame, stops here.
    if (e->sourceWidth <= 0 || e->sourceHeight <= 0) return nullptr;
    auto* source = reinterpret_cast<uint32_t*>(GR_Texture_ReadRectSimple(page->texture, e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight));
    if (source == nullptr) return nullptr;
    // The scale from page texels to target pixels. With a source width of 16, a target width of
    // 32, a bounding width of 40 and a target offset of 4, sx is 2, the bitmap is max(80, 32) = 80
    // wide, and the frame starts at x 8.
    const float sx = float(e->targetWidth) / float(e->sourceWidth);
    const float sy = float(e->targetHeight) / float(e->sourceHeight);
    const int32_t width = std::max(int32_t(float(e->boundingWidth) * sx), int32_t(e->targetWidth));
    const int32_t height = std::max(int32_t(float(e->boundingHeight) * sy), int32_t(e->targetHeight));
    auto* bitmap = new CBitmap32(width, height, 0);
    uint32_t* to = bitmap->GetBits()->pixels;
    // The trimmed border is not written by the loop, so the whole bitmap is cleared first.
    std::fill(to, to + size_t(width) * size_t(height), 0u);
    // Rounding could push the frame past the right or bottom edge; the minimum moves it back so
    // that the last written pixel still lies inside the bitmap.
    const int32_t x0 = std::min(int32_t(float(e->targetX) * sx), width - e->targetWidth);
    const int32_t y0 = std::min(int32_t(float(e->targetY) * sy), height - e->targetHeight);
    // The part of the offset lost by truncation is carried into the sampling position.
    const float fx = float(e->targetX) * sx - float(int32_t(float(e->targetX) * sx));
    const float fy = float(e->targetY) * sy - float(int32_t(float(e->targetY) * sy));
    for (int32_t j = 0; j < e->targetHeight; ++j) {
        // Nearest sampling: at a scale of 2 without a lost fraction, target column 5 reads
        // int(2.5) = 2. The minimum keeps rounding from reading past the last source row or
        // column.
        const int32_t row = std::min(int32_t(fy + float(j) / sy), e->sourceHeight - 1);
        for (int32_t i = 0; i < e->targetWidth; ++i) {
            const int32_t column = std::min(int32_t(fx + float(i) / sx), e->sourceWidth - 1);
            to[size_t(y0 + j) * size_t(width) + size_t(x0 + i)] = source[size_t(row) * size_t(e->sourceWidth) + size_t(column)];
        }
    }
    MEM_FREE(source);
    return bitmap;
}

// All or nothing: the new bitmaps are collected apart, and the old ones are deleted after the last
// frame has been read. On failure the frames made so far are freed and the sprite keeps what it
// had.
bool CSprite::GenerateBitmaps()
{
    if (m_kind != 0) return false;
    CBitmap32** made = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * size_t(std::max(m_numb, 1))));
    for (int32_t f = 0; f < m_numb; ++f) {
        made[f] = GenerateBitmapDataForFrame(f);
        if (made[f] != nullptr) continue;
        for (int32_t k = 0; k < f; ++k) delete made[k];
        MemoryManager_Free(made);
        return false;
    }
    for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
    MemoryManager_Free(m_bitmaps);
    m_bitmaps = made;
    m_bitmapCount = m_numb;
    return true;
}

// Takes over the bitmap. It does not touch m_numb, pages or entries, so callers keep the frame
// count in step and rebuild the rest afterwards.
void CSprite::AppendBitmap(CBitmap32* bitmap)
{
    m_bitmaps = static_cast<CBitmap32**>(MemoryManager_Realloc(m_bitmaps, sizeof(CBitmap32*) * size_t(m_bitmapCount + 1), __FILE__, __LINE__, false));
    m_bitmaps[m_bitmapCount++] = bitmap;
}

// ---- loading ----

uint8_t* Sprite_ReadAreaFile(const char* name, int32_t* size)
{
    // A file in the save area hides one of the same name in the bundle. The caller frees the bytes
    // with MEM_FREE.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    return nullptr;
}

bool CSprite::LoadFromFile(const char* text, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool, int32_t xorigin,
                           int32_t yorigin, bool keepAlpha)
{
    // Skeleton data that is not valid is discarded and the text goes on as
    // an image.
    if (Sprite_IsSkeletonFile(text) && LoadSkeletonFile(text)) return true;
    int32_t size = 0;
    uint8_t* bytes = StartsWith(text, "data:") ? DecodeDataText(text, &size) : Sprite_ReadAreaFile(text, &size);
    if (bytes == nullptr) return false;
    const bool loaded = LoadFromImageData(bytes, size, frames, collisionKind, removeBackground, smooth, xorigin, yorigin, keepAlpha);
    // Freed at once whatever the result: frames have been copied into bitmaps, and the pointer to
    // compressed blocks has been cleared again.
    MEM_FREE(bytes);
    return loaded;
}

// The sprite is cleared after the skeleton has loaded, so a failure leaves it unchanged and
// LoadFromFile can try the text as an image. The -1 says that no asynchronous request waits for
// the parts.
bool CSprite::LoadSkeletonFile(const char* path)
{
    auto* skeleton = new CSkeletonSprite;
    if (!skeleton->LoadFromFile(path, -1)) {
        delete skeleton;
        return false;
    }
    Clear();
    AdoptSkeleton(skeleton);
    return true;
}

// Takes over the skeleton. The caller has called Clear before, so no frames, pages or entries of
// an older image remain beside it.
void CSprite::AdoptSkeleton(CSkeletonSprite* skeleton)
{
    m_kind = SPRITE_KIND_SKELETON;
    m_skeletonSprite = skeleton;
    // With this count no frame array may be sized by m_numb; GenerateBitmaps therefore tests
    // m_kind first.
    m_numb = 0x7FFFFFFF;
    // A skeleton from a file collides by its box, until the game asks for
    // skeleton collisions.
    m_collisionKind = SPRITE_COLLISION_RECTANGLE;
    m_bboxMode = SPRITE_BBOX_FULL_IMAGE;
    // The size is measured from the default skin in the setup pose and is at least 1 x 1. If it
    // cannot be measured, width and height stay as they are.
    if (const qnskel::SkeletonData* data = skeleton->Data()) {
        qnskel::Skeleton pose(*data);
        pose.SetSkin(data->defaultSkin);
        pose.SetSlotsToSetupPose();
        int32_t width = 0, height = 0;
        if (GetSkeletonSize(pose, &width, &height)) {
            m_width = std::max(1, width);
            m_height = std::max(1, height);
        }
    }
    // Comes last, after the mode and the size it depends on.
    CalcBoundingBox();
}

bool CSprite::LoadFromImageData(const uint8_t* data, int32_t size, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth,
                                int32_t xorigin, int32_t yorigin, bool keepAlpha)
{
    int32_t width = 0;
    int32_t height = 0;
    // Tested first because Image_GetKind has no kind for ASTC. ASTC and DDS keep their blocks and
    // ignore the frame count, background removal and smoothing: they make one frame.
    if (ASTC_GetInfo(data, size, &width, &height)) return LoadFromASTC(data, size, width, height, collisionKind, xorigin, yorigin);
    if (Image_GetKind(data, size) == IMAGE_DDS) return LoadFromDDS(data, size, collisionKind, xorigin, yorigin);
    const SpriteImage image = DecodeSpriteImage(data, size);
    if (image.pixels == nullptr) return false;
    const bool loaded = LoadFromPixels(image.pixels, image.width, image.height, frames, collisionKind, removeBackground, smooth, xorigin, yorigin,
                                       keepAlpha);
    image.release(image.pixels);
    return loaded;
}

// Turns decoded pixels into a finished image sprite. The pixels are copied into bitmaps, so the
// caller may release them on return.
bool CSprite::LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, int32_t collisionKind, bool removeBackground,
                             bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha)
{
    BitmapLoader loader(reinterpret_cast<const uint32_t*>(pixels), width, height);
    IBitmap* image = loader.CreateBitmap(0);
    // LoadStrip begins with Clear, so the fields below must be set after it.
    LoadStrip(image, removeBackground, smooth, frames, keepAlpha);
    delete image;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    m_collisionKind = collisionKind;
    m_xorigin = xorigin;
    m_yorigin = yorigin;
    // The order matters: entries need the page numbers, and masks are laid out over the bounding
    // box.
    CreateFrameTextures(false, false);
    BuildFrameEntries();
    CalcBoundingBox();
    BuildMasks();
    return true;
}

bool CSprite::LoadShapeFile(const char* path, int32_t xorigin, int32_t yorigin)
{
    int32_t size = 0;
    uint8_t* bytes = Sprite_ReadAreaFile(path, &size);
    if (bytes == nullptr) return false;
    const bool loaded = LoadSWF(bytes, size, xorigin, yorigin);
    // Set after LoadSWF has succeeded, so a failed file does not leave the sprite marked as a
    // shape.
    if (loaded) m_kind = SPRITE_KIND_SHAPE;
    MEM_FREE(bytes);
    return loaded;
}

bool CSprite::LoadFromDDS(const uint8_t* data, int32_t size, int32_t collisionKind, int32_t xorigin, int32_t yorigin)
{
    // A "DX10" header of another DXGI format leaves the format rgba8, as for
    // texture pages.
    int32_t width = 0, height = 0, mips = 0, format = SURFACE_RGBA8, extra1 = 0, extra2 = 0;
    if (!DDS_GetInfo(data, size, &width, &height, &mips, &format, &extra1, &extra2)) return false;
    // The header check has made sure every level lies inside the data.
    const uint8_t* blocks = DDS_GetLevels(data, size, &width, &height);
    // The size runs from the first block to the end of the data: blocks at offset 128 in 22000
    // bytes leave 21872.
    return LoadCompressedFrame(blocks, int32_t(data + size - blocks), width, height, format, true, collisionKind, xorigin, yorigin);
}

bool CSprite::LoadFromASTC(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t collisionKind, int32_t xorigin,
                           int32_t yorigin)
{
    // ASTC textures take 4 x 4 blocks only (format 17 says nothing of the
    // block size); the blocks follow the file's 16-byte header.
    if (data[4] != 4 || data[5] != 4 || data[6] != 1) {
        g_DebugConsole.Output("Sprite load :: ASTC images need blocks of 4 x 4 texels\n");
        return false;
    }
    // The blocks must fill the whole image: 64 x 64 texels are 16 x 16 blocks of 16 bytes, so the
    // file needs 4096 + 16 bytes. Reading data[4] to data[6] above relies on ASTC_GetInfo having
    // turned away anything shorter than the header.
    if (Surface_FormatLevelBytes(kAstcFormat, width, height) > size - kAstcHeaderBytes) return false;
    return LoadCompressedFrame(data + kAstcHeaderBytes, size - kAstcHeaderBytes, width, height, kAstcFormat, false, collisionKind, xorigin,
                               yorigin);
}

// Makes a single-frame sprite whose page holds the blocks. The blocks stay the caller's. Where the
// format can be decoded, a bitmap is kept beside the page for the box and masks.
bool CSprite::LoadCompressedFrame(const uint8_t* blocks, int32_t size, int32_t width, int32_t height, int32_t format, bool dds,
                                  int32_t collisionKind, int32_t xorigin, int32_t yorigin)
{
    Clear();
    SetOneFrame(width, height, collisionKind, xorigin, yorigin);
    m_preload = true;
    // Must be set before BuildFrameEntries, which counts pages instead of bitmaps when this is
    // nonzero.
    m_compressedFormat = format;
    // The box and masks are worked out from the decoded pixels, never from
    // the blocks read as pixels.
    if (uint8_t* pixels = Image_DecodeBlocks(format, blocks, size, width, height)) {
        auto* bitmap = new CBitmap32(width, height, 0);
        std::memcpy(bitmap->GetBits()->pixels, pixels, size_t(width) * size_t(height) * 4);
        Image_Free(pixels);
        AppendBitmap(bitmap);
    }
    m_compressedData = blocks;
    m_compressedSize = size;
    CreateFrameTextures(true, dds);
    m_compressedData = nullptr;
    m_compressedSize = 0;
    BuildFrameEntries();
    CalcBoundingBox();
    BuildMasks();
    return true;
}

void CSprite::LoadStrip(IBitmap* image, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha)
{
    Clear();
    m_transparent = removeBackground;
    m_smooth = smooth;
    // A count of zero or less means one frame, which also keeps the division below from dividing
    // by zero.
    m_numb = frames <= 0 ? 1 : frames;
    if (image == nullptr) {
        g_DebugConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // A remainder is cut off: 100 pixels in 3 frames give 33 each, and column 99 is dropped.
    const int32_t frameWidth = image->GetWidth() / m_numb;
    m_width = frameWidth;
    m_height = image->GetHeight();
    // Keeping the alpha overrides the other two, which would change it. The whole strip is
    // converted once and the frames are then cut from the result.
    const CBitmap32 whole(image, keepAlpha ? false : removeBackground, keepAlpha ? false : smooth, keepAlpha);
    for (int32_t i = 0; i < m_numb; ++i) AppendBitmap(new CBitmap32(whole, i * frameWidth, 0, frameWidth, m_height));
}

namespace {

// The request takes the skeleton being made; its texts are then asked for.
void StartSkeletonLoad(int32_t id, const char* path)
{
    auto* load = new SkeletonLoad;
    // Taken before the request owns the load, because the file is asked for after the lock has
    // been released.
    CSkeletonSprite* skeleton = load->sprite.get();
    {
        MutexGuard lock(g_TextureLoadManager.Lock());
        SpriteLoadRequest* r = g_TextureLoadManager.FindSpriteRequest(id);
        if (r == nullptr) {
            // The request has gone, so the load and the skeleton in it are freed here.
            delete load;
            return;
        }
        r->skeleton = load;
    }
    skeleton->LoadFromFile(path, id);
}

} // namespace

// Starts the load and returns true even when it cannot begin: failures are recorded in the
// request's state, not in the result.
bool CSprite::LoadFromFileAsync(const char* name, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch, bool fromBundle)
{
    const SpriteLoadRequest* r = g_TextureLoadManager.AddSpriteRequest(m_index, frames, xorigin, yorigin, prefetch, name);
    // The steps below pass the id on, and each callback finds the request again by it.
    const int32_t id = r->id;
    if (Sprite_IsSkeletonFile(name)) {
        StartSkeletonLoad(id, name);
        return true;
    }
    if (fromBundle) {
        // A refused read is reported as an empty file, so the request ends as a failed download
        // like any other.
        if (!LoadSave_ReadBundleFileAsync(name, &SpriteAsync_OnFileLoaded, id)) SpriteAsync_OnFileLoaded(nullptr, 0, id);
        return true;
    }
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(name, &size);
    SpriteAsync_OnFileLoaded(data, size, id);
    return true;
}

// Builds the sprite from a decoded request, whose entries, box and sizes were worked out on the
// worker. All frames share one page, unlike the synchronous path with a page per frame, and no
// bitmaps are made.
bool CSprite::FinishAsyncLoad(SpriteLoadRequest* r)
{
    Clear();
    if (r->skeleton != nullptr) {
        if (!SkeletonSprite_CreatePageTextures(r->id) || !r->skeleton->sprite->IsValid()) return false;
        // The skeleton moves out of the request into the sprite, so the request no longer frees
        // it.
        AdoptSkeleton(r->skeleton->sprite.release());
        RefreshSprite(r->sprite);
        return true;
    }
    m_transparent = false;
    m_smooth = false;
    m_numb = r->frames;
    m_width = r->width / r->frames;
    m_height = r->height;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    m_collisionKind = 0;
    m_xorigin = r->xorigin;
    m_yorigin = r->yorigin;
    // The page takes the encoded image and decodes it when first drawn,
    // unless the prefetch kept the pixels.
    const int32_t page = TexturePage_CreateFromFileData(r->data, r->size);
    // The page has taken the encoded bytes, so the request must not free them as well.
    r->data = nullptr;
    const TexturePage* p = TexturePage_GetRecord(page);
    if (p == nullptr || p->texture == nullptr) return false;
    // A prefetch kept the pixels: they go to the texture now, which spares the decode at the first
    // draw, and are then freed.
    if (r->pixels != nullptr) {
        GR_Texture_Upload(p->texture, r->pixels, r->width, r->height);
        Image_Free(r->pixels);
        r->pixels = nullptr;
    }
    m_frameTextures = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t)));
    m_frameTextures[0] = page;
    m_frameTextureCount = 1;
    auto** entries = static_cast<const TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * size_t(m_numb)));
    for (int32_t i = 0; i < m_numb; ++i) {
        auto* e = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry)));
        *e = r->entries[i];
        // The worker left the page at -1 because none existed then.
        e->page = int16_t(page & 0xFFFF);
        TexturePage_RegisterEntry(e);
        entries[i] = e;
    }
    m_frameEntries = entries;
    m_frameEntryCount = m_numb;
    m_ownsEntries = true;
    CalcBoundingRadius();
    // The request's box is ordered left, right, top, bottom and the rectangle left, top, right,
    // bottom, hence the indices 0, 2, 1, 3.
    m_bbox = {float(r->box[0]), float(r->box[2]), float(r->box[1]), float(r->box[3])};
    RefreshSprite(r->sprite);
    return true;
}

// ---- copies and changes ----

void CSprite::CopyFrom(const CSprite& source)
{
    // Skeletons and shapes are not copied, and the destination keeps what it had.
    if (source.m_kind != 0) return;
    Clear();
    m_width = source.m_width;
    m_height = source.m_height;
    m_bbox = source.m_bbox;
    m_transparent = source.m_transparent;
    m_smooth = source.m_smooth;
    m_preload = source.m_preload;
    m_bboxMode = source.m_bboxMode;
    m_collisionKind = source.m_collisionKind;
    m_xorigin = source.m_xorigin;
    m_yorigin = source.m_yorigin;
    m_numb = source.m_numb;
    m_boundingRadius = source.m_boundingRadius;
    // Entries that the source does not own lie in the game data; this decides whether the copy
    // shares them or builds pages and entries of its own.
    const bool shared = source.m_frameEntries != nullptr && !source.m_ownsEntries;
    if (shared) {
        // Frames in the game data: the copy draws from the same entries.
        auto** entries = static_cast<const TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * size_t(std::max(source.m_frameEntryCount, 1))));
        std::copy(source.m_frameEntries, source.m_frameEntries + source.m_frameEntryCount, entries);
        // The array of pointers is the copy's own, but the entries behind it are not, so
        // m_ownsEntries must stay false for them.
        m_frameEntries = entries;
        m_frameEntryCount = source.m_frameEntryCount;
        // Makes Merge refuse this sprite until its frames have become its own, as Sprite_Duplicate
        // arranges.
        m_fromData = true;
    }
    for (int32_t i = 0; i < source.m_bitmapCount; ++i) AppendBitmap(CopyBitmap(*source.m_bitmaps[i]));
    // Compressed frames are copied as blocks, from the source page's copy.
    const bool compressed = !shared && source.m_compressedFormat != 0;
    // A sprite loaded asynchronously holds its frames on a page only: the
    // copy reads them back into bitmaps of its own.
    if (!shared && !compressed && source.m_bitmapCount == 0) {
        for (int32_t f = 0; f < source.m_numb; ++f) AppendBitmap(FrameOrClear(source, f, m_width, m_height));
    }
    if (compressed) {
        m_compressedFormat = source.m_compressedFormat;
        m_compressedData = CompressedBlocks(source, &m_compressedSize);
    }
    if (!shared) {
        CreateFrameTextures(compressed, false);
        m_compressedData = nullptr;
        m_compressedSize = 0;
        BuildFrameEntries();
    }
    BuildMasks();
    if (source.m_nineSlice != nullptr) {
        // A new object rather than a shared pointer, so later changes to one sprite's nine-slice
        // leave the other alone.
        auto* nineSlice = new CNineSliceData;
        nineSlice->m_left = source.m_nineSlice->m_left;
        nineSlice->m_top = source.m_nineSlice->m_top;
        nineSlice->m_right = source.m_nineSlice->m_right;
        nineSlice->m_bottom = source.m_nineSlice->m_bottom;
        nineSlice->m_enabled = source.m_nineSlice->m_enabled;
        std::copy(std::begin(source.m_nineSlice->m_tileModes), std::end(source.m_nineSlice->m_tileModes), nineSlice->m_tileModes);
        SetNineSlice(nineSlice);
    }
}

// Sets fields without clearing anything; both callers run Clear first.
void CSprite::SetOneFrame(int32_t width, int32_t height, int32_t collisionKind, int32_t xorigin, int32_t yorigin)
{
    m_numb = 1;
    m_width = width;
    m_height = height;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_collisionKind = collisionKind;
    m_xorigin = xorigin;
    m_yorigin = yorigin;
}

// Gives a sprite that has its frames on a page alone bitmaps of its own. It must run before
// CreateFrameTextures, which releases the page the frames are read from. Sprites with bitmaps or
// with entries in the game data are left alone.
void CSprite::ReadFramesBack()
{
    if (m_bitmapCount != 0 || !m_ownsEntries) return;
    for (int32_t f = 0; f < m_numb; ++f) AppendBitmap(FrameOrClear(*this, f, m_width, m_height));
}

void CSprite::AddFrame(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha)
{
    // The first frame sets the sprite's size, and later ones are resized to it. The image stays
    // the caller's.
    if (m_numb == 0) {
        m_width = image->GetWidth();
        m_height = image->GetHeight();
    }
    auto* frame = new CBitmap32(image, removeBackground, smooth, keepAlpha);
    frame->Resize(m_width, m_height);
    ++m_numb;
    AppendBitmap(frame);
    CreateFrameTextures(false, false);
    BuildFrameEntries();
    // In automatic mode the box just grows by the new frame's opaque bounds instead of being
    // worked out over all frames: (4, 4, 20, 20) with (2, 8, 18, 30) becomes (2, 4, 20, 30).
    // m_numb already counts the new frame, so 1 means it is the first and its bounds are the box.
    if (m_bboxMode != SPRITE_BBOX_AUTOMATIC) {
        CalcBoundingBox();
    } else if (m_kind == 0) {
        float r[4];
        frame->GetOpaqueBounds(r);
        m_bbox = m_numb == 1 ? SpriteRect{r[0], r[1], r[2], r[3]}
                             : SpriteRect{std::min(m_bbox.left, r[0]), std::min(m_bbox.top, r[1]), std::max(m_bbox.right, r[2]),
                                          std::max(m_bbox.bottom, r[3])};
    }
    BuildMasks();
}

void CSprite::SetFromBitmap(IBitmap* image, int32_t collisionKind, bool transparent, bool smooth, bool preload, int32_t xorigin, int32_t yorigin,
                            bool keepAlpha)
{
    // Clear would lose the name and index, so they are carried across it; the sprite keeps its
    // place in the table. The image stays the caller's, as Sprite_MakePlaceholder shows by
    // deleting it.
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    SetOneFrame(image->GetWidth(), image->GetHeight(), collisionKind, xorigin, yorigin);
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    AppendBitmap(new CBitmap32(image, transparent, smooth, keepAlpha));
    CreateFrameTextures(false, false);
    BuildFrameEntries();
    CalcBoundingBox();
    BuildMasks();
}

void CSprite::Merge(const CSprite& source)
{
    // An empty destination takes the source's size, so the frames are not scaled to nothing.
    if (m_numb == 0) {
        m_width = source.m_width;
        m_height = source.m_height;
    }
    if (m_fromData) {
        RaiseScriptError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
        return;
    }
    // A destination loaded asynchronously first reads its own frames back.
    ReadFramesBack();
    for (int32_t j = 0; j < source.m_numb; ++j) {
        // Frames without a bitmap are read back from the source's page, and those that cannot be
        // read are added clear, so the number of frames still adds up.
        CBitmap32* bitmap = j < source.m_bitmapCount ? CopyBitmap(*source.m_bitmaps[j]) : FrameOrClear(source, j, m_width, m_height);
        bitmap->Resize(m_width, m_height);
        AppendBitmap(bitmap);
    }
    // Raised after the loop, because the source may be this same sprite: the loop's bound then
    // stays fixed, and 3 frames become 6.
    m_numb += source.m_numb;
    CreateFrameTextures(false, false);
    BuildFrameEntries();
    CalcBoundingBox();
    BuildMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite& source)
{
    // An empty source changes nothing and raises no error.
    if (source.m_numb == 0) return;
    if (m_bitmapCount == 0) {
        RaiseScriptError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source.m_bitmapCount == 0) {
        RaiseScriptError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    // The source's frames repeat when it has fewer: 5 frames with a source of 2 take their alpha
    // from frames 0, 1, 0, 1, 0.
    for (int32_t i = 0; i < m_bitmapCount; ++i) m_bitmaps[i]->ApplyAlphaFrom(*source.m_bitmaps[i % source.m_bitmapCount]);
    CreateFrameTextures(false, false);
    BuildFrameEntries();
}

void CSprite::SetBoundingBox(float left, float top, float right, float bottom)
{
    // In the other modes the box follows from the image, so a box given by hand is ignored.
    if (m_bboxMode != SPRITE_BBOX_MANUAL) return;
    const SpriteRect box = {left, top, right, bottom};
    const bool changed = box.left != m_bbox.left || box.top != m_bbox.top || box.right != m_bbox.right || box.bottom != m_bbox.bottom;
    m_bbox = box;
    // Masks cover the box, so they are rebuilt when it moves, and the work is skipped for an equal
    // box.
    if (changed) BuildMasks();
}

void CSprite::SetBoundingBoxMode(int32_t mode)
{
    if (mode < SPRITE_BBOX_AUTOMATIC || mode > SPRITE_BBOX_MANUAL || mode == m_bboxMode) return;
    m_bboxMode = mode;
    // Copied first, since CalcBoundingBox may overwrite m_bbox.
    const SpriteRect before = m_bbox;
    CalcBoundingBox();
    // Masks are laid out over the box: masks of the old box read with the
    // new one would reach past their bytes.
    const bool changed = before.left != m_bbox.left || before.top != m_bbox.top || before.right != m_bbox.right || before.bottom != m_bbox.bottom;
    if (changed && m_masksBuilt) BuildMasks();
}

// ---- the table ----

int32_t Sprite_Add(const char* text, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool fourth, int32_t xorigin,
                   int32_t yorigin)
{
    if (text == nullptr) return -1;
    // The slot is made before the load because every loader fills an existing sprite; the failure
    // paths below withdraw it again.
    const int32_t index = Sprite_CreateNew(nullptr, false);
    if (IsAddress(text)) {
        StartUrlLoad(text, index, frames, collisionKind, removeBackground, smooth, fourth, xorigin, yorigin);
        Sprite_MapName(index);
        // The index is returned while the sprite is still empty; the event from Sprite_UrlLoaded
        // tells when it is filled or has failed.
        return index;
    }
    if (!StartsWith(text, "data:") && !AreaFileExists(text)) {
        Sprite_Withdraw(index);
        return -1;
    }
    CSprite* sprite = Sprite_Get(index);
    const bool loaded = !StartsWith(text, "data:") && IsShapeFile(text)
                            ? sprite->LoadShapeFile(text, xorigin, yorigin)
                            : sprite->LoadFromFile(text, frames, collisionKind, removeBackground, smooth, fourth, xorigin, yorigin, !removeBackground);
    if (!loaded) {
        Sprite_Withdraw(index);
        return -1;
    }
    RefreshSprite(index);
    return index;
}

// Loads into an existing slot. Unlike Sprite_Add it withdraws nothing on failure, so the index
// stays in use.
bool Sprite_Replace(int32_t index, const char* text, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool fourth,
                    int32_t xorigin, int32_t yorigin)
{
    // Both bounds: a negative index would write before the table.
    if (text == nullptr || index < 0 || index >= g_SpriteTable.count) return false;
    // The slot may be empty; after this the sprite fetched below can be used without a null test.
    Sprite_EnsureSlot(index);
    if (IsAddress(text)) {
        StartUrlLoad(text, index, frames, collisionKind, removeBackground, smooth, fourth, xorigin, yorigin);
        // False here means that nothing is loaded yet, not that the load failed; the result comes
        // with the event.
        return false;
    }
    if (!StartsWith(text, "data:") && !AreaFileExists(text)) return false;
    const bool loaded =
        Sprite_Get(index)->LoadFromFile(text, frames, collisionKind, removeBackground, smooth, fourth, xorigin, yorigin, !removeBackground);
    RefreshSprite(index);
    return loaded;
}

int32_t Sprite_AddExt(const char* text, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch)
{
    if (text == nullptr) return -1;
    const int32_t index = Sprite_CreateNew(nullptr);
    // The decode callback and FinishAsyncLoad divide the width by this count, so it must not be 0.
    const int32_t count = frames > 0 ? frames : 1;
    if (IsAddress(text)) {
        const SpriteLoadRequest* r = g_TextureLoadManager.AddSpriteRequest(index, count, xorigin, yorigin, prefetch, text);
        // The callback gets a copy of the id in its own block, not the request, which may have
        // gone by the time the response arrives.
        auto* id = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t)));
        *id = r->id;
        if (LoadSave_HttpGet(text, &SpriteAsync_OnUrlLoaded, &Sprite_UrlRequestFree, id, -1) < 0) {
            MEM_FREE(id);
            MutexGuard lock(g_TextureLoadManager.Lock());
            // Marked like a failed download, so a request that never started is reported the same
            // way. The state is shared with the workers, so it is set under the lock.
            if (SpriteLoadRequest* pending = g_TextureLoadManager.FindSpriteRequest(r->id)) pending->state = SPRITE_REQUEST_DOWNLOAD_FAILED;
        }
        return index;
    }
    // Remembered because it also chooses the reader: save files are read at once, bundle files
    // asynchronously.
    const bool inSave = LoadSave_SaveFileExists(text);
    if (!inSave && !LoadSave_BundleFileExists(text)) {
        PostImmediateFailure(text, -3);
        Sprite_Withdraw(index);
        return -1;
    }
    if (!IsShapeFile(text)) {
        Sprite_Get(index)->LoadFromFileAsync(text, count, xorigin, yorigin, prefetch, !inSave);
        return index;
    }
    // Shape files load at once, without an event unless they fail.
    if (Sprite_Get(index)->LoadShapeFile(text, xorigin, yorigin)) return index;
    PostImmediateFailure(text, -4);
    Sprite_Withdraw(index);
    return -1;
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr) return -1;
    const int32_t copy = Sprite_CreateNew(nullptr);
    CSprite* sprite = Sprite_Get(copy);
    sprite->CopyFrom(*source);
    // A copy of compressed frames draws from its own copy of the blocks.
    if (sprite->m_bitmapCount == 0 && sprite->m_compressedFormat == 0 && sprite->GenerateBitmaps()) {
        // The frames become the copy's own; each new entry keeps the scale
        // its data entry drew with.
        const int32_t kept = sprite->m_numb > 0 && sprite->m_frameEntries != nullptr ? sprite->m_frameEntryCount : 0;
        // Copied by value, because the array of entry pointers is freed and replaced below.
        TexturePageEntry* keptEntries = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry) * size_t(std::max(kept, 1))));
        for (int32_t f = 0; f < kept; ++f)
            keptEntries[f] = sprite->m_frameEntries[f] != nullptr ? *sprite->m_frameEntries[f] : TexturePageEntry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, -1};
        // Just the array is freed, as the entries are part of the game data. With m_frameEntries
        // null, CreateFrameTextures and BuildFrameEntries no longer return early, and with
        // m_fromData false Merge accepts the copy. The stored masks are let go here and BuildMasks
        // makes new ones at the end.
        if (!sprite->m_ownsEntries) {
            MemoryManager_Free(const_cast<TexturePageEntry**>(sprite->m_frameEntries));
            sprite->m_frameEntries = nullptr;
            sprite->m_frameEntryCount = 0;
            sprite->m_fromData = false;
            sprite->m_storedMasks = nullptr;
            sprite->m_storedMaskCount = 0;
        }
        sprite->CreateFrameTextures(false, false);
        sprite->BuildFrameEntries();
        for (int32_t f = 0; f < std::min(kept, sprite->m_frameEntryCount); ++f) {
            const int32_t r = keptEntries[f].sourceWidth != 0 ? keptEntries[f].targetWidth / keptEntries[f].sourceWidth : 1;
            auto* e = const_cast<TexturePageEntry*>(sprite->m_frameEntries[f]);
            e->targetWidth = int16_t(e->targetWidth * r);
            e->targetHeight = int16_t(e->targetHeight * r);
            e->boundingWidth = e->targetWidth;
            e->boundingHeight = e->targetHeight;
        }
        MEM_FREE(keptEntries);
        sprite->BuildMasks();
    }
    RefreshSprite(copy);
    return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    // Both indices inside the table: the destination slot is written.
    const CSprite* from = Sprite_Get(source);
    if (from == nullptr || destination < 0 || destination >= g_SpriteTable.count) return false;
    Sprite_EnsureSlot(destination);
    // Copying a sprite onto itself would clear the source before it is read, so that case is left
    // out and still counts as success.
    if (destination != source) Sprite_Get(destination)->CopyFrom(*from);
    RefreshSprite(destination);
    return true;
}
