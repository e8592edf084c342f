// The ROOM chunk: room records with their views and instance placements.
//
// Body: u32 room count, one u32 offset per room (0 for an empty slot). A
// record (100 bytes): name, caption, width, height, speed, persistent, 8
// unread bytes, creation code, u16 flags, i16 record version, then the
// offsets of the background, view, instance and tile lists (each u32 count
// and entry offsets), the creation order (u32 count and the ids), the
// physics words at 60 and 80..88, and the offsets of the layer list and of
// the sequence list (u32 count and the indices). View records are 14 words,
// instance records 48 bytes (see RoomInstanceRecord). The writer puts what
// it is given whatever the version: the reader decides what it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/RoomLayers.h"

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

struct RoomView {
    bool visible = false;
    int32_t x = 0, y = 0, width = 640, height = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;
    int32_t object = -1;
};

struct RoomPhysics {
    bool enabled = false;
    float gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0.1f;
};

struct RoomRecord {
    std::string name = "room";
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 60;
    bool persistent = false;
    int32_t creationCode = -1;
    int16_t version = 4;
    uint16_t flags = 0; // bit 0 views enabled, 1 clear viewport, 2 keep display buffer
    std::vector<RoomView> views = std::vector<RoomView>(8);
    std::vector<RoomInstance> instances;
    // None gives a 0 offset.
    std::optional<std::vector<int32_t>> creationOrder;
    RoomPhysics physics;
    // The layer list (of `layers`) when set; none gives a 0 offset.
    bool layerList = false;
    std::vector<LayerRecord> layers;
    std::optional<std::vector<int32_t>> sequences;
    // Entries of the lists that must stay empty (each a bare 4-byte record).
    uint32_t backgroundCount = 0;
    uint32_t tileCount = 0;
};

// One slot per entry; an empty optional leaves the slot without a room.
Chunk& Rooms_AddChunk(DataFile& file, const std::vector<std::optional<RoomRecord>>& rooms);

} // namespace datafile
