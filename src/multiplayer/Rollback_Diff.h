// The sync-test report: which instances, fields and variables of two states
// differ, printed to the debug console with a path to each value.
#pragma once

#include <cstdint>

#include "code/ObjectBase.h"
#include "multiplayer/Rollback_Serialize.h"

struct RollbackDiff {
    // Addresses of the values already compared: a shared or cyclic value is
    // compared once.
    CHashMap<const void*, bool, RollbackAddressTraits> seen;
};

// Two member maps walked side by side in storage order: equal maps whose
// entries sit in another order report their slot ids.
void RollbackDiff_CompareVarMaps(RollbackDiff* context, int32_t instance, const char* objectName, const char* path, SlotMap* base,
                                 SlotMap* rollback);
void RollbackState_Diff(RollbackDiff* context, const uint8_t* base, int32_t baseLength, const uint8_t* rollback,
                        int32_t rollbackLength);
