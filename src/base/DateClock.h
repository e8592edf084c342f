// The process's clock and calendar setting: seconds since 1970 UTC from the
// system clock (or a replacement), broken down into calendar fields and
// rebuilt in local time (the default, from TZ) or UTC.
//
// glibc breaks down and rebuilds times before 1970, but the engine's dates
// refuse them: a negative time is a failed breakdown and a failed rebuild
// (-1), so scripts see the same failures on every platform.
#pragma once

#include <ctime>

// Seconds since the epoch, from the clock source when one is set.
std::time_t Date_Now();
// A replacement for the clock's seconds since the epoch; null restores it.
using DateClockSource = std::time_t (*)();
void Date_SetClockSource(DateClockSource source);
// The one process-wide setting: UTC (true) or local time.
void Date_SetUtc(bool utc);
bool Date_IsUtc();
// The calendar fields of t; false for a time before 1970 or one the C
// library cannot break down.
bool Date_Breakdown(std::time_t t, std::tm* parts);
// The seconds of the calendar fields (daylight saving worked out); -1 for a
// time before 1970.
std::time_t Date_Rebuild(std::tm* parts);
// The calendar fields of now, in local time or UTC as the setting says.
std::tm Date_CurrentTm();
