#include "object/TimeLine_Main.h"

#include <utility>

#include "platform/NameList.h"

namespace {
CNameList s_timeLineNames;
}

const char* TimeLine_GetName(int32_t index) { return s_timeLineNames.Get(index); }

void TimeLine_SetNames(std::vector<std::string> names) { s_timeLineNames.Set(std::move(names)); }
void Run_TimelineStep() {}
