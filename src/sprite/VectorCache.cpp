/*
 * Keeps built sprite geometry in device vertex buffers and decides which buffers stay in memory.
 * Each entry sits in two linked lists at once: its owner's list, searched for a matching fringe
 * width, and the use order in g_VectorCache, from which eviction takes the head. A redraw looks up
 * the owner, then an entry, and touches it; a miss adds one. FrameUpkeep trims the use order to
 * the limit and slowly prunes old entries. Freeing goes through FreeHead, which leaves
 * g_VectorCache.used to its caller.
 */
#include "sprite/VectorCache.h"

#include <algorithm>

#include "graphics/Graphics_DeviceBuffer.h"
#include "platform/RunState.h"
#include "sprite/Sprite_Vector.h"

namespace {

// In bytes, 32 MiB, measured against the summed Cost of the entries.
constexpr int64_t kDefaultLimit = 33554432;
// In frames, compared with the difference between g_FrameNumber and an entry's lastUse.
constexpr int32_t kDefaultPruneAge = 1800;
// The share of the limit that one frame's pruning may free: about 335544 bytes at the default
// limit.
constexpr float kDefaultPruneFraction = 0.01f;
// Entries used this recently are never evicted.
constexpr int64_t kRecentFrames = 3;

// The overhead makes many tiny buffers count too: 1000 bytes of vertices cost 1072.
int64_t Cost(const VectorCacheEntry* entry) { return int64_t(entry->size) + VECTOR_CACHE_ENTRY_OVERHEAD; }

// Leaves owner->entryCount alone, because FindEntry also uses it just to move an entry to the
// front; Unlink does the counting.
void RemoveFromOwnerList(VectorCacheOwner* owner, VectorCacheEntry* entry)
{
    if (entry->ownerPrev != nullptr) entry->ownerPrev->ownerNext = entry->ownerNext;
    else owner->entries = entry->ownerNext;
    if (entry->ownerNext != nullptr) entry->ownerNext->ownerPrev = entry->ownerPrev;
    entry->ownerNext = entry->ownerPrev = nullptr;
}

void PushOwnerFront(VectorCacheOwner* owner, VectorCacheEntry* entry)
{
    entry->ownerPrev = nullptr;
    entry->ownerNext = owner->entries;
    if (owner->entries != nullptr) owner->entries->ownerPrev = entry;
    owner->entries = entry;
}

void RemoveFromUseOrder(VectorCacheEntry* entry)
{
    VectorCacheState& c = g_VectorCache;
    if (entry->prev != nullptr) entry->prev->next = entry->next;
    else c.head = entry->next;
    if (entry->next != nullptr) entry->next->prev = entry->prev;
    else c.tail = entry->prev;
    entry->prev = entry->next = nullptr;
}

void AppendToUseOrder(VectorCacheEntry* entry)
{
    VectorCacheState& c = g_VectorCache;
    entry->next = nullptr;
    entry->prev = c.tail;
    if (c.tail != nullptr) c.tail->next = entry;
    else c.head = entry;
    c.tail = entry;
}

// Takes the head entry out of the list and frees it with its buffer; the
// bytes it counted. Its owner loses it first (and goes when emptied,
// unless it is `keep`).
int64_t FreeHead(const VectorCacheOwner* keep)
{
    // Callers must check that the list is not empty and subtract the returned bytes from c.used
    // themselves.
    VectorCacheState& c = g_VectorCache;
    VectorCacheEntry* entry = c.head;
    // Must come first: Unlink reads the entry and may free its owner, and it sets entry->owner to
    // null.
    if (entry->owner != nullptr) VectorCache_Unlink(entry->owner->shape, entry, entry->owner != keep);
    if (entry->buffer != nullptr) entry->buffer->Release();
    c.head = entry->next;
    if (c.head != nullptr) c.head->prev = nullptr;
    else c.tail = nullptr;
    --c.entryCount;
    // Read before the entry's memory is released.
    const int64_t cost = Cost(entry);
    MemoryManager_Free(entry);
    return cost;
}

} // namespace

VectorCacheState g_VectorCache = {kDefaultLimit, 0, 0, 0, nullptr, nullptr, kDefaultPruneAge, kDefaultPruneFraction, 0};

