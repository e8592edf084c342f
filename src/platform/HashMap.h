// CHashMap: the engine's open-addressing hash map with Robin-Hood probing.
//
// Invariants:
//   - capacity is a power of two and mask = capacity - 1;
//   - an entry's stored hash is hash(key) & 0x7FFFFFFF; 0 marks an empty
//     entry, so a key whose hash masks to 0 cannot be stored;
//   - along any probe run, probe distances never drop by more than one from
//     one entry to the next (Robin Hood), so a lookup can stop at the first
//     entry whose distance is shorter than its own;
//   - there is always at least one empty entry, because growth is checked
//     before every insertion.
//
// Each use of the map supplies a traits type: the key's hash and equality,
// whether equal stored hashes alone decide (member maps, whose hash is
// one-to-one on slot ids), and whether the longest-probe growth rule applies.
// The element-delete callback is one per instantiation (K, V, Traits): an
// owner that needs its own callback gives the map its own traits type.
//
// All memory comes from the memory manager. Not thread-safe.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

#include "base/Checksum.h"
#include "platform/MemoryManager.h"

// Key hashes of the engine's maps (before the 0x7FFFFFFF mask).
inline uint32_t Hash_Int(int32_t key) { return uint32_t(key) * 0x9E3779B1u + 1u; }
inline bool Hash_IntEqual(int32_t a, int32_t b) { return a == b; }
inline uint32_t Hash_Pointer(const void* p) { return uint32_t(((uint64_t(p) >> 6) * 7) + 1); }
inline bool Hash_PtrEqual(const void* a, const void* b) { return a == b; }

// Member map of a script object: slot id -> member. Slot ids are never
// negative, so slot + 1 is one-to-one and never masks to 0.
struct MemberMapTraits {
    static uint32_t Hash(int32_t slot) { return uint32_t(slot) + 1u; }
    static bool Equal(int32_t, int32_t) { return true; }
    static constexpr bool kCompareHashOnly = true;
    static constexpr bool kLongestProbeRule = false;
};

// Int map: id tables such as the static-object cache.
struct IntMapTraits {
    static uint32_t Hash(int32_t key) { return Hash_Int(key); }
    static bool Equal(int32_t a, int32_t b) { return Hash_IntEqual(a, b); }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};

// Pointer set or map: the collector's remembered sets and pointer tables.
struct PtrMapTraits {
    static uint32_t Hash(const void* p) { return Hash_Pointer(p); }
    static bool Equal(const void* a, const void* b) { return Hash_PtrEqual(a, b); }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};

// Name map: zero-terminated texts, not copied by the map.
struct NameMapTraits {
    static uint32_t Hash(const char* name) { return Support_MurmurHash3String(name); }
    static bool Equal(const char* a, const char* b) { return Support_StrEqual(a, b); }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};

template <typename K, typename V, typename Traits>
class CHashMap {
public:
    struct Element {
        V value;
        K key;
        int32_t hash;
        bool IsUsed() const { return hash > 0; }
    };
    using DeleteCallback = void (*)(K* key, Element* element);

    // Called with the key and the entry before an entry is overwritten or
    // removed; null unless the owner sets one.
    static inline DeleteCallback ms_deleteCallback = nullptr;

    explicit CHashMap(int32_t capacity = 8) { Allocate(capacity); }
    ~CHashMap() { MemoryManager_Free(m_elements); }
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    Element* Find(const K& key)
    {
        const int32_t h = StoredHash(key);
        int32_t i = h & m_curMask;
        for (int32_t d = 0;; ++d) {
            Element& e = m_elements[i];
            if (e.hash == 0) return nullptr;
            if (e.hash == h && Traits::Equal(e.key, key)) return &e;
            if (ProbeDistance(e.hash, i) < d) return nullptr;
            i = (i + 1) & m_curMask;
        }
    }

    // True when the key was new; false when its entry was overwritten.
    bool Insert(const K& key, const V& value)
    {
        if (NeedsGrowth()) Rebuild(m_curSize * 2);
        return InsertElement(Element{value, key, StoredHash(key)});
    }

    void Remove(const K& key)
    {
        Element* found = Find(key);
        if (found == nullptr) return;
        if (ms_deleteCallback) ms_deleteCallback(&found->key, found);
        int32_t i = int32_t(found - m_elements);
        for (;;) {
            const int32_t next = (i + 1) & m_curMask;
            const Element& follower = m_elements[next];
            if (follower.hash == 0 || ProbeDistance(follower.hash, next) == 0) break;
            m_elements[i] = follower;
            i = next;
        }
        m_elements[i].hash = 0;
        --m_numUsed;
    }

