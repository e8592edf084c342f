// Parts of the small games that tests and benchmark games write: a room
// holding one instance, a sprite of one flat frame.
#pragma once

#include <cstdint>
#include <vector>

#include "common/PngEncode.h"
#include "datafile/DataFile.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"

// The ROOM chunk: one room of width x height holding one instance of object 0.
inline void AddOneInstanceRoom(datafile::DataFile& file, int32_t width, int32_t height)
{
    datafile::RoomRecord room;
    room.width = width;
    room.height = height;
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
}

// The sprite as one side x side frame of one colour on an embedded page,
// its box the whole frame.
inline void AddSquareSprite(datafile::DataFile& file, datafile::SpriteRecord sprite, int32_t side, uint32_t colour)
{
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = int16_t(side);
    frame.targetWidth = frame.targetHeight = int16_t(side);
    frame.boundingWidth = frame.boundingHeight = int16_t(side);
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(side, side, colour), side, side, 0}});
    sprite.width = sprite.height = side;
    sprite.bboxRight = sprite.bboxBottom = side - 1;
    sprite.frames = {0};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
}
