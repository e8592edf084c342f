// The sync-test report: which instances, fields and variables of two states
// differ, printed to the debug console with a path to each value.
#pragma once

#include <cstdint>

#include "multiplayer/Rollback_Serialize.h"

struct RollbackDiff {
    // Addresses of the values already compared: a shared or cyclic value is
    // compared once.
    CHashMap<const void*, bool, RollbackAddressTraits> seen;
};

void RollbackState_Diff(RollbackDiff* context, const uint8_t* base, int32_t baseLength, const uint8_t* rollback,
                        int32_t rollbackLength);
