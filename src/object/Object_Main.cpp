#include "object/Object_Main.h"

#include <utility>

#include "platform/NameList.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = 0;

namespace {
CNameList s_objectNames;
}

const char* Object_GetName(int32_t index) { return s_objectNames.Get(index); }

void Object_SetNames(std::vector<std::string> names) { s_objectNames.Set(std::move(names)); }
