// Dates: days since 1899-12-30 as reals, always derived from seconds since
// 1970 UTC (base/DateClock.h breaks them down and rebuilds them).
#include "function/Function_Date.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cwchar>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_Shared.h"

namespace {

// Days from 1899-12-30 to 1970-01-01. Both conversions below use it, so second 0 of 1970 sits at
// date 25569.
constexpr double kEpochDays = 25569;
constexpr double kDaySeconds = 86400;

double DateFromSeconds(std::time_t t) { return (double(t) + 0.5) / kDaySeconds + kEpochDays; }

// The int64 cast drops the fraction toward zero, which is what removes the half second that
// DateFromSeconds put in.
std::time_t SecondsFromDate(double date) { return std::time_t(int64_t((date - kEpochDays) * kDaySeconds)); }

// Returns false when Date_Breakdown fails, and each caller then picks its own fallback. The parts
// come out in local time or UTC, as the process-wide setting says.
bool BreakdownArg(const RValue* args, int32_t n, std::tm* parts) { return Date_Breakdown(SecondsFromDate(Arg_GetReal(args, n)), parts); }

// 2024 and 2000 are leap years, 1900 is not: it divides by 100 but not by 400.
bool IsLeap(int32_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

// The month is one-based and must be 1 to 12, because it indexes the table unchecked. Callers test
// it first or take it from a breakdown.
int32_t DaysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Seconds since 1 January 00:00 of the same year, with a one-based month and day. A negative year
// gives 0.
int64_t SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (year < 0) return 0;
    int64_t days = 0;
    for (int32_t m = 1; m < month && m <= 12; ++m) days += DaysInMonth(year, m);
    // The final 86400 undoes the one-based day. For 1 March 2024 at 00:00 the loop sums 31 + 29 =
    // 60 days, the day adds one more and the subtraction removes it, leaving 5184000. The int64
    // casts keep the products out of 32-bit arithmetic.
    return int64_t(hour) * 3600 + int64_t(day) * 86400 + days * 86400 + int64_t(minute) * 60 + second - 86400;
}

// Turns the breakdown's year since 1900 and zero-based month into calendar numbers. A dayShift of
// 1 makes 1 January count as one full day, so a later division into days starts at 1 instead of 0.
int64_t SecondsIntoYear(const std::tm& parts, int32_t dayShift)
{
    return SecondsIntoYear(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday + dayShift, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Gives -1, 0 or 1. A NaN on either side is neither equal nor greater and so gives -1.
int32_t Compare(double a, double b) { return a == b ? 0 : a > b ? 1 : -1; }

// The date of the breakdown changed by `change`, or the fallback when there
// is no breakdown or the change cannot be made.
template <typename Change> void ChangeDate(RValue& result, const RValue* args, Change change)
{
    std::tm parts{};
    // The change runs only on a filled breakdown, because || stops at the first failure. A change
    // returns false to give up.
    if (!BreakdownArg(args, 0, &parts) || !change(parts)) return SetReal(result, -1);
    const std::time_t t = Date_Rebuild(&parts);
    // Any negative time counts as a failure, so a change that lands before 1970 also gives -1.
    SetReal(result, t < 0 ? -1 : DateFromSeconds(t));
}

// Checked before a 64-bit sum is narrowed into one of the int32 fields of std::tm.
bool FitsField(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A change the calendar field cannot hold fails, as one the rebuild cannot
// represent does.
template <int std::tm::*Field, int32_t Scale> void IncField(RValue& result, const RValue* args)
{
    const int64_t n = Arg_GetInt32(args, 1);
    ChangeDate(result, args, [n](std::tm& parts) {
        // The sum is made in 64 bits because n * Scale can leave the int32 range: 2147483647 weeks
        // is 15032385529 days, which FitsField then turns down, and the script gets -1.
        const int64_t changed = parts.*Field + n * Scale;
        if (!FitsField(changed)) return false;
        parts.*Field = int32_t(changed);
        return true;
    });
}

// A field of the breakdown plus `offset`, or -1.
template <int std::tm::*Field, int32_t Offset> void GetField(RValue& result, const RValue* args)
{
    // The offset turns the way std::tm counts into the script's numbers: tm_year 124 plus 1900 is
    // 2024, tm_mon 0 plus 1 is January.
    std::tm parts{};
    SetReal(result, BreakdownArg(args, 0, &parts) ? parts.*Field + Offset : -1);
}

// Whole units since the start of the year. The division is done on integers before the result
// becomes a real, so a started unit is dropped: 2 January 03:00 is 97200 seconds, or 27 hours. A
// failed breakdown gives 0 here, not the -1 of GetField.
template <int64_t Unit, int32_t DayShift> void OfYear(RValue& result, const RValue* args)
{
    std::tm parts{};
    SetReal(result, BreakdownArg(args, 0, &parts) ? double(SecondsIntoYear(parts, DayShift) / Unit) : 0);
}

// The factor is an argument, not a template parameter: clang before 18 takes
// no floating-point template parameters, and the fuzz targets build with it.
void Span(RValue& result, const RValue* args, double factor)
{
    // The absolute value makes the order of the two dates irrelevant. The fraction is kept: dates
    // 1.5 days apart give 36 with the hour factor 24.
    SetReal(result, std::fabs(Arg_GetReal(args, 0) - Arg_GetReal(args, 1)) * factor);
}

// A breakdown formatted with a wide conversion, as multibyte text.
std::string WideFormat(const std::tm& parts, const wchar_t* conversion)
{
    wchar_t wide[1024];
    // wcsftime returns 0 when the text does not fit, and the buffer contents are then unspecified,
    // so they are not read.
    if (std::wcsftime(wide, 1024, conversion, &parts) == 0) return "";
    char text[1024];
    // wcstombs writes no terminator when it fills its limit. One byte is held back for the zero
    // written below.
    const size_t n = std::wcstombs(text, wide, sizeof text - 1);
    // A character the current locale cannot convert gives size_t(-1), which has to be caught
    // before n is used as an index.
    if (n == size_t(-1)) return "";
    text[n] = '\0';
    return text;
}

std::string DateText(const std::tm& parts, char which)
{
    // Only the date form uses the narrow strftime; 'c' and any other letter go through WideFormat.
    if (which == 'x') {
        char text[1024];
        return std::strftime(text, sizeof text, "%x", &parts) != 0 ? text : "";
    }
    return WideFormat(parts, which == 'c' ? L"%c" : L"%X");
}

template <char Which> void DateString(RValue& result, const RValue* args)
{
    std::tm parts{};
    // The string returned by DateText lives until the end of this full expression, so its c_str()
    // is still valid while Value_SetStringCopy runs.
    Value_SetStringCopy(&result, BreakdownArg(args, 0, &parts) ? DateText(parts, Which).c_str() : "invalid time");
}

} // namespace

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, DateFromSeconds(Date_Now())); }

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The month is folded into the year here, as the rebuild would fold it:
    // month - 1 of the smallest int32 does not fit the month field.
    const int64_t months = std::max<int64_t>(0, int64_t(Arg_GetInt32(args, 0)) - 1900) * 12 + Arg_GetInt32(args, 1) - 1;
    // Rounds down, not toward zero, so the month left over is always 0 to 11. Year 1900 with month
    // 0 gives months = -1, hence years = -1 and month 11; a plain division would leave month -1.
    // Year 2024 with month 14 gives 1501, hence year 125 and month 1, February 2025.
    const int64_t years = months >= 0 ? months / 12 : (months - 11) / 12;
    std::tm parts{};
    parts.tm_mon = int32_t(months - years * 12);
    parts.tm_mday = Arg_GetInt32(args, 2);
    parts.tm_hour = Arg_GetInt32(args, 3);
    parts.tm_min = Arg_GetInt32(args, 4);
    parts.tm_sec = Arg_GetInt32(args, 5);
    // Starting at -1 sends a year that does not fit down the same error path as a failed rebuild.
    std::time_t t = -1;
    if (FitsField(years)) {
        parts.tm_year = int32_t(years);
        t = Date_Rebuild(&parts);
    }
    if (t == -1) {
        RaiseScriptError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetReal(result, DateFromSeconds(t));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t year = Arg_GetInt32(args, 0);
    const int32_t month = Arg_GetInt32(args, 1);
    const int32_t day = Arg_GetInt32(args, 2);
    const int32_t hour = Arg_GetInt32(args, 3);
    const int32_t minute = Arg_GetInt32(args, 4);
    const int32_t second = Arg_GetInt32(args, 5);
    // The month test must stay ahead of DaysInMonth, since && then keeps a bad month from indexing
    // its table. 29 February 2023 fails because 29 is more than 28.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 &&
                       minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    SetReal(result, valid ? 1 : 0);
}

// Year and month steps move the calendar field rather than adding a fixed number of days.
void F_DateIncYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_year, 1>(result, args); }
void F_DateIncMonth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_mon, 1>(result, args); }
// A week has no field of its own, so it is added as seven days.
void F_DateIncWeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_mday, 7>(result, args); }
void F_DateIncDay(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_mday, 1>(result, args); }
void F_DateIncHour(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_hour, 1>(result, args); }
void F_DateIncMinute(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_min, 1>(result, args); }
void F_DateIncSecond(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IncField<&std::tm::tm_sec, 1>(result, args); }

