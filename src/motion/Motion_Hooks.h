// The program's side that the motion planners call: the collision tests of
// a place. The planners are a service and take nothing from the program
// directly; it installs these at start-up. Until then every place is free.
#pragma once

#include <cstdint>

class CInstance;

struct MotionPlaceHooks {
    // Whether the instance at (x, y) meets an instance of the target.
    bool (*placeMeeting)(CInstance* self, int32_t target, float x, float y);
    // Whether the instance at (x, y) meets no solid instance.
    bool (*placeFree)(CInstance* self, float x, float y);
    // Whether the instance at (x, y) meets no instance of the target.
    bool (*placeEmpty)(CInstance* self, float x, float y, int32_t target);
};
void Motion_SetPlaceHooks(const MotionPlaceHooks& hooks);
const MotionPlaceHooks& Motion_GetPlaceHooks();
