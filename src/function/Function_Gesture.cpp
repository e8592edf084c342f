/*
 * Lets scripts set and read the gesture thresholds, all held in the one object that
 * Gesture_Settings() returns. Templates over a pointer to member produce a handler per field:
 * times are converted between seconds and microseconds, floats pass through, and the tap count
 * switch has its own pair. Gesture_InitFunctions hands the whole table to Function_AddRows.
 */
#include "function/Function_Gesture.h"

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "io/IO_Gesture.h"

namespace {

// Times are set and read in seconds and kept in whole microseconds.
template <int64_t GestureSettings::*kField> void F_SetTime(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The cast drops the fraction: 0.25 is stored as 250000, and 0.0000019 as 1.
    Gesture_Settings().*kField = int64_t(Arg_GetReal(args, 0) * 1000000.0);
}

template <int64_t GestureSettings::*kField> void F_GetTime(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, double(Gesture_Settings().*kField) / 1000000.0);
}

template <float GestureSettings::*kField> void F_SetFloat(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Gesture_Settings().*kField = Arg_GetFloat(args, 0);
}

template <float GestureSettings::*kField> void F_GetFloat(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, Gesture_Settings().*kField);
}

void F_SetTapCount(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Gesture_Settings().tapCount = Arg_GetBool(args, 0); }

void F_GetTapCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The switch is set as a bool but read back as the number 1 or 0.
    Result_SetReal(result, Gesture_Settings().tapCount ? 1.0 : 0.0);
}

using S = GestureSettings;

// The last column is the argument count, 1 for setters and 0 for getters. A new field needs a row
// of each, and the member's type picks the template: an int64_t field does not compile with
// F_SetFloat.
const BuiltinRow kGestureBuiltins[] = {
    {"gesture_drag_time", F_SetTime<&S::dragTime>, 1},
    {"gesture_drag_distance", F_SetFloat<&S::dragDistance>, 1},
    {"gesture_flick_speed", F_SetFloat<&S::flickSpeed>, 1},
    {"gesture_double_tap_time", F_SetTime<&S::doubleTapTime>, 1},
    {"gesture_double_tap_distance", F_SetFloat<&S::doubleTapDistance>, 1},
    {"gesture_pinch_distance", F_SetFloat<&S::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", F_SetFloat<&S::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", F_SetFloat<&S::pinchAngleAway>, 1},
    {"gesture_rotate_time", F_SetTime<&S::rotateTime>, 1},
    {"gesture_rotate_angle", F_SetFloat<&S::rotateAngle>, 1},
    {"gesture_tap_count", F_SetTapCount, 1},
    {"gesture_get_drag_time", F_GetTime<&S::dragTime>, 0},
    {"gesture_get_drag_distance", F_GetFloat<&S::dragDistance>, 0},
    {"gesture_get_flick_speed", F_GetFloat<&S::flickSpeed>, 0},
    {"gesture_get_double_tap_time", F_GetTime<&S::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", F_GetFloat<&S::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", F_GetFloat<&S::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", F_GetFloat<&S::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", F_GetFloat<&S::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", F_GetTime<&S::rotateTime>, 0},
    {"gesture_get_rotate_angle", F_GetFloat<&S::rotateAngle>, 0},
    {"gesture_get_tap_count", F_GetTapCount, 0},
};

} // namespace

void Gesture_InitFunctions() { Function_AddRows(kGestureBuiltins); }
