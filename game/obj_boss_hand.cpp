// obj_boss_hand: one of the boss's two hands. It walks the pattern the boss
// gives it forever: glides to each step's point at the step's speed plus
// the boss's lost 10-point steps, stays there for the step's wait, moves
// on. It is a moving platform: it carries the player standing on it and
// shoves the player it runs into; it hurts nobody.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// This step's move toward pattern[current_step]; on arrival the move ends
// on the point, the wait starts and the next step is taken, wrapping.
void Travel(CInstance* self, CInstance* other, const Value& pattern)
{
    const Value step = Element(pattern, int32_t(Real(self, var::current_step)));
    const Value tx = GetOn(step, var::x, self, other), ty = GetOn(step, var::y, self, other);
    double bonus = 0;
    const Value boss = Call(self, other, fn::instance_find, {obj::boss, 0});
    if (Call(self, other, fn::instance_exists, {boss}).Truth()) bonus = GetOn(boss, var::hp_thresholds_passed, self, other).Real();
    const double speed = GetOn(step, var::spd, self, other).Real() + bonus;
    const Value x = Get(self, var::x), y = Get(self, var::y);
    const double distance = Call(self, other, fn::point_distance, {x, y, tx, ty}).Real();
    const Value direction = Call(self, other, fn::point_direction, {x, y, tx, ty});
    const bool arrives = LessEqual(distance, speed);
    const double length = arrives ? distance : speed;
    Set(self, var::hsp, Call(self, other, fn::lengthdir_x, {length, direction}));
    Set(self, var::vsp, Call(self, other, fn::lengthdir_y, {length, direction}));
    if (arrives) {
        Set(self, var::wait_timer, GetOn(step, var::wait, self, other));
        Add(self, var::current_step, 1);
        if (GreaterEqual(Real(self, var::current_step), Call(self, other, fn::array_length, {pattern}).Real())) Set(self, var::current_step, 0);
    }
    const double hsp = Real(self, var::hsp);
    if (Less(hsp, 0)) Set(self, var::image_xscale, -1);
    if (Greater(hsp, 0)) Set(self, var::image_xscale, 1);
}

struct Box {
    double left, top, right, bottom;
};
Box BoxOf(CInstance* self, CInstance* other, const Value& target)
{
    return {GetOn(target, var::bbox_left, self, other).Real(), GetOn(target, var::bbox_top, self, other).Real(),
            GetOn(target, var::bbox_right, self, other).Real(), GetOn(target, var::bbox_bottom, self, other).Real()};
}
Box OwnBox(CInstance* self)
{
    return {Real(self, var::bbox_left), Real(self, var::bbox_top), Real(self, var::bbox_right), Real(self, var::bbox_bottom)};
}

bool Meets(CInstance* self, CInstance* other, const Value& player, double dy)
{
    return Call(self, other, fn::place_meeting, {Get(self, var::x), Real(self, var::y) + dy, player}).Truth();
}

// One axis of the move: the hand moves, then the player on top moves with
// it, or the player it now overlaps ends flush against its leading side.
void MoveAxis(CInstance* self, CInstance* other, const Value& player, const NameSlotRecord& axis, double move, bool onTop)
{
    if (Equal(move, 0)) return;
    Add(self, axis, move);
    const double at = GetOn(player, axis, self, other).Real();
    if (onTop) {
        SetOn(player, axis, at + move);
        return;
    }
    if (!Meets(self, other, player, 0)) return;
    const Box hand = OwnBox(self), them = BoxOf(self, other, player);
    const bool horizontal = &axis == &var::x;
    const double push = Greater(move, 0) ? (horizontal ? hand.right - them.left : hand.bottom - them.top)
                                          : -(horizontal ? them.right - hand.left : them.bottom - hand.top);
    SetOn(player, axis, at + push);
}

} // namespace

void BossHand_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_boss_hand_Create_0", 1);
    Set(self, var::player_obj, obj::player);
    Set(self, var::hsp, 0);
    Set(self, var::vsp, 0);
    Set(self, var::pattern, Array({}));
    Set(self, var::current_step, 0);
    Set(self, var::wait_timer, 0);
}

void BossHand_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_boss_hand_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(2);
    Set(self, var::hsp, 0);
    Set(self, var::vsp, 0);
    const Value pattern = Get(self, var::pattern);
    if (Call(self, other, fn::is_array, {pattern}).Truth() && Greater(Call(self, other, fn::array_length, {pattern}).Real(), 0)) {
        frame.Line(5);
        if (Greater(Real(self, var::wait_timer), 0)) Add(self, var::wait_timer, -1);
        else Travel(self, other, pattern);
    }
    frame.Line(30);
    const double moveX = Real(self, var::hsp), moveY = Real(self, var::vsp);
    const Value player = Get(self, var::player_obj);
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) {
        Add(self, var::x, moveX);
        Add(self, var::y, moveY);
        return;
    }
    // Taken once, before the hand moves, for both axes.
    const Box hand = OwnBox(self), them = BoxOf(self, other, player);
    const bool onTop = Meets(self, other, player, -1) && LessEqual(them.bottom, hand.top + 1) && Greater(them.right, hand.left) &&
                       Less(them.left, hand.right);
    MoveAxis(self, other, player, var::x, moveX, onTop);
    MoveAxis(self, other, player, var::y, moveY, onTop);
}

} // namespace wendrake
