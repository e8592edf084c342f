#include "function/Function_Date.h"

namespace {
DateClockSource s_clock = nullptr;
}

std::tm Date_CurrentTm()
{
    const std::time_t now = s_clock != nullptr ? s_clock() : std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

void Date_SetClockSource(DateClockSource source) { s_clock = source; }
