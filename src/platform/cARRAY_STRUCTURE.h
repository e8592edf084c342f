// cARRAY_STRUCTURE: the plain growable array {capacity, length, items}, with
// no virtual functions and no ownership of its elements.
//
// Invariants: 0 <= length <= capacity; items holds capacity elements (null
// only when the capacity is 0). A full array grows to (3 x capacity + 2) / 2
// in integer arithmetic: 8 -> 13 -> 20 -> 31.
//
// The items come from the memory manager. Not thread-safe.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"

template <typename T>
class cARRAY_STRUCTURE {
public:
    explicit cARRAY_STRUCTURE(int32_t capacity = 8) : m_capacity(capacity)
    {
        if (capacity > 0) {
            m_items = static_cast<T*>(MemoryManager_Alloc(uint64_t(capacity) * sizeof(T), __FILE__, __LINE__, true));
        }
    }
    ~cARRAY_STRUCTURE() { MemoryManager_Free(m_items); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    void Append(const T& element)
    {
        if (m_length == m_capacity) {
            m_capacity = (3 * m_capacity + 2) / 2;
            m_items = static_cast<T*>(
                MemoryManager_Realloc(m_items, uint64_t(m_capacity) * sizeof(T), __FILE__, __LINE__, true));
        }
        m_items[m_length++] = element;
    }

    // Drops the elements from length on; the capacity stays.
    void Truncate(int32_t length)
    {
        if (length >= 0 && length < m_length) m_length = length;
    }

    int32_t Capacity() const { return m_capacity; }
    int32_t Length() const { return m_length; }
    T* Items() { return m_items; }
    T& operator[](int32_t index) { return m_items[index]; }
    const T& operator[](int32_t index) const { return m_items[index]; }

protected:
    int32_t m_capacity;
    int32_t m_length = 0;
    T* m_items = nullptr;
};
