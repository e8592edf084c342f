// Deep copy: of one value (variable_clone) and of one instance's variables
// into another (instance duplication and the carry-in of a
// persistent instance).
//
// A copy at depth d copies a value's own array, struct or method and each of
// its elements or members at depth d - 1; below depth 0 values are shared.
// Within one top-level copy every source array, struct and method is copied
// once: later references to it (its own included) receive the same copy, so
// shared references stay shared and cycles are reproduced. A method whose
// bound self was copied is rebound to that copy afterwards.
//
// Invariants:
//   - the clone registry (source array or object -> its copy) is empty
//     between top-level copies; both entry points empty it on every exit;
//   - copies do not nest and run on the main thread only;
//   - a copy writes only into the objects it made (and, for the instance
//     copy, into the destination instance): the source graph and any object
//     the copy merely shares are never changed.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "platform/HashMap.h"

class CInstance;


// A pointer map from each copied source (array holder or object) to its copy.
using PtrSet = CPtrMap<const void*, void*>;
// The value stored under key, or null when the key is absent.
void* PtrSet_Find(PtrSet* map, const void* key);

// Copies source into destination, an empty value. False when a runtime error
// was raised (the copy is then incomplete and must end).
bool Variable_CloneValue(RValue* destination, CInstance* self, CInstance* other, const RValue* source, int32_t depth, PtrSet* visited);
// The rebinding pass over a finished copy; nothing at depth 0 or below.
// False when a runtime error was raised.
bool Fixup_Scriptrefs(RValue* value, int32_t depth, PtrSet* visited, PtrSet* fixed);
// One top-level copy of source (null copies as undefined) into *result,
// which is released first, with its rebinding pass. False when a runtime
// error was raised.
bool Variable_CloneTopLevel(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth);

using ValueCellAllocator = RValue* (*)();
// Copies every set member variable of source into destination at depth;
// members that were deleted (unset) are skipped. Methods bound to the source
// instance are bound to the destination.
void Instance_CloneVariables(CInstance* destination, const CInstance* source, int32_t depth, ValueCellAllocator allocate);
