#include "code/Code_SavedState.h"

#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"

int32_t g_SaveStateVersion = 0;

namespace {

// Every value takes at least its kind word.
constexpr uint32_t kMinValueBytes = 4;

// A count that the rest of the buffer can hold, each item taking at least itemBytes.
bool CountFits(const IBuffer* buffer, int32_t count, uint32_t itemBytes)
{
    return count >= 0 && uint64_t(count) * itemBytes <= Buffer_BytesLeft(buffer);
}

bool ReadValue(RValue* v, IBuffer* buffer, int32_t depth);

bool ReadArray(RValue* v, IBuffer* buffer, int32_t depth)
{
    if (depth >= VALUE_STREAM_MAX_DEPTH) return false;
    int32_t count = buffer->ReadInt32();
    if (count < 0) count = 0;
    if (!CountFits(buffer, count, kMinValueBytes)) return false;
    RefArray* record = Array_CreateEmpty();
    v->arr = record;
    v->kind = VALUE_ARRAY;
    record->length = record->capacity = count;
    if (count > 0) record->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(count)));
    for (int32_t i = 0; i < count; ++i) {
        RValue* element = &record->items[i];
        if (!ReadValue(element, buffer, depth + 1)) return false;
        if (Value_Kind(element) == VALUE_ARRAY) GC_WriteBarrier(record->holder, element->arr->holder);
    }
    return true;
}

bool ReadValue(RValue* v, IBuffer* buffer, int32_t depth)
{
    v->payload = 0;
    v->flags = 0;
    v->kind = uint32_t(buffer->ReadInt32());
    // Past the known kinds the read ends; any such word comes back unset, so
    // no stray bits can make the value look like an owning kind.
    if (v->kind > VALUE_REF) {
        v->kind = VALUE_UNSET;
        return true;
    }
    switch (v->kind) {
    case VALUE_REAL:
    case VALUE_BOOL: v->real = Buffer_ReadF64(buffer); return true;
    case VALUE_STRING: {
        char* text = buffer->ReadString();
        Value_InitStringCopy(v, text != nullptr ? text : "");
        MemoryManager_Free(text);
        return true;
    }
    case VALUE_ARRAY: return ReadArray(v, buffer, depth);
    case VALUE_PTR:
        // An address from a file means nothing in this process.
        Buffer_ReadU64(buffer);
        v->kind = VALUE_UNDEFINED;
        return true;
    case VALUE_INT64:
    case VALUE_REF: v->i64 = int64_t(Buffer_ReadU64(buffer)); return true;
    case VALUE_INT32: v->i32 = buffer->ReadInt32(); return true;
    default: return true;
    }
}

// Slot id and value of one member read from a state.
struct LoadedMember {
    int32_t slot;
    RValue value;
};

void RaiseFormatChanged() { RaiseScriptError("Save game format has changed"); }

void ReleaseLoaded(std::vector<LoadedMember>& members)
{
    for (LoadedMember& member : members) Value_Free(&member.value);
    members.clear();
}

int32_t GlobalMemberCount()
{
    const ZBObjectBase* global = g_GlobalObject;
    return global != nullptr && global->m_members != nullptr ? global->m_members->Used() : 0;
}

void StoreGlobal(int32_t slot, const RValue* value)
{
    ZBObjectBase* global = g_GlobalObject;
    if (global == nullptr) return;
    GCRootGuard root(global);
    if (global->m_numMembers == 0) return;
    RValue* member = Object_GetOrAddSlot(global, slot);
    const bool wasUnset = Value_Kind(member) == VALUE_UNSET;
    const uint32_t flags = member->flags;
    Array_SetElement(member, value, nullptr, ARRAY_INDEX_NONE);
    member->flags = wasUnset ? VALUE_FLAGS_ALL : flags;
}

} // namespace

