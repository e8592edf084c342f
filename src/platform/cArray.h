// cArray: growable array of pointers (T is a pointer type), with two owning
// variants.
//
// Invariants: every slot below the length is valid, null meaning empty;
// items is null exactly when the length is 0. Releasing a slot always goes
// through DeleteElement, so the variant decides what happens to the element:
//   - cArray: the slot is only cleared;
//   - cOwningArrayDelete: the element is destroyed with delete;
//   - cOwningArrayFree: the element is freed with MemoryManager_Free.
// Each variant's destructor runs Clear itself: a base destructor cannot reach
// the derived DeleteElement.
//
// The slot array comes from the memory manager. Not thread-safe.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"
#include "platform/cARRAY_STRUCTURE.h"

template <typename T>
class cArray {
public:
    cArray() = default;
    virtual ~cArray() { Clear(); }
    cArray(const cArray&) = delete;
    cArray& operator=(const cArray&) = delete;

    virtual bool DeleteElement(int64_t index)
    {
        if (!IsSlot(index)) return false;
        m_items[index] = nullptr;
        return true;
    }

    void SetLength(int64_t n)
    {
        if (n == m_length) return;
        for (int64_t i = n; i < m_length; ++i) DeleteElement(i);
        if (n > 0) {
            m_items = static_cast<T*>(MemoryManager_Realloc(m_items, uint64_t(n) * sizeof(T), __FILE__, __LINE__, true));
            for (int64_t i = m_length; i < n; ++i) m_items[i] = nullptr;
        } else {
            MemoryManager_Free(m_items);
            m_items = nullptr;
        }
        m_length = n;
    }

    void Clear()
    {
        if (m_length == 0) return;
        for (int64_t i = 0; i < m_length; ++i) DeleteElement(i);
        MemoryManager_Free(m_items);
        m_items = nullptr;
        m_length = 0;
    }

    int64_t Length() const { return m_length; }
    T& operator[](int64_t index) { return m_items[index]; }
    const T& operator[](int64_t index) const { return m_items[index]; }

protected:
    bool IsSlot(int64_t index) const { return m_items != nullptr && index >= 0 && index < m_length; }

    int64_t m_length = 0;
    T* m_items = nullptr;
};

template <typename T>
class cOwningArrayDelete : public cArray<T> {
public:
    ~cOwningArrayDelete() override { this->Clear(); }

    bool DeleteElement(int64_t index) override
    {
        if (!this->IsSlot(index)) return false;
        delete this->m_items[index];
        this->m_items[index] = nullptr;
        return true;
    }
};

template <typename T>
class cOwningArrayFree : public cArray<T> {
public:
    ~cOwningArrayFree() override { this->Clear(); }

    bool DeleteElement(int64_t index) override
    {
        if (!this->IsSlot(index)) return false;
        MemoryManager_Free(this->m_items[index]);
        this->m_items[index] = nullptr;
        return true;
    }
};
