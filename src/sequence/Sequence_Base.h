// The base of every script object of sequences and animation curves, and the
// change stamps by which derived data (baked curves, evaluation trees) is
// rebuilt only when something below it changed.
//
// Invariants:
//   - g_SequenceChangeCounter only grows; every stamp handed out is below it;
//   - an object's changeStamp is the stamp of its latest change, folded up
//     from its children by Refresh, which runs at most once per counter value
//     (refreshStamp);
//   - every object holds a registry slot from construction to destruction.
#pragma once

#include <cstdint>

#include "code/ObjectBase.h"

extern int32_t g_SequenceChangeCounter;

// The counter, then one more.
int32_t NextChangeStamp();
int32_t CurrentChangeStamp();

class CSequenceBaseClass : public ZBObjectBase {
public:
    CSequenceBaseClass();
    ~CSequenceBaseClass() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    // The three virtual operations every sequence object adds, in this
    // order; only Refresh differs from class to class.
    // Folds the children's stamps into this one; nothing in the base.
    virtual void Refresh() {}
    // Refreshes when due, then: did anything change after the stamp?
    virtual bool HasChangedSince(int32_t stamp);
    virtual void MarkChanged() { m_changeStamp = NextChangeStamp(); }

    int32_t m_changeStamp;
    int32_t m_refreshStamp;
};

// Raises *stamp to the object's change stamp when the object changed since
// *stamp (the shape of every Refresh).
inline void Sequence_FoldStamp(CSequenceBaseClass* child, int32_t* stamp)
{
    if (child != nullptr && child->HasChangedSince(*stamp) && child->m_changeStamp > *stamp) *stamp = child->m_changeStamp;
}

// The script view of a class: its class and prototype names, and the
// prototype shared by its objects, made on first use.
struct SequenceClassNames {
    const char* name;
    const char* prototypeName;
    ZBObjectBase* prototype = nullptr;
    void Bind(ZBObjectBase* object, const NativePropertyEntry* properties = nullptr, int32_t count = 0)
    {
        object->BindNativeMethods(&prototype, name, prototypeName, properties, count);
    }
};

// A copy of a text of the data file in memory of the memory manager; null
// for none.
char* Sequence_CopyText(const char* text);
