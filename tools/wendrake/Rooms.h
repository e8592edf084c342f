// The rooms of the game, read from their text files (format in Rooms.cpp).
#pragma once

#include "datafile/Rooms.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

// 11 the opening, 12 the menu, 0 the first level, 1 and 2 act two, 3 to 6
// act three, 7 the curse banner, 8 the boss, 9 and 10 the endings.
inline constexpr int32_t kRoomCount = 13;
inline constexpr int32_t kOpeningRoom = 11;

// Every room 0 to 12, with the last instance id placed.
std::vector<std::optional<datafile::RoomRecord>> Rooms_Read(const std::string& folder, const ObjectTable& objects, uint32_t* lastId);

// A tile map's cells as the layer record packs them: literal runs of at
// most 127 cells.
std::vector<uint8_t> Rooms_PackCells(const std::vector<uint32_t>& cells);

} // namespace wendrakegen
