// The rollback state reader, run in-process for the rollback fuzz target:
// any bytes as the instance section of a state (with an id list taken from
// the input's first bytes and without one) and as one value of a
// preferences stream. A malformed input must end in a reported error, never
// in a read outside the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

void FuzzRollback_Init();
void FuzzRollback_Read(const uint8_t* data, size_t size);
