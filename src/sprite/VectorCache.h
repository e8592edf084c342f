// The vector sprite cache: whole shapes, built for one colour key and one
// fringe width, kept as device vertex buffers so a redraw is one draw call.
//
// Invariants:
//   - used is the sum of size + 72 over the entries of the use-order list
//     (head least, tail most recently used); entryCount is their number;
//   - an entry with an owner is in exactly that owner's list, and the owner
//     is in its shape's owner map; an entry without an owner (its shape was
//     freed, or the limit was lowered under it) is never found again and
//     waits in the use-order list for an eviction to free it;
//   - nothing is evicted that was used in the last 3 frames, so a buffer
//     drawn this frame is never freed under the drawing.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/HashMap.h"

class DeviceVertexBuffer;
struct VectorShape;
struct VectorCacheEntry;

inline constexpr int32_t VECTOR_CACHE_ENTRY_OVERHEAD = 72;

// One per shape and colour key.
struct VectorCacheOwner {
    uint64_t key;
    bool textured;
    uint16_t colours[8]; // the four combined multipliers, then the four adds
    VectorShape* shape;
    VectorCacheEntry* entries; // most recently used first
    int32_t entryCount;
};

struct VectorCacheEntry {
    float fringeWidth; // 0: built without fringe
    DeviceVertexBuffer* buffer;
    int32_t vertexCount;
    int32_t size; // bytes of vertices
    int64_t lastUse;
    VectorCacheOwner* owner;
    VectorCacheEntry* ownerNext;
    VectorCacheEntry* ownerPrev;
    VectorCacheEntry* prev;
    VectorCacheEntry* next;
};

// Owners hash by their key word; 0 marks an empty slot, so a key word
// that would hash to 0 hashes to 1.
struct VectorOwnerTraits {
    static uint32_t Hash(const VectorCacheOwner* owner)
    {
        const uint32_t hash = uint32_t((owner->key >> 32) + owner->key) & 0x7FFFFFFFu;
        return hash != 0 ? hash : 1;
    }
    static bool Equal(const VectorCacheOwner* a, const VectorCacheOwner* b)
    {
        for (int32_t k = 0; k < 8; ++k)
            if (a->colours[k] != b->colours[k]) return false;
        return true;
    }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
struct VectorOwnerMap : CHashMap<VectorCacheOwner*, VectorCacheOwner*, VectorOwnerTraits> {};

struct VectorCacheState {
    int64_t limit;
    int64_t used;
    int64_t maxUsed;
    int32_t entryCount;
    VectorCacheEntry* head;
    VectorCacheEntry* tail;
    int32_t pruneAge;
    float pruneFraction;
    int64_t pruneCarry;
};
extern VectorCacheState g_VectorCache;

// The key word of a textured flag and eight colour words.
uint64_t VectorCache_KeyWord(bool textured, const uint16_t colours[8]);
// The owner of the map equal to `owner` (same key and colours), or null.
VectorCacheOwner* VectorCache_Find(VectorOwnerMap* map, const VectorCacheOwner* owner);
void VectorCache_OwnerMapInsert(VectorOwnerMap* map, VectorCacheOwner* owner);
// An entry of the owner built for a fringe width within 0.8..1.25 of the
// wanted one (0 only matches 0), moved to the front of the owner's list.
VectorCacheEntry* VectorCache_FindEntry(VectorCacheOwner* owner, float fringeWidth);
// A new entry first in its owner's list and last in the use order, its
// size + 72 added to used.
VectorCacheEntry* VectorCache_AddEntry(VectorCacheOwner* owner, float fringeWidth, DeviceVertexBuffer* buffer, int32_t vertexCount,
                                       int32_t size);
// Stamps the entry with the frame counter and moves it to the most
// recently used end.
void VectorCache_Touch(VectorCacheEntry* entry);
bool VectorCache_Unlink(VectorShape* shape, VectorCacheEntry* entry, bool removeEmptyOwner);
// bytes < 0: the excess over the limit. stamp < 0: 3 frames ago. most < 0:
// no bound. True when enough was freed.
bool VectorCache_Evict(int64_t bytes, const VectorCacheOwner* keep, bool onlyOld, int64_t stamp, int32_t most);
void VectorCache_FrameUpkeep();
void VectorCache_SetLimit(int64_t limit);
void VectorCache_FreeOwnerMap(VectorShape* shape);
// -1 when the cache is empty.
int64_t VectorCache_GetOldestEntryAge();
// Frees every entry and puts the settings back to their start values.
void VectorCache_Reset();
