// The rollback state reader: makes the running room's managed instances match
// a state and restores their fields and values, arrays and structs shared as
// they were when written. Every count and length is checked against the
// bytes left before anything is allocated; malformed input is a runtime
// error, never a read past the state.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/HashMap.h"

class IBuffer;
class CInstance;
class ZBObjectBase;
struct RValue;

struct RollbackDeferredRef {
    ZBObjectBase* holder; // the object whose member or element holds the value
    RValue* place;
    int32_t id;
    int32_t objectIndex;
};

struct RollbackDeserializer {
    // Ordinal -> instance id; empty: references are not translated.
    std::vector<int32_t> ids;
    // RefID -> the object registered under it (an array's collector object
    // for arrays).
    CHashMap<int32_t, void*, IntMapTraits> references;
    std::vector<RollbackDeferredRef> deferred;
};

// idList is the block the writer made (s32 count, then ids), or null.
bool RollbackState_ReadInstances(IBuffer* buffer, const int32_t* idList, int32_t idListLength);
// Every record into a new instance outside the room; the caller deletes them
// with RollbackState_DeleteDetachedInstances.
bool RollbackState_ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* out);
void RollbackState_DeleteDetachedInstances(std::vector<CInstance*>* instances);
bool RollbackState_ReadInstance(RollbackDeserializer* context, IBuffer* buffer, CInstance* instance, bool setObject);
bool RollbackState_ReadVariable(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner);
// self and owner are null for player preferences; out is a live value.
bool RollbackState_ReadValue(RollbackDeserializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner, RValue* out);
void RollbackState_ResolveInstanceRefs(RollbackDeserializer* context);
