#include "room/Room_Main.h"

#include <utility>

#include "platform/NameList.h"

int32_t g_RoomIndex = 0;

namespace {
CNameList s_roomNames;
}

const char* Room_GetName(int32_t index) { return s_roomNames.Get(index); }

void Room_SetNames(std::vector<std::string> names) { s_roomNames.Set(std::move(names)); }

CRoom* g_RunRoom = nullptr;
CInstance* Layer_ScriptInstance = nullptr;
CInstance* Camera_ScriptInstance = nullptr;
