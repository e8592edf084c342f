/*
 * Collects the ids of the running room's managed instances in one pass, then searches the
 * variables of the persistent ones for references outside that set. The search descends through
 * arrays and nested structs and only prints warnings; it changes no value. The id set has to be
 * complete before the search starts, since a variable may name an instance further down the room's
 * list.
 */
#include "multiplayer/Rollback_References.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "code/Code_Value.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "room/Room_Main.h"

namespace {

constexpr uint32_t kGone = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;

class ReferenceWalk {
public:
    explicit ReferenceWalk(std::unordered_set<int32_t> managedIds) : m_managedIds(std::move(managedIds)) {}

    // The members of an instance or struct, each under its own name.
    void Members(const ZBObjectBase* owner)
    {
        const SlotMap* map = owner->m_members;
        if (map == nullptr) return;
        for (int32_t i = 0; i < map->Capacity(); ++i) {
            const auto& entry = map->Entries()[i];
            if (entry.IsUsed() && entry.value != nullptr) Value(entry.value, Variable_GetName(entry.key));
        }
    }

private:
    // Elements of an array are reported under the name of the variable holding it, members of a
    // struct under their own names.
    void Value(const RValue* value, const char* name)
    {
        switch (Value_Kind(value)) {
        case VALUE_REF:
            if (m_managedIds.count(Value_RefIndex(value)) == 0)
                g_DebugConsole.Output("Warning! Object referenced in variable '%s' does not exist in the current room. Likely caused by creating "
                                      "the object in a different room. This reference will be replaced with 'undefined' in Rollback state.\n",
                                      name);
            return;
        case VALUE_ARRAY:
            if (value->arr == nullptr || !m_visited.insert(value->arr).second) return;
            for (int32_t i = 0; i < value->arr->length; ++i) Value(&value->arr->items[i], name);
            return;
        case VALUE_OBJECT:
            // Instances are saved on their own; only structs hold more of this one.
            if (value->obj == nullptr || value->obj->m_kind == OBJECT_KIND_INSTANCE || !m_visited.insert(value->obj).second) return;
            Members(value->obj);
            return;
        default: return;
        }
    }

    std::unordered_set<int32_t> m_managedIds;
    // Shared by all instances walked: an array or struct reached by two paths is searched once,
    // and a cycle comes to an end.
    std::unordered_set<const void*> m_visited;
};

} // namespace

void Rollback_CheckManagedReferences()
{
    if (g_RunRoom == nullptr) return;
    std::unordered_set<int32_t> managedIds;
    std::vector<const CInstance*> persistent;
    for (const CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        // The same choice as in RollbackState_SavedInstances; the two must agree, or the warnings
        // would not match the references the state writer replaces.
        if ((instance->m_Instflags & INSTANCE_MANAGED) == 0 || (instance->m_Instflags & kGone) != 0) continue;
        managedIds.insert(instance->i_id);
        if ((instance->m_Instflags & INSTANCE_PERSISTENT) != 0) persistent.push_back(instance);
    }
    ReferenceWalk walk(std::move(managedIds));
    for (const CInstance* instance : persistent) walk.Members(instance);
}
