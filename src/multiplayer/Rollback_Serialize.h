// The rollback state writer. A state holds only managed instances, each as
// its record of built-in fields and its variables; values carry their
// sharing through reference headers: an array or struct met again in the
// same state is a back-reference to the RefID it got the first time.
//
// Equal game states give equal bytes: members are written in ascending slot
// id order, never in hash-map order (the session's checksum relies on it).
#pragma once

#include <cstdint>

#include "platform/HashMap.h"

class IBuffer;
class CInstance;
class ZBObjectBase;
struct RValue;

enum ReferenceKind : uint8_t {
    REFERENCE_NEW = 0,
    REFERENCE_BACK = 1,
    REFERENCE_SELF = 2,
    REFERENCE_FRESH = 3,
};

// Address maps of the writer and the comparison: FNV-1a over the address's
// eight bytes.
uint32_t Rollback_HashAddress(const void* address);
struct RollbackAddressTraits {
    static uint32_t Hash(const void* p) { return Rollback_HashAddress(p); }
    static bool Equal(const void* a, const void* b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};

// The writer context of one state (or one preferences value).
struct RollbackSerializer {
    // Object address -> RefID.
    CHashMap<const void*, int32_t, RollbackAddressTraits> references;
    int32_t nextRefId = 0;
    // Instance id -> ordinal; without a table (preferences) ids are kept.
    CHashMap<int32_t, int32_t, IntMapTraits> instances;
    bool hasInstanceTable = false;
};

// The s32 count and every saved instance's record; the id list is a new
// block of the memory manager (s32 count, then the ids in saved order).
bool RollbackState_WriteInstances(IBuffer* buffer, int32_t** idList, int32_t* idListLength, int32_t* count);
bool RollbackState_WriteInstance(RollbackSerializer* context, IBuffer* buffer, CInstance* instance);
bool RollbackState_WriteVariables(RollbackSerializer* context, IBuffer* buffer, CInstance* self, ZBObjectBase* owner,
                                  int32_t* count);
// self is null for player preferences.
bool RollbackState_WriteValue(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const RValue* value);
bool RollbackState_WriteObjectRef(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const void* object);
bool RollbackState_WriteObject(RollbackSerializer* context, IBuffer* buffer, CInstance* self, const RValue* value);
