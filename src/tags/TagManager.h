// Asset tags: the tags of every asset, read from the data file's TAGS chunk
// and changed at run time by the tag built-ins.
//
// Invariants:
//   - every tag text the manager knows is interned once in the tag table
//     (data texts used in place, run-time texts copied and freed with the
//     maps), and
//     every tag list holds interned texts only, so two tags are the same
//     exactly when their pointers are;
//   - an asset's key is (asset type << 24) | (index & 0xFFFFFF);
//   - a list filled at run time holds a tag at most once;
//   - both maps exist from Tags_Init on, empty until the chunk is read, so
//     the built-ins work whether or not the game has tags.
#pragma once

#include <cstdint>
#include <vector>

struct TagList {
    int32_t count;
    int32_t capacity;
    const char** tags;
};

// One asset that carries a tag.
struct TaggedAsset {
    int32_t index;
    int32_t type;
};

// Empty maps (start-up, and before each load of the game data).
void Tags_Init();
// The chunk loop's reader of TAGS. A version other than 1 prints its line
// and leaves the maps empty (the load goes on); counts, records and texts
// outside the chunk or the file fail the load ("Error on load\n...").
bool Tags_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);

// Replaces texts[0 .. n-1] in place, packed to the front, by their interned
// entries; unknown texts are dropped, or interned first when create is set
// and they are not empty. Answers how many are left.
int32_t TagManager_InternTags(const char** texts, int32_t n, bool create);
bool TagManager_AddTags(int32_t index, int32_t type, const char** texts, int32_t n);
bool TagManager_RemoveTags(int32_t index, int32_t type, const char** texts, int32_t n);
bool TagManager_ClearTags(int32_t index, int32_t type);
// Null for an asset that never had tags.
const TagList* TagManager_GetAssetTags(int32_t index, int32_t type);
// all: every text must be a tag of the asset; else any one.
bool TagManager_HasTags(int32_t index, int32_t type, const char** texts, int32_t n, bool all);
// The assets that carry any of the tags, in the asset map's slot order; a
// type filter of -1 takes every type. Script indexes come as script ids.
void TagManager_GetAssets(const char** texts, int32_t n, int32_t typeFilter, std::vector<TaggedAsset>* out);
