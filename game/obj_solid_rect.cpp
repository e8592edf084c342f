// obj_solid_rect: a solid platform moving back and forth or round a circle,
// carrying the player standing on it and pushing the one it runs into.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Types 0 and 1: along one axis, clamped to the path's ends.
void MoveBackAndForth(CInstance* self, const NameSlotRecord& axis, const NameSlotRecord& start)
{
    // move_dir is 1 or -1 and gives the step its sign. The position is read back after this
    // addition, so the end tests see the new place.
    Add(self, axis, Real(self, var::move_speed) * Real(self, var::move_dir));
    const double at = Real(self, axis), centre = Real(self, start), distance = Real(self, var::move_distance);
    // The direction is set outright, not flipped, so a platform resting exactly on an end still
    // turns inward. With start 100, distance 150 and speed 2, 249 becomes 251, is pulled back to
    // 250, and the next step goes to 248.
    if (GreaterEqual(at, centre + distance)) {
        Set(self, axis, centre + distance);
        Set(self, var::move_dir, -1);
    } else if (LessEqual(at, centre - distance)) {
        Set(self, axis, centre - distance);
        Set(self, var::move_dir, 1);
    }
}

// Works out the place afresh from centre, radius and angle, so rounding does not build up lap
// after lap. y grows downward: angle 90 with radius 100 lands 100 above the centre.
void PlaceOnCircle(CInstance* self, CInstance* other)
{
    const Value radius = Get(self, var::circle_radius), angle = Get(self, var::circle_angle);
    Set(self, var::x, Real(self, var::circle_center_x) + Call(self, other, fn::lengthdir_x, {radius, angle}).Real());
    Set(self, var::y, Real(self, var::circle_center_y) + Call(self, other, fn::lengthdir_y, {radius, angle}).Real());
}

void MoveRound(CInstance* self, CInstance* other)
{
    Add(self, var::circle_angle, Real(self, var::circle_angle_spd));
    const double angle = Real(self, var::circle_angle);
    // Brings the angle back into one turn for either direction: 359 + 2 becomes 1, and 1 - 2
    // becomes 359. One correction is enough while a step is smaller than a full turn.
    if (GreaterEqual(angle, 360)) Add(self, var::circle_angle, -360);
    if (Less(Real(self, var::circle_angle), 0)) Add(self, var::circle_angle, 360);
    PlaceOnCircle(self, other);
}

// Runs to and fro over the half circle that begins at circle_start_angle. The speed's sign is
// rebuilt from its magnitude at both ends: with start 0 and speed 2 it is -2 from 180 and 2 again
// from 0.
void Swing(CInstance* self, CInstance* other)
{
    Add(self, var::circle_angle, Real(self, var::circle_angle_spd));
    const double angle = Real(self, var::circle_angle), start = Real(self, var::circle_start_angle);
    const Value speed = Call(self, other, fn::abs, {Get(self, var::circle_angle_spd)});
    if (GreaterEqual(angle, start + 180)) {
        Set(self, var::circle_angle, start + 180);
        Set(self, var::circle_angle_spd, -speed.Real());
    } else if (LessEqual(angle, start)) {
        Set(self, var::circle_angle, start);
        Set(self, var::circle_angle_spd, speed);
    }
    PlaceOnCircle(self, other);
}

// Moves the platform along one axis by delta, then carries or pushes the
// player: a push puts the player's near edge at the platform's far edge.
void MoveAxis(CInstance* self, CInstance* other, const Value& player, bool onTop, double delta, const NameSlotRecord& axis,
              const NameSlotRecord& low, const NameSlotRecord& high)
{
    if (Equal(delta, 0)) return;
    Add(self, axis, delta);
    if (onTop) {
        SetOn(player, axis, GetOn(player, axis, self, other).Real() + delta);
        return;
    }
    // The platform has already moved on this axis, so contact is tested at its new place.
    if (!Call(self, other, fn::place_meeting, {Get(self, var::x), Get(self, var::y), player}).Truth()) return;
    const double at = GetOn(player, axis, self, other).Real();
    // The shift is the overlap of the two boxes, so it holds wherever the player's origin lies.
    // Moving right with the platform's right edge at 200, the player's left edge at 195 and x at
    // 210, x becomes 215.
    if (Greater(delta, 0)) SetOn(player, axis, at + (Real(self, high) - GetOn(player, low, self, other).Real()));
    else SetOn(player, axis, at - (GetOn(player, high, self, other).Real() - Real(self, low)));
}

} // namespace

void SolidRect_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_solid_rect_Create_0", 1);
    Set(self, var::move_type, 0);
    Set(self, var::player_obj, obj::player);
    Set(self, var::move_speed, 2);
    Set(self, var::start_x, Get(self, var::x));
    Set(self, var::start_y, Get(self, var::y));
    Set(self, var::move_dir, 1);
    Set(self, var::move_distance, 150);
    Set(self, var::circle_center_x, Get(self, var::x));
    Set(self, var::circle_center_y, Get(self, var::y));
    Set(self, var::circle_radius, 100);
    Set(self, var::circle_angle, 0);
    Set(self, var::circle_angle_spd, 2);
    Set(self, var::circle_start_angle, 0);
}

void SolidRect_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_solid_rect_Step_0", 1);
    const Value oldX = Get(self, var::x), oldY = Get(self, var::y);
    frame.Line(3);
    const double type = Real(self, var::move_type);
    if (Equal(type, 0)) MoveBackAndForth(self, var::x, var::start_x);
    else if (Equal(type, 1)) MoveBackAndForth(self, var::y, var::start_y);
    else if (Equal(type, 2)) MoveRound(self, other);
    else if (Equal(type, 3)) Swing(self, other);
    frame.Line(30);
    const double dx = Real(self, var::x) - oldX.Real(), dy = Real(self, var::y) - oldY.Real();
    // The move is undone here and replayed one axis at a time, because standing has to be judged
    // from where the platform was before it moved.
    Set(self, var::x, oldX);
    Set(self, var::y, oldY);
    const Value player = Get(self, var::player_obj);
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) {
        Add(self, var::x, dx);
        Add(self, var::y, dy);
        return;
    }
    frame.Line(40);
    const double top = Real(self, var::bbox_top), left = Real(self, var::bbox_left), right = Real(self, var::bbox_right);
    // Tested one pixel higher, since a player resting on the platform does not overlap it. The
    // feet may be at most one pixel below the top, which keeps a player touching the side from
    // counting as a rider.
    const bool onTop = Call(self, other, fn::place_meeting, {Get(self, var::x), Real(self, var::y) - 1, player}).Truth() &&
                       LessEqual(GetOn(player, var::bbox_bottom, self, other).Real(), top + 1) &&
                       Greater(GetOn(player, var::bbox_right, self, other).Real(), left) &&
                       Less(GetOn(player, var::bbox_left, self, other).Real(), right);
    MoveAxis(self, other, player, onTop, dx, var::x, var::bbox_left, var::bbox_right);
    MoveAxis(self, other, player, onTop, dy, var::y, var::bbox_top, var::bbox_bottom);
}

} // namespace wendrake
