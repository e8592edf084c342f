// What the rollback state's writer, reader and comparison share beyond the
// public entry points.
#pragma once

#include <cstdint>
#include <vector>

#include "object/Instance.h"

// Flags that describe where an instance sits now, not what it is: a state
// never carries them, and a load keeps the live instance's.
inline constexpr uint32_t ROLLBACK_UNSAVED_INSTANCE_FLAGS = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE;

// The saved instances of the running room in saved order: managed, neither
// destroyed nor queued for destruction, in the order they were added.
std::vector<CInstance*> RollbackState_SavedInstances();