void F_DateGetYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_year, 1900>(result, args); }
void F_DateGetMonth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_mon, 1>(result, args); }
void F_DateGetDay(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_mday, 0>(result, args); }
void F_DateGetHour(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_hour, 0>(result, args); }
void F_DateGetMinute(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_min, 0>(result, args); }
void F_DateGetSecond(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_sec, 0>(result, args); }
// tm_wday counts from Sunday as 0 to Saturday as 6.
void F_DateGetWeekday(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetField<&std::tm::tm_wday, 0>(result, args); }

void F_DateGetWeek(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm parts{};
    // Divides the one-based day of the year by 7: 1 to 6 January give 0, 7 January gives 1.
    SetReal(result, BreakdownArg(args, 0, &parts) ? double(SecondsIntoYear(parts, 1) / 86400 / 7) : -1);
}

// The day is the one unit counted from 1; hour, minute and second of the year count from 0.
void F_DateGetDayOfYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { OfYear<86400, 1>(result, args); }
void F_DateGetHourOfYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { OfYear<3600, 0>(result, args); }
void F_DateGetMinuteOfYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { OfYear<60, 0>(result, args); }
void F_DateGetSecondOfYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { OfYear<1, 0>(result, args); }

// Uses an average year, so the result is fractional: 365.25 days apart gives about 1.
void F_DateYearSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 0.0027378507871321013); }
void F_DateMonthSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 0.03285420944558522); }
void F_DateWeekSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1.0 / 7.0); }
void F_DateDaySpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1.0); }
void F_DateHourSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 24.0); }
void F_DateMinuteSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 1440.0); }
void F_DateSecondSpan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Span(result, args, 86400.0); }

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetReal(result, Compare(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Works on the int32 readings of the date values without any breakdown, so the time zone
    // setting plays no part here.
    SetReal(result, Compare(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)));
}

