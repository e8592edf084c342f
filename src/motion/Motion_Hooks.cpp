/*
 * Keeps one table of collision tests for the planners, filled from the start with defaults that
 * report no collision until the setter replaces it whole.
 */
#include "motion/Motion_Hooks.h"

namespace {

bool NeverMeets(CInstance*, int32_t, float, float) { return false; }
bool AlwaysFree(CInstance*, float, float) { return true; }
bool AlwaysEmpty(CInstance*, float, float, int32_t) { return true; }

MotionPlaceHooks s_placeHooks = {&NeverMeets, &AlwaysFree, &AlwaysEmpty};

} // namespace

void Motion_SetPlaceHooks(const MotionPlaceHooks& hooks) { s_placeHooks = hooks; }

const MotionPlaceHooks& Motion_GetPlaceHooks() { return s_placeHooks; }
