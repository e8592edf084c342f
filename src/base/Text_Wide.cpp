/*
 * Narrows a 16-bit text in two passes, one to size the block and one to fill it.
 */
#include "base/Text_Wide.h"

#include <cstddef>

#include "platform/MemoryManager.h"

char* Text_WideToNarrow(const char16_t* wide)
{
    size_t n = 0;
    while (wide[n] != 0) ++n;
    char* text = static_cast<char*>(MemoryManager_Alloc(n + 1, __FILE__, __LINE__, true));
    for (size_t k = 0; k < n; ++k) text[k] = char(wide[k] & 0xFF);
    return text;
}
