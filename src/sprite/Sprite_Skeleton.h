#pragma once
// Skeleton sprites: frames that are the poses of a skeletal animation, read
// by our skeleton kit from an atlas text and a skeleton JSON text, either
// stored (scrambled) in a sprite record of the data file or read from a
// pair of files of one base name.
//
// What always holds: a valid sprite has its atlas and its skeleton data
// (the kit's JSON reader is a call, not an object: its last error is kept
// here); the data's regions point into the atlas, so the atlas is disposed
// last. Every atlas page's renderer object is a
// SkeletonPageTexture or null (no texture: its attachments draw nothing).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kits/skeleton/SkeletonKit.h"

class CInstance;
class CSprite;
class CSkeletonInstance;
struct SpriteLoadRequest;
struct TexturePageEntry;

// The host texture record of one atlas page.
struct SkeletonPageTexture {
    const TexturePageEntry* entry = nullptr;
    int32_t texture = -1;
    bool borrowed = false;
};

// Pages the data-file loader registers just before it creates an atlas;
// the page-texture hook hands them out in page order.
struct SkeletonPageList {
    int32_t count = 0; // 0: page images come from files
    int32_t next = 0;
    std::vector<const uint8_t*> image;
    std::vector<uint32_t> thirdWord;
    std::vector<int32_t> width;
    std::vector<int32_t> height;
    std::vector<const TexturePageEntry*> entry;
};
extern SkeletonPageList g_SkeletonPageList;

// The stored texts' scrambling: each byte less a running key that starts at
// this seed and after each byte becomes key × (key + 1) modulo 256. A
// format constant of our data files, not a secret.
inline constexpr uint8_t kSkeletonTextSeed = 0x2B;
void Skeleton_Unscramble(uint8_t* text, size_t length);

class CSkeletonSprite {
public:
    CSkeletonSprite();
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // Versions 2 and 3: texts at text (J then A bytes), P page records after them.
    bool LoadFromChunk(uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, uint32_t pageCount, const CSprite* sprite);
    // Versions 0 and 1: one page, its image after the texts.
    bool LoadFromChunkV1(uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, const uint32_t words[3]);
    // The folder's atlas and JSON files of the path's base name; with an
    // asynchronous load's id (>= 0) the texts are only asked for, and the
    // request finishes the load.
    bool LoadFromFile(const char* path, int32_t asyncId);
    // The atlas (its pages' hook collects them into `renderer` when that is
    // a load request) and the skeleton data from the two texts.
    bool CreateFromTexts(const char* atlas, size_t atlasLength, const char* json, size_t jsonLength, const std::string& folder, void* renderer);
    void Free();
    bool IsValid() const { return m_data != nullptr && m_atlas != nullptr; }

    int32_t GetAtlasTexture(int32_t pageIndex) const;
    int32_t GetAtlasPageCount() const;
    bool IsPremultiplied() const { return m_premultiplied; }
    const qnskel::SkeletonData* Data() const { return m_data.get(); }
    qnskel::Atlas* GetAtlas() const { return m_atlas.get(); }
    const char* LastError() const { return m_error.c_str(); }

    void ListAnimations(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;
    void ListSlotData(int32_t list) const;
    // The entry names that any skin holds for the slot, each once, in byte
    // order; none for an index the data has no slot for.
    std::vector<std::string> GetSlotAttachmentNames(int32_t slot) const;

    // ---- drawing (Skeleton_Draw.cpp) ----
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite);
    // Null names stand for the first animation and the default skin. The
    // instance's own state is drawn (and keeps the changes) when the
    // instance shows this sprite; otherwise a temporary one.
    void DrawAnimation(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha, CInstance* instance, CSprite* sprite);
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                  float alpha, CSprite* sprite);
    // The outlines of a temporary state's bounds, in the draw colour.
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite);
    // A temporary copy of the instance's state in another animation and
    // skin, showing the custom attachments the instance's slots show.
    void DrawInstanceCopy(const CSkeletonInstance& state, const char* animation, const char* skin, float frame, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite);
    void DrawSkeleton(const qnskel::Skeleton& skeleton, float x, float y, uint32_t colour, float alpha, float angle);
    static void DrawBounds(const qnskel::SkeletonBounds& bounds, float x, float y);
    // Clears the list and appends the names of the slots of the instance's
    // state, posed at its image_index, whose attachment holds the room
    // point, topmost first (Skeleton_FindSlots.cpp).
    static void FindSlotsAt(CSkeletonInstance& state, CInstance* instance, float x, float y, int32_t list);