    // Re-inserts every used entry, in old index order, into a new cleared
    // array of newCapacity entries (a power of two that holds them all).
    // Growth uses it; owners that shrink a map call it directly.
    void Rebuild(int32_t newCapacity)
    {
        Element* old = m_elements;
        const int32_t oldSize = m_curSize;
        Allocate(newCapacity);
        for (int32_t k = 0; k < oldSize; ++k) {
            if (old[k].IsUsed()) InsertElement(old[k]);
        }
        MemoryManager_Free(old);
    }

    // Empties the map in place, keeping its capacity; the callback sees every
    // used entry first.
    void Clear()
    {
        for (int32_t k = 0; k < m_curSize; ++k) {
            Element& e = m_elements[k];
            if (!e.IsUsed()) continue;
            if (ms_deleteCallback) ms_deleteCallback(&e.key, &e);
            e.hash = 0;
        }
        m_numUsed = 0;
        m_longestProbe = 0;
    }

    int32_t Capacity() const { return m_curSize; }
    int32_t Used() const { return m_numUsed; }
    int32_t GrowThreshold() const { return m_growThreshold; }
    int32_t LowThreshold() const { return m_lowThreshold; }
    int32_t LongestProbe() const { return m_longestProbe; }
    // Entries in index order (the engine's iteration order); skip unused ones.
    Element* Entries() { return m_elements; }
    const Element* Entries() const { return m_elements; }

private:
    // A stored hash of 0 marks an empty entry, so a key whose hash is 0 (the
    // empty name's) is stored as 1: its entry would otherwise read as empty,
    // be lost, and leak its value.
    static int32_t StoredHash(const K& key)
    {
        const int32_t hash = int32_t(Traits::Hash(key) & 0x7FFFFFFFu);
        return hash != 0 ? hash : 1;
    }

    int32_t ProbeDistance(int32_t storedHash, int32_t index) const
    {
        return (m_curSize + index - (storedHash & m_curMask)) & m_curMask;
    }

    bool NeedsGrowth() const
    {
        if (m_numUsed > m_growThreshold) return true;
        return Traits::kLongestProbeRule && m_longestProbe > 16 && m_numUsed > m_lowThreshold;
    }

    void Allocate(int32_t capacity)
    {
        assert(capacity > 0 && (capacity & (capacity - 1)) == 0);
        m_curSize = capacity;
        m_numUsed = 0;
        m_curMask = capacity - 1;
        // The thresholds are taken in single precision and truncated; with
        // double precision a few capacities would land on another integer.
        m_growThreshold = int32_t(float(capacity) * 0.6f);
        m_lowThreshold = int32_t(float(capacity) * 0.4f);
        m_longestProbe = 0;
        m_elements = static_cast<Element*>(
            MemoryManager_Alloc(uint64_t(capacity) * sizeof(Element), __FILE__, __LINE__, true));
    }

    bool InsertElement(Element carried)
    {
        ++m_numUsed;
        int32_t i = carried.hash & m_curMask;
        int32_t d = 0;
        int32_t steps = 0;
        bool added = true;
        for (;; i = (i + 1) & m_curMask, ++d, ++steps) {
            Element& e = m_elements[i];
            if (e.hash == 0) {
                e = carried;
                break;
            }
            if (e.hash == carried.hash && (Traits::kCompareHashOnly || Traits::Equal(e.key, carried.key))) {
                if (ms_deleteCallback) ms_deleteCallback(&e.key, &e);
                e = carried;
                --m_numUsed;
                added = false;
                break;
            }
            const int32_t residentDistance = ProbeDistance(e.hash, i);
            if (residentDistance < d) {
                std::swap(e, carried);
                d = residentDistance;
            }
        }
        if (steps > m_longestProbe) m_longestProbe = steps;
        return added;
    }

    int32_t m_curSize;
    int32_t m_numUsed;
    int32_t m_curMask;
    int32_t m_growThreshold;
    Element* m_elements;
    int32_t m_longestProbe;
    int32_t m_lowThreshold;
};

// The engine's map shapes.
template <typename V> using CMemberMap = CHashMap<int32_t, V, MemberMapTraits>;
template <typename V> using CIntMap = CHashMap<int32_t, V, IntMapTraits>;
template <typename K, typename V> using CPtrMap = CHashMap<K, V, PtrMapTraits>;
template <typename V> using CNameMap = CHashMap<const char*, V, NameMapTraits>;