void Value_WriteToBuffer(const RValue* v, IBuffer* buffer)
{
    const uint32_t kind = Value_Kind(v);
    Buffer_WriteU32(buffer, kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: Buffer_WriteF64(buffer, v->real); break;
    case VALUE_STRING: buffer->WriteString(Value_GetStringText(v)); break;
    case VALUE_ARRAY: {
        const int32_t count = v->arr != nullptr ? v->arr->length : 0;
        Buffer_WriteS32(buffer, count);
        for (int32_t i = 0; i < count; ++i) Value_WriteToBuffer(&v->arr->items[i], buffer);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: Buffer_WriteU64(buffer, v->payload); break;
    case VALUE_INT32: Buffer_WriteS32(buffer, v->i32); break;
    default: break;
    }
}

bool Value_ReadFromBuffer(RValue* v, IBuffer* buffer)
{
    if (ReadValue(v, buffer, 0)) return true;
    Value_Free(v);
    v->payload = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
    return false;
}

void Variable_SaveState(IBuffer* buffer)
{
    Buffer_WriteS32(buffer, g_SaveStateVersion);
    int32_t flagCount = 0;
    const uint8_t* flags = Variable_GetGlobalFlags(&flagCount);
    Buffer_WriteS32(buffer, flagCount);
    for (int32_t i = 0; i < flagCount; ++i) Buffer_WriteS32(buffer, flags[i]);
    Buffer_WriteS32(buffer, GlobalMemberCount());
    if (GlobalMemberCount() == 0) return;
    SlotMap* members = g_GlobalObject->m_members;
    for (int32_t i = 0; i < members->Capacity(); ++i) {
        const SlotMap::Element& entry = members->Entries()[i];
        if (!entry.IsUsed()) continue;
        Buffer_WriteS32(buffer, entry.key);
        if (Value_Kind(entry.value) != VALUE_UNSET) {
            Value_WriteToBuffer(entry.value, buffer);
            continue;
        }
        // An unset global named like a built-in function saves as that function.
        RValue read;
        Value_InitUnset(&read);
        Variable_GetGlobal(entry.key, ARRAY_INDEX_NONE, &read, false, false);
        Value_WriteToBuffer(&read, buffer);
        Value_Free(&read);
    }
}

// Everything is read and checked before anything changes, so a load that
// fails leaves the flags and the globals as they were.
bool Variable_LoadState(IBuffer* buffer, bool all)
{
    if (buffer->ReadInt32() != g_SaveStateVersion) {
        RaiseFormatChanged();
        return false;
    }
    const int32_t flagCount = buffer->ReadInt32();
    if (!CountFits(buffer, flagCount, 4)) {
        RaiseFormatChanged();
        return false;
    }
    std::vector<uint8_t> flags(static_cast<size_t>(flagCount));
    for (uint8_t& flag : flags) flag = buffer->ReadInt32() > 0.5 ? 1 : 0;
    const int32_t memberCount = buffer->ReadInt32();
    if (memberCount != GlobalMemberCount() || !CountFits(buffer, memberCount, 4 + kMinValueBytes)) {
        RaiseFormatChanged();
        return false;
    }
    std::vector<LoadedMember> members;
    members.reserve(size_t(memberCount));
    for (int32_t i = 0; i < memberCount; ++i) {
        LoadedMember member;
        member.slot = buffer->ReadInt32();
        Value_InitUnset(&member.value);
        // Member maps hold no negative slot ids.
        const bool sound = member.slot >= 0 && Value_ReadFromBuffer(&member.value, buffer);
        members.push_back(member);
        if (!sound) {
            ReleaseLoaded(members);
            RaiseFormatChanged();
            return false;
        }
    }

    Variable_SetGlobalFlags(flags.data(), flagCount);
    // The collector's root container hangs off the global object as one of
    // its members. A state holds only its kind, so storing it back would cut
    // every root off (the prototypes, the instances) and free them in use.
    const int32_t rootContainerSlot = Variable_FindSlot(kGCRootContainerMember);
    for (LoadedMember& member : members) {
        const uint32_t kind = Value_Kind(&member.value);
        if (member.slot == rootContainerSlot) continue;
        if (all || (kind != VALUE_OBJECT && kind != VALUE_ACCESSOR)) StoreGlobal(member.slot, &member.value);
    }
    ReleaseLoaded(members);
    return true;
}
