// The OBJT chunk: object definitions with their events.
//
// Body: u32 slot count, one u32 offset per slot (0 for an empty slot). A
// record: name, sprite, visible, managed, solid, depth, persistent, parent,
// mask; from format version 6 the physics block (friction, awake and
// kinematic from version 9) and its vertex pairs; then the event lists, one
// per event type: u32 count and offsets to entries {number, action count,
// action offsets}, the code index at offset 32 of an action record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DataFile.h"

namespace datafile {

struct ObjectEvent {
    int32_t type;
    int32_t number;
    int32_t codeIndex; // -1: an action without code
};

struct ObjectPhysics {
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f; // written from version 9
    bool awake = true;
    bool kinematic = false;
    std::vector<std::pair<float, float>> vertices;
};

struct ObjectRecord {
    std::optional<std::string> name; // none: a zero name offset
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    ObjectPhysics physics;
    std::vector<ObjectEvent> events;
};

// An action list of one action (int32 count 1, then the action record's
// offset), the action record after it with the code index at offset 32.
void Actions_WriteList(DataFile& file, Chunk& chunk, int32_t codeIndex);

// One slot per entry; an empty optional leaves the slot without a record.
Chunk& Objects_AddChunk(DataFile& file, const std::vector<std::optional<ObjectRecord>>& objects, int32_t formatVersion);

} // namespace datafile
