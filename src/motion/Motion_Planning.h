// Step-wise motion of an instance toward a goal: straight (linear), or
// turning left and right in fixed steps around what blocks it (potential
// field). The step forms move the instance now; the path forms walk the
// whole way from its position into a path and put it back as it was.
//
// A target of MOTION_ANY_SOLID (the forms without an object) tests places
// with place_empty when check all is set, else with place_free; any other
// target is the object a place must not meet.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

inline constexpr int32_t MOTION_ANY_SOLID = -3;
// The speed of every point the planners and the grid search write.
inline constexpr float MOTION_POINT_SPEED = 100;

struct PotentialSettings {
    float maxRotation = 30;
    float rotationStep = 10;
    float ahead = 3;
    bool onSpot = true;
};

// Degrees with y growing downwards, 0 for the same point.
float Motion_PointDirection(float x1, float y1, float x2, float y2);

bool Motion_LinearStep(CInstance* self, float x, float y, float step, int32_t target, bool checkAll);
bool Motion_LinearPath(CInstance* self, CPath* path, float xgoal, float ygoal, float step, int32_t target, bool checkAll);
bool Motion_PotentialStep(CInstance* self, float x, float y, float step, int32_t target, bool checkAll);
bool Motion_PotentialPath(CInstance* self, CPath* path, float xgoal, float ygoal, float step, float factor, int32_t target, bool checkAll);
bool Motion_PotentialTryDirection(float direction, CInstance* self, float step, int32_t target, bool checkAll);
// Each number at least 1.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
