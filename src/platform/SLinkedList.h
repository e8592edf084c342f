// SLinkedList: the engine's doubly linked list of values, appended at the
// end, so a walk from the first node sees the oldest entry first.
//
// Invariants: count is the number of nodes; first and last are both null
// exactly when the list is empty; nodes come from the memory manager. The
// list owns its nodes, never its values (DeleteValues is the one exception,
// asked for by name). Not thread-safe.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"

template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* previous;
        T* value;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    void Append(T* value)
    {
        Node* node = static_cast<Node*>(MemoryManager_Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->value = value;
        node->previous = m_last;
        (m_last != nullptr ? m_last->next : m_first) = node;
        m_last = node;
        ++m_count;
    }

    // Unlinks the first node holding the value; false when there is none.
    bool Remove(T* value)
    {
        for (Node* node = m_first; node != nullptr; node = node->next) {
            if (node->value != value) continue;
            (node->previous != nullptr ? node->previous->next : m_first) = node->next;
            (node->next != nullptr ? node->next->previous : m_last) = node->previous;
            MemoryManager_Free(node);
            --m_count;
            return true;
        }
        return false;
    }

    // Frees every node, leaving the values to their owners.
    void Clear()
    {
        for (Node* node = m_first; node != nullptr;) {
            Node* next = node->next;
            MemoryManager_Free(node);
            node = next;
        }
        m_first = m_last = nullptr;
        m_count = 0;
    }

    // Frees every node and deletes each non-null value.
    void DeleteValues()
    {
        for (Node* node = m_first; node != nullptr; node = node->next) delete node->value;
        Clear();
    }

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int32_t Count() const { return m_count; }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
};
