// CHash: chained hash map of intrusive doubly linked nodes, keyed by a
// 32-bit int; used for instance ids, surfaces, ds_map data, physics fixtures
// and vertex formats.
//
// Invariants: the bucket count is fixed at construction (a power of two
// uses every bucket; ds_maps may ask for any count of at least 1); the
// bucket of key k is k & mask; each bucket's first and last pointers bound a
// list linked both ways, in insertion order. Keys are not unique: Insert
// never looks for an existing key, and Find and Delete reach the oldest node.
//
// Nodes come from the memory manager. Not thread-safe.
#pragma once

#include <cassert>
#include <cstdint>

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
        m_buckets = static_cast<Bucket*>(
            MemoryManager_Alloc(uint64_t(bucketCount) * sizeof(Bucket), __FILE__, __LINE__, true));
        m_mask = bucketCount - 1;
        m_count = 0;
    }

    // Frees the nodes; the values belong to whoever inserted them.
    ~CHash()
    {
        // An emptied table (a destroyed ds_map) has no bucket to walk.
        for (int32_t b = 0; b <= m_mask && m_count > 0; ++b) {
            for (Node* node = m_buckets[b].first; node != nullptr;) {
                Node* next = node->next;
                MemoryManager_Free(node);
                --m_count;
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
        if (bucket.last != nullptr) {
            node->previous = bucket.last;
            bucket.last->next = node;
        } else {
            bucket.first = node;
            node->previous = nullptr;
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
        ReleaseValue(node->value, ownership);
        MemoryManager_Free(node);
        --m_count;
        return true;
    }

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_mask + 1; }
    // The oldest node of a bucket; walk on through Node::next.
    Node* FirstNode(int32_t bucket) const { return m_buckets[bucket].first; }
    // The newest node of a bucket; walk back through Node::previous.
    Node* LastNode(int32_t bucket) const { return m_buckets[bucket].last; }

    // Takes one node out of its bucket and frees it; its value stays with
    // the caller. For keys that share a number, where Delete would reach
    // the oldest.
    void Unlink(Node* node)
    {
        Bucket& bucket = BucketOf(node->key);
        (node->previous ? node->previous->next : bucket.first) = node->next;
        (node->next ? node->next->previous : bucket.last) = node->previous;
        MemoryManager_Free(node);
        --m_count;
    }

private:
    Bucket& BucketOf(int32_t key) const { return m_buckets[uint32_t(key) & uint32_t(m_mask)]; }

    Node* FindNode(int32_t key) const
    {
        for (Node* node = BucketOf(key).first; node != nullptr; node = node->next) {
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
    int32_t m_mask;
    int32_t m_count;
};
