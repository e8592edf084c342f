// CHash: chained hash map of intrusive doubly linked nodes, keyed by a
// 32-bit int; used for instance ids, surfaces, ds_map data, physics fixtures
// and vertex formats.
//
// Invariants: the bucket count is fixed at construction (a power of two
// uses every bucket; ds_maps may ask for any count of at least 1); the
// bucket of key k is k & mask; each bucket's first and last pointers bound a
// list linked both ways, in insertion order; a bit per bucket says whether
// it holds a node, so walks skip empty buckets, and an empty bucket's
// pointers are never read (a new table clears only the bits: ds_maps are
// made per event with hundreds of buckets). Keys are not unique: Insert
// never looks for an existing key, and Find and Delete reach the oldest node.
//
// Nodes come from the memory manager. Not thread-safe.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/MemoryManager.h"

// How Delete releases the value of the node it removes.
enum HashOwnership : int32_t {
    HASH_OWNERSHIP_NONE = 0,
    HASH_OWNERSHIP_DELETE = 1, // destroyed with delete
    HASH_OWNERSHIP_FREE = 2,   // freed with MemoryManager_Free (3 does the same)
};

template <typename T>
class CHash {
public:
    struct Node {
        Node* previous;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    explicit CHash(int32_t bucketCount)
    {
        assert(bucketCount > 0);
        // The used-bucket bits follow the buckets in the same block.
        const uint64_t bucketBytes = uint64_t(bucketCount) * sizeof(Bucket);
        const uint64_t usedBytes = UsedWords(bucketCount) * sizeof(uint64_t);
        auto* block = static_cast<unsigned char*>(MemoryManager_Alloc(bucketBytes + usedBytes, __FILE__, __LINE__, false));
        m_buckets = reinterpret_cast<Bucket*>(block);
        m_used = reinterpret_cast<uint64_t*>(block + bucketBytes);
        std::memset(m_used, 0, usedBytes);
        m_mask = bucketCount - 1;
        m_count = 0;
    }

    // Frees the nodes; the values belong to whoever inserted them.
    ~CHash()
    {
        for (int32_t b = NextUsedBucket(0); b <= m_mask; b = NextUsedBucket(b + 1)) {
            for (Node* node = m_buckets[b].first; node != nullptr;) {
                Node* next = node->next;
                MemoryManager_Free(node);
                node = next;
            }
        }
        MemoryManager_Free(m_buckets);
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    void Insert(int32_t key, T* value)
    {
        Node* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->key = key;
        node->value = value;
        Bucket& bucket = BucketOf(key);
        if (IsUsed(key)) {
            node->previous = bucket.last;
            bucket.last->next = node;
        } else {
            bucket.first = node;
            node->previous = nullptr;
            MarkUsed(key);
        }
        bucket.last = node;
        node->next = nullptr;
        ++m_count;
    }

    T* Find(int32_t key) const
    {
        Node* node = FindNode(key);
        return node ? node->value : nullptr;
    }

    bool Delete(int32_t key, int32_t ownership)
    {
        Node* node = FindNode(key);
        if (node == nullptr) return false;
        Bucket& bucket = BucketOf(key);
        (node->previous ? node->previous->next : bucket.first) = node->next;
        (node->next ? node->next->previous : bucket.last) = node->previous;
        if (bucket.first == nullptr) MarkEmpty(key);
        ReleaseValue(node->value, ownership);
        MemoryManager_Free(node);
        --m_count;
        return true;
    }

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_mask + 1; }
    // The first bucket at or after `from` that holds a node; BucketCount()
    // when none does.
    int32_t NextUsedBucket(int32_t from) const
    {
        if (from > m_mask) return m_mask + 1;
        int32_t word = from >> 6;
        uint64_t bits = m_used[word] & (~uint64_t(0) << (from & 63));
        const int32_t words = int32_t(UsedWords(m_mask + 1));
        while (bits == 0) {
            if (++word == words) return m_mask + 1;
            bits = m_used[word];
        }
        return word * 64 + std::countr_zero(bits);
    }
    // The oldest node of a bucket; walk on through Node::next.
    Node* FirstNode(int32_t bucket) const { return BucketUsed(uint32_t(bucket)) ? m_buckets[bucket].first : nullptr; }
    // The newest node of a bucket; walk back through Node::previous.
    Node* LastNode(int32_t bucket) const { return BucketUsed(uint32_t(bucket)) ? m_buckets[bucket].last : nullptr; }

    // Takes one node out of its bucket and frees it; its value stays with
    // the caller. For keys that share a number, where Delete would reach
    // the oldest.
    void Unlink(Node* node)
    {
        Bucket& bucket = BucketOf(node->key);
        (node->previous ? node->previous->next : bucket.first) = node->next;
        (node->next ? node->next->previous : bucket.last) = node->previous;
        if (bucket.first == nullptr) MarkEmpty(node->key);
        MemoryManager_Free(node);
        --m_count;
    }

private:
    static uint64_t UsedWords(int32_t bucketCount) { return (uint64_t(bucketCount) + 63) / 64; }
    Bucket& BucketOf(int32_t key) const { return m_buckets[uint32_t(key) & uint32_t(m_mask)]; }
    // A bucket's own bit: with a bucket count that is no power of two, a
    // bucket number is not a key (the mask folds several onto one bucket).
    bool BucketUsed(uint32_t b) const { return (m_used[b >> 6] >> (b & 63) & 1) != 0; }
    bool IsUsed(int32_t key) const { return BucketUsed(uint32_t(key) & uint32_t(m_mask)); }
    void MarkUsed(int32_t key)
    {
        const uint32_t b = uint32_t(key) & uint32_t(m_mask);
        m_used[b >> 6] |= uint64_t(1) << (b & 63);
    }
    void MarkEmpty(int32_t key)
    {
        const uint32_t b = uint32_t(key) & uint32_t(m_mask);
        m_used[b >> 6] &= ~(uint64_t(1) << (b & 63));
    }

    Node* FindNode(int32_t key) const
    {
        for (Node* node = FirstNode(int32_t(uint32_t(key) & uint32_t(m_mask))); node != nullptr; node = node->next) {
            if (node->key == key) return node;
        }
        return nullptr;
    }

    static void ReleaseValue(T* value, int32_t ownership)
    {
        if (ownership == HASH_OWNERSHIP_DELETE) {
            delete value;
        } else if (ownership == 2 || ownership == 3) {
            MemoryManager_Free(value);
        }
    }

    Bucket* m_buckets;
    uint64_t* m_used;
    int32_t m_mask;
    int32_t m_count;
};
