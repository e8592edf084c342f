// Dates: the part the built-in variables read.
//
// Least form until the date built-ins exist: the current local date and
// time, from a clock that tests can replace.
#pragma once

#include <ctime>

// Seconds, minutes, hours, day of month, month 0..11, years since 1900 and
// weekday 0 (Sunday)..6 of now, in local time.
std::tm Date_CurrentTm();
// A replacement for the clock's seconds since the epoch; null restores it.
using DateClockSource = std::time_t (*)();
void Date_SetClockSource(DateClockSource source);
