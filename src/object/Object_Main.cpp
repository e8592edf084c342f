#include "object/Object_Main.h"

#include <utility>

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = 0;

namespace {
std::vector<std::string> s_objectNames;
}

const char* Object_GetName(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_objectNames.size()) return "<undefined>";
    return s_objectNames[static_cast<size_t>(index)].c_str();
}

void Object_SetNames(std::vector<std::string> names) { s_objectNames = std::move(names); }
