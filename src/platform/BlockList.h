// Freed blocks kept for reuse, linked through their first word, newest
// first. Not locked: its owner guards it (a SpinLock suits the few
// instructions of a push or a pop).
#pragma once

#include <cstdint>
#include <utility>

class BlockList {
public:
    constexpr BlockList() = default;

    int32_t Count() const { return m_count; }
    // The newest block, or null.
    void* Pop()
    {
        void* block = m_first;
        if (block == nullptr) return nullptr;
        m_first = Next(block);
        --m_count;
        return block;
    }
    void Push(void* block)
    {
        *static_cast<void**>(block) = m_first;
        m_first = block;
        ++m_count;
    }
    // Every block as a chain that Next walks; the list is empty after.
    void* TakeAll()
    {
        m_count = 0;
        return std::exchange(m_first, nullptr);
    }
    static void* Next(void* block) { return *static_cast<void**>(block); }

private:
    void* m_first = nullptr;
    int32_t m_count = 0;
};
