// The ROOM chunk: room records with their instance placements.
//
// Body: u32 room count, one u32 offset per room (0 for an empty slot). A
// record (100 bytes): name, caption, width, height, speed, persistent, 8
// unread bytes, creation code, u16 flags, i16 record version, then the
// offsets of the background, view, instance and tile lists (each u32 count
// and entry offsets), the creation order (record version 4: u32 count and
// the ids), the physics words and the layer and sequence offsets (written
// as 0). Instance records are 48 bytes (see RoomInstanceRecord).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct RoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t objectIndex = 0;
    int32_t id = 100001;
    int32_t creationCode = -1;
    float xscale = 1;
    float yscale = 1;
    float imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
    int32_t preCreationCode = -1;
};

struct RoomRecord {
    std::string name = "room";
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 60;
    bool persistent = false;
    int32_t creationCode = -1;
    int16_t version = 4;
    std::vector<RoomInstance> instances;
    // Written from record version 4; none gives a 0 offset.
    std::optional<std::vector<int32_t>> creationOrder;
};

// One slot per entry; an empty optional leaves the slot without a room.
Chunk& Rooms_AddChunk(DataFile& file, const std::vector<std::optional<RoomRecord>>& rooms);

} // namespace datafile