// Packs each group of four words into 64 bits, the first word highest, and turns the adds left by
// 8 bits before the XOR. Without the turn equal groups would cancel: eight words of 0x0100 would
// give 0, but with it they give 0x0101010101010101. The textured flag flips bit 0.
uint64_t VectorCache_KeyWord(bool textured, const uint16_t colours[8])
{
    uint64_t multipliers = 0, adds = 0;
    for (int32_t k = 0; k < 4; ++k) {
        multipliers = multipliers << 16 | colours[k];
        adds = adds << 16 | colours[4 + k];
    }
    const uint64_t rotated = adds << 8 | adds >> 56;
    return uint64_t(textured ? 1 : 0) ^ multipliers ^ rotated;
}

VectorCacheOwner* VectorCache_Find(VectorOwnerMap* map, const VectorCacheOwner* owner)
{
    auto* found = map->Find(const_cast<VectorCacheOwner*>(owner));
    return found != nullptr ? found->value : nullptr;
}

void VectorCache_OwnerMapInsert(VectorOwnerMap* map, VectorCacheOwner* owner) { map->Insert(owner, owner); }

// An entry of width 2.0 serves requests from 1.6 to 2.5. The use order is not changed here, so a
// caller that draws the entry must also call VectorCache_Touch to keep it from ageing.
VectorCacheEntry* VectorCache_FindEntry(VectorCacheOwner* owner, float fringeWidth)
{
    for (VectorCacheEntry* e = owner->entries; e != nullptr; e = e->ownerNext) {
        if (e->buffer == nullptr || 0.8f * e->fringeWidth > fringeWidth || fringeWidth > 1.25f * e->fringeWidth) continue;
        RemoveFromOwnerList(owner, e);
        PushOwnerFront(owner, e);
        return e;
    }
    return nullptr;
}

// Takes no reference of its own on the buffer, yet FreeHead releases one, so the caller's
// reference passes to the entry. The limit is not enforced here: used may exceed it until an
// eviction runs.
VectorCacheEntry* VectorCache_AddEntry(VectorCacheOwner* owner, float fringeWidth, DeviceVertexBuffer* buffer, int32_t vertexCount,
                                       int32_t size)
{
    auto* entry = static_cast<VectorCacheEntry*>(MEM_ALLOC(sizeof(VectorCacheEntry)));
    *entry = VectorCacheEntry{fringeWidth, buffer, vertexCount, size, g_FrameNumber, owner, nullptr, nullptr, nullptr, nullptr};
    PushOwnerFront(owner, entry);
    ++owner->entryCount;
    AppendToUseOrder(entry);
    ++g_VectorCache.entryCount;
    g_VectorCache.used += Cost(entry);
    g_VectorCache.maxUsed = std::max(g_VectorCache.maxUsed, g_VectorCache.used);
    return entry;
}

void VectorCache_Touch(VectorCacheEntry* entry)
{
    entry->lastUse = g_FrameNumber;
    RemoveFromUseOrder(entry);
    AppendToUseOrder(entry);
}

// An entry out of its owner's list has no owner: unlinking it again would
// take it out of a list it is not in.
bool VectorCache_Unlink(VectorShape* shape, VectorCacheEntry* entry, bool removeEmptyOwner)
{
    if (entry == nullptr || entry->owner == nullptr || entry->owner->shape != shape) return false;
    VectorCacheOwner* owner = entry->owner;
    RemoveFromOwnerList(owner, entry);
    --owner->entryCount;
    entry->owner = nullptr;
    if (owner->entryCount > 0 || !removeEmptyOwner) return true;
    // The map's traits read the owner's key and colours, so it leaves the map before its memory
    // goes.
    if (shape->ownerMap != nullptr) shape->ownerMap->Remove(owner);
    MemoryManager_Free(owner);
    return true;
}

// Makes room for `bytes` more under the limit: with limit 100, used 90 and bytes 30, it has to
// free 20. Entries go whole, so more may be freed than asked. The owner `keep` survives even when
// emptied, so a caller can still add to it.
bool VectorCache_Evict(int64_t bytes, const VectorCacheOwner* keep, bool onlyOld, int64_t stamp, int32_t most)
{
    VectorCacheState& c = g_VectorCache;
    const int64_t toFree = (bytes < 0 ? c.limit : bytes) + c.used - c.limit;
    if (toFree <= 0) return true;
    const int64_t recent = g_FrameNumber - kRecentFrames;
    // The older of the two stamps wins. At frame 100 recent is 97, so with onlyOld an entry last
    // used in frame 98 stays whatever stamp is passed.
    const int64_t threshold = stamp >= 0 && stamp < recent ? stamp : recent;
    const int32_t bound = most < 0 ? c.entryCount : most;
    int64_t freed = 0;
    for (int32_t taken = 0; c.head != nullptr && freed < toFree && taken < bound; ++taken) {
        // The list runs from oldest to newest use, so the first entry that is too recent ends the
        // search.
        if (onlyOld && c.head->lastUse > threshold) break;
        freed += FreeHead(keep);
    }
    c.used -= freed;
    return freed >= toFree;
}

