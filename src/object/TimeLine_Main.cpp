#include "object/TimeLine_Main.h"

#include <utility>

namespace {
std::vector<std::string> s_timeLineNames;
}

const char* TimeLine_GetName(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_timeLineNames.size()) return "<undefined>";
    return s_timeLineNames[static_cast<size_t>(index)].c_str();
}

void TimeLine_SetNames(std::vector<std::string> names) { s_timeLineNames = std::move(names); }