// A date whose breakdown fails compares equal: no error, as the getters.
void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm a{};
    std::tm b{};
    if (!BreakdownArg(args, 0, &a) || !BreakdownArg(args, 1, &b)) return SetReal(result, 0);
    // Runs from 0 to 86399 and ignores the calendar day, so 08:00 on two different days compares
    // equal.
    auto secondsOfDay = [](const std::tm& t) { return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec; };
    SetReal(result, Compare(secondsOfDay(a), secondsOfDay(b)));
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Clears the time in the breakdown, so the result is midnight in the zone now set.
    ChangeDate(result, args, [](std::tm& parts) {
        parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
        return true;
    });
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm parts{};
    if (!BreakdownArg(args, 0, &parts)) return SetReal(result, -1);
    // Moves the time of day to 1 January 1970, a Thursday, hence weekday 4 and day 0 of the year.
    // Under UTC, 06:00 becomes second 21600, a date of about 25569.25.
    parts.tm_year = 70;
    parts.tm_mon = 0;
    parts.tm_mday = 1;
    parts.tm_wday = 4;
    parts.tm_yday = 0;
    SetReal(result, DateFromSeconds(Date_Rebuild(&parts)));
}

void F_DateDatetimeString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { DateString<'c'>(result, args); }
void F_DateDateString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { DateString<'x'>(result, args); }
void F_DateTimeString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { DateString<'X'>(result, args); }

void F_DateDaysInMonth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm parts{};
    SetReal(result, BreakdownArg(args, 0, &parts) ? DaysInMonth(parts.tm_year + 1900, parts.tm_mon + 1) : 0);
}

void F_DateDaysInYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm parts{};
    // A failed breakdown is treated as a common year and gives 365, where F_DateDaysInMonth gives
    // 0.
    SetReal(result, BreakdownArg(args, 0, &parts) && IsLeap(parts.tm_year + 1900) ? 366 : 365);
}

void F_DateLeapYear(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm parts{};
    SetReal(result, BreakdownArg(args, 0, &parts) && IsLeap(parts.tm_year + 1900) ? 1 : 0);
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm date{};
    std::tm today{};
    // Both sides are broken down under the same zone setting, so "today" follows local time or UTC
    // alike.
    if (!BreakdownArg(args, 0, &date) || !Date_Breakdown(Date_Now(), &today)) return SetReal(result, 0);
    SetReal(result, date.tm_year == today.tm_year && date.tm_mon == today.tm_mon && date.tm_yday == today.tm_yday ? 1 : 0);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Any non-zero argument selects UTC. Stored date values do not change, only how later calls
    // break them down and rebuild them.
    Date_SetUtc(Arg_GetInt32(args, 0) != 0);
    SetReal(result, 0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, Date_IsUtc() ? 1 : 0); }
