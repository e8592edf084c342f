// The miscellaneous group's registration: the flex-panel built-ins first,
// then the family's 115 names in their fixed order (112 under a store
// platform).
#include "function/Function_Misc.h"

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/vm/VM_Exec.h"
#include "function/Function_GC.h"
#include "function/Function_Math.h"
#include "function/Function_Date.h"
#include "function/Function_Event.h"
#include "function/Function_Misc_Debug.h"
#include "function/Function_Misc_Extension.h"
#include "function/Function_Misc_Gif.h"
#include "function/Function_Misc_Variable.h"
#include "function/Function_Clone.h"
#include "function/Function_Platform.h"
#include "function/Function_Shared.h"
#include "function/Function_File_Json.h"
#include "option/Option_Main.h"
#include "platform/Timing.h"
#include "uilayer/FlexPanel_Functions.h"

namespace {

// The game speed: frames per second (type 0) or microseconds per frame.
void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Both getter and setter work on the one g_GameTiming, which holds the speed as frames per
    // second; the other unit is worked out on each call.
    const double fps = Timing_GetFPS(&g_GameTiming);
    // At 60 frames per second type 0 gives 60 and any other type gives 1000000 / 60, about
    // 16666.67 microseconds.
    Result_SetReal(result, Arg_GetInt32(args, 0) == 0 ? fps : 1000000 / fps);
}

// The inverse of F_GameGetSpeed: a type 1 value is turned into frames per second before it is
// stored, so the timing code sees a single unit. The checks run in a fixed order, negative first,
// then zero, then the type, and each ends the call.
void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double value = Arg_GetReal(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    // A negative value raises before anything is stored, so the former speed stays in force.
    if (value < 0) return RaiseScriptError("game_set_speed() - game time can't run backwards");
    // Zero is handled before the type is looked at. It stores 0 for either unit, and it keeps the
    // division for type 1 from ever seeing a zero divisor.
    if (value == 0) return Timing_SetFPS(&g_GameTiming, 0);
    if (type == 0) return Timing_SetFPS(&g_GameTiming, value);
    // A value of 20000 microseconds becomes 1000000 / 20000 = 50 frames per second. A type other
    // than 0 or 1 matches neither test and leaves the speed as it was.
    if (type == 1) Timing_SetFPS(&g_GameTiming, 1000000 / value);
}

// There is no native window message queue to post to: the call is accepted
// and does nothing.
void F_WindowPostMessage(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// Each row gives the script name, the handler and the argument count. The tables are separate so
// that Misc_InitFunctions can leave the external group out while the order of the others stays the
// same.
const BuiltinRow kEventBuiltins[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

// Not registered under a store platform.
const BuiltinRow kExternalBuiltins[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
};

// Several names share one handler: variable_instance_get, variable_struct_get and struct_get all
// run F_VariableStructGet, and the exists, set, get_names and names_count rows are tripled the
// same way. A change to such a handler therefore shows under all three names, while the _pre,
// _post and _from_hash variants have handlers of their own. A count of -1 goes with handlers such
// as F_ShowDebugMessage, F_ShowDebugOverlay and F_GifOpen, which look at argc themselves and
// accept optional arguments; a row with a fixed count may have a handler that never checks argc,
// as F_GameSetSpeed does not, so the two must be changed together.
const BuiltinRow kMiscBuiltins[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"window_post_message", F_WindowPostMessage, 1},
    {"show_debug_message", F_ShowDebugMessage, -1},
    {"show_debug_message_ext", F_ShowDebugMessageExt, 2},
    {"show_debug_overlay", F_ShowDebugOverlay, -1},
    {"is_debug_overlay_open", F_IsDebugOverlayOpen, 0},
    {"show_debug_log", F_ShowDebugLog, 1},
    {"debug_event", F_DebugEvent, -1},
    {"debug_get_callstack", F_DebugGetCallstack, 0},
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableStructExists, 2},
    {"variable_instance_get", F_VariableStructGet, 2},
    {"variable_instance_set", F_VariableStructSet, 3},
    {"variable_instance_get_names", F_VariableStructGetNames, 1},
    {"variable_instance_names_count", F_VariableStructNamesCount, 1},
    {"variable_struct_exists", F_VariableStructExists, 2},
    {"variable_struct_get", F_VariableStructGet, 2},
    {"variable_struct_set", F_VariableStructSet, 3},
    {"variable_struct_set_pre", F_VariableStructSetPre, 3},
    {"variable_struct_set_post", F_VariableStructSetPost, 3},
    {"variable_struct_get_names", F_VariableStructGetNames, 1},
    {"variable_struct_names_count", F_VariableStructNamesCount, 1},
    {"variable_struct_remove", F_VariableStructRemove, 2},
    {"variable_clone", F_VariableClone, -1},
    {"variable_get_hash", F_VariableGetHash, 1},
    {"struct_exists", F_VariableStructExists, 2},
    {"struct_exists_from_hash", F_StructExistsFromHash, 2},
    {"struct_get", F_VariableStructGet, 2},
    {"struct_get_from_hash", F_StructGetFromHash, 2},
    {"struct_set", F_VariableStructSet, 3},
    {"struct_set_from_hash", F_StructSetFromHash, 3},
    {"struct_get_names", F_VariableStructGetNames, 1},
    {"struct_names_count", F_VariableStructNamesCount, 1},
    {"struct_remove", F_VariableStructRemove, 2},
    {"struct_remove_from_hash", F_StructRemoveFromHash, 2},
    {"struct_foreach", F_StructForeach, 2},
    {"static_get", F_StaticGet, 1},
    {"static_set", F_StaticSet, 2},
    {"gc_collect", F_GCCollect, 0},
    {"gc_enable", F_GCEnable, 1},
    {"gc_is_enabled", F_GCIsEnabled, 0},
    {"gc_get_stats", F_GCGetStats, 0},
    {"gc_target_frame_time", F_GCTargetFrameTime, 1},
    {"gc_get_target_frame_time", F_GCGetTargetFrameTime, 1},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDatetimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 2},
    {"extension_exists", F_ExtensionExists, 1},
    {"extension_get_version", F_ExtensionGetVersion, 1},
    {"extension_get_options", F_ExtensionGetOptions, 1},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
};

} // namespace

// Runs the registrations in sequence: flex panel, events, externals, then the large table. With
// the externals the three tables add 5 + 3 + 107 = 115 names. A new row in the middle of a table
// shifts the position of every row after it.
void Misc_InitFunctions()
{
    // The flex-panel code receives the JSON parser as a function pointer, so the link between the
    // two is made here.
    FlexPanel_InitFunctions(Json_ParseText);
    Function_AddRows(kEventBuiltins);
    // The mode is read once, at this moment, so g_StorePlatformMode has to hold its final value
    // before this function runs; changing it later neither adds nor removes the external names.
    if (!g_StorePlatformMode) Function_AddRows(kExternalBuiltins);
    Function_AddRows(kMiscBuiltins);
}