private:
    bool LoadFiles(const std::string& folder, const std::string& name);

    std::unique_ptr<qnskel::SkeletonData> m_data;
    std::unique_ptr<qnskel::Atlas> m_atlas;
    std::unique_ptr<qnskel::SkeletonClipping> m_clipper;
    bool m_premultiplied = false;
    std::string m_error;
};

// A sprite source that names a skeleton: five characters or more ending in
// ".json", in any case.
bool Sprite_IsSkeletonFile(const char* path);
// Splits a path as the file loads do: the first "." from the end ends the
// base name, the first "\" or "/" from the end ends the folder (kept).
void Skeleton_SplitPath(const std::string& path, std::string* folder, std::string* name);

// ---- the asynchronous file load (Sprite_SkeletonAsync.cpp) ----
//
// A sprite load request of a ".json" carries this: the skeleton being made,
// the two texts as they arrive, and the atlas's page images, collected
// while the atlas is read on a worker and read (and, with prefetch,
// decoded) before the main thread turns them into textures. Everything in
// it is touched under the texture loader's lock only, by whoever found the
// request by its id.
struct SkeletonLoadPage {
    std::string path;
    size_t page = 0; // its index in the atlas
    uint8_t* data = nullptr;
    int32_t size = 0;
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
struct SkeletonLoad {
    SkeletonLoad();
    ~SkeletonLoad();
    SkeletonLoad(const SkeletonLoad&) = delete;
    SkeletonLoad& operator=(const SkeletonLoad&) = delete;
    std::unique_ptr<CSkeletonSprite> sprite;
    std::string folder;
    std::atomic<int32_t> pending{0};
    uint8_t* atlas = nullptr;
    int32_t atlasLength = 0;
    uint8_t* json = nullptr;
    int32_t jsonLength = 0;
    std::vector<SkeletonLoadPage> pages;
};
void SkeletonLoad_Delete(SkeletonLoad* load);

// Asks for the pair of the request `id`: each text from the save area at
// once, else read from the bundle on a worker; then the parse job.
void SkeletonSprite_LoadFilesAsync(const std::string& folder, const std::string& name, int32_t id);
void SkeletonSprite_OnAtlasRead(uint8_t* data, int32_t length, int32_t id);
void SkeletonSprite_OnJsonRead(uint8_t* data, int32_t length, int32_t id);
void SkeletonSprite_ParseJob(void* id);
// The loader's steps for a parsed request (main thread, lock held): read
// the collected pages on a worker; decode them on a worker.
void SkeletonSprite_ReadPages(SpriteLoadRequest* r);
void SkeletonSprite_DecodePages(SpriteLoadRequest* r);
void SkeletonSprite_OnPageRead(int32_t id, size_t k, uint8_t* data, int32_t length);
void SkeletonSprite_OnPageDecoded(int32_t id, size_t k, uint8_t* pixels, int32_t width, int32_t height);
void SkeletonSprite_FinishJob(void* id);
void SkeletonSprite_MarkDone(int32_t id);
// Main thread: the collected pages become the atlas pages' textures, when
// the request's skeleton's atlas still names the request. False otherwise.
bool SkeletonSprite_CreatePageTextures(int32_t id);
// The page image decoded by its first word (also the file loads' decoder):
// false for an unknown magic or a failed decode. The pixels are MEM_ALLOCed.
bool SkeletonPage_Decode(const uint8_t* bytes, int32_t size, uint8_t** pixels, int32_t* width, int32_t* height);
