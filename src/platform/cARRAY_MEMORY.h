// cARRAY_MEMORY: a plain growable array of texts that owns the texts the
// memory manager handed out.
//
// Texts of the loaded game data live inside the data file's block and are
// stored here unowned, next to copies made at run time; on release only the
// texts MemoryManager_IsValidBlock recognises are freed, so the game data is
// never touched.
#pragma once

#include "platform/MemoryManager.h"
#include "platform/cARRAY_STRUCTURE.h"

template <typename T>
class cARRAY_MEMORY : public cARRAY_STRUCTURE<T> {
public:
    using cARRAY_STRUCTURE<T>::cARRAY_STRUCTURE;
    ~cARRAY_MEMORY() { FreeElements(); }

    // Frees the owned texts and empties the array; the capacity stays.
    void FreeElements()
    {
        for (int32_t i = 0; i < this->m_length; ++i) {
            if (MemoryManager_IsValidBlock(this->m_items[i])) MemoryManager_Free(this->m_items[i]);
            this->m_items[i] = nullptr;
        }
        this->m_length = 0;
    }
};
