/*
 * Carries out the ownership of the extension data, so that shrinking an array or destroying its
 * owner frees everything nested below it through the destructors.
 */
#include "extension/Extension_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/MemoryManager.h"

template <typename T> COwnedArray<T>::~COwnedArray() { Resize(0); }

template <typename T> void COwnedArray<T>::Resize(int32_t count)
{
    count = std::max(count, 0);
    for (int32_t i = count; i < m_count; ++i) delete m_items[i];
    // The block grows to the exact count and is kept while the count stays above 0: going 4, 2, 3
    // allocates once.
    if (count > m_capacity) {
        m_items = static_cast<T**>(MEM_REALLOC(m_items, sizeof(T*) * size_t(count)));
        m_capacity = count;
    }
    for (int32_t i = m_count; i < count; ++i) m_items[i] = new T;
    m_count = count;
    if (m_count == 0) {
        MEM_FREE(m_items);
        m_items = nullptr;
        m_capacity = 0;
    }
}

// The template bodies live in this source file, so an element type used elsewhere needs its
// instantiation here to link.
template class COwnedArray<CExtensionFunction>;
template class COwnedArray<CExtensionFile>;
template class COwnedArray<CExtensionOption>;

CExtensionText::~CExtensionText() { MEM_FREE(m_text); }

void CExtensionText::Set(const char* text)
{
    MEM_FREE(m_text);
    m_text = text != nullptr ? MemoryManager_StrDup(text) : nullptr;
}

int32_t CExtensionFunction::GetArgType(int32_t index) const
{
    return index >= 0 && index < EXTENSION_MAX_ARGS ? m_argTypes[index] : EXTENSION_KIND_REAL;
}

void CExtensionFunction::SetArgType(int32_t index, int32_t kind)
{
    if (index >= 0 && index < EXTENSION_MAX_ARGS) m_argTypes[index] = kind;
}

CExtensionPackage::CExtensionPackage()
{
    char name[16];
    std::snprintf(name, sizeof name, "temp%d", std::rand() % 999);
    m_internalName.Set(name);
}
