// The handlers of the game built-ins that live beside Function_Game.cpp:
// the collision queries and moves (Function_Game_Collision.cpp) and the
// motion built-ins (Function_Game_Motion.cpp). Game_InitFunctions registers
// them in its table.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Pointers to these two classes are all the declarations below need, so forward declarations do; a
// source that reaches into an instance, as the motion handlers do, has to include
// object/Instance.h itself.
class CDS_List;
class CInstance;

// The circle and ellipse queries over a target value (a number, an
// instance or object ref, a tile-map ref, or an array of them): the first
// hit as a ref (noone when none), or every hit into the ds_list with the
// count as the result.
void Collision_TestTargetShape(CInstance* self, float x1, float y1, float x2, float y2, const RValue* target, bool precise, bool notSelf,
                               RValue* result);
// The precise, notSelf and ordered flags are all plain bools, and the first two sit side by side,
// so swapped arguments compile without a warning; check the order at the call. The leading seven
// parameters match the single-hit query above.
void Collision_TestTargetShapeList(CInstance* self, float x1, float y1, float x2, float y2, const RValue* target, bool precise, bool notSelf,
                                   CDS_List* destination, bool ordered, RValue* result);
// The payload of the ref of the first thing self would meet at (x, y): an
// instance or a tile map; -1 for nothing.
int64_t Collision_PlaceTarget(CInstance* self, float x, float y, const RValue* target);


// The handlers from here down share one signature, so that pointers to them fit the same table
// column; a changed parameter list would no longer match it. The value for the script goes out
// through result, args holds the script's arguments from index 0, and argc is their count. A
// handler with nothing to return, such as the motion setters, leaves result untouched.
void F_CollisionPoint(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionPointList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionLine(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionLineList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionCircle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionEllipse(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePosition(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePositionList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePlace(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstancePlaceList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PlaceFree(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionEmpty(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PositionChange(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PlaceSnapped(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DistanceToPoint(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointInCircle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointInRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointInTriangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RectangleInRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RectangleInCircle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RectangleInTriangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveContactAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveContactSolid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveOutsideAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveOutsideSolid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveBounceAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveBounceSolid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes the direction as argument 0 and the speed as argument 1, and raises a script error when
// self is not an instance.
void F_MotionSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MotionAdd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveTowardsPoint(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Reads both snap sizes as whole numbers, so a fractional grid size can't be expressed.
void F_MoveSnap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments 0 and 1 choose the horizontal and vertical axis, and argument 2 is the margin applied
// to both. Without a running room it does nothing.
void F_MoveWrap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments 0 and 1 are the horizontal and vertical snap. It gives no sign of failure: when no
// free place turns up, the instance stays where it was.
void F_MoveRandom(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Argument 0 is the path, 1 a float, 2 a whole number and 3 a flag that is inverted before it
// reaches StartPath.
void F_PathStart(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes no arguments; it goes through the same StartPath call as path_start, with -1 in place of a
// path.
void F_PathEnd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The motion-planning grid built-ins (Function_Game_Grid.cpp).
void F_MpGridCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridClearAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridClearCell(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridClearRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridAddCell(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridGetCell(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridAddRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridAddInstances(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridPath(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridDraw(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridToDsGrid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The linear and potential-field planners (Function_Game_Motion.cpp).
void F_MpLinearStep(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Argument 0 is the path to write, 1 to 3 are floats for the planner and 4 is the check-all flag.
// The result is 1 or 0 as a number.
void F_MpLinearPath(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Argument 3 is a target here, where the version without Object reads the check-all flag from the
// same position.
void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Argument 4 carries the target; the path and the three floats come before it, as in
// F_MpLinearPath.
void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Reads three floats and a flag, and uses neither self nor other.
void F_MpPotentialSettings(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Has the argument layout of F_MpLinearStep: x, y, step, then the check-all flag.
void F_MpPotentialStep(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes one float more than the linear path does, at argument 4, which moves the check-all flag to
// argument 5.
void F_MpPotentialPath(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The extra float at argument 4 puts the target at argument 5, not 4 as in F_MpLinearPathObject.
void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
