/*
 * Implements the global change counter and the object base around it: construction registers and
 * stamps an object, destruction unregisters it, and a change query refreshes it first when due.
 */
#include "sequence/Sequence_Base.h"

#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"

int32_t g_SequenceChangeCounter = 1;

int32_t NextChangeStamp() { return g_SequenceChangeCounter++; }

int32_t CurrentChangeStamp() { return g_SequenceChangeCounter; }

CSequenceBaseClass::CSequenceBaseClass() : ZBObjectBase(0, int32_t(VALUE_UNSET))
{
    RegisterAs(0);
    m_changeStamp = m_refreshStamp = NextChangeStamp();
}

CSequenceBaseClass::~CSequenceBaseClass() { ObjectRegistry_Remove(this); }

void CSequenceBaseClass::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void CSequenceBaseClass::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

bool CSequenceBaseClass::HasChangedSince(int32_t stamp)
{
    // An object stamped 5 leaves the counter at 6, so its first query refreshes and records 6.
    // Later queries skip Refresh until any object takes another stamp.
    if (m_refreshStamp < CurrentChangeStamp()) {
        Refresh();
        m_refreshStamp = CurrentChangeStamp();
    }
    return stamp < m_changeStamp;
}

char* Sequence_CopyText(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }
