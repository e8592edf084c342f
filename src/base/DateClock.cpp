/*
 * Reads seconds from a replaceable clock and turns them into calendar fields and back; one shared
 * flag picks UTC or local time for the conversions.
 */
#include "base/DateClock.h"

namespace {

DateClockSource s_clock = nullptr;
bool s_utc = false;

} // namespace

std::time_t Date_Now() { return s_clock != nullptr ? s_clock() : std::time(nullptr); }

void Date_SetClockSource(DateClockSource source) { s_clock = source; }

void Date_SetUtc(bool utc) { s_utc = utc; }

bool Date_IsUtc() { return s_utc; }

bool Date_Breakdown(std::time_t t, std::tm* parts)
{
    if (t < 0) return false;
    return (s_utc ? gmtime_r(&t, parts) : localtime_r(&t, parts)) != nullptr;
}

// Fields out of range are normalised in place, so the caller's struct may change as well.
std::time_t Date_Rebuild(std::tm* parts)
{
    parts->tm_isdst = -1;
    const std::time_t t = s_utc ? timegm(parts) : std::mktime(parts);
    return t < 0 ? -1 : t;
}

std::tm Date_CurrentTm()
{
    std::tm parts{};
    const std::time_t now = Date_Now();
    if (s_utc) gmtime_r(&now, &parts);
    else localtime_r(&now, &parts);
    return parts;
}
