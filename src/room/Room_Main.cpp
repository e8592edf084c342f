#include "room/Room_Main.h"

#include <utility>

int32_t g_RoomIndex = 0;

namespace {
std::vector<std::string> s_roomNames;
}

const char* Room_GetName(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_roomNames.size()) return "<undefined>";
    return s_roomNames[static_cast<size_t>(index)].c_str();
}

void Room_SetNames(std::vector<std::string> names) { s_roomNames = std::move(names); }
