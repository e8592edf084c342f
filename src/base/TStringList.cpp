/*
 * Keeps text lines in a singly linked list with a tail pointer, so appending needs no walk while
 * lookup by index does.
 */
#include "base/TStringList.h"

#include "platform/MemoryManager.h"

TStringLine* TStringList_Append(TStringList* list, const TStringLine& fields)
{
    list->count += 1;
    auto* line = static_cast<TStringLine*>(MemoryManager_Alloc(sizeof(TStringLine), "TStringList", 101, true));
    *line = fields;
    line->next = nullptr;
    if (list->first == nullptr) {
        list->first = line;
    } else {
        list->last->next = line;
    }
    list->last = line;
    return line;
}

TStringLine* TStringList_GetLine(const TStringList* list, int32_t index)
{
    if (index < 0 || index >= list->count) return nullptr;
    TStringLine* line = list->first;
    // The null test covers a count that is larger than the chain.
    for (int32_t i = 0; i < index && line != nullptr; ++i) line = line->next;
    return line;
}

void TStringList_Clear(TStringList* list)
{
    for (TStringLine* line = list->first; line != nullptr;) {
        // The link is read first, since the record holding it is about to be freed.
        TStringLine* next = line->next;
        MemoryManager_Free(line, false);
        line = next;
    }
    // With these fields reset, another clear finds nothing to free.
    list->count = 0;
    list->first = nullptr;
    if (list->codePoints != nullptr) {
        MemoryManager_Free(list->codePoints, false);
        list->codePoints = nullptr;
    }
}
