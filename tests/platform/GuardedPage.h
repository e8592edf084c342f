// Memory in front of which nothing may be read: a test that hands such an
// address to the memory manager faults if the manager reads in front of it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

// A text at the first byte of a page whose preceding page is inaccessible.
class GuardedText {
public:
    explicit GuardedText(const char* text)
    {
        void* pages = mmap(nullptr, 2 * PageBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return;
        m_pages = static_cast<char*>(pages);
        mprotect(m_pages, PageBytes(), PROT_NONE);
        std::strcpy(Text(), text);
    }
    ~GuardedText()
    {
        if (m_pages != nullptr) munmap(m_pages, 2 * PageBytes());
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    // Null when the pages could not be mapped.
    char* Text() const { return m_pages != nullptr ? m_pages + PageBytes() : nullptr; }

    static size_t PageBytes() { return size_t(sysconf(_SC_PAGESIZE)); }

private:
    char* m_pages = nullptr;
};

// Makes the page in front of the page holding p inaccessible, where no
// mapping lies there yet; false when one does. Undone when it goes.
class GuardPageBefore {
public:
    explicit GuardPageBefore(const void* p)
    {
        const uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(GuardedText::PageBytes() - 1);
        auto* wanted = reinterpret_cast<void*>(page - GuardedText::PageBytes());
        void* got = mmap(wanted, GuardedText::PageBytes(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == MAP_FAILED) return;
        m_guard = got;
        m_placed = got == wanted; // a kernel without the flag may map it elsewhere
    }
    ~GuardPageBefore()
    {
        if (m_guard != nullptr) munmap(m_guard, GuardedText::PageBytes());
    }
    GuardPageBefore(const GuardPageBefore&) = delete;
    GuardPageBefore& operator=(const GuardPageBefore&) = delete;

    bool Placed() const { return m_placed; }

private:
    void* m_guard = nullptr;
    bool m_placed = false;
};