void VectorCache_FrameUpkeep()
{
    VectorCacheState& c = g_VectorCache;
    const int64_t before = c.used;
    const bool pruning = g_FrameNumber - c.pruneAge >= 0;
    if (pruning) {
        const int64_t budget = std::max<int64_t>(1, int64_t(float(c.limit) * c.pruneFraction));
        // Only a debt is carried over, not unused budget. With a budget of 100, freeing one entry
        // of 250 leaves -150; the next frame reaches -50 and prunes nothing, and the one after has
        // 50 to spend.
        c.pruneCarry = std::min(budget, before) + std::min<int64_t>(c.pruneCarry, 0);
    }
    if (before > c.limit) {
        int64_t freed = 0;
        const int32_t bound = c.entryCount;
        for (int32_t taken = 0; c.head != nullptr && freed < before - c.limit && taken < bound; ++taken) {
            if (c.head->lastUse > g_FrameNumber - kRecentFrames) break;
            freed += FreeHead(nullptr);
        }
        c.used -= freed;
        c.maxUsed = c.used;
    }
    if (!pruning) return;
    // This frame's over-limit eviction counts against the pruning budget.
    c.pruneCarry += c.used - before;
    if (c.pruneCarry <= 0) return;
    const int64_t usedBefore = c.used;
    VectorCache_Evict(c.pruneCarry + c.limit - before, nullptr, true, g_FrameNumber - c.pruneAge, -1);
    c.pruneCarry -= usedBefore - c.used;
}

void VectorCache_SetLimit(int64_t limit)
{
    VectorCacheState& c = g_VectorCache;
    if (limit != c.limit) c.maxUsed = 0;
    if (limit >= c.limit) {
        c.limit = limit;
        return;
    }
    limit = std::max<int64_t>(limit, 0);
    // Evict still measures against the old limit, so the difference is passed as room: going from
    // 100 to 60 with 90 used gives 40 + 90 - 100 = 30, just the excess over 60.
    if (c.used > limit && !VectorCache_Evict(c.limit - limit, nullptr, true, -1, -1)) {
        // Recently used entries cannot go at once: detached, they are not
        // reused and the upkeep frees them once they are old enough.
        int64_t detached = 0;
        for (VectorCacheEntry* e = c.head; e != nullptr && detached < c.used - limit; e = e->next) {
            if (e->owner != nullptr) VectorCache_Unlink(e->owner->shape, e, true);
            detached += Cost(e);
        }
    }
    c.limit = limit;
}

// The entries outlive their shape: they lose their owner but stay in the use order with their
// buffers, still counted in used, until an eviction reaches them.
void VectorCache_FreeOwnerMap(VectorShape* shape)
{
    VectorOwnerMap* map = shape->ownerMap;
    if (map == nullptr) return;
    for (int32_t i = 0; i < map->Capacity(); ++i) {
        const auto& slot = map->Entries()[i];
        if (!slot.IsUsed()) continue;
        VectorCacheOwner* owner = slot.value;
        for (VectorCacheEntry* e = owner->entries; e != nullptr;) {
            VectorCacheEntry* next = e->ownerNext;
            e->owner = nullptr;
            e->ownerNext = e->ownerPrev = nullptr;
            e = next;
        }
        MemoryManager_Free(owner);
    }
    delete map;
    shape->ownerMap = nullptr;
}

int64_t VectorCache_GetOldestEntryAge() { return g_VectorCache.head != nullptr ? g_FrameNumber - g_VectorCache.head->lastUse : -1; }

void VectorCache_Reset()
{
    VectorCacheState& c = g_VectorCache;
    while (c.head != nullptr) FreeHead(nullptr);
    c = VectorCacheState{kDefaultLimit, 0, 0, 0, nullptr, nullptr, kDefaultPruneAge, kDefaultPruneFraction, 0};
}
